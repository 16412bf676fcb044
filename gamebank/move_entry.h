// Move entry on the board screen: the user drags a piece with the mouse, the
// rules engine checks the move, a promotion is offered where the mover may
// choose, and the move is made on view_board. Also the rule messages that
// tell why a move or a position was refused.
//
// Everything here works on the board as it is shown: places, pieces and the
// promotion zones are those of the screen (the first player on screen always
// moves towards rank 1). Only the legality test turns the move and the board
// back to the normal orientation when the board is shown turned.
#pragma once

#include "core/board_array.h"

namespace mox {

// What enter_move_on_board returns besides 1 (a move was made).
enum : int {
  kEntryMove = 1,
  kEntryBack = -1,        // right click: one move back
  kEntryRunBack = -2,     // right double click: back to the start
  kEntryMenu = -3,        // left click on the piece box, or TAB
  kEntryRunForward = -4,  // left double click: to the last move
  kEntryForward = -5,     // left click where there is no piece
};

// The move that enter_move_on_board made, on the board as shown. Places are
// (file, rank, kPlaceSquare) on the board or (slot, side, kPlaceStand) on a
// stand; captured is -1 when nothing was taken.
struct entered_move {
  int from_file = 0, from_rank = 0, from_place = 0;
  board_word piece_before = kNoPiece;
  int to_file = 0, to_rank = 0, to_place = 0;
  board_word piece_after = kNoPiece;
  board_word captured = kNoPiece;
};

// The move record of an entered move (square codes a*100 + b*10 + place).
[[nodiscard]] move_record entered_record(const entered_move& m);

// The text of a rule code: null for 0, the table's text, or
// "指し手ルール異常です(%d)" written into `buffer` for any other code.
[[nodiscard]] const char* rule_message_text(int code, char* buffer, int size);

// Shows the text of a rule code on text row 1 (cleared first), rings the
// bell, waits 2 seconds and clears the row. Code 0 shows nothing.
void show_rule_message(int code);

// 1 when the move may be made promoted or not as the user likes: it comes
// from the board, neither piece is promoted, the kind is neither king nor
// gold, and the source or the destination lies in the mover's zone (ranks 1
// to 3 for the first player, 7 to 9 for the second, as shown).
[[nodiscard]] int can_promote(int from_square, int from_place, board_word piece_before,
                              int to_square, int to_place, board_word piece_after);

// The promotion window beside the destination square (file*10 + rank as
// shown): the promoted and the unpromoted glyph of the piece's kind. The
// piece promoted when the user pressed left of the window's middle, else
// unchanged. A window that cannot be opened leaves the piece unchanged.
[[nodiscard]] board_word choose_promotion(int to_square, board_word piece);

// One user action on `board` (view_board): a move dragged and made (1, with
// `out` filled), or one of the requests above. `reversed` is whether the
// board is shown turned; the legality test turns the move and the board back
// by it.
[[nodiscard]] int enter_move_on_board(board_array& board, int reversed, entered_move& out);

}  // namespace mox
