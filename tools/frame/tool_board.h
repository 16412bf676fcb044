// Positions written by the table tools to standard output: the kanji names
// of the pieces, the hand of one side and the rank rows of the diagrams,
// and the position lines and move statements of a CSA file.
#pragma once

#include "core/board_array.h"
#include "core/position_code.h"

namespace mox {

// The kanji names of the pieces in the diagrams, per kind unpromoted /
// promoted.
extern const char* const kToolPieceKanji[8][2];

// The board of a code with the side to move set.
[[nodiscard]] board_array tool_board_of(const position_code& code, int side);

// The hand of one side (0 first player, 1 second) as "name " or "nameN "
// items in slot order, the pawns of every pawn slot together last.
void tool_print_hand(const board_array& board, int side);

// "%d" of the rank and its nine cells from file 9 to 1: " ・" empty, "v"
// and the kanji for a second-player piece, " " and the kanji for a
// first-player one. No line end.
void tool_print_board_rank(const board_array& board, int rank);

// "P1" to "P9" of the CSA form, each cell " * ", "+XX" or "-XX".
void tool_print_csa_ranks(const board_array& board);

// One "P+" (side 0) or "P-" line per hand entry of side, "00XX" per piece.
void tool_print_csa_hand(const board_array& board, int side);

// The position lines of a CSA file: the ranks, then the hand lines of the
// first player and those of the second.
void tool_print_csa_position(const position_code& code);

// A move statement "%c%02d%02d%s" (no line end): the mover's sign, origin
// (00 for a drop), destination and the CSA name of the piece after it.
void tool_print_csa_move(const move_record& rec);

}  // namespace mox
