// Small pieces that bookbank's dialogs share: a dialog window with the
// pointer confined to it, the wait for one of its cells, and the editing of
// one number in a small window.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "screen/window.h"

namespace mox {

// An open dialog and what it took over: the pointer's clip and target.
struct book_dialog {
  win_desc* w = nullptr;
  int clip[4] = {0, 0, 0, 0};
};

// Opens the dialog in the settings' colours (the message line says why
// not), puts the pointer in the middle of `pointer_cell`, confines it to
// the dialog and makes the dialog the pointer target of kind 1.
[[nodiscard]] bool open_book_dialog(book_dialog& d, const char* title, int column, int row,
                                    int width, int height, int margin_x, int margin_y,
                                    int pointer_cell);
void close_book_dialog(book_dialog& d);
// Confines the pointer again and makes the dialog the target (after a
// window over it closed).
void reactivate_book_dialog(book_dialog& d);

// Waits until no button is down, then for a left press on one of the cells
// (drawn pressed, tracked, drawn raised): the cell; or, with right_cancels,
// -1 for a right press.
int wait_dialog_cell(const book_dialog& d, std::initializer_list<int> cells, bool right_cancels);

// A sunken field of `width` pixels at the cell's place, `inset` pixels in.
void dialog_sunken_field(const win_desc& w, int cell, int width, int inset = 0);
// Writes text at the cell's text position plus `offset` columns, in
// Winmjclr.
void dialog_text(win_desc* w, int cell, int offset, const char* text);

// Edits a number in a window of `columns` x 1 at text column, row: the
// field editor on the number, read wide; the bell and again until it lies
// in [low, high]. The number kept.
[[nodiscard]] std::int16_t edit_number_window(int column, int row, int columns,
                                              std::int16_t current, long low, long high);

}  // namespace mox
