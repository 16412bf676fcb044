// Every legal move of a position, as the rules engine judges them: each
// candidate that a piece's vectors or a hand piece could make is put to
// chk_move and kept when it answers 0. Pawn drops that mate are kept, as
// chk_move keeps them. Fixed arrays only, no heap work.
#pragma once

#include <cstdint>

#include "core/board_array.h"
#include "core/rules.h"

namespace mox {

// A move in engine terms: from a ban square (or 0/1 for a drop by that
// side), to a ban square, the kind (for a drop), promote 0/1.
struct engine_move {
  std::uint8_t from;
  std::uint8_t to;
  std::uint8_t kind;
  std::uint8_t promote;
};

// The most legal moves one side can have is 593; a position without a side
// to move lets both sides move.
inline constexpr int kMaxLegalMoves = 1200;

// Writes up to `capacity` moves that chk_move accepts into out and returns
// how many there are (at most capacity). With the side to move not set,
// the moves of both sides are listed.
[[nodiscard]] int list_legal_moves(engine_position* pos, engine_move* out, int capacity);

// The same for a board array, as move records (board places; a drop names
// the hand slot that holds the kind). Returns the count, or -1 when the
// board cannot be loaded (check_move would answer 100..3000 or -1).
[[nodiscard]] int legal_move_records(const board_array& board, move_record* out, int capacity);

}  // namespace mox
