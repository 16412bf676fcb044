// The GRCG registers and the polygon fill against the emulated machine:
// register writes and their mirrors, spans word by word, the rounding
// multiply-divide, and fills of triangles, a concave arrow, clipped and
// crossing outlines, and the vertex count limits.
#include "screen/grcg.h"

#include "screen/graphics.h"
#include "tests/screen/vram_probe.h"

#include <gtest/gtest.h>

#include <vector>

namespace mox {
namespace {

using probe::colour_at;
using probe::row_is;

constexpr int kFill = 11;
constexpr int kBorder = 6;

void start() {
  pc98_reset_headless();
  ASSERT_EQ(gr_init(), 0);
  ASSERT_EQ(gr_set_mode(1, 3), 0);  // 400 lines, sixteen colours
}

std::vector<gr_vertex> poly(std::initializer_list<std::pair<int, int>> points) {
  std::vector<gr_vertex> v;
  for (auto [x, y] : points) v.push_back(gr_vertex{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)});
  return v;
}

int count_colour(int colour) {
  int n = 0;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) n += colour_at(0, x, y) == colour;
  return n;
}

TEST(Grcg, ModesAndTilesAreWrittenAndMirrored) {
  start();
  pc98_trace_ports(true);
  grcg_rmw();
  EXPECT_EQ(pc98_grcg_mode(), 0xC0);
  EXPECT_EQ(bios_read8(0x0495), 0xC0);
  grcg_set_tiles(0b1010);
  for (int k = 0; k < 4; ++k) {
    const int tile = (k == 1 || k == 3) ? 0xFF : 0x00;
    EXPECT_EQ(pc98_grcg_tile(k), tile) << k;
    EXPECT_EQ(bios_read8(static_cast<std::uint16_t>(0x0496 + k)), tile) << k;
  }
  grcg_tdw();
  EXPECT_EQ(pc98_grcg_mode(), 0x80);
  EXPECT_EQ(bios_read8(0x0495), 0x80);
  grcg_off();
  EXPECT_EQ(pc98_grcg_mode(), 0x00);
  EXPECT_EQ(bios_read8(0x0495), 0x00);
  std::vector<std::pair<int, int>> outs;
  for (const auto& a : pc98_port_log())
    if (a.out) outs.push_back({a.port, a.value});
  EXPECT_EQ(outs, (std::vector<std::pair<int, int>>{
                      {0x7C, 0xC0}, {0x7E, 0x00}, {0x7E, 0xFF}, {0x7E, 0x00}, {0x7E, 0xFF},
                      {0x7C, 0x80}, {0x7C, 0x00}}));
}

