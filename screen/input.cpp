// The event poll, double clicks and the keyboard pointer moves, over the
// machine's mouse-driver service.
#include "screen/input.h"

#include "screen/board_geometry.h"
#include "platform/pc98.h"
#include "screen/settings.h"
#include "screen/window.h"

#include <algorithm>

namespace mox {
namespace {

// Merges the mouse driver and the keyboard into one stream of button states and pointer positions.
// evt_poll reads the mouse first, turns Enter and ESC into button presses and hands cursor keys to
// move_by_target, which picks a move function by the kind in g_target. That function works out a
// new position, clamps it to g_clip and sends it through put_pointer to caller and driver alike.
// Clip, latch, target and target stack are shared by the whole file, so pushes and pops of the
// target must pair.
struct clip_rect {
  int x1 = 0, y1 = 0, x2 = 639, y2 = 399;
};

clip_rect g_clip;
int g_latch = 0;
std::int32_t g_sense_polls = (20 % 100 + 25) * 2;
pointer_target g_target{nullptr, kTargetBoard};
pointer_stack g_stack{};

bool is_cursor_key(int key) {
  return key == kKeyLeft || key == kKeyRight || key == kKeyUp || key == kKeyDown;
}

// std::clamp needs its lower bound first; evt_set_clip stores the corners unsorted, so they are
// put in order here.
int clamp_x(int x) { return std::clamp(x, std::min(g_clip.x1, g_clip.x2), std::max(g_clip.x1, g_clip.x2)); }
int clamp_y(int y) { return std::clamp(y, std::min(g_clip.y1, g_clip.y2), std::max(g_clip.y1, g_clip.y2)); }

// The centre of the menu-bar cell under x on bar row y (the eighth cell of
// the second row is centred further right).
int bar_cell_centre(int x, int y) { return x / 80 * 80 + ((x / 80 == 7 && y > 15) ? 60 : 40); }

// Left and right inside the menu bar, as on the board screen.
int bar_step(int key, int x, int y) {
  if (key == kKeyLeft) {
    // From the right clip edge the first step only centres the pointer in its own cell: 639 on the
    // first bar row goes to 600, and the next press to 520. Without this test the last cell would
    // be skipped.
    if (x != g_clip.x2) x -= 80;
    x = bar_cell_centre(x, y);
    if (x <= g_clip.x1) x = g_clip.x1;
  } else {
    if (x != g_clip.x1) x += 80;
    x = bar_cell_centre(x, y);
    if (x >= g_clip.x2) x = g_clip.x2;
  }
  return x;
}

void put_pointer(int x, int y, std::int16_t& ox, std::int16_t& oy) {
  ox = static_cast<std::int16_t>(x);
  oy = static_cast<std::int16_t>(y);
  mouse_set_pos(x, y);
}

void move_by_target(int key, std::int16_t& x, std::int16_t& y) {
  switch (g_target.kind) {
    case kTargetBoard:
      evt_move_board(key, x, y);
      break;
    case kTargetMenu:
      evt_move_menu(key, x, y);
      break;
    case kTargetGrid2:
      if (g_target.window != nullptr) evt_move_grid2(*g_target.window, key, x, y);
      break;
    case kTargetGrid:
      if (g_target.window != nullptr) evt_move_grid(*g_target.window, key, x, y);
      break;
    case kTargetWindow:
      if (g_target.window != nullptr) evt_move_window(*g_target.window, key, x, y);
      break;
    default:
      break;
  }
}

// Button-grid moves of both dialog kinds: step is the row step (2 or 1),
// limit the first row that is never passed (h - 2 or h - 1).
void move_grid(const win_desc& w, int step, int key, std::int16_t& ox, std::int16_t& oy) {
  const int x = ox, y = oy;
  int left0, top0;
  btn_cell_xy(w, 0, left0, top0);
  // Columns are 88 pixels apart for buttons 80 wide. With left0 = 16 and x = 100, column 0 ends at
  // 95 and is passed, so column 1 (ending at 183) is taken; a pointer right of them all counts as
  // column 3.
  int col = 0;
  while (col < 3 && !(left0 + col * 88 + 79 > x)) ++col;
  const int limit = w.height - step;
  int row = 0;
  while (row < limit && y >= top0 + 15 + row * 16) row += step;
  int cx, cy;
  btn_cell_xy(w, row * 4 + col, cx, cy);
  cx += 40;
  cy += 7;
  // An off-centre pointer first snaps to the centre of its own button: with cx = 56, Left at x =
  // 70 gives 56 and only a second Left changes the column. Equality must count as ready to move,
  // or a pointer resting on a centre would stick there.
  if (key == kKeyLeft && x <= cx && col > 0) --col;
  if (key == kKeyRight && x >= cx && col < 3) ++col;
  if (key == kKeyUp && y <= cy && row >= step) row -= step;
  if (key == kKeyDown && y >= cy && row < limit) row += step;
  btn_cell_xy(w, row * 4 + col, cx, cy);
  put_pointer(clamp_x(cx + 40), clamp_y(cy + 7), ox, oy);
}

}  // namespace

// ---- Mouse driver ----------------------------------------------------------------

int mouse_reset() { return mdrv_reset(); }
void mouse_show() { mdrv_show(); }
void mouse_hide() { mdrv_hide(); }

void mouse_read(std::int16_t& left, std::int16_t& right, std::int16_t& x, std::int16_t& y) {
  int l = 0, r = 0, px = 0, py = 0;
  mdrv_read(l, r, px, py);
  left = static_cast<std::int16_t>(l);
  right = static_cast<std::int16_t>(r);
  x = static_cast<std::int16_t>(px);
  y = static_cast<std::int16_t>(py);
}

void mouse_set_pos(int x, int y) { mdrv_set_pos(x, y); }
void mouse_set_shape(int hot_x, int hot_y, const std::uint16_t* shape) {
  mdrv_set_shape(hot_x, hot_y, shape);
}
void mouse_set_ratio(int h, int v) { mdrv_set_ratio(h, v); }
void mouse_set_xrange(int x1, int x2) { mdrv_set_xrange(x1, x2); }
void mouse_set_yrange(int y1, int y2) { mdrv_set_yrange(y1, y2); }
void mouse_set_screen(int value) { mdrv_set_screen(value); }

void mouse_set_range(int x1, int y1, int x2, int y2) {
  mouse_set_xrange(x1, x2);
  mouse_set_yrange(y1, y2);
}

// The remainder makes n repeat every 100: 120 gives the same 90 polls as 20, while -30 gives -10.
void mouse_set_sense(int n) { g_sense_polls = (static_cast<std::int32_t>(n) % 100 + 25) * 2; }
std::int32_t mouse_sense_polls() { return g_sense_polls; }

void mouse_wait_click(std::int16_t& left, std::int16_t& right, std::int16_t& x, std::int16_t& y,
                      int beep) {
  mouse_read(left, right, x, y);
  if (left == 0 && right == 0) return;
  if (beep == 1) con_beep();
  const bool was_left = left != 0;
  std::int16_t l, r, px, py;
  // The first press must end before the count starts, or a button held down would pass for a
  // second press.
  do {
    mouse_read(l, r, px, py);
  } while (l != 0 || r != 0);
  // A negative wait (M_sense below -25) waits for nothing instead of for
  // ever: the count is compared as the signed number it is.
  for (std::int32_t i = 0; i < g_sense_polls; ++i) {
    mouse_read(l, r, px, py);
    if ((was_left && l != 0) || (!was_left && r != 0)) {
      (was_left ? left : right) = -2;
      x = px;
      y = py;
      break;
    }
    con_delay_short();
  }
  do {
    mouse_read(l, r, px, py);
  } while (l != 0 || r != 0);
}

// ---- Clip and target ---------------------------------------------------------------

void evt_set_clip(int x1, int y1, int x2, int y2) {
  // The driver's range limits the mouse and g_clip the keyboard moves, so both are set together.
  mouse_set_range(x1, y1, x2, y2);
  g_clip = {x1, y1, x2, y2};
}

void evt_get_clip(int& x1, int& y1, int& x2, int& y2) {
  x1 = g_clip.x1;
  y1 = g_clip.y1;
  x2 = g_clip.x2;
  y2 = g_clip.y2;
}

void evt_get_pos(std::int16_t& x, std::int16_t& y) {
  std::int16_t l, r;
  mouse_read(l, r, x, y);
}

pointer_target evt_target() { return g_target; }
void evt_set_target(const win_desc* window, int kind) { g_target = {window, kind}; }

// The depth is tested before anything changes. A caller that got -1 must not pop, since that would
// take off the entry of an outer dialog.
int evt_push_target(const win_desc* window, int kind) {
  if (g_stack.count >= kPointerStackDepth) return -1;
  g_stack.window[g_stack.count] = g_target.window;
  g_stack.kind[g_stack.count] = g_target.kind;
  ++g_stack.count;
  g_target = {window, kind};
  return 0;
}

void evt_pop_target() {
  if (g_stack.count <= 0) return;
  --g_stack.count;
  g_target = {g_stack.window[g_stack.count], g_stack.kind[g_stack.count]};
}

const pointer_stack& evt_target_stack() { return g_stack; }

int evt_key_latch() { return g_latch; }

// A count of 0 empties the stack, as evt_pop_target reads only below it. The driver's range and
// g_sense_polls keep their values.
void evt_reset() {
  g_clip = {};
  g_latch = 0;
  g_target = {nullptr, kTargetBoard};
  g_stack.count = 0;
}

// ---- Event poll -------------------------------------------------------------------------

key_code evt_read_keys() {
  std::uint16_t result = 0;
  while (con_key_ready() != 0) {
    // Only the last two keys survive: for 27, 65 and 66 the result goes 27, 6977, then 65 * 256 +
    // 66 = 16706.
    std::uint16_t key = static_cast<std::uint16_t>(con_getch());
    result = static_cast<std::uint16_t>(key + 256u * (result & 0xFFu));
  }
  if (result == 3) con_cursor_off();
  return static_cast<key_code>(result);
}

key_code evt_poll(std::int16_t& left, std::int16_t& right, std::int16_t& x, std::int16_t& y) {
  mouse_read(left, right, x, y);
  if (g_latch != 0) {
    key_code key = evt_read_keys();
    // The latch ends when SHIFT is let go or a real button goes down. Testing this before the
    // buttons are set below lets the same poll report the release. Cursor keys still move the
    // pointer while latched, so the keyboard can drag.
    if ((key_shift_state() & 1) == 0 || left != 0 || right != 0) g_latch = 0;
    if (is_cursor_key(static_cast<std::uint16_t>(key))) move_by_target(static_cast<std::uint16_t>(key), x, y);
    if (g_latch == 1) {
      left = -1;
      right = 0;
    } else if (g_latch == 2) {
      left = 0;
      right = -1;
    }
    return key;
  }
  if (left != 0 || right != 0) return 0;
  key_code key = evt_read_keys();
  const int k = static_cast<std::uint16_t>(key);
  // Without SHIFT the press lasts for this one poll, so loops waiting for a release end once no
  // key is waiting. Two Enters read together arrive as 13 * 256 + 13 = 3341 and do not count as
  // Enter.
  if (k == 13) {
    left = -1;
    if ((key_shift_state() & 1) != 0) g_latch = 1;
  } else if (k == 27) {
    right = -1;
    if ((key_shift_state() & 1) != 0) g_latch = 2;
  } else if (is_cursor_key(k)) {
    move_by_target(k, x, y);
  }
  return key;
}

key_code evt_poll_dblclick(std::int16_t& left, std::int16_t& right, std::int16_t& x,
                           std::int16_t& y) {
  key_code result = evt_poll(left, right, x, y);
  if (left == 0 && right == 0) return result;
  std::int16_t l, r, px, py;
  do {
    (void)evt_poll(l, r, px, py);
  } while (l != 0 || r != 0);
  // The window is read wide at every poll, so neither a large M_sense
  // overflows nor a negative one (an empty window) loops.
  for (std::int32_t i = 0; i < (static_cast<std::int32_t>(g_settings.M_sense) + 5) * 2; ++i) {
    key_code key = evt_poll(l, r, px, py);
    con_delay_short();
    if (l != 0 || r != 0) {
      // Either button may make the second press: left then right gives -1 in left and -2 in right.
      // Position and key become those of the second press; keys read in polls without a press are
      // dropped.
      if (l != 0) left = -2;
      if (r != 0) right = -2;
      x = px;
      y = py;
      result = key;
      break;
    }
  }
  do {
    (void)evt_poll(l, r, px, py);
  } while (l != 0 || r != 0);
  return result;
}

// ---- Keyboard pointer moves --------------------------------------------------------------

void evt_move_board(int key, std::int16_t& ox, std::int16_t& oy) {
  int x = ox, y = oy;
  if (key == kKeyLeft || key == kKeyRight) {
    if (y >= 32) {
      x += key == kKeyLeft ? -40 : 40;
    } else {
      x = bar_step(key, x, y);
    }
  } else if (key == kKeyUp || key == kKeyDown) {
    if (key == kKeyUp) {
      // Up from y = 32..71 enters the second bar row (23), and from there the first (7); Down
      // takes 7 to 23 and 23 to 63. The clip is applied before the y < 32 test below, so x is
      // centred only when the pointer really lands in the bar.
      y = y >= 72 ? y - 40 : y < 32 ? 7 : 23;
      y = std::max(y, g_clip.y1);
    } else {
      y = y > 15 ? y + 40 : 23;
      y = std::min(y, g_clip.y2);
    }
    if (y < 32) x = bar_cell_centre(x, y);
  } else {
    return;
  }
  int a = 0, b = 0;
  int place = pixel_to_place(x, y, a, b);
  if (place == kPlaceSquare || place == kPlaceStand) {
    place_to_pixel(a, b, place, x, y);
    x += 14;
    y += 18;
  }
  put_pointer(clamp_x(x), clamp_y(y), ox, oy);
}

void evt_move_menu(int key, std::int16_t& ox, std::int16_t& oy) {
  int x = ox, y = oy;
  if (key == kKeyLeft || key == kKeyRight) {
    if (y < 32) {
      x = bar_step(key, x, y);
    } else {
      x += key == kKeyLeft ? -80 : 80;
    }
  } else if (key == kKeyUp) {
    y = y < 32 ? 7 : y < 48 ? 23 : y - 16;
  } else if (key == kKeyDown) {
    y = y <= 15 ? 23 : y + 16;
  } else {
    return;
  }
  if (y >= 32) y = y / 16 * 16 + 7;
  put_pointer(clamp_x(x), clamp_y(y), ox, oy);
}

void evt_move_grid2(const win_desc& w, int key, std::int16_t& x, std::int16_t& y) {
  if (is_cursor_key(key)) move_grid(w, 2, key, x, y);
}

void evt_move_grid(const win_desc& w, int key, std::int16_t& x, std::int16_t& y) {
  if (is_cursor_key(key)) move_grid(w, 1, key, x, y);
}

void evt_move_window(const win_desc& w, int key, std::int16_t& ox, std::int16_t& oy) {
  if (!is_cursor_key(key)) return;
  int x = ox;
  const int l = w.frame_x1 + w.edge_x + w.inner_x;
  // min and max never push the pointer back against the key: with l = 100, Left takes 130 to 120
  // but leaves 110 alone. y is set to the row for Up and Down too.
  if (key == kKeyLeft) x = std::min(x, l + 20);
  if (key == kKeyRight) x = std::max(x, l + 59);
  const int y = w.frame_y1 + w.edge_y + w.inner_y + 24;
  put_pointer(clamp_x(x), clamp_y(y), ox, oy);
}

}  // namespace mox
