// Menu bar, dialog buttons, yes/no box and message line.
#include "screen/menu.h"

#include <cstring>

#include "platform/pc98.h"
#include "screen/console.h"
#include "screen/field_edit.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {
namespace {

// Draws bevelled cells for the menu bar and for dialog buttons, and turns presses and function
// keys into cell numbers; it also asks yes/no questions and shows timed messages. A menu table is
// a list of labels ended by a null pointer, and its length is the cell count. menu_poll and
// menu_select both find the cell with cell_at and let choose show it pressed until release. All
// input comes through evt_poll, so Enter and ESC act as mouse buttons here too.
int label_count(menu_table table) {
  int n = 0;
  while (table[n] != nullptr) ++n;
  return n;
}

// Cells lie on a grid of 80 x 16 pixels, eight a row: the bar's two rows,
// and further rows for the dialogs that lay their buttons out on the grid.
void cell_origin(int cell, int& x, int& y) {
  x = (cell % 8) * 80;
  y = (cell / 8) * 16;
}

// Swapping the light and dark edge colours is what makes a pressed box look sunken.
void raised_box(int x, int y, int pressed) {
  const settings& s = g_settings;
  const int light = pressed ? s.Winfdclr : s.Winfcclr, dark = pressed ? s.Winfcclr : s.Winfdclr;
  gr_bevel_box(x, y, x + 79, y + 15, 2, 1, light, light, dark, dark, s.Winfrclr);
}

// Runs draw on the page being written, then on the other one, then goes back.
template <typename F>
void on_both_pages(F draw) {
  // draw runs twice, so it must give the same picture both times. The page found on entry is
  // selected again at the end, so later drawing by the caller goes where it did before.
  const int page = pc98_access_page();
  draw();
  gr_access_page(1 - page);
  draw();
  gr_access_page(page);
}

int cell_at(int count, const mouse_state& m, int key) {
  // The range may take in one row too many (count 8 allows y up to 31), so the cell is checked
  // against count as well. x = 250, y = 20 gives 1 * 8 + 3 = 11, a hit only with 12 or more cells.
  if (m.left != 0 && m.y > 0 && m.y < (count / 8 + 1) * 16) {
    const int cell = (m.y / 16) * 8 + m.x / 80;
    return cell < count ? cell : -1;
  }
  return menu_fkey_cell(count, key);
}

// The choice stands even if the pointer leaves the cell before the button is released; that only
// ends the wait. After a function key no button is down, so the wait normally ends at its first
// poll.
void choose(int cell) {
  menu_draw_cell(cell, 1);
  if (g_settings.M_beep != 0) con_beep();
  menu_wait_release(cell);
  menu_draw_cell(cell, 0);
}

key_code poll(mouse_state& m) { return evt_poll(m.left, m.right, m.x, m.y); }

void wait_both_up(mouse_state& m) {
  for (;;) {
    (void)poll(m);
    if (m.left == 0 && m.right == 0) return;
    con_delay_short();
  }
}

}  // namespace

// ---- Menu bar ----------------------------------------------------------------------------------

void menu_draw_cell(int cell, int pressed) {
  int x = 0, y = 0;
  cell_origin(cell, x, y);
  mouse_hide();
  on_both_pages([&] { raised_box(x, y, pressed); });
  mouse_show();
}

int menu_draw(menu_table table) {
  const int n = label_count(table);
  mouse_hide();
  // raised_box is called directly because menu_draw_cell would show the mouse cursor again after
  // each cell.
  for (int i = 0; i < n; ++i) {
    int x = 0, y = 0;
    cell_origin(i, x, y);
    on_both_pages([&] { raised_box(x, y, 0); });
    menu_cell_label(i, table[i]);
  }
  mouse_show();
  return n;
}

void menu_cell_label(int cell, const char* text) {
  con_locate((cell % 8) * 10, cell / 8);
  con_color(g_settings.Winmjclr);
  (void)con_puts(text);
  con_color(7);
}

