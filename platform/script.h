// The input script of a headless run: one command a line, '#' starts a
// comment, numbers decimal, coordinates pixels of the 640x400 screen.
//
//   key TEXT            types TEXT (UTF-8 in the file, typed as Shift-JIS keystrokes)
//   key <NAME>          ENTER ESC TAB BS SPACE INS DEL UP DOWN LEFT RIGHT HOME
//                       HELP ROLLUP ROLLDOWN F1 .. F10
//   shift down | up     holds or releases SHIFT
//   move X Y            moves the pointer
//   press L|R, release L|R
//   click L|R X Y       move, press, release
//   dblclick L|R X Y    two clicks inside the double-click time
//   wait MS             lets MS milliseconds of machine time pass
//   shot FILE.png       writes the shown screen
//   text FILE           writes the text plane as 25 lines of UTF-8
//
// A command expands into steps (a click is a move, a press and a release;
// typed text is one keystroke a character). The player hands out one step
// at a time and only once the program has polled since the last one and has
// read every byte of the last keystroke, so that no press goes unseen.
// `wait` moves the time at which the next step is due. The player's position
// (step, machine time, due time) is written to MOXSCRIPT_STATE after every
// step, so that a program that replaces itself carries on where it left off.
#pragma once

#include "platform/host.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mox {

struct script_step {
  host_event event;     // kind none for a pure wait
  std::int64_t wait_us = 0;
  int line = 0;         // script line it came from (1-based)
};

// Parses a script into steps. 0, or -1 with `error` naming the line.
[[nodiscard]] int script_parse(const std::string& text, std::vector<script_step>& steps,
                               std::string& error);

// UTF-8 text to CP932 (Shift-JIS); a character with no Shift-JIS form, or an
// invalid UTF-8 sequence, becomes one '?' (text_invalid::mark_char).
[[nodiscard]] std::string utf8_to_sjis(const std::string& utf8);
// CP932 to UTF-8; each byte that does not convert becomes '?'
// (text_invalid::mark_byte).
[[nodiscard]] std::string sjis_to_utf8(const std::string& sjis);

// Text typed as UTF-8 (a script's key line, a window's text input), as the
// keystrokes the machine gets: one text event a Shift-JIS character (two
// bytes for a lead byte with a byte after it, else one).
[[nodiscard]] std::vector<host_event> text_keystrokes(const std::string& utf8);

struct script_player {
  std::vector<script_step> steps;
  std::size_t next = 0;             // next step to hand out
  std::int64_t due_us = 0;          // machine time at which it is due
  std::int64_t last_step_us = 0;    // machine time of the last step handed out
  bool seen = true;                 // the program polled since the last step
};

// The state text "next,due_us,now_us" and back; 0, or -1 when malformed.
[[nodiscard]] std::string script_state_text(const script_player& p, std::int64_t now_us);
[[nodiscard]] int script_state_parse(const std::string& text, std::size_t& next,
                                     std::int64_t& due_us, std::int64_t& now_us);

// The next step due at `now_us`, if any (see above).
[[nodiscard]] bool script_next(script_player& p, const host_machine_view& view,
                               host_event& event);
// True when every step is handed out and a grace of 1 second of machine time
// since the last one (or its final wait) has passed.
[[nodiscard]] bool script_spent(const script_player& p, std::int64_t now_us);

}  // namespace mox
