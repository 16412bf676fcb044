// The console of the line-mode programs: standard output with the text
// conversion of a real terminal, the PC-98 console's escape sequences mapped
// to their terminal equivalents, the keyboard in raw mode with a key poll,
// and waits in seconds.
//
// Text inside the programs is Shift-JIS. term_write converts it to UTF-8
// only when standard output is a terminal whose locale codeset is UTF-8
// (text_utf8_terminal of console_text.h decides, as for the tools' streams);
// redirected output gets the bytes as they are. Waits are real time, except
// that MOXSCREEN=headless makes them virtual (they return at once), as every
// wait of a headless run is.
#pragma once

#include <cstddef>

namespace mox {

// Writes bytes to standard output (converted for a UTF-8 terminal) and
// flushes. false when the write failed.
bool term_write(const char* text, std::size_t n);
bool term_puts(const char* text);

// PC-98 console escape sequences and their terminal forms: clear the screen
// ("\x1b[2J"), hide or show the function-key line ("\x1b[>1h" / "\x1b[>1l",
// which a terminal does not have: dropped), hide or show the cursor
// ("\x1b[>5h" / "\x1b[>5l"). Any other sequence is dropped.
void term_escape(const char* pc98_sequence);

// The bell.
void term_bell();

// Keyboard: raw mode (no echo, no line editing, Ctrl-C is a key) while
// standard input is a terminal; term_cooked restores what term_raw found.
// Both are safe to call more than once; the settings are also restored when
// the program exits.
void term_raw();
void term_cooked();

// 1 when a key (a byte) is waiting on standard input, else 0; at the end of
// the input (a closed pipe, /dev/null) never 1.
[[nodiscard]] int term_key_ready();
// One byte of standard input, waiting for it; -1 at the end of the input.
[[nodiscard]] int term_getch();

// Waits n seconds (virtual under MOXSCREEN=headless).
void term_wait_seconds(int n);

}  // namespace mox
