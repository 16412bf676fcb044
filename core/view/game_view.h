// Showing a game on the board screen, and registering it in a message
// window of its own.
#pragma once

#include <cstdint>

#include "core/game_record.h"
#include "core/game_registration.h"

namespace mox {

// Shows the game: its board copied into view_board (turned when the board
// is shown reversed) and drawn, both move lines of the move status window
// cleared, its line 3 blanked and the side to move shown. A null game is
// first replaced by a new empty game of kGameGrowMoves moves (null when that
// cannot be had). Returns the game shown.
[[nodiscard]] game_record* show_game(game_record* game);

// Registers the game (register_game, core/game_registration.h) in a 70 x 10
// message window of its own, with the four game tables opened and closed
// around it; the window stays until the user presses a mouse button or a
// key. 0 when the game was registered (number_out its number), 1 otherwise
// (also when the window cannot be opened: then nothing is done).
[[nodiscard]] int register_game_in_window(game_record& game, const registration_names& names,
                                          std::int32_t& number_out, bool update);

}  // namespace mox
