// A game on the board screen and its registration in a window.
#include "core/view/game_view.h"

#include "core/board_reversal.h"
#include "core/view/board_view.h"
#include "core/view/message_window.h"
#include "core/view/move_window.h"
#include "core/view/pager.h"
#include "screen/console.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {

game_record* show_game(game_record* game) {
  if (game == nullptr) {
    game = game_new(nullptr, kGameGrowMoves);
    if (game == nullptr) return nullptr;
  }
  // Fills view_board first, because both draw_board and movewin_show_turn below read that copy and
  // not the game's own board.
  reverse_board(view_board, game->board, board_reversed != 0 ? 1 : 0);
  draw_board(view_board);
  movewin_clear();
  movewin_clear_line(3);
  movewin_show_turn(view_board, 0);
  return game;
}

int register_game_in_window(game_record& game, const registration_names& names,
                            std::int32_t& number_out, bool update) {
  // Set before the window is tried, so that the early return on failure still leaves -1 with the
  // caller.
  number_out = -1;
  win_desc* window = win_msg_open(70, 10, nullptr);
  if (window == nullptr) return 1;
  con_color(g_settings.Winmjclr);
  const message_sink sink = window_sink(window);
  game_tables tables;
  // Stays 1 when the tables cannot be opened; either way they are closed below and the window
  // waits, so that messages can be read.
  int result = 1;
  if (open_game_tables(&sink, tables) == 0)
    result = register_game(game, names, number_out, update, &sink, tables) == 0 ? 0 : 1;
  close_game_tables(tables);
  (void)win_puts(window, "\n");
  (void)wait_click_in_window(window, 0, 1);
  win_dispose(window);
  con_color(7);
  return result;
}

}  // namespace mox
