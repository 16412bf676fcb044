// The side windows of the main screen and the wait for a click.
#include "gamebank/side_windows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/text_helpers.h"
#include "gamebank/gamebank_state.h"
#include "screen/console.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {

// Draws text windows over the main screen and runs the mouse loops that page, drag and close them.
// gb.view is shared: make_header_view fills it from a game's header, while print_header and
// write_game_end only read it, so it must be filled before they run. The move list also shares
// moves_written, which show_move_page sets and move_list_previous_page uses to find where the
// current page began. Closing or dragging the comment window calls this hook, when set, along with
// the info panel's redraw, to restore text it may have covered.
void (*redraw_status_window)() = nullptr;

namespace {

const char* const kPrompt = "マウス釦、または何かキーを押してください。";
const char* const kMoveListMenu[] = {" 次    頁 ", " 前    頁 ", " 先頭　頁 ", " 最終  頁 ",
                                     nullptr};
constexpr int kHeaderWidth = 52;
constexpr int kHeaderMaxLines = 16;
constexpr int kCommentWidth = 56;
// The most lines a comment window can have: its saved image must stay
// below the window layer's 64 KB.
constexpr int kCommentMaxLines = 15;
constexpr int kMoveListWidth = 34;
constexpr int kMoveTextColumn = 12;

// Both entries are set together and cleared together, so a null panel[0] means that neither page
// has a window.
win_desc* panel[2] = {nullptr, nullptr};  // one window for each display page

// The comment window's place, kept for the whole run.
int comment_column = 12;
int comment_row = 10;

// Moves written on the move list's current page.
int moves_written = 0;

std::string cut(const char* text, int n) {
  std::string s = text;
  s.resize(static_cast<std::size_t>(sjis_cut_length(s.c_str(), static_cast<int>(s.size()), n)));
  return s;
}

// The buffer is bounded: snprintf cuts a longer value at 159 bytes.
void winf(win_desc* w, const char* format, const char* value, bool last = false) {
  char buf[160];
  std::snprintf(buf, sizeof buf, format, value);
  window_line(w, buf, last);
}

void redraw_covered() {
  redraw_info_panel();
  if (redraw_status_window != nullptr) redraw_status_window();
}

}  // namespace

// ---- info panel ---------------------------------------------------------------

int open_info_panel(const game_record& game) {
  close_info_panel();
  // Both descriptors are made before either is opened, so a failure on the second one needs only a
  // free, not a close.
  win_desc* w[2] = {gamebank_window(nullptr, 1, 14, 15, 10, 1, 2), nullptr};
  if (w[0] == nullptr) return 1;
  w[1] = gamebank_window(nullptr, 1, 14, 15, 10, 1, 2);
  if (w[1] == nullptr) {
    win_free(w[0]);
    return 1;
  }
  mouse_hide();
  int status = win_open(w[0], 0);
  if (status == 0) {
    // Each window is opened, and later closed, with its own page accessed. Page 0 is selected
    // again whether or not the open worked.
    gr_access_page(1);
    status = win_open(w[1], 0);
    gr_access_page(0);
    if (status != 0) (void)win_close(w[0]);
  }
  mouse_show();
  if (status != 0) {
    win_free(w[0]);
    win_free(w[1]);
    (void)msg_show(kWinOpenFailedText);
    return 1;
  }
  panel[0] = w[0];
  panel[1] = w[1];
  make_header_view(game.header, gb.view);
  const header_view& v = gb.view;
  win_desc* p = panel[0];
  winf(p, "先手:%s", v.first_rank);
  // The panel is 15 columns wide and the leading blank takes one, which leaves 14 bytes for a
  // name.
  winf(p, " %s", cut(v.first, 14).c_str());
  winf(p, "後手:%s", v.second_rank);
  winf(p, " %s", cut(v.second, 14).c_str());
  window_line(p, "棋戦名:");
  winf(p, " %s", cut(v.event, 14).c_str());
  window_line(p, "対局日:");
  winf(p, " %s", v.date);
  window_line(p, "対局NO:");
  winf(p, " %s", v.number, true);
  // The lines above went through panel[0] only. Both windows have the same size, so the 15 * 10 *
  // 2 = 300 bytes of text copy fit, and the page 1 window then holds the same text.
  if (panel[0]->text_copy != nullptr && panel[1]->text_copy != nullptr)
    std::memcpy(panel[1]->text_copy, panel[0]->text_copy,
                static_cast<std::size_t>(panel[0]->width * panel[0]->height) * 2);
  return 0;
}

void close_info_panel() {
  if (panel[0] == nullptr) return;
  mouse_hide();
  gr_access_page(1);
  (void)win_close(panel[1]);
  gr_access_page(0);
  (void)win_close(panel[0]);
  mouse_show();
  win_free(panel[1]);
  win_free(panel[0]);
  panel[0] = panel[1] = nullptr;
}