TEST(Grcg, SpanWritesWholeWordsOfPlaneZero) {
  const struct {
    int x1, x2;
    std::vector<std::uint8_t> bytes;  // from byte 2 * (x1 / 16) on
  } cases[] = {
      {5, 20, {0x07, 0xFF, 0xF8, 0x00}},  // two words: 5..15, then 16..20
      {0, 0, {0x80, 0x00}},
      {15, 16, {0x00, 0x01, 0x80, 0x00}},
      {16, 31, {0xFF, 0xFF}},
      {3, 4, {0x18, 0x00}},               // both ends in one word
      {630, 639, {0x03, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x1 << ".." << c.x2);
    start();
    std::uint8_t* plane0 = pc98_vram(0, 0);
    std::fill(plane0 + 80 * 7, plane0 + 80 * 8, 0xFF);  // grcg off: the mask is stored as is
    gr_span(c.x1, c.x2, 7);
    const int from = 2 * (c.x1 / 16);
    for (int i = 0; i < 80; ++i) {
      const int k = i - from;
      const int expect = k >= 0 && k < static_cast<int>(c.bytes.size()) ? c.bytes[static_cast<std::size_t>(k)] : 0xFF;
      EXPECT_EQ(plane0[80 * 7 + i], expect) << "byte " << i;
    }
    EXPECT_EQ(plane0[80 * 6], 0);
    EXPECT_EQ(plane0[80 * 8], 0);
  }
}

TEST(Grcg, SpanUnderReadModifyWriteSetsTheTileColourInEveryPlane) {
  start();
  probe::prefill();
  const probe::snapshot before = probe::take();
  grcg_rmw();
  grcg_set_tiles(9);
  gr_span(5, 20, 30);
  grcg_off();
  for (int x = 0; x < 40; ++x)
    EXPECT_EQ(colour_at(0, x, 30), x >= 5 && x <= 20 ? 9 : probe::colour_of(before, 0, x, 30)) << x;
}

TEST(Grcg, MulDivRoundsHalvesAwayFromZero) {
  const struct {
    std::int64_t a, b, c, r;
  } cases[] = {
      {7, 1, 2, 4}, {-7, 1, 2, -4}, {9, 1, 20, 0}, {19, 1, 20, 1}, {0, 5, 3, 0}, {5, 0, 3, 0},
      {5, 3, 0, 0}, {10, 1, 4, 3}, {-10, 1, 4, -3}, {1, 1, 3, 0}, {2, 1, 3, 1},
      {60000, 150, 200, 45000},           // wider than 16 bits: no wrap
      {65535, 65535, 65535, 65535},
  };
  for (const auto& c : cases) EXPECT_EQ(gr_mul_div(c.a, c.b, c.c), c.r) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Grcg, FlatTopTriangleFillsEveryRowDownToTheApex) {
  start();
  const auto v = poly({{100, 50}, {140, 50}, {120, 90}});
  ASSERT_EQ(gr_fill_polygon(3, v.data(), kFill, kFill), 0);
  EXPECT_TRUE(row_is(0, 50, kFill, 100, 140));
  EXPECT_TRUE(row_is(0, 70, kFill, 110, 130));
  EXPECT_TRUE(row_is(0, 90, kFill, 120, 120));
  for (int y = 50; y <= 90; ++y) {
    const std::vector<int> xs = probe::row_of(0, y, kFill);
    ASSERT_FALSE(xs.empty()) << y;
    EXPECT_EQ(xs.front() + xs.back(), 240) << y;  // symmetric about x 120
    EXPECT_TRUE(row_is(0, y, kFill, xs.front(), xs.back())) << y;
  }
  EXPECT_TRUE(probe::row_of(0, 49, kFill).empty());
  EXPECT_TRUE(probe::row_of(0, 91, kFill).empty());
  EXPECT_EQ(pc98_grcg_mode(), 0);  // every fill leaves the GRCG off
  EXPECT_EQ(bios_read8(0x0495), 0);
}

TEST(Grcg, OutlineInTheBorderColourOnlyWhenItDiffers) {
  start();
  const auto v = poly({{100, 50}, {140, 50}, {120, 90}});
  ASSERT_EQ(gr_fill_polygon(3, v.data(), kBorder, kFill), 0);
  EXPECT_EQ(colour_at(0, 100, 50), kBorder);
  EXPECT_EQ(colour_at(0, 120, 50), kBorder);
  EXPECT_EQ(colour_at(0, 120, 90), kBorder);
  for (int y = 52; y <= 88; ++y) EXPECT_EQ(colour_at(0, 120, y), kFill) << y;
  EXPECT_GT(count_colour(kBorder), 100);
}

TEST(Grcg, OneRowPolygonDrawsOnlyItsOutline) {
  start();
  const auto v = poly({{10, 20}, {50, 20}, {30, 20}, {70, 20}});
  ASSERT_EQ(gr_fill_polygon(4, v.data(), kFill, kFill), 0);
  EXPECT_TRUE(row_is(0, 20, kFill, 10, 70));
  EXPECT_EQ(count_colour(kFill), 61);
}

TEST(Grcg, ConcaveArrowKeepsItsNotchesOpen) {
  start();
  // A shaft from x 100 to 150 on rows 100..140 and a head from x 150 to the
  // tip (190, 120) on rows 80..160.
  const auto v = poly({{100, 100}, {150, 100}, {150, 80}, {190, 120}, {150, 160}, {150, 140}, {100, 140}});
  ASSERT_EQ(gr_fill_polygon(static_cast<int>(v.size()), v.data(), kFill, kFill), 0);
  for (int y = 80; y <= 160; ++y) {
    const int tip = 190 - (y < 120 ? 120 - y : y - 120);
    const int left = y >= 100 && y <= 140 ? 100 : 150;
    EXPECT_TRUE(row_is(0, y, kFill, left, tip)) << "row " << y;
  }
  EXPECT_EQ(colour_at(0, 120, 90), 0);
  EXPECT_EQ(colour_at(0, 120, 150), 0);
  EXPECT_TRUE(probe::row_of(0, 79, kFill).empty());
  EXPECT_TRUE(probe::row_of(0, 161, kFill).empty());

  // An arrowhead with a notch at (130, 150): the notch stays open.
  start();
  const auto head = poly({{100, 100}, {200, 150}, {100, 200}, {130, 150}});
  ASSERT_EQ(gr_fill_polygon(4, head.data(), kFill, kFill), 0);
  EXPECT_TRUE(row_is(0, 100, kFill, 100, 100));
  EXPECT_TRUE(row_is(0, 125, kFill, 115, 150));
  EXPECT_TRUE(row_is(0, 150, kFill, 130, 200));
  EXPECT_TRUE(row_is(0, 175, kFill, 115, 150));
  EXPECT_TRUE(row_is(0, 200, kFill, 100, 100));
  EXPECT_EQ(colour_at(0, 110, 150), 0);
}

TEST(Grcg, FillsAreClippedToTheViewAndTheScreen) {
  // A rectangle far larger than the screen (its edges wider than 16 bits
  // apart) fills exactly the view.
  const struct {
    int vx1, vy1, vx2, vy2;
  } views[] = {{0, 0, 639, 399}, {10, 20, 100, 200}, {600, 390, 639, 399}};
  for (const auto& view : views) {
    SCOPED_TRACE(testing::Message() << view.vx1 << "," << view.vy1 << "-" << view.vx2 << "," << view.vy2);
    start();
    ASSERT_EQ(gr_set_view(view.vx1, view.vy1, view.vx2, view.vy2, kRomUnchanged, kRomUnchanged), 0);
    const auto v = poly({{-30000, -30000}, {30000, -30000}, {30000, 30000}, {-30000, 30000}});
    ASSERT_EQ(gr_fill_polygon(4, v.data(), kFill, kFill), 0);
    EXPECT_EQ(count_colour(kFill), (view.vx2 - view.vx1 + 1) * (view.vy2 - view.vy1 + 1));
    EXPECT_EQ(colour_at(0, view.vx1, view.vy1), kFill);
    EXPECT_EQ(colour_at(0, view.vx2, view.vy2), kFill);
  }

  // A triangle wider than 16 bits: row y runs from -30000 + 150 (y - 100) to
  // 30000 - 150 (y - 100), cut to the screen.
  start();
  const auto tri = poly({{-30000, 100}, {30000, 100}, {0, 300}});
  ASSERT_EQ(gr_fill_polygon(3, tri.data(), kFill, kFill), 0);
  EXPECT_TRUE(row_is(0, 100, kFill, 0, 639));
  EXPECT_TRUE(row_is(0, 296, kFill, 0, 600));
  EXPECT_TRUE(row_is(0, 299, kFill, 0, 150));
  EXPECT_TRUE(row_is(0, 300, kFill, 0, 0));
  EXPECT_TRUE(probe::row_of(0, 301, kFill).empty());

  // A view stored beyond the screen (the ROM refused it) cannot send a span
  // off the screen.
  start();
  (void)gr_set_view(-50, -50, 5000, 5000, kRomUnchanged, kRomUnchanged);
  const auto all = poly({{-100, -100}, {900, -100}, {900, 500}, {-100, 500}});
  ASSERT_EQ(gr_fill_polygon(4, all.data(), kFill, kFill), 0);
  EXPECT_EQ(count_colour(kFill), kScreenWidth * kScreenHeight);
}

TEST(Grcg, CrossingEdgesGiveOrderedSpans) {
  // A bow tie: its two sloped edges are one pair of the only band and cross
  // at row 150; below it the pair's left edge is on the right.
  start();
  const auto v = poly({{100, 100}, {200, 100}, {100, 200}, {200, 200}});
  ASSERT_EQ(gr_fill_polygon(4, v.data(), kFill, kFill), 0);
  for (int y = 100; y <= 200; ++y) {
    const int a = y, b = 300 - y;
    EXPECT_TRUE(row_is(0, y, kFill, std::min(a, b), std::max(a, b))) << "row " << y;
  }
  EXPECT_EQ(count_colour(kFill), [] {
    int n = 0;
    for (int y = 100; y <= 200; ++y) n += std::abs(300 - 2 * y) + 1;
    return n;
  }());

  // The same crossing cut by the view's left side.
  start();
  ASSERT_EQ(gr_set_view(120, 0, 639, 399, kRomUnchanged, kRomUnchanged), 0);
  ASSERT_EQ(gr_fill_polygon(4, v.data(), kFill, kFill), 0);
  EXPECT_TRUE(row_is(0, 110, kFill, 120, 190));
  EXPECT_TRUE(row_is(0, 150, kFill, 150, 150));
  EXPECT_TRUE(row_is(0, 190, kFill, 120, 190));
  EXPECT_TRUE(probe::row_of(0, 181, kFill).size() == 62);

  // A star whose edges cross in many bands stays inside its hull.
  start();
  const auto star = poly({{320, 50}, {400, 300}, {200, 140}, {440, 140}, {240, 300}});
  ASSERT_EQ(gr_fill_polygon(5, star.data(), kFill, kFill), 0);
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::vector<int> xs = probe::row_of(0, y, kFill);
    if (y < 50 || y > 300) {
      EXPECT_TRUE(xs.empty()) << y;
    } else if (!xs.empty()) {
      EXPECT_GE(xs.front(), 200) << y;
      EXPECT_LE(xs.back(), 440) << y;
    }
  }
}

