// The position editor: sets up a board array on the board screen by moving
// pieces with the mouse (pick up, put down, capture, turn over, change side,
// discard into the piece box), with a menu for the even-game set-up, all
// pieces on a stand, turning the board and the side to move. It does not
// check the position against the rules: moves entered later do that.
//
// The board given is in the orientation of the screen (turned when the
// board is shown reversed) and stays untouched unless the editor ends with
// 終了. The editor opens a move status window of its own ("  局面設定");
// a caller that had one open redraws it afterwards.
#pragma once

#include "core/board_array.h"

namespace mox {

// Modes: the start position of a game (a side to move is required) or the
// pattern of a position condition (the side to move may stay unset).
inline constexpr int kSetupGameStart = 0;
inline constexpr int kSetupPattern = 1;
// Label kinds: 先手/後手 or 攻方/受方 (mate problems).
inline constexpr int kLabelsGame = 0;
inline constexpr int kLabelsProblem = 1;

// Results of edit_board_pieces besides the number of pieces put down.
inline constexpr int kEditMenu = -3;
inline constexpr int kEditTurnedOver = -1;
inline constexpr int kEditSideChanged = -2;

// Edits the board; 1 when ended with 終了 (board and board_reversed take
// the edited values), 0 with 中止 (the screen shows the board as it was).
[[nodiscard]] int position_setup(board_array& board, int mode, int label_kind);

// One editing action on the board: kEditMenu for the menu (left click on the
// piece box or TAB), kEditTurnedOver or kEditSideChanged after a piece on the
// board was turned over or changed side where it stands, or the number of
// pieces put down by a carry (0 when they all went back). `last` receives
// the last piece put down (from: its source, to: where it went; the box is
// square code 2).
[[nodiscard]] int edit_board_pieces(board_array& board, move_record& last);

// The side-to-move window: 1 when the board's side to move changed, else 0.
[[nodiscard]] int set_side_to_move(board_array& board, int mode, int label_kind);

}  // namespace mox