int menu_clear(menu_table table) {
  const int n = label_count(table);
  mouse_hide();
  for (int i = 0; i < n; ++i) {
    int x = 0, y = 0;
    cell_origin(i, x, y);
    on_both_pages(
        [&] { (void)gr_fill_box(x, y, x + 79, y + 15, g_settings.Brack, g_settings.Brack); });
    // The fill above covers only the graphics; the label is text and needs blanks of its own, ten
    // columns for 80 pixels.
    con_locate((i % 8) * 10, i < 8 ? 0 : 1);
    (void)con_puts("          ");
  }
  mouse_show();
  return n;
}

void menu_wait_release(int cell) {
  int cx = 0, cy = 0;
  cell_origin(cell, cx, cy);
  mouse_state m{};
  for (;;) {
    (void)poll(m);
    if ((m.left == 0 && m.right == 0) || m.x < cx || m.x > cx + 79 || m.y < cy || m.y > cy + 15)
      return;
    con_delay_short();
  }
}

int menu_fkey_cell(int count, int key) {
  // With more than ten cells the function keys are off altogether, not just for the cells past the
  // tenth.
  if (count > 10 || key < kKeyF1 || key > kKeyF1 + 9) return -1;
  const int cell = key - kKeyF1;
  return cell < count ? cell : -1;
}

int menu_poll(int count, std::int16_t& left, std::int16_t& right, std::int16_t& x,
              std::int16_t& y) {
  mouse_state m{};
  const key_code key = poll(m);
  left = m.left;
  right = m.right;
  x = m.x;
  y = m.y;
  if (m.left == 0 && m.right == 0 && key == 0) return -1;
  const int cell = cell_at(count, m, key);
  if (cell < 0) return -1;
  choose(cell);
  // The press has been used up, so the caller sees no button. On a miss the button state stays in
  // left and right for the caller, but a key read here is not handed back.
  left = right = 0;
  return cell;
}

int menu_select(menu_table table, std::int16_t& left, std::int16_t& right) {
  const int count = label_count(table);
  mouse_state m{};
  // A press still held from before the call must not choose a cell.
  wait_both_up(m);
  key_code key = 0;
  for (;;) {
    key = poll(m);
    if (m.left != 0 || m.right != 0 || key != 0) break;
    con_delay_short();
  }
  const int cell = cell_at(count, m, key);
  if (cell >= 0) {
    choose(cell);
    left = right = 0;
    return cell;
  }
  if (m.left == 0 && m.right == 0) {
    left = right = 0;
    return -1;
  }
  const bool was_left = m.left != 0;
  left = was_left ? -1 : 0;
  right = was_left ? 0 : -1;
  wait_both_up(m);
  // Only a second press of the same button counts, and M_sense = 20 allows 50 polls for it. At -5
  // or below the loop does not run and the press stays single.
  const long polls = (static_cast<long>(g_settings.M_sense) + 5) * 2;
  for (long i = 0; i < polls; ++i) {
    (void)poll(m);
    if ((was_left ? m.left : m.right) != 0) {
      (was_left ? left : right) = -2;
      break;
    }
    con_delay_short();
  }
  wait_both_up(m);
  return -1;
}

// ---- Dialog buttons
// ------------------------------------------------------------------------------

void btn_cell_pos(const win_desc&, int cell, int& column, int& row) {
  // Eleven text columns are the 88 pixels between buttons that move_grid in input.cpp steps by;
  // cell 5 is at column 13, row 2.
  column = (cell % 4) * 11 + 2;
  row = cell / 4 + 1;
}

void btn_label(win_desc* w, int cell, const char* text) {
  int column = 0, row = 0;
  btn_cell_pos(*w, cell, column, row);
  win_locate(w, column, row);
  con_color(g_settings.Winmjclr);
  (void)win_printf(w, "%s", text);
  con_color(7);
}

void btn_draw(const win_desc& w, int cell, int pressed) {
  // Unlike menu_draw_cell, this draws on the current page only and does not hide the mouse cursor.
  int x = 0, y = 0;
  btn_cell_xy(w, cell, x, y);
  raised_box(x, y, pressed);
}

int btn_contains(const win_desc& w, int x, int y, int cell) {
  int bx = 0, by = 0;
  btn_cell_xy(w, cell, bx, by);
  return x >= bx && x <= bx + 79 && y >= by && y <= by + 15 ? 1 : 0;
}