void redraw_info_panel() {
  if (panel[0] != nullptr) win_redraw_text(panel[0], g_settings.Winmjclr);
}

bool info_panel_open() { return panel[0] != nullptr; }

// ---- header window --------------------------------------------------------------

std::string header_comment_text(const char* comment, int limit) {
  // The limit counts the heading as well as the comment; the dots and the closing bracket are
  // added after the cut, so the result can be longer than limit.
  std::string text = std::string("対局注釈 「") + comment;
  if (static_cast<int>(text.size()) > limit) {
    text.resize(static_cast<std::size_t>(
        sjis_cut_length(text.c_str(), static_cast<int>(text.size()), limit)));
    text += "   ...";
  }
  return text + "」";
}

win_desc* open_header_window(const game_record& game, int row, int lines) {
  const header_view& v = gb.view;
  make_header_view(game.header, gb.view);
  int height = lines;
  if (lines < 1) {
    // Eight is the number of lines print_header writes for every game. The optional lines are
    // added below, with time limit and byoyomi sharing one line and the two remaining times
    // another. A line added to print_header must be counted here too.
    height = 8;
    if (v.place[0] != '\0') ++height;
    if (v.handicap[0] != '\0') ++height;
    if (v.time_limit[0] != '\0' || v.byoyomi[0] != '\0') ++height;
    if (v.first_left[0] != '\0' || v.second_left[0] != '\0') ++height;
  }
  std::string extra;
  if (lines < 0 && game.comment != nullptr && game.comment[0] != '\0') {
    // A window of more than kHeaderMaxLines lines would need more than the
    // window layer saves under one window: the comment is cut to fit.
    int limit = kHeaderCommentBytes;
    // Each pass takes one window line (52 bytes) off the limit and measures again. With a 12-line
    // header the comment has to come down to 4 lines. If the limit runs out first, the min below
    // still caps the height.
    do {
      extra = header_comment_text(game.comment, limit);
      limit -= kHeaderWidth;
    } while (height + count_text_lines(extra.c_str(), kHeaderWidth) > kHeaderMaxLines && limit > 0);
    height += count_text_lines(extra.c_str(), kHeaderWidth);
  }
  height = std::min(height, kHeaderMaxLines);
  // Centres on 25 text rows: a height of 8 gives row 8, a height of 16 gives row 4.
  if (row < 1) row = (25 - height) / 2;
  win_desc* w = gamebank_window("現在の対局見出の内容", 14, row, kHeaderWidth, height, 8, 8);
  if (w == nullptr || !gamebank_open_window(w)) return nullptr;
  print_header(w, game, extra.empty() ? nullptr : extra.c_str());
  return w;
}

void print_header(win_desc* w, const game_record& game, const char* extra) {
  const header_view& v = gb.view;
  char buf[256];
  // The colour outlives this call, so the code that sets it for window text puts 7 back when done.
  con_color(g_settings.Winmjclr);
  auto out = [&](const char* format, auto... values) {
    std::snprintf(buf, sizeof buf, format, values...);
    (void)win_puts(w, buf);
  };
  out("先　手　　%s %s\n", v.first, v.first_rank);
  out("後　手　　%s %s\n", v.second, v.second_rank);
  out("試合結果　%d 手  %s\n", static_cast<int>(game.count), v.result);
  out("棋戦名　　%s\n", v.event);
  out("戦　型　　%s\n", v.opening);
  out("対局日　　%s\n", v.date);
  if (v.place[0] != '\0') out("対局場所　%s\n", v.place);
  if (v.handicap[0] != '\0') out("手  合　　%s\n", v.handicap);
  if (v.time_limit[0] != '\0') {
    out("持ち時間　%s  ", v.time_limit);
    if (v.byoyomi[0] != '\0')
      out("秒読み %s\n", v.byoyomi);
    else
      out("\n");
  }
  if (v.first_left[0] != '\0') {
    out("先手残時　%s  ", v.first_left);
    if (v.second_left[0] != '\0')
      out("後手残時　%s\n", v.second_left);
    else
      out("\n");
  }
  out("登録日　　%s\n", v.registered);
  // No newline here: this may be the window's last row. The newline is written only when extra
  // text follows.
  out("対局番号　%s", v.number);
  if (extra != nullptr) {
    (void)win_putc(w, '\n');
    (void)win_puts(w, extra);
  }
  con_color(7);
}

// ---- move list ------------------------------------------------------------------

std::string move_list_text(const char* move_text) {
  const std::size_t n = std::strlen(move_text);
  // The first 4 bytes are the side mark. A text of 4 bytes or less has nothing after it and gives
  // 12 blanks. The fixed width lets a page written without clearing overwrite the entries already
  // there.
  std::string text = n > 4 ? cut(move_text + 4, kMoveTextColumn) : std::string();
  text.resize(kMoveTextColumn, ' ');
  return text;
}

