// The solver's message output on the console.
#include "solver/solver_message.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/rules.h"
#include "platform/terminal.h"

namespace mox {
namespace {

std::string vformat(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, format, args);
  std::string out;
  if (n < 0) {
    va_end(again);
    return out;
  }
  if (static_cast<std::size_t>(n) < sizeof small) {
    out.assign(small, static_cast<std::size_t>(n));
  } else {
    out.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, again);
    out.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  return out;
}

void engine_to_console(const char* text) { term_puts(text); }

void sink_to_console(void*, const char* text) { term_puts(text); }

}  // namespace

void msg_printf(win_desc* window, const char* format, ...) {
  (void)window;  // no window on the console: every text goes to standard output
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  term_write(text.data(), text.size());
}

void msg_show(const char* text) {
  term_puts(text);
  term_puts("\n");
}

message_sink console_sink() { return {sink_to_console, nullptr}; }

void msg_route_engine(win_desc* window) {
  (void)window;
  set_engine_message_sink(engine_to_console);
}

}  // namespace mox
