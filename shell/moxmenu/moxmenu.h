// moxmenu, the suite's main menu: the board screen with the main menu bar,
// from which gamebank, probbank and bookbank are started in place of the
// menu (each returns to it by starting it anew), and a maintenance menu that
// starts the piece editor, sets the database directory (MOXDB) for every
// program started later, runs the table report TBLINFO in the database
// directory and opens a command shell.
//
//   moxmenu COLORMODE M_SENSE KOMASPEED DSPCOUNTER
#pragma once

#include <string>

namespace mox {

// Starts a program of the menu ("gamebank.exe", ...) in place of the menu
// with the four numbers in force and the return flag 1. A program that is
// not there is told on text row 1 (the bell, three seconds) and the menu
// goes on; a start that fails is told on the console for two seconds and
// the screen comes back.
void start_menu_child(const char* file);

// The maintenance menu; back to the main menu when it is done.
void maintenance_menu();

// The database directory: MOXDB when it is set, else the current directory.
[[nodiscard]] std::string database_dir_in_force();

// The first blank-separated word of an edited directory field.
[[nodiscard]] std::string first_word(const std::string& text);

[[nodiscard]] int moxmenu_main(int argc, char** argv);

}  // namespace mox
