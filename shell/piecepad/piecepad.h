// piecepad, the piece-glyph editor: one 39 x 39 glyph of komafnt.ft2 shown
// eight times enlarged on a grid, painted in the colour roles of the piece
// pictures, turned, shifted, carried over to another colour mode, imported
// from the one-plane picture kmfont.wb, and written back into its record.
//
// Screen (640 x 400, cleared to Backclr):
//   menu bar      16 cells of 80 x 16 pixels in two rows (screen/menu.h)
//   preview       the glyph at actual size, top-left (81, 191), inside a
//                 3 x 3 piece of board (38,148 - 161,271)
//   grid          240,70 - 552,382: 39 x 39 cells of 8 x 8 pixels; cell
//                 (c, r) shows preview pixel (81 + c, 191 + r) and is read
//                 at its centre (244 + 8c, 74 + 8r)
//   text          row 2: messages and, from column 70, the last cell
//                 clicked; row 3 from column 38: file messages; rows 3..5
//                 from column 4: colour mode, piece and colour tool
#pragma once

#include <cstdint>
#include <string>

#include "screen/fonts.h"

namespace mox {

inline constexpr int kPadCells = 39;

// What the editor holds between actions.
struct pad_state {
  int side = -1, kind = -1, face = -1;  // -1 while not chosen
  int tool = -1;                        // menu cell 8..13 of the colour tool, or -1
  int colour = -1;                      // palette entry painted with, or -1
  int return_flag = 0;
  std::string dir;                      // program directory, with its '/'
  glyph_store glyphs{};
  std::int16_t roles[kPadCells][kPadCells] = {};  // kept across transfers
};

// The dialog that chooses side, kind and face: 1 when set (the choices are
// stored into the state), 0 when cancelled.
[[nodiscard]] int glyph_select_dialog(pad_state& st);
// The dialog that chooses a colour mode: the mode chosen, or the mode in
// force when cancelled.
[[nodiscard]] int colour_mode_dialog();

// Waits until no mouse button is down.
void pad_wait_release();
// Shows `text` at console (column, row).
void pad_text(int column, int row, const char* text);

// Runs the editor from the command line; returns the exit code of a
// refused command line, else ends the program through the menu's hand-over.
[[nodiscard]] int piecepad_main(int argc, char** argv);

}  // namespace mox
