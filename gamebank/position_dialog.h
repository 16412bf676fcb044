// The dialog that sets the position condition of a search (mode, turned
// pattern, the window of moves tested) over the search window, its summary
// in the search window, and the editing of its pattern on the board.
#pragma once

#include "gamebank/position_condition.h"
#include "screen/window.h"

namespace mox {

// Results of posfilter_dialog.
inline constexpr int kPosfilterClosed = 0;
inline constexpr int kPosfilterNew = 1;      // a new pattern wanted
inline constexpr int kPosfilterCorrect = 2;  // the stored pattern to be corrected

// Whether the dialog offers the editing of the pattern on the board (cells
// 24 新規入力 and 25 修正入力): gamebank does; bookbank, whose pattern is the
// position on its board, does not.
extern bool posfilter_pattern_editable;

// The summary beside cell 18 of the search window. 0, or the read status.
int search_show_position_summary(win_desc* search);

// The dialog. When the condition changed it is written, and after a
// successful write the summary of `search` is rewritten.
[[nodiscard]] int posfilter_dialog(win_desc* search);

[[nodiscard]] win_desc* open_posfilter_dialog();
void fill_posfilter_dialog(win_desc* dialog);
void posfilter_labels(win_desc* dialog);
void posfilter_show_settings(win_desc* dialog, const position_condition& c);
void close_posfilter_dialog(win_desc* dialog);
// Edits the start move (cell 16) or the range (cell 17). 0, or 1 when its
// window cannot be had.
[[nodiscard]] int posfilter_edit_number(win_desc* dialog, int cell, position_condition& c);

// After the dialog asked for a pattern (kPosfilterNew or kPosfilterCorrect),
// with the search window closed: the pattern edited on the board with the
// position editor and written when the editor ends with 終了. 1 when it was
// written, else 0.
[[nodiscard]] int edit_position_pattern(int request);

}  // namespace mox
