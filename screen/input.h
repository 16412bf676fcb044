// Mouse and input events: the mouse-driver binding, the pointer clip, the
// event poll that merges mouse and keyboard into one button state, the
// keyboard pointer moves for each kind of pointer target, and double clicks.
//
// Every action can be done from the keyboard: Enter acts as the left button,
// ESC as the right one (held while SHIFT is held: the key latch), and the
// cursor keys move the pointer in steps that suit what is on the screen.
#pragma once

#include "screen/console.h"

#include <cstdint>

namespace mox {

struct win_desc;

// Button state filled by every poll: left, right (0 up, -1 down, -2 second
// press of a double click), x 0..639, y 0..399.
struct mouse_state {
  std::int16_t left, right, x, y;
};

// What the cursor keys move over.
enum : int {
  kTargetBoard = 0,    // the board screen (no window)
  kTargetGrid2 = 1,    // a dialog whose button rows are two text rows apart
  kTargetMenu = 2,     // a menu bar above a list of text rows
  kTargetGrid = 3,     // a dialog whose button rows are one text row apart
  kTargetWindow = 4,   // left and right choose between two places on one row
};

struct pointer_target {
  const win_desc* window;  // null for the board screen
  int kind;
};

// Saved targets of the dialogs that are open, innermost last.
inline constexpr int kPointerStackDepth = 32;
struct pointer_stack {
  int count;
  const win_desc* window[kPointerStackDepth];
  int kind[kPointerStackDepth];
};

// ---- Mouse driver --------------------------------------------------------------

// The driver's answer to a reset: 0 when no driver is present.
[[nodiscard]] int mouse_reset();
void mouse_show();
void mouse_hide();
void mouse_read(std::int16_t& left, std::int16_t& right, std::int16_t& x, std::int16_t& y);
void mouse_set_pos(int x, int y);
// A 16x16 pointer shape (screen mask then cursor mask, 16 words each).
void mouse_set_shape(int hot_x, int hot_y, const std::uint16_t* shape);
void mouse_set_ratio(int h, int v);
void mouse_set_xrange(int x1, int x2);
void mouse_set_yrange(int y1, int y2);
void mouse_set_screen(int value);
void mouse_set_range(int x1, int y1, int x2, int y2);
// Stores the double-click wait of mouse_wait_click: (n mod 100 + 25) * 2
// polls (remainder with the sign of n); a result below 0 waits not at all.
void mouse_set_sense(int n);
[[nodiscard]] std::int32_t mouse_sense_polls();
// One read; when a button is down, waits for both to be up, then up to the
// stored wait for the same button again (then -2 with that press's
// position), then for both up again. Rings the bell on a press when beep is 1.
void mouse_wait_click(std::int16_t& left, std::int16_t& right, std::int16_t& x, std::int16_t& y,
                      int beep);

// ---- Pointer clip and target ---------------------------------------------------

void evt_set_clip(int x1, int y1, int x2, int y2);
void evt_get_clip(int& x1, int& y1, int& x2, int& y2);
void evt_get_pos(std::int16_t& x, std::int16_t& y);

// The current target, the saving of it by a dialog that opens and its
// restoring when the dialog closes. A push beyond the stack's depth is
// refused (returns -1) and the target stays as it was.
[[nodiscard]] pointer_target evt_target();
void evt_set_target(const win_desc* window, int kind);
int evt_push_target(const win_desc* window, int kind);
void evt_pop_target();
[[nodiscard]] const pointer_stack& evt_target_stack();

// ---- Event poll ------------------------------------------------------------------

// One poll of mouse and keyboard, never blocking; returns the key code read
// (0 when none). A mouse button held down leaves waiting keys unread.
key_code evt_poll(std::int16_t& left, std::int16_t& right, std::int16_t& x, std::int16_t& y);
// As evt_poll; after a press, a second press of a button within
// (M_sense + 5) * 2 polls gives -2 in that button.
key_code evt_poll_dblclick(std::int16_t& left, std::int16_t& right, std::int16_t& x,
                           std::int16_t& y);
// Every key waiting, each new key plus 256 times the low byte of the result
// so far (ESC then a letter gives 27*256 + letter); 0 when none waits.
// Ctrl-C (3) hides the text cursor again.
key_code evt_read_keys();
// The key latch: 0 none, 1 Enter held as left, 2 ESC held as right.
[[nodiscard]] int evt_key_latch();
// Resets the latch, clip, target and stack to their start (full screen,
// board screen); used at graphics start-up.
void evt_reset();

// Keyboard pointer moves: each takes the key and the pointer position,
// writes the new position back and moves the mouse cursor there.
void evt_move_board(int key, std::int16_t& x, std::int16_t& y);
void evt_move_grid2(const win_desc& w, int key, std::int16_t& x, std::int16_t& y);
void evt_move_menu(int key, std::int16_t& x, std::int16_t& y);
void evt_move_grid(const win_desc& w, int key, std::int16_t& x, std::int16_t& y);
void evt_move_window(const win_desc& w, int key, std::int16_t& x, std::int16_t& y);

}  // namespace mox