win_desc* open_move_list_window(int height) {
  win_desc* w = gamebank_window("    先手              後手", 23, 6, kMoveListWidth, height, 8, 8);
  if (w == nullptr || !gamebank_open_window(w)) return nullptr;
  (void)evt_push_target(w, kTargetMenu);
  return w;
}

// Takes back the event target that open_move_list_window pushed. A null window pushed none, so
// nothing is popped for it.
void close_move_list_window(win_desc* w) {
  if (w == nullptr) return;
  win_dispose(w);
  evt_pop_target();
}

namespace {

// Takes the result from gb.view, not from game, so make_header_view must have run for this same
// game.
void write_game_end(win_desc* w, const game_record& game) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "まで %3d手", static_cast<int>(game.count));
  (void)win_puts(w, buf);
  if (gb.view.result[0] != '\0') {
    std::snprintf(buf, sizeof buf, "にて %s", gb.view.result);
    (void)win_puts(w, buf);
  }
}

}  // namespace

int show_move_page(win_desc* w, const game_record& game, int start, bool clear) {
  // moves_written stays as it was, so it still describes the page on show and paging back keeps
  // working.
  if (start >= game.count) {
    con_beep();
    return start;
  }
  make_header_view(game.header, gb.view);
  con_color(g_settings.Winmjclr);
  if (clear)
    win_clear(w);
  else
    win_locate(w, 0, 0);
  moves_written = 0;
  int s = start;
  int line = 0;
  char buf[64];
  // The last row is kept free for the end-of-game text, so a window of height 11 shows 10 lines,
  // or 20 moves.
  while (line < w->height - 1) {
    // Odd indexes go in the right half, at column 18 of 34. A page that starts at an odd index
    // therefore leaves the left half of its first line empty.
    if (s % 2 == 1) win_locate(w, w->width / 2 + 1, line);
    std::snprintf(buf, sizeof buf, "%3d:%s", s + 1, move_list_text(game.moves[s].text).c_str());
    (void)win_puts(w, buf);
    ++moves_written;
    ++s;
    if (s % 2 == 0) {
      // A right-hand entry of 3 digits, a colon and 12 bytes ends exactly at column 34. The
      // newline is written only if the cursor is not already at the start of a line, or a row
      // would be skipped.
      if (w->cursor_column != 0) (void)win_putc(w, '\n');
      ++line;
    }
    if (s >= game.count) {
      // After an odd number of moves the cursor still stands behind a left-hand entry; the end
      // text needs its own row.
      if (s % 2 == 1) (void)win_putc(w, '\n');
      write_game_end(w, game);
      break;
    }
  }
  con_color(7);
  return s;
}

// The current page began at next - moves_written, and the one before it 2 * (height - 1) moves
// earlier. With height 11, next 45 and 5 moves written, that is 45 + 2 - 22 - 5 = 20. After line
// scrolling the sum can be negative, hence the max with 0.
int move_list_previous_page(win_desc* w, const game_record& game, int next) {
  if (next > 2 * (w->height - 1))
    return show_move_page(w, game, std::max(0, next + 2 - 2 * w->height - moves_written), true);
  con_beep();
  return next;
}

