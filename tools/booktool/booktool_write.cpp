// BOOKTOOL wt: registers a book file. Each position part gives the position
// at ply 1; its move part is walked line by line, every move registered
// with the position it is played in (value, attribute, comments) as one
// undoable unit, and a '手数目:N' statement makes the next move an
// alternative to the move at ply N, played from the position before it.
//
// The file is read strictly forward. An error in the file stops the run at
// the statement that is wrong (exit code 1); what was registered before it
// stays. A move that cannot be formed on its position stops the run rather
// than registering the rest of its line on the wrong position.
#include <cstring>
#include <string>
#include <vector>

#include "bookbank/book_ops.h"
#include "bookbank/book_table.h"
#include "core/csa_statements.h"
#include "core/move_notation.h"
#include "tools/booktool/booktool.h"
#include "tools/booktool/booktool_verbs.h"
#include "tools/frame/tool_board.h"

namespace mox {
namespace {

constexpr const char* kBranchError = "手数目の指定が間違っています(%s)。\n";

struct write_run {
  rdb_table* tables[3] = {};
  book_reader in;
  comment_buffer comment;           // the comment of the move (or position) being read
  comment_buffer position_comment;  // waits for the first move of its position part
  move_record previous{};
  bool has_previous = false;
  long moves = 0;
};

// The ply of a '手数目:' statement: 1 to the current ply. 0 and the message
// otherwise (a number below 1, no number, or a ply the line has not reached,
// which would otherwise leave the rest of the part unregistered).
int branch_ply(const std::string& statement, const char* argument, int ply) {
  std::int16_t n = 0;
  if (!book_number(argument, &n) || n < 1 || n > ply) {
    statement_error(kBranchError, statement);
    return 0;
  }
  return n;
}

// The move in hand and the statements after it up to the next move, "/" or
// the end. 0 (the next move continues the line), N > 0 (the next move is an
// alternative at ply N), -1 after a message. *move is kNoMove when no move
// statement was in hand.
int read_book_move(write_run* r, const position_code& code, int side, int depth, move_code* move,
                   std::int16_t* attribute) {
  *move = kNoMove;
  if (!r->in.have || r->in.at_separator()) return 0;
  const std::string s = r->in.current();
  if ((side == 0 && s[0] != '+') || (side == 1 && s[0] != '-')) {
    statement_error("定跡手の手番が間違っています。(%s)\n", s);
    return -1;
  }
  if (csa_check_move(code, side, s.c_str(), move) != nullptr) {
    statement_error("定跡手の駒指定が間違っています。(%s)\n", s);
    *move = kNoMove;
    return -1;
  }
  r->comment.clear();
  *attribute = g_book.attribute;
  int result = 0;
  while (r->in.next()) {
    const std::string& t = r->in.current();
    if (t == "/" || is_book_move(t)) break;
    if (const char* n = book_key_argument(t, "手数目:")) {
      result = branch_ply(t, n, depth);
      if (result == 0) return -1;
    } else if (const char* a = book_key_argument(t, "属性:")) {
      if (!book_number(a, attribute)) statement_error("属性値の指定が間違っています(%s)。\n", t);
    } else if (const char* c = book_key_argument(t, "注釈:")) {
      // No memory for the comment stops the run; it is never a branch.
      if (r->comment.append_line(c) != 0) return -1;
    }
  }
  // A move whose statements were cut by an input that ended early is not
  // registered: its comment may be missing lines.
  if (r->in.failed()) return -1;
  return result;
}

// Skips the move in hand and what follows it up to the next move: the ply
// of a '手数目:' statement before that move (0 when none), -1 when no move
// is in hand, -100 after the message of a bad one. ply is the ply of the
// move in hand.
int skip_to_branch(write_run* r, int ply) {
  if (!r->in.have || r->in.at_separator()) return -1;
  int result = 0;
  while (r->in.next()) {
    const std::string& t = r->in.current();
    if (t == "/" || is_book_move(t)) break;
    if (const char* n = book_key_argument(t, "手数目:")) {
      result = branch_ply(t, n, ply);
      if (result == 0) return -100;
    }
  }
  if (r->in.failed()) return -100;
  return result;
}

// Registers the move on (code, side) with its position. 0, or -1 after the
// failure line (the tables as they were before this move).
int register_move(write_run* r, const position_code& code, int side, std::int16_t value,
                  move_code mc, std::int16_t attribute, int depth) {
  if (depth == 1) r->has_previous = false;
  board_array board = tool_board_of(code, side);
  move_record m{};
  char text[kMoveTextBytes] = "";
  if (unpack_move_code(code, mc, m) == kCodeOk) {
    (void)move_text(board, m, r->has_previous ? &r->previous : nullptr, text, 0, 0);
  }
  book_store_report report;
  report.position = [](position_id id, std::int16_t v, bool added) {
    tool_out(added ? "局面(%08ld,評価値=%d)登録," : "局面(%08ld,評価値=%d)更新,",
             static_cast<long>(id), v);
  };
  report.move = [&](bool added) {
    tool_out(added ? "定跡手%2d手目: %s(attr=%d)を登録しました。\n"
                   : "定跡手%2d手目: %s(attr=%d)を更新しました。\n",
             depth, text, attribute);
    ++r->moves;
  };
  report.failure = [](const char* line) { tool_err("%s", line); };
  const char* position_comment = r->position_comment.empty() ? nullptr : r->position_comment.text();
  rdb_code rc =
      store_book_move(report, r->tables[kBookTableA], r->tables[kBookTableE],
                      r->tables[kBookTableF], code, side, mc, value, attribute, position_comment,
                      r->comment.empty() ? nullptr : r->comment.text(), false);
  if (rc != 0) return -1;
  r->position_comment.clear();
  r->previous = m;
  r->has_previous = true;
  return 0;
}

// The line from (code, side) at ply `depth`: 0 when the position part is
// done, N > 0 to go back to ply N, -1 after a message.
int book_register_tree(write_run* r, const position_code& code, int side, std::int16_t value,
                       int depth) {
  if (tool_must_stop()) return -1;
  const int range = g_book.range;
  if (range > 0 && depth > range) {
    // Beyond the range: the moves are passed over up to a branch inside it.
    int ply = depth;
    for (;;) {
      const int n = skip_to_branch(r, ply);
      if (n == -1) return 0;
      if (n == -100) return -1;
      if (n > 0 && n <= range) return n;
      ply = n > 0 ? n : ply + 1;
    }
  }
  move_code mc = kNoMove;
  std::int16_t attribute = 0;
  const int next = read_book_move(r, code, side, depth, &mc, &attribute);
  if (next < 0) return next;
  if (mc == kNoMove) return 0;
  if (register_move(r, code, side, value, mc, attribute, depth) != 0) return -1;
  int result = next;
  if (next == 0) {
    position_code after = code;
    (void)apply_move_code(after, mc);
    result = book_register_tree(r, after, side ^ 1, value, depth + 1);
  }
  // A branch at this ply: the alternative move from this ply's position.
  while (result == depth) {
    r->has_previous = false;
    result = book_register_tree(r, code, side, value, depth);
  }
  return result;
}

// Every position part of the file. 0 at the end of the input, 1 on an error.
int register_book_file(write_run* r) {
  book_position pos;
  for (;;) {
    const int got = read_book_position(&r->in, g_book.value, &pos);
    if (got == 1) return 0;
    if (got < 0) return 1;
    if (pos.side < 0) {
      tool_err("手番指定がありません\n");
      return 1;
    }
    // The comment belongs to this part's position only: one left from a
    // part that registered no move is dropped, not given to this one.
    r->position_comment.clear();
    if (!pos.comment.empty()) r->position_comment.swap(pos.comment);
    r->has_previous = false;
    if (book_register_tree(r, pos.code, pos.side, pos.value, 1) < 0) return 1;
    while (r->in.have && !r->in.at_separator()) (void)r->in.next();
  }
}

}  // namespace

int book_write_verb(std::FILE* in) {
  write_run run;
  run.in.in.file = in;
  const int result = tool_register_run(
      [&] { return open_book_tool_tables(run.tables, true); },
      [&] {
        const int rc = register_book_file(&run);
        return nothing_stored_check(rc, run.moves, "登録できる定跡手がありません。");
      });
  if (run.moves > 1) tool_out("\n合計 %ld手 更新・登録しました。\n", run.moves);
  close_book_tool_tables(run.tables);
  return result;
}

}  // namespace mox
