// GAMETOOL wt: registers every game of a CSA file, statement by statement,
// without building the game in memory: the header and start position are
// collected, the game row stored, and when the game's moves end its comments
// and its move codes (as whole block rows) stored, each table's rows in one
// engine operation: the same rows, slots and keys as storing them one by
// one, with each file written once per game instead of once per row. A game whose header names a
// stored game (its number and its registration time) replaces that game.
//
// Each game is stored whole or not at all: its table changes run inside one
// undo journal, so a bad move or a failing table leaves the tables as they
// were before the game (an update's old game included), and the game's line
// on standard output is written only once it is stored.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/csa_message.h"
#include "core/csa_statements.h"
#include "core/game_tables.h"
#include "engine/decimal_field.h"
#include "engine/record_file.h"
#include "engine/table.h"
#include "tools/frame/csa_lines.h"
#include "tools/gametool/gametool.h"
#include "tools/gametool/gametool_verbs.h"
#include "tools/gametool/header_text.h"

namespace mox {
namespace {

constexpr int kGameKind = 1;     // MOXDB_D kind of a game's moves
constexpr int kCommentKind = 3;  // MOXDB_F kind of a game's comments

struct store_run {
  rdb_table* tables[kToolTables] = {};
  csa_statement_reader in;
  csa_header_state game;  // header, start position and header flags
  // The pending comment. Unlike the CSA reader's, every "注釈:" text is
  // followed by a newline, so that each comment line stays a line of its
  // own when the game is exported again, and it has no limit of its own.
  std::string pending;
  std::int32_t number = -1;
  std::vector<move_code> codes;  // the moves of the game in hand
  // The game's comments in the order read (move 0: the header's), stored
  // together when its moves end.
  std::vector<std::string> comment_keys;
  std::vector<std::string> comment_texts;
};

// Takes the pending comment as move n's.
void add_move_comment(store_run* r, int n) {
  char key[16];
  std::snprintf(key, sizeof key, "%.6s%03d", r->game.header.number, n);
  r->comment_keys.emplace_back(key);
  r->comment_texts.push_back(r->pending);
}

// Stores the game's comments, as DBF_Write of each in turn would. 0, or the
// failing comment's status after its message.
int store_comments(store_run* r) {
  const std::size_t n = r->comment_keys.size();
  if (n == 0) return 0;
  std::vector<const char*> keys(n), texts(n);
  for (std::size_t i = 0; i < n; ++i) {
    keys[i] = r->comment_keys[i].c_str();
    texts[i] = r->comment_texts[i].c_str();
  }
  int failed = 0;
  rdb_code st = DBF_WriteMany(r->tables[kGameTableF], kCommentKind, keys.data(), texts.data(),
                              static_cast<int>(n), &failed);
  if (st != kRdbOk) {
    tool_err("MOXDB_F(%s) 指し手注釈登録エラー(%d,ckey=%s)\n", g_tool.table_paths[kGameTableF], st,
             keys[static_cast<std::size_t>(failed)]);
    return st;
  }
  return 0;
}

// The game's move codes as whole block rows of MOXDB_D: the rows that
// appending the codes one by one (DBD_Append) leaves, inserted in one
// operation instead of a rewrite per move. 0, or the failed insert's status
// after "指し手登録に失敗しました。".
int store_move_blocks(store_run* r) {
  std::vector<move_block_row> rows;
  for (std::size_t first = 0; first < r->codes.size(); first += kBlockMoves) {
    move_block_row& row = rows.emplace_back();
    std::memset(row.bytes, 0, sizeof row.bytes);
    std::string key = move_block_key(kGameKind, r->number, static_cast<int>(first / kBlockMoves));
    std::memcpy(row.bytes, key.data(), 9);
    for (int s = 0; s < kBlockMoves; ++s) {
      std::size_t i = first + static_cast<std::size_t>(s);
      auto code = static_cast<std::uint16_t>(i < r->codes.size() ? r->codes[i] : kNoMove);
      row.bytes[9 + 2 * s] = static_cast<std::uint8_t>(code & 0xFF);
      row.bytes[10 + 2 * s] = static_cast<std::uint8_t>(code >> 8);
    }
  }
  if (rows.empty()) return 0;
  rdb_code st =
      journal_insert_rows(r->tables[kGameTableD], rows.data(), static_cast<int>(rows.size()), nullptr);
  if (st != kRdbOk) {
    tool_err("指し手登録に失敗しました。(%d)\n", st);
    return st;
  }
  return 0;
}

// How the move section of a game ended.
enum class moves_end { slash, percent, input };

// A "注釈:" text of the header into the pending comment.
void add_header_note(store_run* r, const char* note) {
  if (note == nullptr) return;
  r->pending += note;
  r->pending += '\n';
}

// The header of one game (statements until all four flags are set). 0 when
// it is complete, -1 when the input ended first, 1 after an error message.
// Unlike the CSA reader, a "/" in the header is a grammar error.
int read_header(store_run* r) {
  while (!csa_header_complete(r->game)) {
    if (!read_csa_statement(&r->in)) return -1;
    const std::string& s = r->in.statement;
    const char* note = nullptr;
    if (const char* err = csa_header_statement(r->game, s, kCsaRegistrationRules, &note)) {
      tool_err(err, s.c_str());
      return 1;
    }
    add_header_note(r, note);
  }
  return 0;
}

// Header comments after the header, up to the first move statement or "/"
// (left as the current statement, *have true) or the end of the input.
int read_after_header(store_run* r, bool* have) {
  *have = false;
  while (read_csa_statement(&r->in)) {
    const std::string& s = r->in.statement;
    if (s[0] == '\'') {
      add_header_note(r, csa_header_line(r->game, s.c_str()));
      continue;
    }
    if (csa_begins_moves(s)) {
      *have = true;
      return 0;
    }
    tool_err(kCsaGrammarError, s.c_str());
    return 1;
  }
  return 0;
}

// Stores the game row, replacing the stored game that the header names when
// it is the same game. *update tells the line which word to use.
int register_row(store_run* r, bool* update) {
  game_header& h = r->game.header;
  rdb_table* a = r->tables[kGameTableA];
  rdb_table* b = r->tables[kGameTableB];
  *update = false;
  if (h.number[0] != '\0') {
    std::int32_t n = digits_to_long(h.number, kHdrNumberWidth);
    std::uint8_t old[kGameRowBytes];
    rdb_code st = rdb_read_record(b->index_set->rf, n, old);
    // The number alone does not make the same game: a number freed and
    // given again holds another game, which must not be replaced.
    if (st == kRdbOk && std::memcmp(old + kHdrRegistered, h.registered, kHdrRegisteredWidth) != 0) {
      st = kRdbNotFound;
    }
    if (st != kRdbOk) {
      tool_err("対局番号=%06ld のレコードは登録されていません(%d)。\n", static_cast<long>(n), st);
    } else {
      if (delete_game(a, b, r->tables[kGameTableD], r->tables[kGameTableF], old) != 0) return 1;
      *update = true;
    }
  }
  r->number = DBB_Add(a, b, h, r->game.code, h.side == '1' ? 1 : 0);
  if (r->number < 0) {
    tool_err("対局DB登録エラー(%d)(対局 %s)\n", db_status,
             header_text(h.players, kHdrPlayersWidth).c_str());
    return 1;
  }
  return 0;
}

// The moves of the game from the current statement on. 0, 1 after a check
// message, or the status of a failed table store.
int store_moves(store_run* r, bool have, moves_end* end) {
  csa_header_state* g = &r->game;
  r->pending.clear();
  r->codes.clear();
  int counter = 0;
  int side = g->header.side == '1' ? 1 : 0;
  *end = moves_end::input;
  bool more = have;
  while (more) {
    const std::string& s = r->in.statement;
    if (s[0] == '\'') {
      std::string_view text;
      if (csa_move_note(s, &text)) {
        r->pending += text;
        r->pending += '\n';
      }
    } else if (s[0] == 'T') {
      char time[kCsaTimeTextBytes];
      csa_time_text(s.c_str(), time);
      r->pending += time;
    } else if (s[0] == '+' || s[0] == '-') {
      if (counter > 0 && !r->pending.empty()) {
        add_move_comment(r, counter);
        r->pending.clear();
      }
      ++counter;
      move_code mc = kNoMove;
      if (const char* err = csa_check_move(g->code, side, s.c_str(), &mc)) {
        tool_err(err, s.c_str());
        return 1;
      }
      if (r->codes.size() >= static_cast<std::size_t>(kMaxStoredMoves)) {
        // What appending the 2001st code gives.
        tool_err("指し手登録に失敗しました。(%d)\n", kDbFull);
        return kDbFull;
      }
      r->codes.push_back(mc);
      (void)apply_move_code(g->code, mc);
      side ^= 1;
    } else if (s[0] == '%') {
      *end = moves_end::percent;
      break;
    } else if (s == "/") {
      *end = moves_end::slash;
      break;
    }
    more = read_csa_statement(&r->in);
  }
  if (!r->pending.empty() && counter > 0) add_move_comment(r, counter);
  if (int st = store_comments(r); st != 0) return st;
  return store_move_blocks(r);
}

int store_games(store_run* r) {
  for (;;) {
    csa_header_start(r->game);
    r->pending.clear();
    int hr = read_header(r);
    if (hr < 0) return 0;  // the input ended inside a header: nothing more
    if (hr > 0) return 1;
    bool have = false;
    if (read_after_header(r, &have) != 0) return 1;
    game_header& h = r->game.header;
    // The registration time is the file's when it gives one, else now.
    if (h.registered[0] == '\0') {
      char stamp[16];
      registration_stamp(stamp);
      std::memcpy(h.registered, stamp, kHdrRegisteredWidth);
    }
    moves_end end;
    bool update = false;
    {
      journal_scope scope;
      DBD_Forget(nullptr);
      if (register_row(r, &update) != 0) return 1;
      r->comment_keys.clear();
      r->comment_texts.clear();
      if (!r->pending.empty()) add_move_comment(r, 0);
      if (int st = store_moves(r, have, &end); st != 0) return st;
      scope.commit();
    }
    tool_out("対局 %s (対局番号=%.6s)を%s登録しました。\n",
             header_text(h.players, kHdrPlayersWidth).c_str(), h.number, update ? "更新" : "新規");
    (void)tool_flush();
    if (end == moves_end::input) return 0;
    if (end == moves_end::percent) {
      // Everything up to the next "/" belongs to the finished game.
      bool slash = false;
      while (read_csa_statement(&r->in)) {
        if (r->in.statement == "/") {
          slash = true;
          break;
        }
      }
      if (!slash) return 0;
    }
    if (verb_must_stop()) return 1;
  }
}

}  // namespace

int store_csa_games() {
  if (g_tool.file_argument == nullptr) {
    print_usage();
    return 1;
  }
  std::string name = g_tool.file_argument;
  if (name.find(".csa") == std::string::npos) name += ".csa";
  store_run run;
  run.in.file = std::fopen(name.c_str(), "rb");
  if (run.in.file == nullptr) {
    tool_err("GAMETOOL: %s\n", std::strerror(errno));
    return 1;
  }
  int result = 0;
  for (int t = 0; t < kToolTables; ++t) {
    run.tables[t] = open_game_table(t, true);
    if (run.tables[t] == nullptr) {
      result = 1;
      break;
    }
  }
  if (result == 0) result = store_games(&run);
  for (rdb_table* t : run.tables) {
    if (t != nullptr) {
      DBD_Forget(t);
      (void)rdb_close_table(t);
    }
  }
  std::fclose(run.in.file);
  return result;
}

}  // namespace mox
