// The solver's game record: making, copying, resetting and freeing it.
#include "solver/solver_record.h"

#include <cstring>
#include <new>

#include "core/board_ops.h"
#include "solver/solver_message.h"

namespace mox {

// Row 1 must stay the mate length, because kMateLengthField indexes it. The offsets skip 140 to
// 147, the diagram id, which has no keyword; the last row's width of 0 makes header_text return an
// empty string.
const problem_field kProblemFields[kProblemKeywords] = {
    {"作者:", 0, 18},  {"詰手数:", 18, 4},     {"ヒント:", 22, 40},     {"難易度:", 62, 14},
    {"表題:", 76, 50}, {"登録日時:", 126, 14}, {"詰将棋番号:", 148, 6}, {"注釈:", 0, 0},
};

// `old` is released before anything is allocated, so it is gone even when null comes back and the
// caller must not fall back on it.
solver_record* record_alloc(solver_record* old, int moves) {
  record_free(old);
  auto* r = new (std::nothrow) solver_record;
  if (r != nullptr) {
    try {
      r->moves.resize(static_cast<std::size_t>(moves > 0 ? moves : 0));
    } catch (const std::bad_alloc&) {
      delete r;
      r = nullptr;
    }
  }
  if (r == nullptr) {
    solver_msg_show("メモリが足りません");
    return nullptr;
  }
  board_clear(r->board);
  // Every piece of the set starts in the second player's hand.
  static constexpr int kCounts[][2] = {{kPawn, 18}, {kKing, 2},   {kRook, 2},   {kBishop, 2},
                                       {kGold, 4},  {kSilver, 4}, {kKnight, 4}, {kLance, 4}};
  // The counts add up to the full set of 40 pieces, both kings included.
  for (const auto& kc : kCounts) {
    for (int i = 0; i < kc[1]; ++i) {
      (void)board_move_piece(r->board, make_piece(1, kc[0], 0), 0, 1, 1, 0, 0, 2);
    }
  }
  r->board.w[kSideToMoveWord] = 0;
  return r;
}

void record_free(solver_record* record) { delete record; }

int record_copy(solver_record* dst, const solver_record* src) {
  std::memcpy(dst->header, src->header, sizeof dst->header);
  dst->board = src->board;
  dst->comment = src->comment;
  dst->current = src->current;
  dst->count = src->count;
  // Clears the entries past src's count as well, so no old comment outlives the copy there; their
  // move, text and cell stay as they were.
  for (auto& e : dst->moves) e.comment.clear();
  std::size_t n = static_cast<std::size_t>(src->count);
  if (n > dst->moves.size()) n = dst->moves.size();
  for (std::size_t i = 0; i < n; ++i) dst->moves[i] = src->moves[i];
  return 0;
}

int record_reset(solver_record* record) {
  if (record->count > 0) {
    for (auto& e : record->moves) {
      e.comment.clear();
      e.cell = nullptr;
    }
    record->current = 0;
    record->count = 0;
  }
  // A mate length that is a number (or nothing) is the problem's own and
  // goes; a text that is not a number stays.
  const problem_field& f = kProblemFields[kMateLengthField];
  std::uint8_t* field = record->header + f.offset;
  bool digits = true;
  for (int i = 0; i < f.width && field[i] != 0; ++i) {
    if (field[i] < '0' || field[i] > '9') digits = false;
  }
  // One NUL is enough, since header_text stops at it: "13" becomes empty, while "13" followed by
  // any other character is kept whole.
  if (digits) field[0] = 0;
  return 0;
}

int get_start_board(board_array& out, const solver_record* record) {
  out = record->board;
  if (record->current <= 0) return -1;
  // The newest move is undone first, because each undo expects the board as that move left it:
  // with current 3, entries 2, 1 and 0 are undone and the side flips three times.
  for (int i = record->current - 1; i >= 0; --i) {
    (void)board_undo_move(out, record->moves[static_cast<std::size_t>(i)].move);
    board_word& side = out.w[kSideToMoveWord];
    side = side == 0 ? 1 : 0;
  }
  return 0;
}

std::string header_text(const solver_record* record, int field) {
  const problem_field& f = kProblemFields[field];
  const char* p = reinterpret_cast<const char*>(record->header + f.offset);
  std::size_t n = 0;
  while (n < static_cast<std::size_t>(f.width) && p[n] != 0) ++n;
  return std::string(p, n);
}

}  // namespace mox
