// The move section of the registration verbs.
#include "tools/tables/tool_moves.h"

#include <cstdio>
#include <cstring>

#include "core/csa_statements.h"
#include "core/game_tables.h"
#include "tools/frame/tool_frame.h"
#include "tools/tables/tool_tables.h"

namespace mox {
namespace {

// The codes as whole block rows of MOXDB_D: the rows that appending them one
// by one (DBD_Append) leaves, with one insert per twenty moves instead of a
// rewrite per move. 0, or the failed insert's status after
// "指し手登録に失敗しました。".
int store_move_blocks(move_store* s) {
  for (std::size_t first = 0; first < s->codes.size(); first += kBlockMoves) {
    move_block_row row;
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
    rdb_code st = journal_insert(s->d, row.bytes, nullptr);
    if (st != kRdbOk) {
      tool_err("指し手登録に失敗しました。(%d)\n", st);
      return st;
    }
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
  char key[16];
  std::snprintf(key, sizeof key, "%.6s%03d", s->number_text, n);
  rdb_code st = DBF_Write(s->f, s->comment_kind, key, s->pending.c_str());
  if (st != kRdbOk) {
    tool_err("MOXDB_F(%s) 指し手注釈登録エラー(%d,ckey=%s)\n", g_tool.table_paths[kToolTableF], st,
             key);
    return st;
  }
  return 0;
}

int store_moves(move_store* s, csa_statement_reader* in, position_code& code, int side, bool have,
                moves_end* end) {
  s->pending.clear();
  s->codes.clear();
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
        if (int rc = write_move_comment(s, counter); rc != 0) return rc;
        s->pending.clear();
      }
      ++counter;
      move_code mc = kNoMove;
      if (const char* err = csa_check_move(code, side, st.c_str(), &mc)) {
        statement_error(err, st);
        return 1;
      }
      if (s->codes.size() >= static_cast<std::size_t>(kMaxStoredMoves)) {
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
  if (!s->pending.empty() && counter > 0) {
    if (int rc = write_move_comment(s, counter); rc != 0) return rc;
  }
  return store_move_blocks(s);
}

bool skip_to_separator(csa_statement_reader* in) {
  while (read_csa_statement(in)) {
    if (in->statement == "/") return true;
  }
  return false;
}

}  // namespace mox
