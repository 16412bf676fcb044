// The menu bar, the buttons of dialogs, the yes/no box and the message line.
//
// Menu bar: up to 16 labels of at most 10 columns in raised cells of 80 x 16
// pixels across the top of the screen, cell i at x = (i mod 8) * 80, y 0..15
// for cells 0..7 and y 16..31 from cell 8 on; the label is console text at
// column (i mod 8) * 10 of text row 0 or 1. A cell is chosen by a click, by
// Enter with the pointer on it, or (tables of at most 10 cells) by F1..F10.
//
// Dialog buttons: cell i of a window at text column (i mod 4) * 11 + 2 and
// text row i / 4 + 1 of its text area (screen/window.h, btn_cell_xy), 80 x 16
// pixels, drawn like the menu cells.
//
// Cells and buttons are raised boxes with edges of 2 x 1 pixels in the
// settings' window colours: face Winfrclr, top and left Winfcclr, bottom and
// right Winfdclr (exchanged when pressed), labels in Winmjclr.
//
// Message line: text row 1 (pixels y 16..31) from column 0.
#pragma once

#include <cstdint>

#include "screen/window.h"

namespace mox {

// A null-terminated array of labels.
using menu_table = const char* const*;

// Shared by the dialogs when their window will not open.
inline constexpr const char* kWinOpenFailedText = "ウィンドウのオープンに失敗しました";

// Draws every cell raised on both graphics pages with its label; returns
// the number of labels.
int menu_draw(menu_table table);
// Fills every cell black on both pages and blanks its label; the number of labels.
int menu_clear(menu_table table);
// Cell i of the 80 x 16 grid (x (i mod 8) * 80, y (i div 8) * 16: the bar's
// cells 0..15, and beyond them the rows below, where some dialogs put their
// buttons) raised or pressed on both pages.
void menu_draw_cell(int cell, int pressed);
// The label of grid cell i, console text at column (i mod 8) * 10 of text
// row i div 8, in Winmjclr (the console colour is 7 afterwards).
void menu_cell_label(int cell, const char* text);
// Polls until no button is down or the pointer leaves the cell.
void menu_wait_release(int cell);
// F1..F10 (0x1B41..0x1B4A) as cells 0..9 of a table of at most 10 cells; -1 otherwise.
[[nodiscard]] int menu_fkey_cell(int count, int key);
// One poll that never waits: the cell chosen, or -1 (left and right as polled).
int menu_poll(int count, std::int16_t& left, std::int16_t& right, std::int16_t& x, std::int16_t& y);
// Waits for a choice: the cell, with left = right = 0; or -1 for something
// that is not a cell: left = right = 0 for a key that selects nothing; left
// (or right) -1 for a press outside the bar (Enter or ESC with the pointer
// off the bar included), -2 when the same button was pressed again within
// the double-click time.
int menu_select(menu_table table, std::int16_t& left, std::int16_t& right);

void btn_cell_pos(const win_desc& w, int cell, int& column, int& row);
void btn_label(win_desc* w, int cell, const char* text);
void btn_draw(const win_desc& w, int cell, int pressed);
[[nodiscard]] int btn_contains(const win_desc& w, int x, int y, int cell);
// Polls while a button is down and the pointer stays inside the cell.
void btn_track(const win_desc& w, int cell);
// The first cell of 0..count - 1 containing the point (x | y << 16), or -1.
[[nodiscard]] int btn_hit(const win_desc& w, std::int32_t point, int count);

// Asks "よろしいですか？" under `text`: 1 for yes (left button, Enter, Y, y),
// 0 for no (right button, ESC, N, n; also when the box cannot be shown).
[[nodiscard]] int win_confirm(const char* text);
// Rings the bell and shows the text on the message line for three seconds.
int msg_show(const char* text);
// The same with the prefix " " + code as four hexadecimal digits + " :", on
// a box in Winfrclr.
int msg_show_code(int code, const char* text);

}  // namespace mox
