// The view tests' screen: a fresh headless machine in colour mode 3 with the
// palette, the shipped fonts and the board screen, and checks of what the
// planes show against the image blocks of the fonts (decoded here from
// their documented layout, not through the drawing code).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/view/board_view.h"
#include "platform/pc98.h"
#include "screen/fonts.h"
#include "screen/graphics.h"
#include "screen/settings.h"
#include "screen/startup.h"
#include "tests/screen/screen_fixture.h"
#include "tests/screen/vram_probe.h"

namespace mox::view_fixture {

inline void start_board_screen(int mode = 3, const std::string& script = {}) {
  screen_fixture::start_screen(mode, script);
  scr_set_palette();
  char message[kStartupMessageBytes] = {};
  ASSERT_EQ(scr_load_fonts_from(MOX_BIN_DIR "/", g_settings.Colormode, g_glyphs, g_digits, message),
            0)
      << message;
  view_set_page(0);
  board_reversed = 0;
  draw_board_screen();
}

// Pixel (px, py) of a multi-plane image block (plane k gives bit k).
inline int block_pixel(const unsigned char* block, int planes, int px, int py) {
  const int w = block[0] | block[1] << 8;
  const int row_bytes = (w + 7) / 8;
  int c = 0;
  for (int k = 0; k < planes; ++k) {
    const unsigned char b = block[4 + (py * planes + k) * row_bytes + px / 8];
    c |= ((b >> (7 - px % 8)) & 1) << k;
  }
  return c;
}

// The pixels of both pages that differ from the glyph of `code` put at
// (x, y) with Banclr transparent over `background`.
inline int glyph_mismatches(int x, int y, int code, int background) {
  const unsigned char* g = piece_glyph(g_glyphs, code);
  if (g == nullptr) return -1;
  const int planes = g_settings.Colormode == 0 ? 1 : g_settings.Colormode == 3 ? 4 : 3;
  int bad = 0;
  for (int page = 0; page < kPages; ++page)
    for (int py = 0; py < kGlyphPixels; ++py)
      for (int px = 0; px < kGlyphPixels; ++px) {
        const int c = block_pixel(g, planes, px, py);
        const int want = c == g_settings.Banclr ? background : c;
        if (probe::colour_at(page, x + px, y + py) != want) ++bad;
      }
  return bad;
}

// The same for the 16x16 count area: digit `digit` of set `set` (one plane,
// bits in Sujiclr on Daiclr), or the area all Daiclr for digit -1.
inline int count_mismatches(int x, int y, int set, int digit) {
  int bad = 0;
  for (int page = 0; page < kPages; ++page)
    for (int py = 0; py < 16; ++py)
      for (int px = 0; px < 16; ++px) {
        int want = g_settings.Daiclr;
        if (digit >= 0 && block_pixel(g_digits.slot[set][digit], 1, px, py) != 0)
          want = g_settings.Sujiclr;
        if (probe::colour_at(page, x + px, y + py) != want) ++bad;
      }
  return bad;
}

// Pixels of a rectangle of both pages that are not `colour`.
inline int not_colour(int x1, int y1, int x2, int y2, int colour) {
  int bad = 0;
  for (int page = 0; page < kPages; ++page)
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x)
        if (probe::colour_at(page, x, y) != colour) ++bad;
  return bad;
}

}  // namespace mox::view_fixture
