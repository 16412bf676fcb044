// The search screen of gamebank (and of bookbank): the search window with
// its buttons, the database directory field, the condition sub-window that
// shows sqltext.mox, and the actions: run the search, show the help, edit
// the condition with the external editor, change the database directory.
#pragma once

#include <string>

#include "screen/window.h"

namespace mox {

// The screen; returns when the user leaves it or the window cannot be
// opened again.
void search_screen();

// Builds and opens the search window (database_dir read again from MOXDB),
// fills it, confines the pointer to it on cell 0 and makes it the pointer
// target. 0, or the failed step's status.
[[nodiscard]] int open_search_window();
void close_search_window();
// Rewrites the texts; with reclip the pointer is confined again and put on
// cell 0.
void activate_search_window(bool reclip);

// The directory dialog over the search window. 0, or a failure status.
int change_database_dir(win_desc* search);

// What the directory dialog makes of its input: the new database_dir, or
// the old one when the input is the part of it the field showed (nothing
// was edited). An empty input gives the current directory (an empty
// database_dir). changed tells whether MOXDB is to be set to `word`.
struct directory_choice {
  bool changed = false;
  std::string word;       // the first blank-separated word of the input
  std::string directory;  // database_dir afterwards
};
[[nodiscard]] directory_choice choose_directory(const std::string& current,
                                                const std::string& shown, const std::string& input);
// The part of a directory that the 34-column field shows (cut whole-character).
[[nodiscard]] std::string directory_field_text(const std::string& dir);

// Runs the editor ($EDITOR, else vi) on sqltext.mox with an argument vector;
// under a UTF-8 locale the file is UTF-8 while the editor has it.
void edit_search_condition();

}  // namespace mox
