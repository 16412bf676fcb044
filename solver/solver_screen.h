// moxsolve's screen: the settings read from sysdef.mac, the start-up and
// shut-down of the console and, for a colour mode 0..3, of the graphics
// screen with the mouse, and the message window into which the solver
// reports.
//
// Without a colour mode the solver runs on the terminal (platform/terminal.h)
// and the emulated PC-98 machine is never started. With one, the graphics
// screen opens in 400 lines in that mode, the palette comes from the
// settings, and a 60 x 10 window titled with the banner, centred on the
// screen, takes every text of the run.
#pragma once

#include "screen/settings.h"
#include "screen/window.h"

namespace mox {

struct solver_options;

// The window's size in text cells.
inline constexpr int kSolverWindowColumns = 60;
inline constexpr int kSolverWindowRows = 10;

// The pointer: an arrow pointing up, hot spot (7, 0); screen mask then
// cursor mask, 16 words each, bit 15 the leftmost pixel.
extern const std::uint16_t kSolverPointer[32];

// Loads the settings from the program directory's sysdef.mac: Colormode is
// the file's mode, replaced by `color_mode` when that lies in 0..3; that
// mode's default colours are written; the whole file is applied only when
// the mode in effect is still the file's. M_sense, Komaspeed, Dspcounter
// and M_beep keep what the block held unless the file is applied.
void solver_settings(int color_mode);
// The same from a given directory (with its trailing '/') into a block.
void solver_settings_from(const char* dir, int color_mode, settings& s);

// Starts the console (raw input; with the screen flag cleared, function-key
// line and cursor hidden) and, with a colour mode, the graphics screen
// (400 lines in Colormode, taking the mode the hardware gives with that
// mode's defaults; with the screen flag both pages cleared) and the mouse.
// 0, or 1 when no mouse driver answers (the reason in g_startup_message).
[[nodiscard]] int solver_screen_open(const solver_options& opt);
// Undoes it; `error` is what solver_screen_open returned (the pointer is
// not touched when the driver was missing).
void solver_screen_close(const solver_options& opt, int error);

// The message window, open: centred, both margins 12, in the settings'
// window colours, titled with the banner. Null after "メモリが足りません" or
// the window-open failure text on the message line.
[[nodiscard]] win_desc* open_msg_window(int columns, int rows, const char* title);

}  // namespace mox
