// Proof-tree cells as move records.
#include "solver/cell_record.h"

namespace mox {
namespace {

// Squares 0 and 1 are the hands and become 1 and 11. Square 57 has rank 4 and file 7 and becomes
// 740; board places are multiples of ten, so they never equal a hand or the box.
board_word place_of(int square) {
  if (square < 2) return static_cast<board_word>(square * 10 + 1);
  if (square == kInBox) return 2;
  int rank = square / 10 - 1;
  int file = square % 10;
  return static_cast<board_word>(file * 100 + rank * 10);
}

board_word code_of(int status) {
  return make_piece((status & kStatusSecond) ? 1 : 0, status & kStatusKind,
                    (status & kStatusPromoted) ? 1 : 0);
}

}  // namespace

move_record cell_to_move_record(const engine_position* e, const move_cell* cell) {
  move_record m;
  board_word before = code_of(e->piece[cell->piece >> 1].status);
  // The low bit is dropped to get the piece id; id 0 means nothing was captured.
  int cap = cell->captured >> 1;
  m.to = place_of(cell->to);
  m.piece_after = static_cast<board_word>(before + (cell->piece & 1));
  m.from = place_of(cell->from);
  m.piece_before = before;
  m.captured = cap != 0 ? code_of(e->piece[cap].status) : kNoPiece;
  return m;
}

}  // namespace mox
