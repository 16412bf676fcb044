// The window descriptor of dialogs, lists, forms and messages.
//
// A window is a text area on the console's 80x25 cell grid (8x16 pixels a
// cell) inside a raised frame with an optional title row, a sunken inner
// edge and an optional drop shadow drawn in the graphics. The descriptor's
// fields keep the order of the system's own descriptor; each is a signed
// 16-bit word except the pointers. Defaults of a new window in brackets.
//
// This header holds the descriptor and the button-grid geometry that the
// pointer moves of the event poll read; opening, closing and drawing
// windows build on it.
#pragma once

#include <cstdint>

namespace mox {

struct win_desc {
  const char* title;       // Shift-JIS title, or null for no title row [null]
  std::int16_t column;     // left text column of the text area [20]
  std::int16_t row;        // top text row of the text area [6]
  std::int16_t width;      // text columns [40]
  std::int16_t height;     // text rows [12]
  std::int16_t cursor_column, cursor_row;
  std::int16_t margin_x;   // pixels between outer and inner edge, left/right [12]
  std::int16_t margin_y;   // the same, top and bottom (bottom only with a title) [12]
  std::int16_t edge_x;     // width of the outer raised edge [3]
  std::int16_t edge_y;     // height of the outer raised edge [3]
  std::int16_t inner_x;    // width of the inner sunken edge [1]
  std::int16_t inner_y;    // height of the inner sunken edge [1]
  std::int16_t shadow_x, shadow_y;  // shadow offset in pixels [0]
  std::int16_t shadow_direction;    // 0 none, 1 upper right .. 4 upper left [0]
  std::int16_t face_color;          // [15]
  std::int16_t text_color;          // [0]
  std::int16_t top_color, left_color, bottom_color, right_color;  // [7 7 8 8]
  std::int16_t shadow_color1, shadow_color2;                      // [0 0]
  std::int16_t title_color;                                       // [7]
  std::int16_t saved_x1, saved_y1, saved_x2, saved_y2;  // rectangle saved under it
  std::int16_t frame_x1, frame_y1, frame_x2, frame_y2;  // pixel rectangle of the frame
  void* save_buffer;                 // used only while saving or restoring
  std::uint16_t* text_copy;          // width x height cells, the byte in each
  std::uint16_t save_size;           // bytes of the saved image
  std::int16_t text_size;            // width x height x 2
  std::int16_t vm_handle;            // of the saved image, 0 when none
};

// Pixel origin of button cell i of a dialog's grid: text column
// (i mod 4)*11 + 2 and text row i div 4 + 1 of the window's text area; each
// button is 80x16 pixels, 88 pixels apart.
inline void btn_cell_xy(const win_desc& w, int cell, int& x, int& y) {
  x = ((cell % 4) * 11 + w.column + 2) * 8;
  y = (cell / 4 + w.row + 1) * 16;
}

}  // namespace mox
