// The game header form and its input window.
#include "gamebank/header_form.h"

#include <algorithm>
#include <cstring>

#include "core/text_helpers.h"
#include "core/view/pager.h"
#include "core/view/startup_args.h"
#include "gamebank/gamebank_state.h"
#include "gamebank/side_windows.h"
#include "platform/sjis.h"
#include "screen/console.h"
#include "screen/field_edit.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {

namespace {

// Edits a game's header one field at a time, with a table that ties each button to a byte range of
// the header. header_form loops over the buttons: a field goes to edit_header_field, which starts
// from header_field_text, has the entry judged by check_header_field and written by
// store_header_field, after which refresh_header_form repaints. The comment button closes the form
// around edit_comment and opens it anew. A snapshot taken at the start decides the result, so an
// edit that is later undone counts as no change.
struct field_spec {
  const char* label;
  int offset, width;  // in the 250-byte header; names: the players field
  int input;          // input width
  const char* help;
};

// The rows are indexed by the kForm cell numbers and must keep that order. From kFormComment on
// they have no byte range and a null help text, so those cells must not reach edit_header_field,
// which measures the help text.
const field_spec kFields[kFormCells] = {
    {" 先    手 ", 0, 29, kNameBytes, "先手対局者名(必須項目)　不明なら対局者不詳"},
    {" 先手段位 ", 37, 10, 10, "先手段位　名人、八段など"},
    {" 後    手 ", 0, 29, kNameBytes, "後手対局者名(必須項目)　不明なら対局者不詳"},
    {" 後手段位 ", 47, 10, 10, "後手段位　名人、八段など"},
    {"  対局日  ", 29, 8, 8, "対局日(yyyymmdd)"},
    {" 手    合 ", 57, 6, 6, "手合い　平手、２枚落など"},
    {"  持時間  ", 63, 6, 6, "持ち時間(hhmmss)"},
    {" 秒    読 ", 69, 2, 2, "秒読み(秒単位、0なら切れ負け)"},
    {" 試合結果 ", 71, 6, 6, "試合結果(先手勝、後手勝、持将棋、千日手など)"},
    {" 先手残時 ", 81, 6, 6, "先手残り時間(hhmmss)"},
    {" 後手残時 ", 87, 6, 6, "後手残り時間(hhmmss)"},
    {" 戦    型 ", 93, 40, 40, "戦型 (四間飛車、矢倉など)"},
    {"  棋戦名  ", 133, 40, 40, "棋戦名 (第50期Ａ級順位戦...など)"},
    {" 対局場所 ", 173, 40, 40, "対局場所 (日本将棋会館...など)"},
    {" 対局注釈 ", 0, 0, 0, nullptr},
    {"          ", 0, 0, 0, nullptr},
    {"          ", 0, 0, 0, nullptr},
    {"          ", 0, 0, 0, nullptr},
    {"          ", 0, 0, 0, nullptr},
    {" 終    了 ", 0, 0, 0, nullptr},
};

constexpr const char* kFormTitle = "対局見出の設定";

// Offsets count bytes from the start of the header, so the table depends on the layout of
// game_header.
char* field_at(game_header& h, int offset) { return reinterpret_cast<char*>(&h) + offset; }
const char* field_at(const game_header& h, int offset) {
  return reinterpret_cast<const char*>(&h) + offset;
}

bool is_name(int cell) { return cell == kFormFirstName || cell == kFormSecondName; }

// The two names of the players field, split at its first "-".
void split_players(const game_header& h, std::string& first, std::string& second) {
  // Only the first dash separates: "A-B-C" gives "A" and "B-C", and text without a dash is all
  // first name.
  const std::string players = header_text(h.players, sizeof h.players);
  const std::size_t dash = players.find('-');
  if (dash == std::string::npos) {
    first = players;
    second.clear();
  } else {
    first = players.substr(0, dash);
    second = players.substr(dash + 1);
  }
}

bool all_digits(const char* text, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// The byte count of the text cut to at most n bytes without splitting a
// double-byte character.
std::size_t whole_cut(const std::string& text, std::size_t n) {
  std::size_t k = 0;
  while (k < text.size()) {
    const std::size_t step = sjis_lead(static_cast<unsigned char>(text[k])) ? 2 : 1;
    // A character that would cross the limit is left out whole: three double-byte characters cut
    // to 5 bytes give 4.
    if (k + step > n) break;
    k += step;
  }
  // A lead byte at the very end of the text counts as two and takes k one past the size, so the
  // result is limited to the size.
  return std::min(k, text.size());
}

std::string cut_whole(const std::string& text, std::size_t n) {
  return text.substr(0, whole_cut(text, n));
}

// The pointer on the centre of cell 19 of the form, confined to it.
void confine_to_form(win_desc* form) {
  // The frame coordinates are read from the window, so the form must be open before this runs.
  evt_set_clip(form->frame_x1, form->frame_y1, form->frame_x2, form->frame_y2);
  int x = 0, y = 0;
  btn_cell_xy(*form, kFormEnd, x, y);
  mouse_set_pos(x + 39, y + 7);
}

int wait_form_cell(win_desc* form) {
  // The press that led here may still be held; without this wait it would pick a cell at once.
  wait_buttons_up();
  mouse_state m{};
  for (;;) {
    (void)evt_poll(m.left, m.right, m.x, m.y);
    if (m.left != 0) {
      for (int cell = 0; cell < kFormCells; ++cell) {
        // Blank buttons are returned like the others; header_form ignores cells 15 to 18 and waits
        // again.
        if (btn_contains(*form, m.x, m.y, cell) == 0) continue;
        mouse_hide();
        btn_draw(*form, cell, 1);
        mouse_show();
        btn_track(*form, cell);
        mouse_hide();
        btn_draw(*form, cell, 0);
        mouse_show();
        return cell;
      }
    }
    con_delay_short();
  }
}

constexpr int kHeaderRow = 12, kHeaderLines = 12;

}  // namespace

std::string header_field_text(int cell, const game_header& header) {
  const field_spec& f = kFields[cell];
  std::string text;
  if (is_name(cell)) {
    std::string first, second;
    split_players(header, first, second);
    text = cell == kFormFirstName ? first : second;
  } else {
    text = header_text(field_at(header, f.offset), f.width);
  }
  // The cut matters for names, whose part of the players field can be longer than the 14 bytes the
  // form takes; the other fields have equal stored and input widths.
  return cut_whole(text, static_cast<std::size_t>(f.input));
}

// A name needs something besides spaces, tabs and full-width spaces. Other fields may be empty;
// when filled, the date needs exactly 8 digits and the times exactly 6, so "19990401" passes as a
// date and "1999041" is refused.
int check_header_field(int cell, const char* text) {
  const std::size_t n = std::strlen(text);
  bool refused = false;
  if (is_name(cell)) {
    std::size_t k = 0;
    for (;;) {
      if (text[k] == ' ' || text[k] == '\t') {
        ++k;
      } else if (static_cast<unsigned char>(text[k]) == 0x81 && text[k + 1] == 0x40) {
        k += 2;  // a full-width space
      } else {
        break;
      }
    }
    refused = text[k] == '\0';
  } else if (n > 0) {
    switch (cell) {
      case kFormDate:
        refused = n != 8 || !all_digits(text, n);
        break;
      case kFormTimeLimit:
      case kFormFirstLeft:
      case kFormSecondLeft:
        refused = n != 6 || !all_digits(text, n);
        break;
      case kFormByoyomi:
        // The length is not tested here, since store_header_field cuts the entry to two bytes.
        refused = !all_digits(text, n);
        break;
      default:
        break;
    }
  }
  if (refused) con_beep();
  return refused ? 1 : 0;
}

int store_header_field(int cell, const char* text, game_header& header) {
  const field_spec& f = kFields[cell];
  // An entry that is the field's starting text leaves the field as it is:
  // a name longer than the form shows is not cut by merely looking at it.
  if (header_field_text(cell, header) == text) return 0;
  std::string entry = cut_whole(text, static_cast<std::size_t>(f.input));
  if (is_name(cell)) {
    std::string first, second;
    split_players(header, first, second);
    (cell == kFormFirstName ? first : second) = entry;
    // The other name is taken at its full stored length, not as the form shows it. Two names of 14
    // bytes and the dash make 29, the width of the players field; a loaded name of 20 bytes beside
    // one of 14 makes 35 and is refused before the header is touched.
    const std::string players = first + "-" + second;
    if (players.size() > sizeof header.players) {
      (void)msg_show(kPlayersTooLong);
      return 1;
    }
    set_header_text(header.players, sizeof header.players, players.c_str());
    return 0;
  }
  // Byoyomi is two digits: "3" is stored as "03".
  if (cell == kFormByoyomi && entry.size() == 1) entry = "0" + entry;
  set_header_text(field_at(header, f.offset), f.width, entry.c_str());
  return 0;
}

int edit_header_field(int cell, game_record& game) {
  const field_spec& f = kFields[cell];
  const int help_bytes = static_cast<int>(std::strlen(f.help));
  const int w = std::max(f.input, help_bytes);
  // The window is w + 4 columns wide and centred in 80: w = 40 gives column 18 and width 44,
  // leaving 18 columns on the right.
  win_desc* win = gamebank_window(nullptr, (76 - w) / 2, 10, w + 4, 5, 4, 4);
  if (win == nullptr) return 0;
  // The colour is set between creating and opening the window, so that it is in place when the
  // window is drawn.
  win->text_color = g_settings.Winfrclr;
  if (!gamebank_open_window(win)) return 0;
  mouse_hide();
  sunken_field(*win, 0, f.input * 8);
  sunken_field(*win, 8, help_bytes * 8);
  int column = 0, row = 0;
  btn_cell_pos(*win, 8, column, row);
  win_locate(win, column, row);
  con_color(g_settings.Winmjclr);
  (void)win_puts(win, f.help);
  con_color(7);
  mouse_show();

  const std::string previous = header_field_text(cell, game.header);
  char format[16];
  // Builds the prompt's format from the input width, for example "%8s" for the date.
  std::snprintf(format, sizeof format, "%%%ds", f.input);
  char buffer[kPromptBufferBytes];
  int result = 0;
  for (;;) {
    // Each round starts again from the stored text, so a refused entry is not offered for
    // correction.
    std::snprintf(buffer, sizeof buffer, "%s", previous.c_str());
    con_cursor_on();
    btn_cell_pos(*win, 0, column, row);
    win_locate(win, column, row);
    win_clear_eol(win);
    con_color(g_settings.Winmjclr);
    // A prompt result of 0 is taken as an empty entry: it clears an ordinary field, while for a
    // name the check refuses it and the prompt returns.
    if (fld_prompt(format, buffer) == 0) buffer[0] = '\0';
    con_color(7);
    con_cursor_off();
    if (check_header_field(cell, buffer) != 0) continue;
    result = previous == buffer ? 0 : 1;
    if (result == 0 || store_header_field(cell, buffer, game.header) == 0) break;
    result = 0;  // the names did not fit: edited again
  }
  mouse_hide();
  win_dispose(win);
  mouse_show();
  return result;
}

void label_header_form(win_desc* form) {
  mouse_hide();
  for (int cell = 0; cell < kFormCells; ++cell) {
    btn_draw(*form, cell, 0);
    btn_label(form, cell, kFields[cell].label);
  }
  mouse_show();
}

win_desc* open_header_form(const game_record& game) {
  (void)game;
  win_desc* form = gamebank_open(kFormTitle, 14, 3, 47, 7, 8, 8);
  if (form == nullptr) return nullptr;
  label_header_form(form);
  // The clip and the pushed target belong to the open form. close_header_form undoes both, and
  // does nothing for a null form because none of this was set up.
  confine_to_form(form);
  (void)evt_push_target(form, kTargetGrid);
  return form;
}

void close_header_form(win_desc* form) {
  if (form == nullptr) return;
  mouse_hide();
  win_dispose(form);
  mouse_show();
  evt_set_clip(0, 0, 639, 399);
  evt_pop_target();
}

void refresh_header_form(win_desc* form, win_desc* header_window, const game_record& game,
                         int changed) {
  // The input window lay over these windows, so their text is redrawn even when nothing changed.
  win_redraw_text(form, g_settings.Winmjclr);
  if (header_window != nullptr) win_redraw_text(header_window, g_settings.Winmjclr);
  if (changed == 0) return;
  label_header_form(form);
  if (header_window == nullptr) return;
  win_clear(header_window);
  // The view is rebuilt along with the printed header because the main screen takes the result
  // line at the game's end from gb.view.
  make_header_view(game.header, gb.view);
  print_header(header_window, game, nullptr);
}

// The comment's text is copied, since edit_comment may hand back another pointer for it. A missing
// comment and an empty one compare as equal in header_changed.
header_snapshot take_header_snapshot(const game_record& game) {
  header_snapshot s{};
  s.header = game.header;
  s.has_comment = game.comment != nullptr;
  if (s.has_comment) s.comment = game.comment;
  return s;
}

bool header_changed(const header_snapshot& before, const game_record& game) {
  if (std::memcmp(&before.header, &game.header, sizeof game.header) != 0) return true;
  const std::string now = game.comment != nullptr ? game.comment : "";
  return now != before.comment;
}

int header_form(game_record& game) {
  const header_snapshot before = take_header_snapshot(game);
  win_desc* form = open_header_form(game);
  if (form == nullptr) return 0;
  win_desc* header_window = open_header_window(game, kHeaderRow, kHeaderLines);
  for (;;) {
    const int cell = wait_form_cell(form);
    if (cell <= kFormPlace) {
      refresh_header_form(form, header_window, game, edit_header_field(cell, game));
    } else if (cell == kFormComment) {
      // Both windows are closed before the screen is suspended and made again afterwards. Clearing
      // header_window keeps the code after the loop from disposing of it twice when the form
      // cannot be reopened.
      if (header_window != nullptr) win_dispose(header_window);
      header_window = nullptr;
      close_header_form(form);
      (void)screen_suspend();
      int changed = 0;
      game.comment = edit_comment(game.comment, changed);
      (void)screen_resume(0);
      form = open_header_form(game);
      if (form == nullptr) break;
      header_window = open_header_window(game, kHeaderRow, kHeaderLines);
    } else if (cell == kFormEnd) {
      break;
    }
  }
  if (header_window != nullptr) win_dispose(header_window);
  close_header_form(form);
  return header_changed(before, game) ? 1 : 0;
}

}  // namespace mox
