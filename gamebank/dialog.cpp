// The button dialogs of the other menu and its screens.
#include "gamebank/dialog.h"

#include <algorithm>
#include <cstring>

#include "core/text_helpers.h"
#include "gamebank/gamebank_state.h"
#include "gamebank/messages.h"
#include "screen/console.h"
#include "screen/field_edit.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {

// A failed open returns before d is touched, so d.window stays null for a fresh dialog and
// close_button_dialog then has nothing to undo.
bool open_button_dialog(button_dialog& d, const char* title, int column, int row, int width,
                        int height, std::vector<dialog_cell> cells, int home) {
  win_desc* w = gamebank_window(title, column, row, width, height, 12, 12);
  if (w == nullptr || !gamebank_open_window(w)) return false;
  d.window = w;
  // A dialog_cell holds only a pointer to its label, so the label text must outlive the dialog.
  d.cells = std::move(cells);
  mouse_hide();
  for (const dialog_cell& c : d.cells) {
    btn_draw(*w, c.cell, 0);
    btn_label(w, c.cell, c.label);
  }
  mouse_show();
  // The caller's clip has to be read before the next call replaces it; close_button_dialog puts it
  // back from d.clip.
  evt_get_clip(d.clip[0], d.clip[1], d.clip[2], d.clip[3]);
  evt_set_clip(w->frame_x1, w->frame_y1, w->frame_x2, w->frame_y2);
  int x = 0, y = 0;
  btn_cell_xy(*w, home, x, y);
  mouse_set_pos(x + 39, y + 7);
  (void)evt_push_target(w, kTargetGrid2);
  return true;
}

// The null test and the reset at the end make a second close harmless. Without the reset, the
// window would be disposed of twice and one pointer target too many popped.
void close_button_dialog(button_dialog& d) {
  if (d.window == nullptr) return;
  evt_pop_target();
  evt_set_clip(d.clip[0], d.clip[1], d.clip[2], d.clip[3]);
  win_dispose(d.window);
  d.window = nullptr;
}

// The result is the cell's own number, not its index in d.cells. A left press outside the listed
// cells falls through to the delay and the poll goes on.
int choose_dialog_cell(const button_dialog& d, bool right_cancels) {
  wait_buttons_up();
  mouse_state m{};
  for (;;) {
    (void)evt_poll(m.left, m.right, m.x, m.y);
    if (m.left != 0) {
      for (const dialog_cell& c : d.cells) {
        if (btn_contains(*d.window, m.x, m.y, c.cell) == 0) continue;
        mouse_hide();
        btn_draw(*d.window, c.cell, 1);
        mouse_show();
        btn_track(*d.window, c.cell);
        mouse_hide();
        btn_draw(*d.window, c.cell, 0);
        mouse_show();
        return c.cell;
      }
    } else if (m.right != 0 && right_cancels) {
      // The right button has to be up again before returning, so the press that cancelled here is
      // not also seen by the caller's next poll.
      wait_buttons_up();
      return -1;
    }
    con_delay_short();
  }
}

void dialog_field(const win_desc& w, int cell, int width) {
  int x = 0, y = 0;
  btn_cell_xy(w, cell, x, y);
  const settings& s = g_settings;
  mouse_hide();
  // Both corners are inclusive, hence the -1: a field 320 wide at x=100 covers pixels 100 to 419,
  // and y to y+15 is one text row.
  gr_bevel_box(x, y, x + width - 1, y + 15, 2, 1, s.Winfdclr, s.Winfdclr, s.Winfcclr, s.Winfcclr,
               s.Winfrclr);
  mouse_show();
}

void dialog_field_text(win_desc* w, int cell, const char* text, int columns) {
  int column = 0, row = 0;
  btn_cell_pos(*w, cell, column, row);
  // The field ends at the window's right edge: 40 columns asked for at column 30 of a window 60
  // wide become 30.
  columns = std::min(columns, w->width - column);
  std::string shown = text;
  shown.resize(static_cast<std::size_t>(
      sjis_cut_length(shown.c_str(), static_cast<int>(shown.size()), columns)));
  // The cut may come out one byte short where a double-byte character would straddle the end, so
  // padding is done after it and old text in the field is fully overwritten.
  shown.resize(static_cast<std::size_t>(columns), ' ');
  win_locate(w, column, row);
  con_color(g_settings.Winmjclr);
  (void)win_write(w, shown.data(), static_cast<int>(shown.size()));
  con_color(7);
}

std::string field_shown(const std::string& name, int n) {
  return name.substr(0, static_cast<std::size_t>(
                            sjis_cut_length(name.c_str(), static_cast<int>(name.size()), n)));
}

std::string prompt_in_dialog(const win_desc& d, int cell, int columns, int margin,
                             const char* format, const std::string& text) {
  int column = 0, row = 0;
  btn_cell_pos(d, cell, column, row);
  char buffer[kPromptBufferBytes] = {};
  // At most size - 1 bytes are copied into the zeroed buffer, so a longer text is cut and the
  // terminating zero remains.
  std::memcpy(buffer, text.data(), std::min(text.size(), sizeof buffer - 1));
  // Cell positions count from the dialog's own text origin, so its column and row are added to
  // place the input window on the screen.
  win_desc* in = gamebank_open(nullptr, d.column + column, d.row + row, columns, 1, margin, margin);
  if (in == nullptr) return text;
  win_locate(in, 0, 0);
  con_cursor_on();
  (void)fld_prompt(format, buffer);
  con_cursor_off();
  win_dispose(in);
  return buffer;
}

// "  abc def" gives "abc"; an input of blanks only comes back unchanged, blanks included.
std::string first_word(const std::string& input) {
  const std::size_t start = input.find_first_not_of(" \t");
  if (start == std::string::npos) return input;
  const std::size_t end = input.find_first_of(" \t", start);
  return input.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void row1_notice(const std::string& text) {
  con_beep();
  clear_message_row();
  con_locate(0, 1);
  (void)con_puts(text.c_str());
  (void)con_wait_seconds(2);
  clear_message_row();
}

}  // namespace mox
