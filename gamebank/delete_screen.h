// The game deletion screen of gamebank: the user marks games in the list of
// the last search, confirms, and the marked games are deleted with their
// moves, comments and their use of the start position; dbbno.mox is then
// rewritten with the games that were not marked.
#pragma once

#include <vector>

#include "gamebank/game_list.h"

namespace mox {

// The whole screen.
void delete_games_screen();

// Deletes every marked entry's game (a game already gone is reported and
// skipped) into a message window, then rewrites dbbno.mox with the unmarked
// entries. A deletion that fails stops the run at once: that game and the
// marked ones after it stay stored and listed, the ones deleted before it
// leave the list. 0 when the run went through, else the failing status.
int delete_marked_games(const std::vector<result_entry>& entries);

}  // namespace mox