TEST(Grcg, VertexCountLimits) {
  start();
  const auto one = poly({{10, 10}});
  EXPECT_EQ(gr_fill_polygon(-1, one.data(), kBorder, kFill), 1);
  EXPECT_EQ(gr_fill_polygon(0, one.data(), kBorder, kFill), 0);
  EXPECT_EQ(count_colour(0), kScreenWidth * kScreenHeight);
  EXPECT_EQ(gr_fill_polygon(1, one.data(), kBorder, kFill), 0);
  EXPECT_EQ(colour_at(0, 10, 10), kBorder);
  EXPECT_EQ(count_colour(kBorder), 1);
  const auto two = poly({{20, 30}, {60, 30}});
  EXPECT_EQ(gr_fill_polygon(2, two.data(), kBorder, kFill), 0);
  EXPECT_TRUE(row_is(0, 30, kBorder, 20, 60));
  EXPECT_EQ(count_colour(kFill), 0);

  // A rectangle 100..199 x 50..349 given by n vertices: the two vertical sides
  // cut into many short edges (the work block from 342 vertices on).
  auto rectangle = [](int n) {
    std::vector<gr_vertex> v;
    const int side = n / 2;
    for (int i = 0; i < side; ++i)
      v.push_back({100, static_cast<std::int16_t>(50 + 300 * i / (side - 1))});
    for (int i = 0; i < n - side; ++i)
      v.push_back({199, static_cast<std::int16_t>(350 - 300 * i / (n - side - 1))});
    return v;
  };
  for (int n : {4, 341, 342, 1000, kPolygonMaxVertices}) {
    SCOPED_TRACE(n);
    start();
    const std::vector<gr_vertex> v = rectangle(n);
    ASSERT_EQ(gr_fill_polygon(n, v.data(), kFill, kFill), 0);
    EXPECT_EQ(count_colour(kFill), 100 * 301);
    EXPECT_TRUE(row_is(0, 50, kFill, 100, 199));
    EXPECT_TRUE(row_is(0, 350, kFill, 100, 199));
  }
  start();
  const std::vector<gr_vertex> v = rectangle(kPolygonMaxVertices + 1);
  EXPECT_EQ(gr_fill_polygon(kPolygonMaxVertices + 1, v.data(), kBorder, kFill), -1);
  EXPECT_EQ(count_colour(0), kScreenWidth * kScreenHeight);
}

}  // namespace
}  // namespace mox
