// The position-condition dialog.
#include "gamebank/position_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/board_reversal.h"
#include "core/view/board_view.h"
#include "gamebank/gamebank_state.h"
#include "gamebank/position_editor.h"
#include "screen/console.h"
#include "screen/field_edit.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {

// Runs the dialog in which the mode, the turned search and the window of moves are set, shows
// their summary in the search window, and has the pattern edited on the board. posfilter_dialog
// reads the stored condition, changes its own copy as buttons are clicked, and stores it at the
// end if it differs from what was read. Its result tells the caller whether a pattern is wanted;
// edit_position_pattern then reads the condition again from the file, so the dialog's write has to
// come first. The flag below withholds the two pattern buttons.
bool posfilter_pattern_editable = true;

namespace {

// Cells 0 to 2 are also the values of mode, and kCellPlain + reversed is the turn button (8 + 1 =
// 9). posfilter_dialog converts between them by plain arithmetic, so the numbers cannot be changed
// on their own.
constexpr int kCellNone = 0, kCellWhole = 1, kCellBoard = 2, kCellModeText = 3;
constexpr int kCellPlain = 8, kCellTurned = 9, kCellTurnText = 11;
constexpr int kCellStart = 16, kCellRange = 17, kCellStartText = 18, kCellRangeText = 19;
constexpr int kCellNew = 24, kCellCorrect = 25, kCellDone = 26;
// The four text cells are left out, so they are neither drawn as buttons nor take clicks.
constexpr int kButtons[] = {kCellNone,  kCellWhole, kCellBoard, kCellPlain,   kCellTurned,
                            kCellStart, kCellRange, kCellNew,   kCellCorrect, kCellDone};

// Drawing, labelling and the click test all ask this, so a button that is not shown cannot be
// clicked.
bool offered(int cell) {
  return posfilter_pattern_editable || (cell != kCellNew && cell != kCellCorrect);
}

const char* label_of(int cell) {
  switch (cell) {
    case kCellNone:
      return " 指定  無";
    case kCellWhole:
      return " 局面一致";
    case kCellBoard:
      return " 盤上一致";
    case kCellPlain:
      return " 反転なし";
    case kCellTurned:
      return " 反転あり";
    case kCellStart:
      return " 開始手数";
    case kCellRange:
      return " 検索範囲";
    case kCellNew:
      return " 新規入力";
    case kCellCorrect:
      return " 修正入力";
    case kCellDone:
      return " 終　　了";
    default:
      return "";
  }
}

void write_at(win_desc* w, int column, int row, const char* text) {
  win_locate(w, column, row);
  con_color(g_settings.Winmjclr);
  (void)win_puts(w, text);
  con_color(7);
}

void press(const win_desc& w, int cell, int pressed) {
  mouse_hide();
  btn_draw(w, cell, pressed);
  mouse_show();
}

struct dialog_pointer {
  int x1 = 0, y1 = 0, x2 = 639, y2 = 399;
};
// Holds the clip rectangle between open and close. There is one slot, so a second open before the
// close would lose the first rectangle.
dialog_pointer g_saved;

}  // namespace

int search_show_position_summary(win_desc* search) {
  position_condition c;
  const int status = kyinfo_read(c);
  if (status != 0) return status;
  int column = 0, row = 0;
  btn_cell_pos(*search, 19, column, row);
  win_locate(search, column, row);
  win_clear_eol(search);
  char text[32];
  if (c.mode == 0)
    std::snprintf(text, sizeof text, "しない      ");
  else
    std::snprintf(text, sizeof text, "%s,%s", c.mode == 1 ? "局面" : "盤上",
                  c.reversed != 0 ? "反転有" : "反転無");
  write_at(search, column + 1, row, text);
  return 0;
}

win_desc* open_posfilter_dialog() {
  win_desc* w = gamebank_open("  局面の設定", 10, 14, 59, 9, 12, 12);
  // Nothing has been saved or pushed yet, so a failed open must not be followed by
  // close_posfilter_dialog.
  if (w == nullptr) return nullptr;
  evt_get_clip(g_saved.x1, g_saved.y1, g_saved.x2, g_saved.y2);
  evt_set_clip(w->frame_x1, w->frame_y1, w->frame_x2, w->frame_y2);
  int x = 0, y = 0;
  btn_cell_xy(*w, kCellStartText, x, y);
  mouse_set_pos(x + 20, y + 7);
  (void)evt_push_target(w, kTargetGrid2);
  return w;
}

void posfilter_labels(win_desc* dialog) {
  for (int cell : kButtons)
    if (offered(cell)) btn_label(dialog, cell, label_of(cell));
}

