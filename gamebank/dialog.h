// The button dialogs of gamebank's other menu and its screens: a titled
// window with buttons in the dialog grid, the pointer confined to it and put
// on one cell, the window the pointer target while it is open; the choice
// of a cell with the press drawn and tracked; the sunken text fields beside
// the buttons.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "screen/window.h"

namespace mox {

struct dialog_cell {
  int cell;
  const char* label;
};

struct button_dialog {
  win_desc* window = nullptr;
  std::vector<dialog_cell> cells;
  int clip[4] = {0, 0, 639, 399};  // the pointer rectangle before it opened
};

// Opens the dialog (title, text size and place) with its cells drawn and
// labelled, saves and sets the pointer clip, puts the pointer in the middle
// of cell `home` and pushes the window as the pointer target of kind 1.
// False after "ウィンドウのオープンに失敗しました" or "メモリが足りません"
// on the message line.
[[nodiscard]] bool open_button_dialog(button_dialog& d, const char* title, int column, int row,
                                      int width, int height, std::vector<dialog_cell> cells,
                                      int home);
// Undoes open_button_dialog (nothing when it is not open).
void close_button_dialog(button_dialog& d);

// Waits until no button is down, then for a left press on a live cell: the
// cell, drawn pressed, tracked and drawn raised. With right_cancels a right
// press gives -1; else right presses and other clicks are ignored.
[[nodiscard]] int choose_dialog_cell(const button_dialog& d, bool right_cancels);

// A sunken field of `width` pixels at cell `cell`'s pixel origin.
void dialog_field(const win_desc& w, int cell, int width);
// Writes text in Winmjclr from cell `cell`'s text position over a field of
// `columns` text columns, blanking the rest of the field (only the field:
// a button label further along the row stays).
void dialog_field_text(win_desc* w, int cell, const char* text, int columns);
// The first `n` bytes of a name that a field shows, double-byte characters
// kept whole.
[[nodiscard]] std::string field_shown(const std::string& name, int n = 40);

// An input window of `columns` x 1 at cell `cell`'s text position of the
// dialog (margins `margin`), the text edited there with fld_prompt(format)
// starting from `text`. The edited line, the window closed again.
[[nodiscard]] std::string prompt_in_dialog(const win_desc& d, int cell, int columns, int margin,
                                           const char* format, const std::string& text);
// The first blank-separated word of an input, or the whole input when it
// has none.
[[nodiscard]] std::string first_word(const std::string& input);

// Bell, text on text row 1, two seconds, the row cleared.
void row1_notice(const std::string& text);

}  // namespace mox
