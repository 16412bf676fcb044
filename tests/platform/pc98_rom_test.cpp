// The graphics ROM services of the emulated machine: the planes each mode
// draws, clipping to the view, lines, boxes, ellipses, paint, image get and
// put with their draw modes, and characters from the kanji glyphs.
#include "platform/pc98.h"

#include <gtest/gtest.h>

#include <vector>

namespace mox {
namespace {

int colour_at(int x, int y) {
  int c = 0;
  for (int k = 0; k < kPlanes; ++k) c |= ((pc98_vram(0, k)[y * 80 + x / 8] >> (7 - x % 8)) & 1) << k;
  return c;
}

int count(int colour, int x1 = 0, int y1 = 0, int x2 = 639, int y2 = 399) {
  int n = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) n += colour_at(x, y) == colour;
  return n;
}

// 400 lines in the given palette mode (-1: monochrome).
void start(int palette_mode, const pc98_config& config = {}) {
  pc98_reset_headless(config);
  ASSERT_EQ(grom_init(), 0);
  ASSERT_EQ(grom_screen(palette_mode < 0 ? 2 : 3, kRomUnchanged, 0, 0), 0);
  if (palette_mode >= 0) {
    ASSERT_EQ(grom_color(kRomUnchanged, kRomUnchanged, kRomUnchanged, palette_mode), 0);
  }
}

TEST(GraphicsRom, PlanesDrawnPerMode) {
  pc98_config rom8;
  rom8.rom16 = false;
  const struct {
    int palette_mode;
    pc98_config config;
    int drawn;  // colour 15 lands as
  } cases[] = {{-1, {}, 1}, {0, {}, 7}, {1, {}, 7}, {2, {}, 15}, {2, rom8, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.palette_mode);
    start(c.palette_mode, c.config);
    ASSERT_EQ(grom_pset(10, 10, 15), 0);
    EXPECT_EQ(colour_at(10, 10), c.drawn);
    EXPECT_EQ(grom_point(10, 10), c.drawn);
  }
}

TEST(GraphicsRom, EverythingIsClippedToTheView) {
  start(2);
  EXPECT_EQ(grom_view(100, 100, 199, 149, kRomUnchanged, kRomUnchanged), 0);
  EXPECT_EQ(grom_pset(99, 120, 5), 0);
  EXPECT_EQ(grom_point(99, 120), -1);
  EXPECT_EQ(grom_line(0, 120, 639, 120, 5, 0, 0, 0), 0);
  EXPECT_EQ(count(5), 100);
  EXPECT_EQ(grom_circle(150, 125, 300, 300, 6, 0x20, 6), 0);
  EXPECT_EQ(count(6) + count(5), 100 * 50);
  EXPECT_EQ(count(0, 0, 0, 639, 99) + count(0, 0, 150, 639, 399), 640 * 100 + 640 * 250);
  EXPECT_EQ(grom_view(0, 0, 640, 399, kRomUnchanged, kRomUnchanged), kRomStatusBadParameter);
  EXPECT_EQ(grom_view(10, 0, 9, 399, kRomUnchanged, kRomUnchanged), kRomStatusBadParameter);
  EXPECT_EQ(pc98_grom().x1, 100);  // a refused view leaves the old one
}

TEST(GraphicsRom, LinesBoxesAndDashes) {
  start(2);
  ASSERT_EQ(grom_line(10, 10, 50, 30, 3, 0, 0, 0), 0);
  EXPECT_EQ(count(3), 41);  // one pixel a column of the longer axis
  EXPECT_EQ(colour_at(10, 10), 3);
  EXPECT_EQ(colour_at(50, 30), 3);
  ASSERT_EQ(grom_line(100, 10, 131, 10, 4, 0, 1, 0xF0F0), 0);
  EXPECT_EQ(count(4), 16);  // half the pixels of the dash pattern
  EXPECT_EQ(colour_at(100, 10), 4);
  EXPECT_EQ(colour_at(104, 10), 0);
  ASSERT_EQ(grom_line(200, 100, 209, 109, 7, 1, 0, 0), 0);
  EXPECT_EQ(count(7), 36);  // outline of 10 x 10
  ASSERT_EQ(grom_line(300, 100, 309, 109, 7, 2, 1, 9), 0);
  EXPECT_EQ(count(9), 64);  // inside filled with the style colour
  EXPECT_EQ(count(7), 72);
  EXPECT_EQ(grom_line(0, 0, 1, 1, 16, 0, 0, 0), kRomStatusBadParameter);
  EXPECT_EQ(grom_line(0, 0, 1, 1, 1, 3, 0, 0), kRomStatusBadParameter);
}

TEST(GraphicsRom, CircleAndPaint) {
  start(2);
  ASSERT_EQ(grom_circle(320, 200, 30, 30, 2, 0x20, 5), 0);
  EXPECT_EQ(colour_at(320, 200), 5);
  EXPECT_EQ(colour_at(350, 200), 2);
  EXPECT_EQ(colour_at(351, 200), 0);
  EXPECT_EQ(colour_at(320, 170), 2);
  EXPECT_EQ(colour_at(343, 223), 0);  // row 23 of the circle ends at x 19
  EXPECT_EQ(count(2, 280, 160, 319, 199), count(2, 321, 201, 360, 240));  // symmetric
  ASSERT_EQ(grom_circle(100, 100, 20, 10, 3, 0, 0), 0);  // outline only
  EXPECT_EQ(colour_at(100, 100), 0);
  ASSERT_EQ(grom_paint(100, 100, 6, 3), 0);
  EXPECT_EQ(colour_at(100, 100), 6);
  EXPECT_EQ(colour_at(115, 102), 6);
  EXPECT_EQ(colour_at(130, 100), 0);  // outside the outline
  EXPECT_EQ(count(6, 0, 0, 639, 79), 0);
}

TEST(GraphicsRom, GetAndPutWithDrawModes) {
  start(2);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(grom_pset(40 + x, 50 + y, (x + y) % 16), 0);
  std::vector<std::uint8_t> block(4 + 8 * 4 * 2);
  EXPECT_EQ(grom_get(40, 50, 51, 57, block.data(), block.size() - 1), kRomStatusBadParameter);
  ASSERT_EQ(grom_get(40, 50, 51, 57, block.data(), block.size()), 0);
  ASSERT_EQ(grom_put(200, 100, block.data(), block.size(), 0, 0, 0, 0), 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(colour_at(200 + x, 100 + y), (x + y) % 16);
  ASSERT_EQ(grom_put(200, 100, block.data(), block.size(), 4, 0, 0, 0), 0);  // xor: gone
  EXPECT_EQ(count(0, 200, 100, 211, 107), 96);
  ASSERT_EQ(grom_put(200, 100, block.data(), block.size(), 1, 0, 0, 0), 0);  // set inverted
  EXPECT_EQ(colour_at(200, 100), 15);
  EXPECT_EQ(colour_at(203, 100), 12);
  EXPECT_EQ(grom_put(0, 0, block.data(), block.size(), 5, 0, 0, 0), kRomStatusBadParameter);

  // A one-plane image in fg on bg.
  const std::uint8_t mono[] = {8, 0, 2, 0, 0xF0, 0x0F};
  ASSERT_EQ(grom_put(300, 300, mono, sizeof mono, 0, 1, 12, 3), 0);
  EXPECT_EQ(colour_at(300, 300), 12);
  EXPECT_EQ(colour_at(304, 300), 3);
  EXPECT_EQ(colour_at(300, 301), 3);
  EXPECT_EQ(colour_at(307, 301), 12);
}

TEST(GraphicsRom, KanjiAreSixteenWideAndNarrowRowsEight) {
  start(2);
  ASSERT_EQ(grom_kanji(100, 100, 0x3441, 0, 1, 15, 1), 0);  // 漢 on a background
  EXPECT_EQ(count(15, 100, 100, 115, 115) + count(1, 100, 100, 115, 115), 256);
  EXPECT_GT(count(15, 100, 100, 107, 115), 10);
  EXPECT_GT(count(15, 108, 100, 115, 115), 10);
  EXPECT_EQ(count(1, 116, 100, 131, 115), 0);
  ASSERT_EQ(grom_kanji(200, 100, 0x2921, 0, 1, 15, 1), 0);  // a one-column row
  EXPECT_EQ(count(1, 200, 100, 207, 115) + count(15, 200, 100, 207, 115), 128);
  EXPECT_EQ(count(1, 208, 100, 215, 115), 0);
  ASSERT_EQ(grom_kanji(300, 100, 'g', 0, 0, 14, 0), 0);  // no background: glyph only
  EXPECT_GT(count(14, 300, 100, 307, 115), 10);
  EXPECT_EQ(count(14, 300, 100, 307, 101), 0);  // the top rows of "g" are clear
}

}  // namespace
}  // namespace mox