void fill_posfilter_dialog(win_desc* dialog) {
  mouse_hide();
  for (int cell : kButtons)
    if (offered(cell)) btn_draw(*dialog, cell, 0);
  sunken_field(*dialog, kCellModeText, 184);
  sunken_field(*dialog, kCellTurnText, 184);
  sunken_field(*dialog, kCellStartText, 40);
  sunken_field(*dialog, kCellRangeText, 40, 32);
  posfilter_labels(dialog);
  mouse_show();
}

void posfilter_show_settings(win_desc* dialog, const position_condition& c) {
  // The texts of each table are padded to one width, 22 and 20 columns with a kanji or kana
  // counted as two, so a new text covers the old one without clearing the field.
  static const char* const kModes[] = {"局面指定しない        ", "局面の一致で検索する  ",
                                       "盤上駒の一致で検索する"};
  static const char* const kTurns[] = {"反転局面を検索しない", "反転局面を検索する  "};
  int column = 0, row = 0;
  mouse_hide();
  btn_cell_pos(*dialog, kCellModeText, column, row);
  write_at(dialog, column + 1, row, kModes[c.mode >= 0 && c.mode <= 2 ? c.mode : 0]);
  btn_cell_pos(*dialog, kCellTurnText, column, row);
  write_at(dialog, column + 1, row, kTurns[c.reversed != 0 ? 1 : 0]);
  char text[16];
  btn_cell_pos(*dialog, kCellStartText, column, row);
  // c.start counts the moves made before the first test, while the screen names a move from 1: a
  // stored 0 is shown as 1.
  std::snprintf(text, sizeof text, "%4d", c.start + 1);
  write_at(dialog, column, row, text);
  write_at(dialog, column + 6, row, "手目から");
  btn_cell_pos(*dialog, kCellRangeText, column, row);
  std::snprintf(text, sizeof text, "%4d", c.range);
  write_at(dialog, column + 4, row, text);
  write_at(dialog, column + 10, row, "手を検索する");
  mouse_show();
}

void close_posfilter_dialog(win_desc* dialog) {
  win_dispose(dialog);
  evt_set_clip(g_saved.x1, g_saved.y1, g_saved.x2, g_saved.y2);
  // Takes back the push made on opening, so this runs once for each successful open.
  evt_pop_target();
}

int posfilter_edit_number(win_desc* dialog, int cell, position_condition& c) {
  // The input window stands on the number of the field beside the cell.
  int column = 0, row = 0;
  btn_cell_pos(*dialog, cell == kCellStart ? kCellStartText : kCellRangeText, column, row);
  // "%4d" sets a three-digit number one column in. The start is drawn from the cell's column and
  // the range from four further on, hence 1 and 5.
  column += cell == kCellStart ? 1 : 5;
  win_desc* in = gamebank_open(nullptr, dialog->column + column, dialog->row + row, 3, 1, 4, 4);
  if (in == nullptr) return 1;
  // The old value is held as shown on screen, so it can be compared directly with what is typed.
  const int old = cell == kCellStart ? c.start + 1 : c.range;
  char buffer[kPromptBufferBytes] = {};
  std::snprintf(buffer, sizeof buffer, "%-3d", old);
  int value = 0;
  con_cursor_on();
  for (;;) {
    win_locate(in, 0, 0);
    (void)fld_prompt("%3s", buffer);
    char* end = nullptr;
    const long v = std::strtol(buffer, &end, 10);
    while (end != nullptr && *end == ' ') ++end;
    // Trailing blanks are allowed because the buffer is filled with "%-3d", as in "12 ". An empty
    // entry, "1x" or "0" beeps and asks again; the loop ends only with a number from 1 to 999.
    if (end != buffer && end != nullptr && *end == '\0' && v >= 1 && v <= kMaxScanValue) {
      value = static_cast<int>(v);
      break;
    }
    con_beep();
  }
  con_cursor_off();
  // The input window goes first, so that what it covered is not put back
  // over the new settings.
  win_dispose(in);
  if (value != old) {
    // A typed start goes back to a count of moves, so 1 is stored as 0.
    if (cell == kCellStart)
      c.start = static_cast<std::int16_t>(value - 1);
    else
      c.range = static_cast<std::int16_t>(value);
    // Stored at once, without waiting for the dialog to close. If the write fails, the old number
    // stays on screen but c keeps the new one, and posfilter_dialog tries again at its end.
    if (kyinfo_write(c) == 0) posfilter_show_settings(dialog, c);
  }
  return 0;
}

