// The edit menu of gamebank: set the start position, edit the header, record
// moves by moving pieces on the board, edit the comment of the current
// move, or clear the game. Everything works on the game in memory; storing
// it is the registration of the other menu.
//
// Moves are stored in the normal orientation: when the board is shown
// turned, every entered move is turned back before it is stored, and the
// game's board is always view_board turned back.
#pragma once

#include <cstdint>

#include "core/game_record.h"

namespace mox {

// Cells of the edit menu.
enum : int {
  kEditCellStart = 0,
  kEditCellHeader = 1,
  kEditCellRecord = 2,
  kEditCellComment = 3,
  kEditCellClear = 8,
};

// The edit menu: the game to show (a new one after 棋譜消去) and the chosen
// cell in code (-1 when cancelled). modified is set by every change made
// here and cleared when the game is cleared.
[[nodiscard]] game_record* edit_menu(game_record* game, std::int16_t& modified, int& code);

// 初期局面: 1 when the start position or the moves changed, else 0. On a
// game with moves it only offers to clear them; a game without moves gets
// its start position from the position editor.
int set_initial_position(game_record* game);

// 棋譜作成: the recording loop over view_board.
void record_moves(game_record* game, std::int16_t& modified);

// Appends the move entered on view_board (`shown`, already made there, in
// the board's shown orientation) at the game's current move: later moves
// are dropped, the move is stored turned back with its text. 1 when stored,
// 0 when the record has no room left (nothing changed).
int store_entered_move(game_record* game, const move_record& shown, const move_record* previous);

}  // namespace mox
