// The move status window on both graphics pages.
#include "core/view/move_window.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/view/board_view.h"
#include "core/view/view_drawing.h"
#include "screen/console.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {
namespace {

using view_detail::on_both_pages;
using view_detail::pointer_hidden;

constexpr int kNoMemory = 8;
constexpr int kMaxLines = 25;

// The two page_window entries are both set or both null: they are filled only once both opens have
// succeeded, and reset together at closing, so testing one is enough.
struct move_window {
  win_desc* page_window[2] = {nullptr, nullptr};  // by graphics page
  int page = 0;                                   // the page it was opened from
  int mode = 0;
  int lines = 0;
  std::string window_title;  // the descriptors' title: a blank in graphics mode
  std::string title;         // the title as given
  std::string text[kMaxLines];
};

move_window g_win;

bool open() { return g_win.page_window[0] != nullptr; }

int text_x() { return 8 * kMoveWindowColumn; }
int line_y(int line) { return 16 * (kMoveWindowRow + line); }

// Blanks the strip from x 512 to 623 over the line's 16 pixel rows, so that a shorter text leaves
// no tail of the old one.
void fill_line_rows(int line) {
  const int bk = g_settings.Winbkclr;
  on_both_pages([&] {
    (void)gr_fill_box(text_x(), line_y(line), text_x() + 8 * kMoveWindowWidth - 1,
                      line_y(line) + 15, bk, bk);
  });
}

void draw_graphics_title() {
  const settings& s = g_settings;
  on_both_pages([&] {
    (void)gr_text(text_x(), 16 * (kMoveWindowRow - 1), g_win.title.c_str(), 0, s.Winmjclr,
                  s.Winfrclr);
    const int y = 16 * kMoveWindowRow - 1;
    (void)gr_line(text_x(), y, text_x() + 8 * kMoveWindowWidth - 1, y, s.Winfdclr);
  });
}

// The window text of the page-0 descriptor is copied into the other, so
// that both hold what the console shows.
void sync_text_copy() {
  // Source is the descriptor for the page in use at opening, the one mode 0 writes through; the
  // copy length relies on both windows having the same dimensions.
  win_desc* a = g_win.page_window[g_win.page];
  win_desc* b = g_win.page_window[1 - g_win.page];
  if (a->text_copy != nullptr && b->text_copy != nullptr)
    std::memcpy(b->text_copy, a->text_copy, static_cast<std::size_t>(a->text_size));
  b->cursor_column = a->cursor_column;
  b->cursor_row = a->cursor_row;
}

// Shows line `line` as `text` (already stored in g_win.text).
void show_line(int line) {
  const std::string& text = g_win.text[line];
  pointer_hidden hidden;
  if (g_win.mode == 0) {
    win_desc* w = g_win.page_window[g_win.page];
    con_color(g_settings.Winmjclr);
    win_locate(w, 0, line);
    win_clear_eol(w);
    (void)win_write(w, text.data(), static_cast<int>(text.size()));
    con_color(7);
    sync_text_copy();
    return;
  }
  fill_line_rows(line);
  const settings& s = g_settings;
  on_both_pages(
      [&] { (void)gr_text(text_x(), line_y(line), text.c_str(), 0, s.Winmjclr, s.Winbkclr); });
}

// Stores the text before drawing, since show_line reads it from g_win. Lines the window lacks are
// dropped here, so callers need not check the height.
void set_line(int line, std::string text) {
  if (!open() || line < 0 || line >= g_win.lines) return;
  g_win.text[line] = std::move(text);
  show_line(line);
}

}  // namespace

int movewin_lines() { return open() ? g_win.lines : 0; }

