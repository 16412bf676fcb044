// Turning positions and moves by 180 degrees with the sides exchanged, for
// the board shown upside down and for matching a position pattern in both
// orientations.
#pragma once

#include "core/board_array.h"

namespace mox {

// mode 0 copies source to destination; mode 1 writes it turned: every square
// (f, r) goes to (10 - f, 10 - r) with its side exchanged, each hand goes to
// the other side's list slot for slot with its side digit changed. Word 120 is
// copied unchanged in both modes. destination and source may be the same.
void reverse_board(board_array& destination, const board_array& source, int mode);

// mode 0 copies the record; mode 1 turns it: a board place (f, r) becomes
// (10 - f, 10 - r), a hand place keeps its slot and changes side, the three
// piece codes change side (-1 stays -1). Box places are left as they are.
void reverse_move(move_record& destination, const move_record& source, int mode);

// Turns the board in place (reverse_board mode 1 through a copy) and sets
// reversed to 1 - reversed, so that two calls give back board and flag.
void flip_board(board_array& board, int& reversed);

}  // namespace mox
