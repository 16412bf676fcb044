// Board and move reversal.
#include "core/board_reversal.h"

namespace mox {
namespace {

// The hundreds digit is the side, so 10 becomes 110 and 110 becomes 10; negative codes such as -1
// pass through.
board_word other_side_code(board_word code) {
  if (code < 0) return code;
  return static_cast<board_word>(code % 100 + (code / 100 == 0 ? 100 : 0));
}

// Works on the digits of a square code: square 270 becomes 830, and hand place 301 becomes 311.
board_word turn_place(board_word place) {
  if (place < 0) return place;
  int where = place % 10;
  int a = place / 100;
  int b = place / 10 % 10;
  if (where == 0) {
    // A zero digit would turn into 10 and spill into the next digit, so such a place is returned
    // unchanged.
    if (a < 1 || a > 9 || b < 1 || b > 9) return place;
    return static_cast<board_word>((10 - a) * 100 + (10 - b) * 10);
  }
  if (where == 1) return static_cast<board_word>(a * 100 + (b == 0 ? 1 : 0) * 10 + 1);
  return place;
}

}  // namespace

void reverse_board(board_array& destination, const board_array& source, int mode) {
  if (mode != 1) {
    destination = source;
    return;
  }
  // Built apart from destination, since source may be the same array and is still being read.
  board_array out;
  for (auto& word : out.w) word = kNoPiece;
  for (int i = 0; i < 10; ++i) {
    board_word first = source.w[kHandBase[0] + i];
    board_word second = source.w[kHandBase[1] + i];
    // The remainder keeps kind and count while the side digit is replaced: 72 becomes 172. Empty
    // slots stay kNoPiece.
    out.w[kHandBase[1] + i] = first < 0 ? kNoPiece : static_cast<board_word>(first % 100 + 100);
    out.w[kHandBase[0] + i] = second < 0 ? kNoPiece : static_cast<board_word>(second % 100);
  }
  for (int f = 1; f <= 9; ++f) {
    for (int r = 1; r <= 9; ++r) {
      // Square words are indexed file*10 + rank, so word 76 lands in word 34.
      out.w[(10 - f) * 10 + (10 - r)] = other_side_code(source.w[f * 10 + r]);
    }
  }
  out.w[kSideToMoveWord] = source.w[kSideToMoveWord];
  destination = out;
}

void reverse_move(move_record& destination, const move_record& source, int mode) {
  if (mode != 1) {
    destination = source;
    return;
  }
  move_record out;
  out.to = turn_place(source.to);
  out.from = turn_place(source.from);
  out.piece_after = other_side_code(source.piece_after);
  out.piece_before = other_side_code(source.piece_before);
  out.captured = other_side_code(source.captured);
  destination = out;
}

void flip_board(board_array& board, int& reversed) {
  const board_array copy = board;
  reverse_board(board, copy, 1);
  reversed = 1 - reversed;
}

}  // namespace mox
