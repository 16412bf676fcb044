// The move section of the registration verbs.
#include "tools/tables/tool_moves.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/csa_statements.h"
#include "core/game_tables.h"
#include "tools/frame/tool_frame.h"
#include "tools/tables/tool_tables.h"

namespace mox {
namespace {

// The codes as whole block rows of MOXDB_D: the rows that appending them one
// by one (DBD_Append) leaves, all in one engine operation (the same slots,
// keys and bytes as one insert per row). 0, or the failed insert's status
// after "指し手登録に失敗しました。".
int store_move_blocks(move_store* s) {
  if (s->codes.empty()) return 0;
  std::vector<move_block_row> rows((s->codes.size() + kBlockMoves - 1) / kBlockMoves);
  for (std::size_t first = 0; first < s->codes.size(); first += kBlockMoves) {
    move_block_row& row = rows[first / kBlockMoves];
    std::memset(row.bytes, 0, sizeof row.bytes);
    std::string key =
        move_block_key(s->move_kind, s->number, static_cast<int>(first / kBlockMoves));
    std::memcpy(row.bytes, key.data(), 9);
    for (int i = 0; i < kBlockMoves; ++i) {
      std::size_t at = first + static_cast<std::size_t>(i);
      auto code = static_cast<std::uint16_t>(at < s->codes.size() ? s->codes[at] : kNoMove);
      row.bytes[9 + 2 * i] = static_cast<std::uint8_t>(code & 0xFF);
      row.bytes[10 + 2 * i] = static_cast<std::uint8_t>(code >> 8);
    }
  }
  rdb_code st = journal_insert_rows(s->d, rows.data(), static_cast<int>(rows.size()));
  if (st != kRdbOk) {
    tool_err("指し手登録に失敗しました。(%d)\n", st);
    return st;
  }
  return 0;
}

// The message of a comment that could not be stored.
void comment_failed(const char* key, rdb_code st) {
  tool_err("MOXDB_F(%s) 指し手注釈登録エラー(%d,ckey=%s)\n", g_tool.table_paths[kToolTableF], st, key);
}

// The comment key of move n of the store's game or problem.
std::string comment_key(const move_store* s, int n) {
  char key[16];
  std::snprintf(key, sizeof key, "%.6s%03d", s->number_text, n);
  return key;
}

// Keeps the pending comment as the comment of move n, to be stored with
// the others of the move section in one engine operation.
void queue_move_comment(move_store* s, int n) {
  s->queued_keys.push_back(comment_key(s, n));
  s->queued_texts.push_back(s->pending);
}

// Stores the queued comments, in their order (the rows and bytes of one
// DBF_Write each). 0, or the status of the first that failed after its
// message.
int store_queued_comments(move_store* s) {
  if (s->queued_keys.empty()) return 0;
  std::vector<const char*> keys, texts;
  for (std::size_t i = 0; i < s->queued_keys.size(); ++i) {
    keys.push_back(s->queued_keys[i].c_str());
    texts.push_back(s->queued_texts[i].c_str());
  }
  int failed = 0;
  rdb_code st = DBF_WriteMany(s->f, s->comment_kind, keys.data(), texts.data(),
                              static_cast<int>(keys.size()), &failed);
  s->queued_keys.clear();
  s->queued_texts.clear();
  if (st != kRdbOk) {
    comment_failed(keys[static_cast<std::size_t>(failed)], st);
    return st;
  }
  return 0;
}

}  // namespace

void move_store_number(move_store* s, std::int32_t number) {
  s->number = number;
  char text[16];
  std::snprintf(text, sizeof text, "%06ld", static_cast<long>(number));
  std::memcpy(s->number_text, text, 6);
  s->number_text[6] = '\0';
}

int write_move_comment(move_store* s, int n) {
  const std::string key = comment_key(s, n);
  rdb_code st = DBF_Write(s->f, s->comment_kind, key.c_str(), s->pending.c_str());
  if (st != kRdbOk) {
    comment_failed(key.c_str(), st);
    return st;
  }
  return 0;
}

int store_moves(move_store* s, csa_statement_reader* in, position_code& code, int side, bool have,
                moves_end* end) {
  s->pending.clear();
  s->codes.clear();
  s->queued_keys.clear();
  s->queued_texts.clear();
  int counter = 0;
  *end = moves_end::input;
  bool more = have;
  while (more) {
    const std::string& st = in->statement;
    if (st[0] == '\'') {
      std::string_view text;
      if (csa_move_note(st, &text)) {
        s->pending += text;
        s->pending += '\n';
      }
    } else if (st[0] == 'T') {
      if (s->times) {
        char time[kCsaTimeTextBytes];
        csa_time_text(st.c_str(), time);
        s->pending += time;
      }
    } else if (st[0] == '+' || st[0] == '-') {
      if (counter > 0 && !s->pending.empty()) {
        queue_move_comment(s, counter);
        s->pending.clear();
      }
      ++counter;
      move_code mc = kNoMove;
      if (const char* err = csa_check_move(code, side, st.c_str(), &mc)) {
        // A comment before it that cannot be stored is told first, as it
        // came first.
        if (int rc = store_queued_comments(s); rc != 0) return rc;
        statement_error(err, st);
        return 1;
      }
      if (s->codes.size() >= static_cast<std::size_t>(kMaxStoredMoves)) {
        if (int rc = store_queued_comments(s); rc != 0) return rc;
        // What appending the 2001st code gives.
        tool_err("指し手登録に失敗しました。(%d)\n", kDbFull);
        return kDbFull;
      }
      s->codes.push_back(mc);
      (void)apply_move_code(code, mc);
      side ^= 1;
    } else if (st[0] == '%') {
      *end = moves_end::percent;
      break;
    } else if (st == "/") {
      *end = moves_end::slash;
      break;
    }
    more = read_csa_statement(in);
  }
  // Moves cut by an unreadable or overlong line are not stored.
  if (csa_input_failed(in)) return 1;
  if (!s->pending.empty() && counter > 0) queue_move_comment(s, counter);
  if (int rc = store_queued_comments(s); rc != 0) return rc;
  return store_move_blocks(s);
}

bool skip_to_separator(csa_statement_reader* in) {
  while (read_csa_statement(in)) {
    if (in->statement == "/") return true;
  }
  return false;
}

}  // namespace mox
