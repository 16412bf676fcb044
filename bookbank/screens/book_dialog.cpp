/*
 * Runs a dialog that holds the pointer inside its own frame, and edits numbers in a small window
 * of its own. A caller opens the dialog, waits for cells in a loop and closes it; the same
 * structure carries the window and the pointer's earlier clip from open to close. Where another
 * window has taken over the clip or target in between, reactivation sets both again before the
 * next wait.
 */
#include "bookbank/screens/book_dialog.h"

#include <cstdio>

#include "bookbank/screens/bookbank_screens.h"
#include "gamebank/gamebank_state.h"
#include "screen/console.h"
#include "screen/field_edit.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {

namespace {

void confine(const book_dialog& d, bool move_pointer, int pointer_cell) {
  win_desc* w = d.w;
  evt_set_clip(w->frame_x1, w->frame_y1, w->frame_x2, w->frame_y2);
  if (move_pointer) {
    int x = 0, y = 0;
    btn_cell_xy(*w, pointer_cell, x, y);
    mouse_set_pos(x + 39, y + 7);
  }
}

}  // namespace

bool open_book_dialog(book_dialog& d, const char* title, int column, int row, int width,
                      int height, int margin_x, int margin_y, int pointer_cell) {
  d.w = gamebank_open(title, column, row, width, height, margin_x, margin_y);
  // Nothing has been saved or pushed yet, so a failed open needs no close.
  if (d.w == nullptr) return false;
  // Read before confine() replaces the clip, or closing would restore the dialog's own frame.
  evt_get_clip(d.clip[0], d.clip[1], d.clip[2], d.clip[3]);
  confine(d, true, pointer_cell);
  (void)evt_push_target(d.w, 1);
  return true;
}

void close_book_dialog(book_dialog& d) {
  if (d.w == nullptr) return;
  mouse_hide();
  win_dispose(d.w);
  mouse_show();
  d.w = nullptr;
  evt_set_clip(d.clip[0], d.clip[1], d.clip[2], d.clip[3]);
  evt_pop_target();
}

void reactivate_book_dialog(book_dialog& d) {
  win_redraw_text(d.w, g_settings.Winmjclr);
  confine(d, false, 0);
  // Replaces the target instead of pushing one, because closing pops a single time.
  evt_set_target(d.w, 1);
}

int wait_dialog_cell(const book_dialog& d, std::initializer_list<int> cells, bool right_cancels) {
  // A button still held from the last action would otherwise count as a new press.
  wait_buttons_up();
  mouse_state m{};
  for (;;) {
    (void)evt_poll(m.left, m.right, m.x, m.y);
    if (m.left != 0) {
      for (int cell : cells) {
        // A left press outside the listed cells falls through to the delay and is polled again.
        if (btn_contains(*d.w, m.x, m.y, cell) == 0) continue;
        mouse_hide();
        btn_draw(*d.w, cell, 1);
        mouse_show();
        btn_track(*d.w, cell);
        mouse_hide();
        btn_draw(*d.w, cell, 0);
        mouse_show();
        return cell;
      }
    } else if (m.right != 0 && right_cancels) {
      wait_buttons_up();
      return -1;
    }
    con_delay_short();
  }
}

void dialog_sunken_field(const win_desc& w, int cell, int width, int inset) {
  int x = 0, y = 0;
  btn_cell_xy(w, cell, x, y);
  x += inset;
  const settings& s = g_settings;
  mouse_hide();
  gr_bevel_box(x, y, x + width - 1, y + 15, 2, 1, s.Winfdclr, s.Winfdclr, s.Winfcclr, s.Winfcclr,
               s.Winfrclr);
  mouse_show();
}

void dialog_text(win_desc* w, int cell, int offset, const char* text) {
  int column = 0, row = 0;
  btn_cell_pos(*w, cell, column, row);
  win_locate(w, column + offset, row);
  con_color(g_settings.Winmjclr);
  (void)win_puts(w, text);
  con_color(7);
}

// Accepts spaces around one run of digits, so "12 3" and "-5" fail; out is written on success
// alone. high must fit 16 bits.
bool parse_field_number(const char* text, long low, long high, std::int16_t& out) {
  long n = 0;
  bool digits = false;
  const char* p = text;
  while (*p == ' ') ++p;
  for (; *p >= '0' && *p <= '9'; ++p) {
    digits = true;
    if (n <= high) n = n * 10 + (*p - '0');  // stops growing once beyond any limit
  }
  while (*p == ' ') ++p;
  if (!digits || *p != '\0' || n < low || n > high) return false;
  out = static_cast<std::int16_t>(n);
  return true;
}

std::int16_t edit_number_window(int column, int row, int columns, std::int16_t current, long low,
                                long high) {
  win_desc* in = gamebank_window(nullptr, column, row, columns, 1, 4, 4);
  // Without a window the number stays as it was, and the caller is not told.
  if (in == nullptr || !gamebank_open_window(in)) return current;
  std::int16_t result = current;
  for (;;) {
    char buffer[kPromptBufferBytes] = {};
    // With columns 5 and current 100 the buffer is "100  " and the format "%5s"; each retry starts
    // from current again.
    std::snprintf(buffer, sizeof buffer, "%-*d", columns, current);
    char format[16];
    std::snprintf(format, sizeof format, "%%%ds", columns);
    win_clear(in);
    win_locate(in, 0, 0);
    con_cursor_on();
    (void)fld_prompt(format, buffer);
    con_cursor_off();
    if (parse_field_number(buffer, low, high, result)) break;
    con_beep();
  }
  mouse_hide();
  win_dispose(in);
  mouse_show();
  return result;
}

}  // namespace mox
