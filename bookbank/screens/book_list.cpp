// The candidate list of a position and the list dialog it is shown in.
#include <cstdio>
#include <cstring>

#include "bookbank/screens/bookbank_screens.h"
#include "core/view/pager.h"
#include "gamebank/gamebank.h"
#include "gamebank/gamebank_state.h"
#include "screen/console.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {

namespace {

// Both the window's height and the step from page to page.
constexpr int kPageLines = 10;
// Cell numbers as menu_poll returns them, so the order must match the labels of the list menus.
enum { kNext, kPrevious, kFirst, kLast, kAll, kNone, kCancel, kRun };

void draw_line(win_desc* w, const std::string& text, int line, bool marked) {
  mouse_hide();
  con_locate(w->column, w->row + line);
  con_color(g_settings.Winmjclr);
  if (marked) con_attr(7);
  // Padding to one fixed width lets a marked line's attribute cover the whole row; a longer text
  // is cut.
  std::string shown = text;
  shown.resize(static_cast<std::size_t>(w->width - 1), ' ');
  (void)con_write(shown.data(), static_cast<int>(shown.size()));
  con_attr(0);
  con_color(7);
  mouse_show();
}

// marks runs parallel to lines and must have the same size. The last page may stop short of ten
// lines.
void show_page(win_desc* w, const std::vector<std::string>& lines,
               const std::vector<std::int16_t>& marks, int page) {
  mouse_hide();
  win_clear(w);
  mouse_show();
  for (int i = 0; i < kPageLines; ++i) {
    const int n = page * kPageLines + i;
    if (n >= static_cast<int>(lines.size())) break;
    draw_line(w, lines[static_cast<std::size_t>(n)], i, marks[static_cast<std::size_t>(n)] != 0);
  }
}

}  // namespace

// Repeats the position's value on every line: 100 with a value after of 120 starts "
// 100,120". The buffer bounds the text, so a long one is cut.
std::string candidate_line(std::int16_t position_value, const candidate_move& c) {
  char text[96];
  std::snprintf(text, sizeof text, "%9d,%-8d   %-5d  %-20s", position_value, c.value_after,
                c.attribute, c.text);
  return text;
}

// Type 1 lets several lines be marked; other types close on the first pick. Returns 0 once the
// user closes the list, cancelled or not, so a caller recognises a cancel by marks that are all
// zero. Returns 1 for an empty list, leaving marks untouched, or when the window does not open.
int select_from_list(const char* title, const std::vector<std::string>& lines,
                     std::vector<std::int16_t>& marks, int width, int type) {
  const int count = static_cast<int>(lines.size());
  if (count <= 0) return 1;
  marks.assign(lines.size(), 0);
  const bool several = type == 1;
  menu_table menu = several ? kListSeveralMenu : kListOneChoiceMenu;
  const int cells = menu_draw(menu);
  if (type == 0) show_hint(46, "-左釦で対局選択、右釦で中止-");
  if (type == 1) show_hint(43, "-左釦で対局選択、右釦で選択取消-");
  mouse_hide();
  win_desc* w = win_msg_open(width + 1, kPageLines, title);
  mouse_show();
  // Shared by the failed open and the normal exits, hence the test for a null window.
  auto finish = [&]() {
    if (w != nullptr) {
      mouse_hide();
      win_dispose(w);
      mouse_show();
    }
    (void)menu_clear(menu);
    clear_message_row();
  };
  if (w == nullptr) {
    (void)msg_show(kWinOpenFailedText);
    finish();
    return 1;
  }
  // Zero-based: 20 lines give page 1 as the last, 21 lines give page 2.
  const int last_page = (count - 1) / kPageLines;
  int page = 0;
  show_page(w, lines, marks, page);
  wait_buttons_up();
  for (;;) {
    mouse_state m{};
    const int cell = menu_poll(cells, m.left, m.right, m.x, m.y);
    if (cell >= 0) {
      int next = page;
      if (cell == kNext) next = page < last_page ? page + 1 : page;
      if (cell == kPrevious) next = page > 0 ? page - 1 : page;
      if ((cell == kNext || cell == kPrevious) && next == page) con_beep();
      if (cell == kFirst) next = 0;
      if (cell == kLast) next = last_page;
      if (cell == kAll || cell == kNone)
        for (std::int16_t& mark : marks) mark = cell == kAll ? 1 : 0;
      // Cancel drops the marks set so far, while kRun leaves them for the caller.
      if (cell == kCancel) marks.assign(lines.size(), 0);
      menu_wait_release(cell);
      if (cell == kCancel || cell == kRun) {
        finish();
        return 0;
      }
      page = next;
      // Redrawn even when the page stays, since marking all or none changes the lines shown.
      show_page(w, lines, marks, page);
      continue;
    }
    if (m.left == 0 && m.right == 0) {
      con_delay_short();
      continue;
    }
    const int line = m.y / 16 - w->row;
    const int n = page * kPageLines + line;
    const bool on_line = m.x / 8 >= w->column && m.x / 8 < w->column + w->width && line >= 0 &&
                         line < kPageLines && n < count;
    if (several) {
      if (on_line) {
        std::int16_t& mark = marks[static_cast<std::size_t>(n)];
        // The left button marks and the right one unmarks; the list stays open.
        mark = m.left != 0 ? 1 : 0;
        draw_line(w, lines[static_cast<std::size_t>(n)], line, mark != 0);
      }
      wait_buttons_up();
      continue;
    }
    // A press in the top text row is ignored. Elsewhere a press closes the list, and off a line or
    // with the right button it leaves no mark.
    if (m.y < 16) continue;
    if (on_line && m.left != 0) marks[static_cast<std::size_t>(n)] = 1;
    wait_buttons_up();
    finish();
    return 0;
  }
}

int show_candidate_list(const candidate_list& list, int type, std::vector<std::int16_t>& marks) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(list.count));
  for (int i = 0; i < list.count; ++i) lines.push_back(candidate_line(list.value, list.moves[i]));
  // The fields of a line add up to 48 columns (9+1+8+3+5+2+20), which the width of 49 holds.
  return select_from_list(kCandidateTitle, lines, marks, 49, type);
}

namespace {

// The message window of a position without book moves.
void no_book_moves() {
  mouse_hide();
  win_desc* w = win_msg_open(60, 5, nullptr);
  mouse_show();
  if (w == nullptr) return;
  con_color(g_settings.Winmjclr);
  (void)win_puts(w, "定跡はありません。\n\n");
  con_color(7);
  (void)wait_click_in_window(w, 0, 1);
  mouse_hide();
  win_dispose(w);
  mouse_show();
}

}  // namespace

// Opens and closes its own set of tables, so a caller that has the book open closes it first, as
// the walk does.
void book_move_list(game_record* game) {
  rdb_table *a = nullptr, *e = nullptr, *f = nullptr;
  if (open_book_tables_on_screen(a, e, f) != 0) {
    close_book_tables(a, e, f);
    return;
  }
  const move_record* previous = game->current > 0 ? &game->moves[game->current - 1].move : nullptr;
  std::unique_ptr<candidate_list> list = collect_book_moves(a, e, game->board, false, previous);
  // The list is complete at this point, so the tables need not stay open while the user reads it.
  close_book_tables(a, e, f);
  if (list == nullptr) return;
  if (list->count == 0) {
    no_book_moves();
    return;
  }
  std::vector<std::int16_t> marks;
  (void)show_candidate_list(*list, 2, marks);
}

void show_no_book_moves() { no_book_moves(); }

}  // namespace mox