int move_list(const game_record& game, int start) {
  const int cells = menu_draw(kMoveListMenu);
  win_desc* w = open_move_list_window(11);
  if (w == nullptr) {
    (void)menu_clear(kMoveListMenu);
    return 1;
  }
  make_header_view(game.header, gb.view);
  // next is the index after the last move shown and first the index at the top of the window:
  // paging forward goes by next, line scrolling by first.
  int next = start;
  int first = start;
  // The counter survives from an earlier move list, and show_move_page does not run when start is
  // past the end.
  moves_written = 0;
  if (start < game.count) {
    next = show_move_page(w, game, start, true);
  } else {
    con_color(g_settings.Winmjclr);
    if (game.count == 0)
      (void)win_puts(w, "棋譜はありません。");
    else
      write_game_end(w, game);
    con_color(7);
  }
  mouse_state m{};
  for (;;) {
    const int cell = menu_poll(cells, m.left, m.right, m.x, m.y);
    if (cell >= 0) {
      switch (cell) {
        case 0:
          if (next >= game.count) {
            con_beep();
          } else {
            first = next;
            next = show_move_page(w, game, next, true);
          }
          break;
        case 1: {
          const int before = next - moves_written;
          next = move_list_previous_page(w, game, next);
          // When the bell rings, next and moves_written are unchanged, so an equal page start
          // means first is still right.
          if (next - moves_written != before) first = next - moves_written;
          break;
        }
        case 2:
          if (game.count > 0) {
            first = 0;
            next = show_move_page(w, game, 0, true);
          } else {
            con_beep();
          }
          break;
        case 3: {
          moves_written = 0;
          // Rounded up to a whole line so that the last page starts in the left column. With 45
          // moves and height 11, even is 46, and with moves_written at 0 the page starts at 46 + 2
          // - 22 = 26.
          const int even = (game.count + 1) / 2 * 2;
          const int shown = move_list_previous_page(w, game, even);
          if (shown != even) {
            next = shown;
            first = next - moves_written;
          }
          break;
        }
        default:
          break;
      }
      // Waiting for the release makes one press act once, and the continue keeps a click on the
      // menu from also scrolling or leaving.
      menu_wait_release(cell);
      continue;
    }
    if (m.right != 0) break;
    if (m.left != 0) {
      // One line down, from an even index: first 24 or 25 both give 26. With 45 moves and height
      // 11 the bound below is (23 - 11 + 1) * 2 = 26, where the last move stands on the last move
      // line; 28 rings the bell.
      const int scrolled = first / 2 * 2 + 2;
      if (scrolled > ((game.count + 1) / 2 - w->height + 1) * 2) {
        con_beep();
      } else {
        first = scrolled;
        next = show_move_page(w, game, scrolled, false);
      }
      wait_buttons_up(kLeftButton);
    }
    con_delay_short();
  }
  wait_buttons_up(kRightButton);
  close_move_list_window(w);
  (void)menu_clear(kMoveListMenu);
  return 0;
}

// ---- comment window --------------------------------------------------------------

int comment_window_row(int row, int lines) {
  // The window has to end at row 23 or above. Row 10 with 14 lines ends at 23 and stays; with 15
  // lines it would reach 24, so it moves to row 9.
  return row + lines - 1 >= 24 ? std::max(1, 24 - lines) : row;
}

void show_comment(const char* text) {
  mouse_hide();
  if (text == nullptr || text[0] == '\0') {
    mouse_show();
    return;
  }
  // A text of more lines than one window can hold shows its beginning.
  std::string shown = text;
  while (count_text_lines(shown.c_str(), kCommentWidth) > kCommentMaxLines) {
    const int keep = static_cast<int>(shown.size()) - kCommentWidth;
    shown.resize(static_cast<std::size_t>(sjis_cut_length(shown.c_str(), keep, keep)));
  }
  const int lines = std::max<int>(count_text_lines(shown.c_str(), kCommentWidth), 1);
  win_desc* w = gamebank_window(nullptr, comment_column, comment_window_row(comment_row, lines),
                                kCommentWidth, lines, 8, 8);
  if (w == nullptr) {
    mouse_show();
    return;
  }
  // Needed after every win_open, both the first one and the one that follows a drag.
  auto write_text = [&]() {
    con_color(g_settings.Winmjclr);
    (void)win_puts(w, shown.c_str());
    con_color(7);
  };
  if (win_open(w, 0) != 0) {
    win_free(w);
    mouse_show();
    (void)msg_show(kWinOpenFailedText);
    return;
  }
  write_text();
  mouse_show();
  mouse_state m{};
  for (;;) {
    (void)evt_poll(m.left, m.right, m.x, m.y);
    if (m.left != 0) {
      clear_message_row();
      mouse_hide();
      (void)win_close(w);
      redraw_covered();
      mouse_show();
      // The window is already closed while it is dragged, so a failed drag or reopening only
      // leaves the loop, and the descriptor is freed at the end.
      if (win_drag(w) != 0) {
        (void)msg_show(kNoMemoryMessage);
        break;
      }
      // Remembered even if the reopening below fails; the next comment opens here.
      comment_column = w->column;
      comment_row = w->row;
      mouse_hide();
      const int status = win_open(w, 0);
      mouse_show();
      if (status != 0) {
        (void)msg_show(kWinOpenFailedText);
        break;
      }
      write_text();
    } else if (m.right != 0) {
      wait_buttons_up(kRightButton);
      clear_message_row();
      mouse_hide();
      (void)win_close(w);
      redraw_covered();
      break;
    }
    con_delay_short();
  }
  mouse_show();
  win_free(w);
}

// ---- wait ------------------------------------------------------------------------

void wait_click_prompt(bool bell, bool prompt) {
  if (bell) con_beep();
  if (prompt) {
    con_locate(0, 1);
    (void)con_puts(kPrompt);
  }
  mouse_state m{};
  for (;;) {
    const key_code key = evt_poll(m.left, m.right, m.x, m.y);
    if (m.left != 0 || m.right != 0 || key != 0) break;
    con_delay_short();
  }
  // Without this wait the button still held down could be taken as a click by whatever polls next.
  wait_buttons_up();
  if (prompt) clear_message_row();
}

}  // namespace mox
