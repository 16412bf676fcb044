// Positions written by the table tools to standard output: the hand of one
// side as the diagrams list it, and the position lines of a CSA file.
#pragma once

#include "core/board_array.h"
#include "core/position_code.h"

namespace mox {

// The kanji names of the pieces in the diagrams, per kind unpromoted /
// promoted.
extern const char* const kToolPieceKanji[8][2];

// The hand of one side as "name " or "nameN " items in slot order, the pawns
// of every pawn slot together last.
void tool_print_hand(const board_array& board, int side);

// The position lines of a CSA file: "P1" to "P9", then one "P+" line per hand
// entry of the first player and one "P-" line per entry of the second.
void tool_print_csa_position(const position_code& code);

// The board of a code with the side to move set.
[[nodiscard]] board_array tool_board_of(const position_code& code, int side);

}  // namespace mox
