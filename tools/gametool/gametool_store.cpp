// GAMETOOL wt: registers every game of a CSA file, statement by statement,
// without building the game in memory: the header and start position are
// collected, the game row stored, each comment stored as it is read, and the
// move codes written as whole block rows when the game's moves end. A game
// whose header names a stored game (its number and its registration time)
// replaces that game.
//
// Each game is stored whole or not at all: its table changes run inside one
// undo journal, so a bad move or a failing table leaves the tables as they
// were before the game (an update's old game included), and the game's line
// on standard output is written only once it is stored.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/csa_message.h"
#include "core/csa_statements.h"
#include "core/game_registration.h"
#include "core/game_tables.h"
#include "engine/decimal_field.h"
#include "engine/record_file.h"
#include "engine/table.h"
#include "tools/frame/csa_lines.h"
#include "tools/gametool/gametool.h"
#include "tools/gametool/gametool_verbs.h"
#include "tools/gametool/header_text.h"
#include "tools/tables/tool_moves.h"

namespace mox {
namespace {

constexpr int kGameKind = 1;     // MOXDB_D kind of a game's moves
constexpr int kCommentKind = 3;  // MOXDB_F kind of a game's comments

struct store_run {
  rdb_table* tables[kToolTables] = {};
  csa_statement_reader in;
  csa_header_state game;  // header, start position and header flags
  move_store moves;       // the pending comment and the moves in hand
  long stored = 0;        // games stored by this run
};

// A "注釈:" text of the header into the pending comment.
void add_header_note(store_run* r, const char* note) {
  if (note == nullptr) return;
  r->moves.pending += note;
  r->moves.pending += '\n';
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
      statement_error(err, s);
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
    statement_error(kCsaGrammarError, s);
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
    if (st != kRdbOk) {
      tool_err("対局番号=%06ld のレコードは登録されていません(%d)。\n", static_cast<long>(n), st);
    } else if (std::memcmp(old + kHdrRegistered, h.registered, kHdrRegisteredWidth) != 0) {
      // The number alone does not make the same game: a number freed and
      // given again holds another game, which must not be replaced.
      tool_err(kOtherGameLine, static_cast<long>(n));
    } else {
      if (delete_game(a, b, r->tables[kGameTableD], r->tables[kGameTableF], old) != 0) return 1;
      *update = true;
    }
  }
  std::int32_t number = DBB_Add(a, b, h, r->game.code, h.side == '1' ? 1 : 0);
  if (number < 0) {
    tool_err("対局DB登録エラー(%d)(対局 %s)\n", db_status,
             header_text(h.players, kHdrPlayersWidth).c_str());
    return 1;
  }
  move_store_number(&r->moves, number);
  return 0;
}

int store_games(store_run* r) {
  for (;;) {
    csa_header_start(r->game);
    r->moves.pending.clear();
    int hr = read_header(r);
    if (csa_input_failed(&r->in)) return 1;
    if (hr < 0) return 0;  // the input ended inside a header: nothing more
    if (hr > 0) return 1;
    bool have = false;
    if (read_after_header(r, &have) != 0 || csa_input_failed(&r->in)) return 1;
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
      if (tool_unit_refused(scope.status())) return 1;
      DBD_Forget(nullptr);
      if (register_row(r, &update) != 0) return 1;
      if (!r->moves.pending.empty()) {
        if (int st = write_move_comment(&r->moves, 0); st != 0) return st;
      }
      int side = h.side == '1' ? 1 : 0;
      if (int st = store_moves(&r->moves, &r->in, r->game.code, side, have, &end); st != 0) {
        return st;
      }
      scope.commit();
    }
    ++r->stored;
    tool_out("対局 %s (対局番号=%.6s)を%s登録しました。\n",
             header_text(h.players, kHdrPlayersWidth).c_str(), h.number, update ? "更新" : "新規");
    (void)tool_flush();
    if (end == moves_end::input) return 0;
    // After "%" everything up to the next "/" belongs to the finished game.
    if (end == moves_end::percent && !skip_to_separator(&r->in)) return 0;
    if (tool_must_stop()) return 1;
  }
}

}  // namespace

int store_csa_games() {
  if (g_tool.file_argument == nullptr) {
    print_usage();
    return 1;
  }
  if (csa_file_argument(&g_tool, g_tool.file_argument) != 0) return 1;
  store_run run;
  run.moves.move_kind = kGameKind;
  run.moves.comment_kind = kCommentKind;
  run.moves.times = true;
  run.in.file = std::fopen(g_tool.file_argument, "rb");
  if (run.in.file == nullptr) {
    tool_err("GAMETOOL: %s\n", std::strerror(errno));
    return 1;
  }
  const int result = tool_register_run(
      [&] {
        for (int t = 0; t < kToolTables; ++t) {
          run.tables[t] = open_tool_table(t, true);
          if (run.tables[t] == nullptr) return 1;
        }
        run.moves.d = run.tables[kGameTableD];
        run.moves.f = run.tables[kGameTableF];
        return 0;
      },
      [&] {
        const int rc = store_games(&run);
        return nothing_stored_check(rc, run.stored, "登録できる対局がありません。");
      });
  for (rdb_table*& t : run.tables) close_tool_table(t);
  std::fclose(run.in.file);
  return result;
}

}  // namespace mox
