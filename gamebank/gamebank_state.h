// Program-wide state of gamebank: the table paths, the header view of the
// current game, the current game and the flags of the main screen (whether
// the board is shown turned is the view library's board_reversed), and the
// paths of the working files in the program directory.
#pragma once

#include <cstdint>
#include <string>

#include "core/game_record.h"
#include "core/text_helpers.h"
#include "gamebank/screen_helpers.h"

namespace mox {

struct gamebank_state {
  std::string table_a, table_b, table_d, table_f;  // built from database_dir
  header_view view{};                              // of the current game
  game_record* game = nullptr;                     // never null in the main loop
  std::int16_t modified = 0;                       // game differs from what was loaded
  std::int16_t return_flag = 0;                    // hand over to the menu at the end
  bool info_open = false, status_open = false, menu_open = false;
};

extern gamebank_state gb;

// The directory of the working files (sqltext.mox, dbbno.mox, the help
// text): the program directory, unless a test named another one.
[[nodiscard]] std::string gamebank_work_dir();
void gamebank_set_work_dir(const std::string& dir);  // empty: the program directory
// The working file `name` in that directory.
[[nodiscard]] std::string work_file_path(const char* name);

// database_dir from MOXDB, copied whole; empty (the current directory, so
// that the tables are named relative to it) when MOXDB is unset or empty.
void refresh_database_dir();
// The current directory as the system gives it ("." when it cannot be read).
[[nodiscard]] std::string current_directory();
// The database directory as the screens show it: the current directory's
// path when database_dir is empty.
[[nodiscard]] std::string shown_database_dir();

// Rebuilds the paths of MOXDB_A, MOXDB_B, MOXDB_D and MOXDB_F in that
// order. 0, or 1 at the first failure (after its message).
int rebuild_table_paths();

}  // namespace mox
