// The window end of the message interface (core/message_sink.h): lines go
// into a message window of the screen (wrapping and scrolling there) and
// the bell is the console's. Every graphical program reports through it.
#pragma once

#include "core/message_sink.h"

namespace mox {

struct win_desc;

// A sink that writes into the window (which must outlive the sink). A null
// window takes the text to standard error, so that a window that could not
// be opened loses no message.
[[nodiscard]] message_sink window_sink(win_desc* window);

}  // namespace mox
