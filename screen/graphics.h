// The graphics layer: the 640x400 screen of the graphical programs, with two
// pages (one shown, one written), four colour modes, the digital and analog
// palettes, the drawing services of the graphics ROM, text drawn into the
// graphics from the kanji glyphs, and one primitive of its own that puts a
// multi-plane image straight into the planes with one colour transparent
// (the piece glyphs).
//
// Colour modes (the Colormode setting): 0 monochrome (1 plane), 1 eight
// digital colours (3 planes), 2 eight of 4096 (3 planes, analog palette),
// 3 sixteen of 4096 (4 planes, analog palette).
//
// Image block (what the ROM's get and put services use, and the form of
// every piece glyph):
//
//   offset  width  meaning
//   0       2      width in pixels (little-endian)
//   2       2      height in pixels
//   4       ...    the rows top to bottom; each row holds, for each plane in
//                  order (plane 0 first), ceil(width / 8) bytes, the leftmost
//                  pixel in bit 7 of the first byte
//
// A block of w x h pixels with p planes takes 4 + h * p * ceil(w / 8) bytes
// (a 39 x 39 glyph: 199 bytes with one plane, 589 with three, 784 with four).
//
// Video memory (the access page): plane 0 (blue) at segment A800h, plane 1
// (red) at B000h, plane 2 (green) at B800h, plane 3 (intensity) at E000h;
// 80 bytes a line, pixel (x, y) in byte y * 80 + x / 8, bit 7 - x mod 8.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mox {

inline constexpr std::size_t kImageHeaderBytes = 4;

// Bytes of an image block of w x h pixels in `planes` planes.
[[nodiscard]] constexpr std::size_t image_block_bytes(int w, int h, int planes) {
  return kImageHeaderBytes + static_cast<std::size_t>(h) * static_cast<std::size_t>(planes) *
                                 static_cast<std::size_t>((w + 7) / 8);
}
static_assert(image_block_bytes(39, 39, 1) == 199);
static_assert(image_block_bytes(39, 39, 3) == 589);
static_assert(image_block_bytes(39, 39, 4) == 784);

// Palette defaults: digital entries 0..7, and 12-bit GRB values (green *
// 256 + red * 16 + blue) of the analog entries.
inline constexpr std::int16_t kDigitalDefaults[8] = {0, 1, 2, 3, 4, 5, 6, 7};
inline constexpr std::int16_t kAnalogDefaults[16] = {0x000, 0x00F, 0x0F0, 0x0FF, 0xF00, 0xF0F,
                                                     0xFF0, 0xFFF, 0x777, 0x00A, 0x0A0, 0x0AA,
                                                     0xA00, 0xA0A, 0xAA0, 0xAAA};

// The layer's state, one per program.
struct graphics_state {
  int colour_mode = 1;
  int fg = 7, bg = 0;
  int x1 = 0, y1 = 0, x2 = 639, y2 = 199;  // view as last set
  int four_plane = 0;                      // the ROM draws sixteen colours
  int board16 = 0;                         // 16-colour board (054Ch bit 2)
  std::int16_t digital[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  std::int16_t analog[16] = {0x000, 0x00F, 0x0F0, 0x0FF, 0xF00, 0xF0F, 0xFF0, 0xFFF,
                             0x777, 0x00A, 0x0A0, 0x0AA, 0xA00, 0xA0A, 0xAA0, 0xAAA};
};
[[nodiscard]] const graphics_state& gr_state();

// ---- Pages and modes ------------------------------------------------------------------

// Drawing goes to this page (port A6h).
void gr_access_page(int page);
// This page is shown (port A4h).
void gr_display_page(int page);
// Hooks the ROM's services, initialises them, probes whether they draw
// sixteen colours, and sets 200 lines in eight colours. Returns the status
// of the ROM's initialisation. Must be followed by gr_end.
[[nodiscard]] int gr_init();
// Puts back every interrupt vector that gr_init replaced.
void gr_end();
// Screen mode for `lines` (even: 200, odd: 400) and colour `mode` (taken
// modulo 4 as a non-negative number). Without ROM support for sixteen
// colours, mode 3 becomes 2, with the analog palette selected and loaded by
// the layer itself; gr_color_mode tells the mode in effect. Returns the ROM
// statuses OR-ed.
int gr_set_mode(int lines, int mode);
[[nodiscard]] int gr_color_mode();
// The screen service with the switch byte (a mod 2 XOR 1) + b mod 2, then the
// stored view again.
int gr_screen(int a, int b);
// The view rectangle (inclusive) with its fill and border colour (255: none); stored.
int gr_set_view(int x1, int y1, int x2, int y2, int fill, int border);
void gr_get_view(int& x1, int& y1, int& x2, int& y2);
int gr_set_fg_color(int c);
int gr_set_bg_color(int c);

// ---- Palette -----------------------------------------------------------------------------

// Sets a palette entry: 12-bit GRB in the analog modes, a 3-bit colour (bit
// 0 blue, bit 1 red, bit 2 green) in the digital mode. Through the ROM when it
// draws sixteen colours or in modes 0 and 1; else through the ports (entry
// mod 8).
int gr_set_palette(int entry, int value);
// The defaults of the current mode through the ports.
void gr_load_palette();
// Writes the palette through the ports; every call rewrites all entries from
// the layer's table. Entries are taken modulo 16 (analog) or 8 (digital) as
// non-negative numbers and values masked to their bits, so no value can
// reach outside the tables or another entry's bits. Returns 0.
int gr_port_palette(int entry, int value);
// Port 6Ah <- flag AND 1 (1 selects the analog palette).
void gr_set_analog(int flag);

// ---- Drawing through the ROM (each returns the service's status byte) --------------------------

int gr_clear();
int gr_pset(int x, int y, int colour);
int gr_line(int x1, int y1, int x2, int y2, int colour);
int gr_box(int x1, int y1, int x2, int y2, int colour);
int gr_fill_box(int x1, int y1, int x2, int y2, int colour, int fill);
int gr_circle(int x, int y, int r, int colour, int fill);
int gr_paint(int x, int y, int fill, int border);
int gr_get_image(int x1, int y1, int x2, int y2, std::uint8_t* buffer, std::size_t size);
int gr_put_image(int x, int y, const std::uint8_t* buffer, std::size_t size, int mode,
                 int colour_switch, int fg, int bg);
// The colour of a pixel, or -1 outside the view.
[[nodiscard]] int gr_point(int x, int y);
// Draws Shift-JIS text at (x, y), 16 pixels a wide character and 8 a single
// byte or one-column double-byte character; returns the bytes consumed. A
// lead byte at the very end is dropped.
int gr_text(int x, int y, const char* text, int mode, int fg, int bg);

// Puts an image block with the transparent colour t into the planes of the
// access page: plane mode mod 4 = 0 plane 0, 1 and 2 planes 0..2, 3 planes
// 0..3 (the block must have that many). Returns 0 when drawn or empty, 1
// when it does not lie inside the view (nothing drawn).
int gr_put_bitmap(int x, int y, const std::uint8_t* image, int t, int plane_mode);

// For a Shift-JIS pair the JIS code and 1 when the character is wide (JIS
// code outside 0x2921..0x2B7E), else 0; a single byte gives itself and 0.
int gr_char_code(std::uint16_t ch, std::uint16_t& code);

}  // namespace mox
