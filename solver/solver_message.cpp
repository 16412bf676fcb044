// The solver's message output on the console and on the PC-98 screen.
#include "solver/solver_message.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/rules.h"
#include "platform/terminal.h"
#include "screen/console.h"
#include "screen/menu.h"
#include "screen/windows.h"

namespace mox {
namespace {

// Read by the notices, the bell and the waits; msg_printf ignores it and goes by its window
// argument alone.
bool g_screen = false;
// Borrowed, not owned: msg_route_engine must point the engine elsewhere before this window is
// freed, or engine_to_window writes through a dangling pointer.
win_desc* g_engine_window = nullptr;

// Formats in at most two passes: vsnprintf returns the length without the NUL, so 255 characters
// still fit the 256-byte buffer and 256 need the second pass, straight into the string. A
// formatting error gives an empty string.
std::string vformat(const char* format, va_list args) {
  va_list again;
  // The first vsnprintf uses up args, so the second pass needs its own copy, which must be ended
  // on both return paths.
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

// Text of any length into a window; win_write walks it whole, so a
// double-byte character is never split.
void window_write(win_desc* window, const std::string& text) {
  (void)win_write(window, text.data(), static_cast<int>(text.size()));
}

void engine_to_console(const char* text) { term_puts(text); }

void engine_to_window(const char* text) {
  if (g_engine_window != nullptr) window_write(g_engine_window, text);
}

}  // namespace

void msg_use_screen(bool on) { g_screen = on; }
bool msg_on_screen() { return g_screen; }

void msg_printf(win_desc* window, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = vformat(format, args);
  va_end(args);
  if (window != nullptr) {
    window_write(window, text);
  } else {
    term_write(text.data(), text.size());
  }
}

void solver_msg_show(const char* text) {
  if (g_screen) {
    (void)msg_show(text);
    return;
  }
  term_puts(text);
  term_puts("\n");
}

void solver_bell() {
  if (g_screen) {
    (void)con_putch(7);
  } else {
    term_bell();
  }
}

void solver_wait_seconds(int n) {
  if (g_screen) {
    (void)con_wait_seconds(n);
  } else {
    term_wait_seconds(n);
  }
}

message_sink console_sink() {
  // The text goes to the terminal whatever the mode, but the bell goes through solver_bell and so
  // follows g_screen.
  return {[](const char* text) { term_puts(text); }, [] { solver_bell(); }};
}

void msg_route_engine(win_desc* window) {
  g_engine_window = window;
  set_engine_message_sink(window != nullptr ? engine_to_window : engine_to_console);
}

}  // namespace mox
