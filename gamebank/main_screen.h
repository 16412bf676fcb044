// gamebank's main screen: the board, the move status window, the info panel
// and the menu bar, the loop that dispatches the menu cells and the clicks
// on the board, and the replay of the current game move by move.
#pragma once

#include "core/game_record.h"
#include "screen/menu.h"

namespace mox {

// Opens the move status window, draws the menu bar, opens the info panel
// and shows the side to move and the current move. Returns 0.
int enter_main_screen(game_record* game);
// Closes what enter_main_screen opened.
void leave_main_screen();

// One move forward or back with display: the new current move index (the
// bell and no change at the end or at the start).
int replay_forward(game_record* game, int slide);
int replay_back(game_record* game, int slide);
// The same without the status window and the comment.
int step_forward(game_record* game, int draw, int slide);
int step_back(game_record* game, int draw, int slide);

// Turns the shown board round and redraws it with the side labels.
void turn_view_board();

// The main screen's loop over gb.game: a chosen menu cell goes to run_cell
// (the loop ends when it returns false); a left or right click on the board
// steps one move forward or back, a double click runs to the last move or
// back to the start.
void board_main_loop(menu_table menu, bool (*run_cell)(int));

// "まで %s" on line 3 of the move status window.
void show_game_end(const char* text);

// Menu cell 1: lets the user choose a listed game and loads it before the
// old one is released. The game to show: the new one, or `current` when
// nothing was chosen or the chosen game could not be loaded (its message
// was shown). index gets the chosen entry (-1 none).
[[nodiscard]] game_record* select_and_load_game(game_record* current, int capacity, int& index);

}  // namespace mox
