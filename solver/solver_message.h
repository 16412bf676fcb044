// Where the solver's texts go: formatted output into the message window, or
// to standard output when there is none, and the one-line notices of the
// message line. On the console (no colour mode) everything goes to standard
// output; with a colour mode the texts go to the emulated PC-98 screen: into
// the message window, and notices onto the message line of text row 1. The
// bell and the waits in seconds follow the same choice.
#pragma once

#include "core/csa_message.h"

namespace mox {

struct win_desc;  // a message window of the screen platform

// Chooses the PC-98 screen (true, once the graphics are up) or the console
// (false, the default) for the bell, the waits and the notices.
void msg_use_screen(bool on);
[[nodiscard]] bool msg_on_screen();

// Formatted text into the window (wrapping and scrolling there), or to
// standard output (through the terminal's conversion) when window is null.
// Texts of any length.
void msg_printf(win_desc* window, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A notice: on the screen the message line (bell, three seconds); on the
// console the text and a newline on standard output.
void solver_msg_show(const char* text);

// The bell, and a wait of n seconds (virtual in a headless run).
void solver_bell();
void solver_wait_seconds(int n);

// A message sink that writes to standard output through the terminal's
// conversion (the window end is core/view/message_window.h).
[[nodiscard]] message_sink console_sink();

// Routes the rules engine's messages (engine_message) into the window, or
// to standard output when window is null.
void msg_route_engine(win_desc* window);

}  // namespace mox