int movewin_open(const char* title, int lines, int mode) {
  // An open window is closed first, even if the new line count is then refused.
  if (open()) movewin_close();
  if (lines < 1 || lines > kMaxLines) return kWinOpenPosition;
  win_desc* first = win_new();
  win_desc* second = win_new();
  if (first == nullptr || second == nullptr) {
    win_free(first);
    win_free(second);
    return kNoMemory;
  }
  g_win.mode = mode == 1 ? 1 : 0;
  g_win.title = title != nullptr ? title : "";
  g_win.window_title = g_win.mode == 1 ? " " : g_win.title;
  // The descriptors keep a pointer into g_win.window_title, so that string must stay unchanged
  // until both are closed.
  first->title = g_win.window_title.c_str();
  first->column = kMoveWindowColumn;
  first->row = kMoveWindowRow;
  first->width = kMoveWindowWidth;
  first->height = static_cast<std::int16_t>(lines);
  first->margin_x = 2;
  first->margin_y = 4;
  win_use_settings_colors(first);
  *second = *first;

  pointer_hidden hidden;
  const int page = view_page();
  gr_access_page(page);
  int r = win_open(first, 0);
  if (r == 0) {
    // The second window is opened with the other page accessed; if that fails, the first is closed
    // on its own page before both descriptors are freed.
    gr_access_page(1 - page);
    r = win_open(second, 0);
    if (r != 0) {
      gr_access_page(page);
      (void)win_close(first);
    }
  }
  gr_access_page(page);
  if (r != 0) {
    win_free(first);
    win_free(second);
    return r;
  }
  // Recorded only after both opens succeeded, so after a failure open() stays false and later
  // calls do nothing.
  g_win.page_window[page] = first;
  g_win.page_window[1 - page] = second;
  g_win.page = page;
  g_win.lines = lines;
  for (std::string& t : g_win.text) t.clear();
  if (g_win.mode == 1) draw_graphics_title();
  return 0;
}

void movewin_close() {
  if (!open()) return;
  pointer_hidden hidden;
  const int page = g_win.page;
  // Closed in the reverse order of opening, each on its own page.
  gr_access_page(1 - page);
  (void)win_close(g_win.page_window[1 - page]);
  gr_access_page(page);
  (void)win_close(g_win.page_window[page]);
  gr_access_page(view_page());
  win_free(g_win.page_window[0]);
  win_free(g_win.page_window[1]);
  // Resetting comes last, as the descriptors point at the title held here; it also empties the
  // stored lines.
  g_win = move_window{};
}

bool movewin_is_open() { return open(); }

void movewin_show_move(const char* move_text, int number) {
  const std::string text = move_text != nullptr ? move_text : "";
  const std::size_t mark = text.size() < 4 ? text.size() : 4;
  char tail[32];
  std::snprintf(tail, sizeof tail, " %3d 手目", number);
  set_line(1, text.substr(0, mark) + tail);
  set_line(2, text.substr(mark));
}

void movewin_clear() {
  movewin_clear_line(1);
  movewin_clear_line(2);
}

void movewin_clear_line(int line) { set_line(line, ""); }

void movewin_show_turn(const board_array& board, int problem) {
  const board_word side = board.w[kSideToMoveWord];
  const char* text = side == 0   ? (problem == 1 ? kTurnAttacker : kTurnFirst)
                     : side == 1 ? (problem == 1 ? kTurnDefender : kTurnSecond)
                                 : kTurnUnset;
  set_line(0, text);
}

int movewin_redraw() {
  if (!open()) return 0;
  if (g_win.mode == 0) {
    pointer_hidden hidden;
    win_redraw_text(g_win.page_window[g_win.page], g_settings.Winmjclr);
    sync_text_copy();
    return 0;
  }
  {
    pointer_hidden hidden;
    draw_graphics_title();
  }
  // The pointer guard above has already ended, because show_line hides the pointer itself for each
  // line.
  for (int line = 0; line < g_win.lines; ++line) show_line(line);
  return 0;
}

const char* movewin_line(int line) {
  // The returned pointer holds only until that line is set again or the window is closed.
  if (!open() || line < 0 || line >= g_win.lines) return "";
  return g_win.text[line].c_str();
}

}  // namespace mox
