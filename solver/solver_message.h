// Where the solver's texts go: formatted output into the message window, or
// to standard output when there is none, and the one-line message of the
// message line. moxsolve on the console has no window; the window handle is
// kept in the interfaces so that the reader, the driver and the callbacks
// take the one they are given.
#pragma once

#include "core/csa_message.h"

namespace mox {

struct win_desc;  // a message window of the screen platform

// Formatted text into the window, or to standard output (through the
// terminal's conversion) when window is null. Texts of any length.
void msg_printf(win_desc* window, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The message line; on the console the text and a newline on standard output.
void msg_show(const char* text);

// A message sink (the CSA reader's message interface) that writes to
// standard output through the terminal's conversion.
[[nodiscard]] message_sink console_sink();

// Routes the rules engine's messages (engine_message) the same way.
void msg_route_engine(win_desc* window);

}  // namespace mox
