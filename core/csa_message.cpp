// The two ends of a message sink that need no screen.
#include "core/csa_message.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace mox {

namespace {

void write_stderr(void*, const char* text) {
  std::fputs(text, stderr);
  // Flushed at once so the message is not held in a buffer.
  std::fflush(stderr);
}

void write_string(void* context, const char* text) {
  static_cast<std::string*>(context)->append(text);
}

}  // namespace

message_sink stderr_sink() { return {write_stderr, nullptr}; }

// The sink keeps only a pointer, so out must outlive it.
message_sink string_sink(std::string& out) { return {write_string, &out}; }

void sink_printf(const message_sink* sink, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list again;
  // The measuring pass uses up ap, so the formatting pass needs its own copy.
  va_copy(again, ap);
  const int n = std::vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  // A formatting failure writes nothing, but the copy must still be ended.
  if (n < 0) {
    va_end(again);
    return;
  }
  std::vector<char> text(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  // A null sink means stderr; a sink without a write function discards the text.
  const message_sink end = sink ? *sink : stderr_sink();
  if (end.write) end.write(end.context, text.data());
}

}  // namespace mox
