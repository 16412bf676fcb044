// gamebank, the game-database browser: its entry and the screens that other
// programs link (bookbank carries the search and the game list).
#pragma once

#include "gamebank/game_list.h"
#include "gamebank/search_condition.h"
#include "gamebank/search_run.h"
#include "gamebank/side_windows.h"

namespace mox {

// The program: start-up, the main screen's loop and the way out. Returns
// only the exit code of a refused command line; every other end goes
// through the hand-over to the menu.
int gamebank_main(int argc, char** argv);

}  // namespace mox
