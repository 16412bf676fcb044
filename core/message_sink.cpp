// The two ends of a message sink that need no screen, and the writing into
// any end.
#include "core/message_sink.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace mox {

// Carries finished texts to standard error, to a string or to whatever end the caller supplies.
// sink_printf formats and passes its text to sink_write, which picks the end.
message_sink stderr_sink() {
  return {[](const char* text) {
            std::fputs(text, stderr);
            std::fflush(stderr);
          },
          {}};
}

message_sink string_sink(std::string& out) {
  return {[&out](const char* text) { out.append(text); }, {}};
}

void sink_write(const message_sink* sink, const char* text) {
  // Calling an empty std::function would throw, so a missing write end falls through to standard
  // error.
  if (sink != nullptr && sink->write) {
    sink->write(text);
    return;
  }
  std::fputs(text, stderr);
  std::fflush(stderr);
}

void sink_printf(const message_sink* sink, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list again;
  va_copy(again, ap);
  // Measuring uses up ap, so the second pass needs the copy; n leaves out the NUL.
  const int n = std::vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  if (n < 0) {
    va_end(again);
    return;
  }
  std::vector<char> text(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  sink_write(sink, text.data());
}

void sink_bell(const message_sink* sink) {
  if (sink != nullptr && sink->bell) sink->bell();
}

}  // namespace mox
