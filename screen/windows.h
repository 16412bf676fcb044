// Windows: opening, writing into, closing and dragging the windows whose
// descriptor is in screen/window.h.
//
// Geometry (W, H the text area in cells; everything else pixels):
//   frame width with shadow   w = 8W + 2(margin x + edge x + inner x) + shadow x
//   frame height with shadow  h = 16H + 2(margin y + edge y + inner y) + shadow y
//                             (titled: 16H + 16 + 2(edge y + inner y) + margin y + shadow y)
//   frame left   u = 8 column - margin x - edge x - inner x
//   frame top    v = 16 row - margin y - edge y - inner y
//                    (titled: 16 (row - 1) - edge y - inner y; the title is text row row - 1)
//   saved rectangle: the frame, extended by the shadow offsets toward the
//   shadow's direction (1 up-right, 2 down-right, 3 down-left, 4 up-left)
//   save size = 4 ceil(w / 8) h + 7 bytes, in every colour mode
//
// Opening saves the graphics of the saved rectangle in the VM store and
// closing puts them back, so windows must close in the reverse order of
// opening. The text written into a window wraps at its right edge, scrolls at
// its bottom, and is kept in a copy of width x height cells (the byte in each
// cell) from which the window redraws itself.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "screen/window.h"

namespace mox {

// Results of win_open.
inline constexpr int kWinOpenPosition = 1;   // the text area leaves the text screen
inline constexpr int kWinOpenShadow = 2;     // bad shadow direction or offsets
inline constexpr int kWinOpenTooLarge = 3;   // the saved image would reach 64 KB
inline constexpr int kWinOpenOffScreen = 4;  // the saved rectangle leaves the screen
inline constexpr int kWinOpenNoVm = 5;       // no VM handle, image buffer or store write
inline constexpr int kWinOpenNoText = 6;     // no memory for the text copy

// The buffer of win_printf, the NUL included.
inline constexpr int kWinPrintfBytes = 1024;

// A new descriptor with the defaults of screen/window.h (every other word,
// the buffers and the VM handle zero), or null when no memory is left.
[[nodiscard]] win_desc* win_new();
// Releases a descriptor (null is ignored).
void win_free(win_desc* w);

// Opens the window with an opening effect (effect mod 4 in steps of 50
// growing rectangles; 0 none): 0, or the first error of kWinOpen*. On an
// error nothing is kept and nothing is drawn.
[[nodiscard]] int win_open(win_desc* w, int effect);
// Clears the window's text, puts back the graphics under it, and releases
// its text copy and VM handle; the descriptor keeps its geometry and can be
// opened again. A window that is not open is left alone. Returns 0.
int win_close(win_desc* w);
// Nothing for null; else pointer hidden, win_close, win_free, pointer shown.
void win_dispose(win_desc* w);

// Cursor to (column, row) of the text area, each cut to 0 .. size - 1, and
// the console cursor onto it.
void win_locate(win_desc* w, int column, int row);
void win_clear(win_desc* w);
void win_clear_eol(win_desc* w);

// Writes one character (a Shift-JIS pair lead*256 + trail, or a byte);
// returns the screen columns it took: 0 for a control byte, 1, or 2.
int win_putc(win_desc* w, std::uint16_t c);
int win_puts(win_desc* w, const char* text);
int win_write(win_desc* w, const char* bytes, int count);
// Formats into a shared buffer of kWinPrintfBytes; longer output is cut at
// the last whole character that fits.
int win_printf(win_desc* w, const char* format, ...) __attribute__((format(printf, 2, 3)));
int win_vprintf(win_desc* w, const char* format, va_list args);

// The title in its colour and every cell of the text copy again in console
// colour `colour`, then colour 7; the cursor put back.
void win_redraw_text(win_desc* w, int colour);
// Blanks the console under the window, draws frame, inner edge and shadow
// again, then win_redraw_text.
void win_redraw(win_desc* w, int colour);

// Sets the window's face, text, edge and title colours from g_settings:
// face Winfrclr, text Winbkclr, top and left Winfcclr, bottom and right
// Winfdclr, title Winmjclr.
void win_use_settings_colors(win_desc* w);

// Lays a new descriptor out as a width x height window centred on the
// screen, margins 12, with the title and the settings' window colours, and
// opens it with the pointer hidden. Returns win_open's result; on a failure
// the caller tells the user and releases the descriptor.
[[nodiscard]] int win_msg_place_open(win_desc* w, int width, int height, const char* title);

// A width x height window centred on the screen in the settings' window
// colours, open; or null after telling the user why on the message line.
[[nodiscard]] win_desc* win_msg_open(int width, int height, const char* title);

// Lets the user move the window's outline with the left button held and
// sets its column and row to where it was dropped (the window itself is not
// redrawn). 0, or 8 (not enough memory) when the outline buffers cannot be had.
[[nodiscard]] int win_drag(win_desc* w);

// win_redraw_text in Winmjclr; the window becomes the pointer target of kind 1.
void reactivate_dialog(win_desc* w);

// A raised box: the face (x1 + ew, y1 + eh) - (x2 - ew, y2 - eh) in `face`,
// then the four edges in their colours.
void gr_bevel_box(int x1, int y1, int x2, int y2, int ew, int eh, int top, int left, int bottom,
                  int right, int face);

// The window layer's share of far memory goes through this hook, so that
// tests can make the nth block it asks for (1 = the next) be refused; 0
// refuses nothing.
void win_alloc_fault(int nth);

}  // namespace mox
