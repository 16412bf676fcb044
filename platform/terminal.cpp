// The console of the line-mode programs on a Linux terminal (see terminal.h).
#include "platform/terminal.h"

#include "platform/console_text.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace mox {
namespace {

// --- Output ---------------------------------------------------------------------

// 1 convert to UTF-8, 0 raw bytes, -1 not decided yet.
int g_convert = -1;

bool converting() {
  if (g_convert < 0) g_convert = text_utf8_terminal(STDOUT_FILENO) ? 1 : 0;
  return g_convert == 1;
}

// --- Keyboard -------------------------------------------------------------------

bool g_saved = false;
bool g_raw = false;
termios g_cooked_settings{};
int g_pushed = -1;  // a byte read by term_key_ready, not yet taken
bool g_input_end = false;

void restore_at_exit() { term_cooked(); }

bool headless() {
  const char* s = std::getenv("MOXSCREEN");
  return s != nullptr && std::strcmp(s, "headless") == 0;
}

}  // namespace

bool term_write(const char* text, std::size_t n) {
  // Whatever stdio holds goes out first, so that the order of texts stays.
  std::fflush(stdout);
  if (!converting()) return console_write_all(STDOUT_FILENO, text, n);
  // A byte that is no Shift-JIS character (or a lone lead byte at the end)
  // is shown as '?'.
  std::string out;
  (void)text_cp932_to_utf8(text, n, &out, text_invalid::mark_byte);
  return console_write_all(STDOUT_FILENO, out.data(), out.size());
}

bool term_puts(const char* text) { return term_write(text, std::strlen(text)); }

void term_escape(const char* seq) {
  if (std::strcmp(seq, "\x1b[2J") == 0) {
    term_puts("\x1b[2J\x1b[H");
  } else if (std::strcmp(seq, "\x1b[>5h") == 0) {
    term_puts("\x1b[?25l");
  } else if (std::strcmp(seq, "\x1b[>5l") == 0) {
    term_puts("\x1b[?25h");
  }
  // The function-key line ("\x1b[>1h", "\x1b[>1l") and anything else: dropped.
}

void term_bell() { term_write("\a", 1); }

void term_raw() {
  if (g_raw || !isatty(STDIN_FILENO)) return;
  if (!g_saved) {
    if (tcgetattr(STDIN_FILENO, &g_cooked_settings) != 0) return;
    g_saved = true;
    std::atexit(restore_at_exit);
  }
  termios raw = g_cooked_settings;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) g_raw = true;
}

void term_cooked() {
  if (!g_raw) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &g_cooked_settings);
  g_raw = false;
}

int term_key_ready() {
  if (g_pushed >= 0) return 1;
  if (g_input_end) return 0;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP))) return 0;
  unsigned char c = 0;
  ssize_t r = ::read(STDIN_FILENO, &c, 1);
  if (r != 1) {
    g_input_end = true;
    return 0;
  }
  g_pushed = c;
  return 1;
}

int term_getch() {
  if (g_pushed >= 0) {
    int c = g_pushed;
    g_pushed = -1;
    return c;
  }
  if (g_input_end) return -1;
  unsigned char c = 0;
  if (::read(STDIN_FILENO, &c, 1) != 1) {
    g_input_end = true;
    return -1;
  }
  return c;
}

void term_wait_seconds(int n) {
  if (n <= 0 || headless()) return;
  sleep(static_cast<unsigned>(n));
}

}  // namespace mox
