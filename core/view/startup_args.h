// Start-up and hand-over of the graphical programs (gamebank, bookbank,
// moxmenu): the shared command line, the start of the graphics and the
// board screen, leaving the screen for an external program and coming back,
// and the end that hands over to the menu.
//
// The shared command line (decimal numbers as "%d" writes them):
//
//   argv  meaning                       setting
//   1     colour mode 0..3              Colormode (read by sysdef_load)
//   2     double-click sense            M_sense
//   3     piece slide steps             Komaspeed
//   4     wait per slide step           Dspcounter
//   5     optional return flag: not 0 = start the menu when the program ends
//
// A number is read as the usual decimal conversion does: leading blanks, an
// optional sign, digits; no digits give 0 (a value beyond 16 bits is held at
// the nearest end).
#pragma once

#include <string>
#include <vector>

namespace mox {

// Fewer than this many arguments (argv[0] included) is refused by the
// programs' entries: four numbers are needed.
inline constexpr int kStartupArgsNeeded = 5;
inline constexpr const char* kStartupErrorText = "起動エラーです。\n";

// The program that the programs hand over to, in the program directory.
inline constexpr const char* kMenuProgram = "moxmenu";

// The exit code of a program whose replacement by the menu failed.
inline constexpr int kMenuExecFailed = 127;

// The numbers of the shared command line.
struct startup_args {
  int colour_mode = 0;
  int m_sense = 0;
  int komaspeed = 0;
  int dspcounter = 0;
  int return_flag = 0;
};

// The usual decimal conversion of one word (see above); null gives 0.
[[nodiscard]] int startup_number(const char* word);

// The four numbers as the arguments argv[1..4] of another graphical
// program ("%d" each), and the return flag as argv[5] when asked for.
[[nodiscard]] std::vector<std::string> startup_words(const startup_args& args,
                                                     bool with_return_flag);

// The values in force: Colormode, M_sense, Komaspeed and Dspcounter of the
// settings block (return flag 0).
[[nodiscard]] startup_args startup_args_in_force();

// The entries' check: 0 when argc is at least kStartupArgsNeeded; else
// "起動エラーです。" on standard error and 1, the exit code to end with.
[[nodiscard]] int check_startup_args(int argc);

// Fills the settings from the start-up values (M_sense 20, Komaspeed 20,
// Dspcounter 10, M_beep 0), sysdef.mac and the command line, turns the
// graphics on, loads the palette, sends the game layer's notices (out of
// memory) to the message line and sets up the board screen; on success
// the pointer is shown and view_board is the even-game start (not drawn).
// return_flag gets argv[5] (0 without it). 0, or the failing step's code (1
// no mouse driver, 2 a font file missing, the reason in g_startup_message).
[[nodiscard]] int parse_startup_args(int argc, const char* const* argv, int& return_flag);

// Leaves the graphics for the text screen before an external program runs.
// Returns 0.
int screen_suspend();

// Brings the graphics back after an external program: page 0 in use, the
// screen started again with its palette, the board pointer, the board
// screen, view_board and the side label (label kind 0 games, 1 mate
// problems) drawn, the pointer shown. Windows are not restored: callers
// close them before screen_suspend and open them again after. Returns the
// start's status (0, or 1 without a mouse driver: then nothing is drawn).
int screen_resume(int label_kind);

// Ends the program. A non-zero code is shown with g_startup_message on the
// message line, the graphics are left and the program ends with the code.
// Code 0 with return flag 0 ends with 0. Otherwise the program replaces
// itself with the menu (program directory + kMenuProgram) passing the four
// numbers in force; when that fails, "<program name>: <system error>" goes
// to standard error and, after two seconds, the program ends with
// kMenuExecFailed. Never returns.
[[noreturn]] void exit_to_menu(int code, const char* program_name, int return_flag);

}  // namespace mox