int posfilter_dialog(win_desc* search) {
  position_condition c;
  if (kyinfo_read(c) != 0) return kPosfilterClosed;
  const position_condition before = c;
  win_desc* w = open_posfilter_dialog();
  if (w == nullptr) return kPosfilterClosed;
  fill_posfilter_dialog(w);
  press(*w, c.mode, 1);
  press(*w, kCellPlain + (c.reversed != 0 ? 1 : 0), 1);
  posfilter_show_settings(w, c);

  int result = -1;
  mouse_state m{};
  while (result < 0) {
    // Waiting for release keeps one long press from counting as several clicks.
    wait_buttons_up();
    int cell = -1;
    while (cell < 0) {
      (void)evt_poll(m.left, m.right, m.x, m.y);
      if (m.left != 0)
        for (int b : kButtons)
          if (offered(b) && btn_contains(*w, m.x, m.y, b) != 0) cell = b;
      if (cell < 0) con_delay_short();
    }
    if (cell <= kCellBoard || cell == kCellPlain || cell == kCellTurned) {
      const bool mode_group = cell <= kCellBoard;
      // The old button of the group comes up before the new one goes down. In this order a click
      // on the button already pressed leaves it down.
      const int pressed = mode_group ? c.mode : kCellPlain + c.reversed;
      press(*w, pressed, 0);
      press(*w, cell, 1);
      if (mode_group)
        c.mode = static_cast<std::int16_t>(cell);
      else
        c.reversed = static_cast<std::int16_t>(cell - kCellPlain);
      posfilter_show_settings(w, c);
      btn_track(*w, cell);
      continue;
    }
    press(*w, cell, 1);
    btn_track(*w, cell);
    press(*w, cell, 0);
    if (cell == kCellStart || cell == kCellRange) {
      (void)posfilter_edit_number(w, cell, c);
      posfilter_labels(w);
    } else if (cell == kCellDone) {
      result = kPosfilterClosed;
    } else if (c.mode == 0) {
      (void)msg_show("「指定　無」で 局面の設定はできません。");
    } else {
      // Either result ends the loop. In mode 0 the message is shown instead and the dialog stays
      // open, as a pattern would have no use.
      result = cell == kCellNew ? kPosfilterNew : kPosfilterCorrect;
    }
  }
  // The encoded bytes are compared, not the structs, so only the stored fields decide whether to
  // write.
  std::uint8_t a[kKyinfoBytes], b[kKyinfoBytes];
  encode_kyinfo(c, a);
  encode_kyinfo(before, b);
  const bool write = std::memcmp(a, b, sizeof a) != 0;
  const bool written = write && kyinfo_write(c) == 0;
  close_posfilter_dialog(w);
  // The summary comes after the dialog has closed, so that what the dialog covered is not put back
  // over it.
  if (written) (void)search_show_position_summary(search);
  return result;
}

int edit_position_pattern(int request) {
  position_condition c;
  if (kyinfo_read(c) != 0) return 0;
  board_array pattern = view_board;
  if (request == kPosfilterCorrect) {
    pattern = c.pattern;
    // The file keeps the normal orientation, so on a board shown turned the pattern is turned to
    // suit the screen before it is drawn and edited.
    if (board_reversed != 0) reverse_board(pattern, pattern, 1);
    if (std::memcmp(pattern.w, view_board.w, sizeof pattern.w) != 0) draw_board(pattern);
  }
  // position_setup changes board_reversed when the user turns the board and ends with 終了, so the
  // game's own orientation is kept here.
  const std::int16_t remembered = board_reversed;
  const int done = position_setup(pattern, kSetupPattern, kLabelsGame);
  int written = 0;
  if (done == 1) {
    // The screen shows the pattern as edited; the stored one is in the
    // normal orientation.
    const board_array shown = pattern;
    // board_reversed now tells how the editor left the board, which is the orientation the pattern
    // is in. If the board began normal and was turned once, the pattern is turned back here, then
    // the flag returns to 0 and the game's board and side label are redrawn.
    if (board_reversed != 0) reverse_board(pattern, pattern, 1);
    c.pattern = pattern;
    written = kyinfo_write(c) == 0 ? 1 : 0;
    const bool turned = board_reversed != remembered;
    board_reversed = remembered;
    if (turned || std::memcmp(shown.w, view_board.w, sizeof shown.w) != 0) draw_board(view_board);
    if (turned) draw_side_label(board_reversed, 0);
  } else if (std::memcmp(pattern.w, view_board.w, sizeof pattern.w) != 0) {
    // On a cancel position_setup leaves pattern and board_reversed as they were, so only the
    // game's board has to come back.
    draw_board(view_board);
  }
  return written;
}

}  // namespace mox