void btn_track(const win_desc& w, int cell) {
  mouse_state m{};
  for (;;) {
    (void)poll(m);
    if ((m.left == 0 && m.right == 0) || btn_contains(w, m.x, m.y, cell) == 0) return;
    con_delay_short();
  }
}

int btn_hit(const win_desc& w, std::int32_t point, int count) {
  // x is in the low 16 bits and y in the high 16, both signed: 0x0002FFFF is x = -1, y = 2.
  const int x = static_cast<std::int16_t>(point & 0xFFFF),
            y = static_cast<std::int16_t>(point >> 16);
  for (int i = 0; i < count; ++i)
    if (btn_contains(w, x, y, i) != 0) return i;
  return -1;
}

// ---- Yes/no box and message line
// -------------------------------------------------------------------

int win_confirm(const char* text) {
  static const char kQuestion[] = "よろしいですか？";
  const int n = static_cast<int>(std::strlen(text));
  const int width =
      n > static_cast<int>(sizeof kQuestion - 1) ? n : static_cast<int>(sizeof kQuestion - 1);
  win_desc* box = win_new();
  if (box == nullptr) {
    (void)msg_show("メモリが足りません。");
    return 0;
  }
  const settings& s = g_settings;
  box->column = static_cast<std::int16_t>((kTextColumns - n) / 2);
  box->row = 10;
  box->width = static_cast<std::int16_t>(width + 1);
  box->height = n > 0 ? 2 : 1;
  box->margin_x = 8;
  box->margin_y = 8;
  win_use_settings_colors(box);
  // The matching mouse_show is called on both the failed and the normal way out.
  mouse_hide();
  if (win_open(box, 0) != 0) {
    win_free(box);
    mouse_show();
    (void)msg_show(kWinOpenFailedText);
    return 0;
  }
  con_color(s.Winmjclr);
  if (n > 0) {
    (void)win_puts(box, text);
    (void)win_putc(box, '\n');
  }
  (void)win_puts(box, kQuestion);
  con_color(7);

  mouse_state m{};
  // Waits until neither key nor button is active, so that the input which led here cannot answer
  // the question. The loop after the answer keeps that answer from reaching the caller.
  for (;;) {
    const key_code key = poll(m);
    if (m.left == 0 && m.right == 0 && key == 0) break;
    con_delay_short();
  }
  int answer = 0;
  for (;;) {
    const key_code key = poll(m);
    if (key == 'Y' || key == 'y') {
      answer = 1;
      break;
    }
    if (key == 'N' || key == 'n') break;
    // Enter arrives as the left button and means yes, ESC as the right one and means no; with both
    // down, yes wins.
    if (m.left != 0 || m.right != 0) {
      answer = m.left != 0 ? 1 : 0;
      break;
    }
    con_delay_short();
  }
  for (;;) {
    const key_code key = poll(m);
    if (m.left == 0 && m.right == 0 && key == 0) break;
    con_delay_short();
  }
  (void)win_close(box);
  mouse_show();
  win_free(box);
  return answer;
}

int msg_show(const char* text) {
  con_beep();
  con_locate(0, 1);
  con_color(7);
  (void)con_puts(text);
  (void)con_wait_seconds(3);
  con_locate(0, 1);
  con_clear_eol();
  return 0;
}

int msg_show_code(int code, const char* text) {
  const settings& s = g_settings;
  con_beep();
  // The prefix built below takes 7 columns (blank, four digits, blank, colon), so a text of 10
  // bytes gives x2 = 136.
  const int x2 = (7 + static_cast<int>(std::strlen(text))) * 8;
  (void)gr_fill_box(0, 16, x2, 31, s.Winfrclr, s.Winfrclr);
  char prefix[8] = {' ', 0, 0, 0, 0, ' ', ':', 0};
  (void)int_to_hex_field(static_cast<std::uint16_t>(code), prefix + 1, 4);
  con_locate(0, 1);
  con_color(s.Winmjclr);
  (void)con_puts(prefix);
  (void)con_puts(text);
  (void)con_wait_seconds(3);
  con_color(7);
  (void)gr_fill_box(0, 16, x2, 31, s.Brack, s.Brack);
  con_locate(0, 1);
  con_clear_eol();
  return 0;
}

}  // namespace mox
