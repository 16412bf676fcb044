// The host behind the emulated machine: where its frames are shown and its
// input and real time come from. Two implementations: an SDL2 window (real
// keyboard, mouse and time; integer-scaled; at most 60 frames a second; the
// close button ignored) and headless (no window; input from a script; time
// virtual; screenshots as PNG).
//
// Chosen at start-up from the environment:
//   MOXSCREEN=headless   the headless host (otherwise SDL)
//   MOXSCRIPT=FILE       the input script of a headless run (platform/script.h);
//                        it carries on across execv where it left off
//                        (MOXSCRIPT_STATE holds the position)
//   MOXSHOT=FILE.png     receives a screenshot when the script ends
//   MOXHW=WORDS          fitted hardware (platform/pc98.h, pc98_config)
#pragma once

#include <cstdint>
#include <string>

namespace mox {

struct host_frame {
  std::uint32_t* pixels = nullptr;  // 0xRRGGBB, 640 x 400
  int pitch = 0;                    // pixels a row
};

enum class host_event_kind {
  none,
  key,           // a PC-98 key pressed (down) or released
  text,          // one typed character as Shift-JIS bytes
  mouse_move,    // pointer to x, y (screen pixels)
  mouse_button,  // button 0 left / 1 right, down or up
  shot,          // write the shown screen to `file` as PNG
  text_dump,     // write the text plane to `file` as UTF-8
};

struct host_event {
  host_event_kind kind = host_event_kind::none;
  int key = 0;
  bool down = false;
  int x = 0, y = 0;
  int button = 0;
  char text[4] = {};
  int text_bytes = 0;
  std::string file;
};

// Input events, as the hosts and the machine's own input calls make them.
[[nodiscard]] inline host_event key_event(int key, bool down) {
  host_event e;
  e.kind = host_event_kind::key;
  e.key = key;
  e.down = down;
  return e;
}
[[nodiscard]] inline host_event mouse_move_event(int x, int y) {
  host_event e;
  e.kind = host_event_kind::mouse_move;
  e.x = x;
  e.y = y;
  return e;
}
[[nodiscard]] inline host_event mouse_button_event(int button, bool down) {
  host_event e;
  e.kind = host_event_kind::mouse_button;
  e.button = button;
  e.down = down;
  return e;
}
// One typed character of `bytes` Shift-JIS bytes (at most 4 are kept).
[[nodiscard]] inline host_event text_event(const char* sjis, int bytes) {
  host_event e;
  e.kind = host_event_kind::text;
  e.text_bytes = bytes < 0 ? 0 : bytes > 4 ? 4 : bytes;
  for (int i = 0; i < e.text_bytes; ++i) e.text[i] = sjis[i];
  return e;
}

// What a host may look at when it decides which input comes next.
enum class host_poll_kind { time, mouse, keyboard, shift };
struct host_machine_view {
  std::int64_t now_us = 0;        // machine time
  bool keys_buffered = false;     // the keyboard buffer still holds bytes
  host_poll_kind poll = host_poll_kind::time;  // what the program is reading now
};

// The narrow host interface. `context` is the host's own state.
struct host_ops {
  const char* name;
  // A frame to compose into; false when there is nothing to show on.
  bool (*lock_frame)(void* context, host_frame& frame);
  // Shows the composed frame.
  void (*present)(void* context);
  // The next input event, or false when none is due now.
  bool (*poll_input)(void* context, const host_machine_view& view, host_event& event);
  // Host clock in microseconds (real time for SDL, machine time headless).
  std::int64_t (*read_clock)(void* context, std::int64_t machine_us);
  // Pacing to real time (SDL only; headless does nothing): called with the
  // machine time from waits, so that machine time never runs ahead of real time.
  void (*pace)(void* context, std::int64_t machine_us);
  // Puts the host pointer where the machine's is (SDL), or nothing.
  void (*warp_pointer)(void* context, int x, int y);
  // True when the host has no more input and never will (a spent script):
  // the machine then ends a program that waits for input.
  bool (*input_spent)(void* context, const host_machine_view& view);
  void (*shutdown)(void* context);
  // What the host shows, as of the last present, as 640 x 400 pixels
  // 0xRRGGBB (SDL: read back from the window's renderer); false when it
  // cannot be had.
  bool (*read_back)(void* context, std::uint32_t* pixels);
};

struct host {
  const host_ops* ops = nullptr;
  void* context = nullptr;
};

// Hosts. sdl_host_open returns false (and leaves h empty) when no window can
// be had. headless_host_open takes the script text ("" for none) and the
// script's position to start from (see platform/script.h).
[[nodiscard]] bool sdl_host_open(host& h);
[[nodiscard]] bool headless_host_open(host& h, const std::string& script_text,
                                      const std::string& start_state, std::string& error);
void host_close(host& h);

}  // namespace mox
