// The one message interface of the suite: where the CSA reader, the record
// writers, the game registration and the table openers send their lines,
// and their bell.
//
// A message_sink is one end that takes finished texts (Shift-JIS) and rings
// a bell: standard error for callers without a screen, a string for callers
// that show the text elsewhere (and for tests), and the message window of
// the graphical programs (core/view/message_window.h). A null sink means
// standard error without a bell. The sink never changes what its caller
// does: it only carries the text.
#pragma once

#include <functional>
#include <string>

namespace mox {

struct message_sink {
  std::function<void(const char* text)> write;  // takes one finished message
  std::function<void()> bell;                   // the end's bell; empty: none
};

// The standard-error end: the text's bytes unchanged, no bell.
[[nodiscard]] message_sink stderr_sink();

// An end that appends every message to out (which must outlive the sink).
[[nodiscard]] message_sink string_sink(std::string& out);

// Formats like printf (any length) and hands the whole text to the sink
// (null, or a sink without a write end: standard error).
void sink_printf(const message_sink* sink, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// The same text unformatted.
void sink_write(const message_sink* sink, const char* text);

// Rings the sink's bell (nothing for null or a sink without one).
void sink_bell(const message_sink* sink);

}  // namespace mox
