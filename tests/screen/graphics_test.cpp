// The graphics layer against the emulated machine: start-up and the probe of
// four-plane support, mode setting, palette port traces, the transparent
// planar put, image get and put, and text into the graphics.
#include "screen/graphics.h"

#include "tests/screen/vram_probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace mox {
namespace {

using probe::colour_at;

// The ASSERT inside this helper ends only the helper, so a failing gr_init is recorded but the
// calling test still runs on. Each call starts from a reset machine, which keeps one table row
// from inheriting the ports, palette or pixels of the row before.
void start(const pc98_config& config = {}) {
  pc98_reset_headless(config);
  ASSERT_EQ(gr_init(), 0);
}

// Both arguments are bools taken by position: the 16-colour board first, then the ROM. Swapping
// them compiles without complaint and tests a different machine.
pc98_config fitted(bool board16, bool rom16) {
  pc98_config c;
  c.board16 = board16;
  c.rom16 = rom16;
  return c;
}

// The defaulted comparison lets whole vectors of writes be compared with EXPECT_EQ, so a trace has
// to match in count, order, port and value.
struct port_write {
  int port;
  int value;
  bool operator==(const port_write&) const = default;
};

// Port reads are dropped and the writes keep their log order. Callers switch tracing on after
// start() and gr_set_mode(), so set-up writes do not join the expected trace.
std::vector<port_write> writes() {
  std::vector<port_write> out;
  for (const auto& a : pc98_port_log())
    if (a.out) out.push_back({a.port, a.value});
  return out;
}

TEST(Graphics, InitHooksTheRomProbesFourPlanesAndEndsInEightColours) {
  const struct {
    bool board16, rom16;
    int four_plane;
  } cases[] = {{true, true, 1}, {true, false, 0}, {false, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "board16 " << c.board16 << " rom16 " << c.rom16);
    pc98_reset_headless(fitted(c.board16, c.rom16));
    // All 256 vectors are saved before gr_init touches them, because gr_end must put every one
    // back, not just the graphics entries.
    far_ptr before[256];
    for (int n = 0; n < 256; ++n) before[n] = int_get_vector(n);
    ASSERT_EQ(gr_init(), 0);
    EXPECT_EQ(gr_state().four_plane, c.four_plane);
    EXPECT_EQ(gr_state().board16, c.board16 ? 1 : 0);
    // The table of the ROM names A0h..AFh at 0100h + 10h a service.
    for (int n = 0xA0; n <= 0xAF; ++n) {
      // Service A5h, for example, must point to offset 0100h + 5 * 10h = 0150h in the ROM segment.
      EXPECT_EQ(int_get_vector(n).segment, kGraphicsRomSegment) << n;
      EXPECT_EQ(int_get_vector(n).offset, 0x0100 + (n - 0xA0) * 0x10) << n;
    }
    // A vector counts as changed if either its segment or its offset differs, hence the negated
    // "both equal".
    EXPECT_FALSE(int_get_vector(0xC5).segment == before[0xC5].segment &&
                 int_get_vector(0xC5).offset == before[0xC5].offset);
    // Whatever the probe found, start-up must end in colour mode 1, even on a machine where four
    // planes work.
    EXPECT_EQ(gr_color_mode(), 1);
    EXPECT_EQ(pc98_grom().screen_mode, 0);  // 200 lines, colour
    int x1, y1, x2, y2;
    gr_get_view(x1, y1, x2, y2);
    EXPECT_EQ(x2, 639);
    EXPECT_EQ(y2, 199);
    gr_end();
    for (int n = 0; n < 256; ++n) {
      EXPECT_EQ(int_get_vector(n).segment, before[n].segment) << n;
      EXPECT_EQ(int_get_vector(n).offset, before[n].offset) << n;
    }
  }
}

TEST(Graphics, SetModeOverLinesModeAndFourPlaneSupport) {
  // The rows give rom_mode from two inputs: with colour mode 0 it is 1 for 200 lines and 2 for
  // 400, and with the other modes 0 and 3. palette_mode is the reduced mode less one, not below 0,
  // when four planes are supported, and stays 0 otherwise.
  const struct {
    bool board16, rom16;
    int lines, mode;
    int rom_mode, colour_mode, palette_mode;
    bool analog;
    int loaded;  // analog entries back at their defaults: 0, 8 or 16
  } cases[] = {
      {true, true, 0, 0, 1, 0, 0, false, 0},
      {true, true, 1, 0, 2, 0, 0, false, 0},
      {true, true, 0, 1, 0, 1, 0, false, 0},
      {true, true, 1, 1, 3, 1, 0, false, 0},
      {true, true, 1, 2, 3, 2, 1, true, 16},
      {true, true, 1, 3, 3, 3, 2, true, 16},
      {true, true, 0, 3, 0, 3, 2, true, 16},
      {true, true, 1, -1, 3, 3, 2, true, 16},   // -1 is 3 taken modulo 4
      {true, true, 1, 4, 2, 0, 0, false, 0},    // 4 is 0: no palette mode -1
      {true, true, 1, 6, 3, 2, 1, true, 16},
      {true, true, 2, 1, 0, 1, 0, false, 0},    // even: 200 lines
      {true, true, -1, 1, 3, 1, 0, false, 0},   // odd: 400 lines
      {true, false, 1, 3, 3, 2, 0, true, 16},   // no four-plane ROM: 3 becomes 2
      {true, false, 1, 2, 3, 2, 0, true, 16},
      {true, false, 0, 3, 0, 2, 0, true, 16},
      {false, false, 1, 3, 3, 2, 0, true, 8},   // no 16-colour board: 8 entries
      {false, false, 1, 1, 3, 1, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "board16 " << c.board16 << " rom16 " << c.rom16 << " lines "
                                    << c.lines << " mode " << c.mode);
    start(fitted(c.board16, c.rom16));
    // Every analog entry off its default, the digital palette selected again.
    port_out(0x6A, 1);
    // The three writes after the index set the entry's high, middle and low digit, so every entry
    // becomes 0x123, a value that shows whether gr_set_mode reloaded it.
    for (int d = 0; d < 16; ++d) {
      port_out(0xA8, static_cast<std::uint8_t>(d));
      port_out(0xAA, 1);
      port_out(0xAC, 2);
      port_out(0xAE, 3);
    }
    // Going back to the digital palette means that a true analog flag afterwards can only come
    // from gr_set_mode.
    port_out(0x6A, 0);
    EXPECT_EQ(gr_set_mode(c.lines, c.mode), 0);
    EXPECT_EQ(pc98_grom().screen_mode, c.rom_mode);
    EXPECT_EQ(gr_color_mode(), c.colour_mode);
    EXPECT_EQ(pc98_grom().palette_mode, c.palette_mode);
    EXPECT_EQ(pc98_analog_mode(), c.analog);
    int x1, y1, x2, y2;
    gr_get_view(x1, y1, x2, y2);
    // The remainder is compared with 0 and not with 1 because -1 % 2 is -1 in C++, and lines -1
    // must count as odd.
    EXPECT_EQ(y2, (c.lines % 2) != 0 ? 399 : 199);
    // Entries below c.loaded must be back at their defaults and the others must still hold 0x123.
    // With loaded 0 this shows that a digital mode leaves the analog palette alone.
    for (int e = 0; e < (c.board16 ? 16 : 8); ++e)
      EXPECT_EQ(pc98_analog_entry(e), e < c.loaded ? kAnalogDefaults[e] : 0x123) << "entry " << e;
  }
}

TEST(Graphics, PalettePortTraces) {
  // Digital, through the ports: all four ports, two entries each.
  start();
  pc98_trace_ports(true);
  // Each digital port holds entry n in its high nibble and entry n + 4 in its low one. Entry 5
  // shares port AAh with entry 1, so the byte is 13h: entry 1 still has colour 1 and entry 5 now
  // has 3. The other bytes repeat the start-up colours.
  EXPECT_EQ(gr_port_palette(5, 3), 0);
  EXPECT_EQ(writes(), (std::vector<port_write>{{0xAE, 0x04}, {0xAA, 0x13}, {0xAC, 0x26}, {0xA8, 0x37}}));
  EXPECT_EQ(pc98_digital_entry(5), 3);

  // Digital, through the ROM: only the port that holds the entry.
  start();
  pc98_trace_ports(true);
  EXPECT_EQ(gr_set_palette(5, 3), 0);
  EXPECT_EQ(writes(), (std::vector<port_write>{{0xAA, 0x13}}));
  EXPECT_EQ(pc98_digital_entry(5), 3);

  // Eight of 4096 without four-plane support: entry 12 is entry 4, and every
  // entry the board has is rewritten from the table.
  for (bool board16 : {true, false}) {
    SCOPED_TRACE(board16 ? "16-colour board" : "8-colour board");
    start(fitted(board16, false));
    ASSERT_EQ(gr_set_mode(1, 3), 0);
    ASSERT_EQ(gr_color_mode(), 2);
    // Tracing starts only after the mode is set, as loading the defaults writes to these same
    // ports.
    pc98_trace_ports(true);
    EXPECT_EQ(gr_set_palette(12, 0x5A3), 0);
    std::vector<port_write> expect;
    for (int d = 0; d < (board16 ? 16 : 8); ++d) {
      // Entry 12 modulo 8 is 4, so only row 4 of the table differs from the defaults. 0x5A3 then
      // goes out as 5, 10 and 3 after its index.
      const int v = d == 4 ? 0x5A3 : kAnalogDefaults[d];
      expect.insert(expect.end(), {{0xA8, d}, {0xAA, v >> 8}, {0xAC, (v >> 4) & 15}, {0xAE, v & 15}});
    }
    EXPECT_EQ(writes(), expect);
    EXPECT_EQ(pc98_analog_entry(4), 0x5A3);
    // The 16-colour board does have an entry 12, and it must keep its default: the request was
    // folded onto entry 4. The other board has no such entry to read.
    if (board16) {
      EXPECT_EQ(pc98_analog_entry(12), 0xA00);
    }
  }

  // Sixteen of 4096 with four-plane support: the ROM sets entry 12 itself.
  start();
  ASSERT_EQ(gr_set_mode(1, 3), 0);
  pc98_trace_ports(true);
  EXPECT_EQ(gr_set_palette(12, 0x5A3), 0);
  EXPECT_EQ(writes(), (std::vector<port_write>{{0xA8, 12}, {0xAA, 5}, {0xAC, 10}, {0xAE, 3}}));
  EXPECT_EQ(pc98_analog_entry(12), 0x5A3);
  // Entry 4 keeps its default here, which shows that the index was not reduced modulo 8 when four
  // planes are supported.
  EXPECT_EQ(pc98_analog_entry(4), 0xF00);
}

// C++ remainders keep the sign of the dividend, so -9 % 8 is -1 and would index before the table.
// The expected entry is the non-negative one, 7. Values are masked instead: -5 & 0xFFF is 0xFFB,
// and -2 & 7 is 6.
TEST(Graphics, NegativeEntriesAndIntensitiesStayInsideThePalette) {
  // changed -1: nothing may change (the ROM refuses the entry).
  const struct {
    bool analog, ports;
    int entry, value;
    int result, changed, stored;
  } cases[] = {
      {true, false, -1, 0x123, 0, 7, 0x123},   // entries taken modulo 8 as non-negative
      {true, false, -9, -1, 0, 7, 0xFFF},      // values masked to 12 bits
      {true, false, -16, -4096, 0, 0, 0x000},
      {true, false, 3, -5, 0, 3, 0xFFB},
      {true, true, -5, 0x0F0, 0, 11, 0x0F0},   // modulo 16 straight into the ports
      {false, false, -3, 6, kRomStatusBadParameter, -1, 0},
      {false, false, 2, -1, 0, 2, 7},          // masked to the 3-bit colour
      {false, true, -3, 6, 0, 5, 6},
      {false, true, 1, -2, 0, 1, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "entry " << c.entry << " value " << c.value);
    // A 16-colour board without the ROM separates the two routes: gr_set_palette folds entries
    // modulo 8, while gr_port_palette can still reach entry 11.
    start(fitted(true, false));
    ASSERT_EQ(gr_set_mode(1, c.analog ? 2 : 1), 0);
    const int entries = c.analog ? 16 : 8;
    int before[16];
    for (int e = 0; e < entries; ++e) before[e] = c.analog ? pc98_analog_entry(e) : pc98_digital_entry(e);
    pc98_trace_ports(true);
    EXPECT_EQ(c.ports ? gr_port_palette(c.entry, c.value) : gr_set_palette(c.entry, c.value), c.result);
    for (const auto& w : writes()) {
      if (c.analog) {
        // The limit of 15 fits the entry index as well as the intensities, so one check covers all
        // four analog ports.
        EXPECT_LE(w.value, 15) << "port " << w.port;
      } else {
        EXPECT_EQ(w.value & 0x88, 0) << "port " << w.port;  // two 3-bit colours
      }
    }
    for (int e = 0; e < entries; ++e) {
      const int now = c.analog ? pc98_analog_entry(e) : pc98_digital_entry(e);
      // Since e starts at 0, a changed value of -1 matches no entry and the whole palette is
      // compared with its earlier state; c.stored is then not used.
      EXPECT_EQ(now, e == c.changed ? c.stored : before[e]) << "entry " << e;
    }
  }
}

// A test image: pixel (col, row) has colour (3 col + 5 row + seed) mod 16,
// cut to the planes of the block.
std::vector<std::uint8_t> make_image(int w, int h, int planes, int seed) {
  // Rows are padded to whole bytes and each row stores its planes one after another. A width of 39
  // takes 5 bytes, so four planes need 20 bytes a row and the block is 4 + 39 * 20 = 784 bytes.
  const int bpr = (w + 7) / 8;
  // The block must start zeroed because the loop below only ORs bits in, which also leaves the
  // padding bits clear.
  std::vector<std::uint8_t> b(image_block_bytes(w, h, planes), 0);
  b[0] = static_cast<std::uint8_t>(w);
  b[1] = static_cast<std::uint8_t>(w >> 8);
  b[2] = static_cast<std::uint8_t>(h);
  b[3] = static_cast<std::uint8_t>(h >> 8);
  for (int r = 0; r < h; ++r)
    for (int col = 0; col < w; ++col) {
      // With seed 0, pixel (2, 1) is 6 + 5 = 11, or 1011b, setting planes 0, 1 and 3; a
      // three-plane block keeps only 3. A negative seed also works, since the low four bits of -1
      // read as colour 15.
      const int colour = (3 * col + 5 * r + seed) % 16;
      for (int k = 0; k < planes; ++k)
        if ((colour >> k) & 1)
          b[kImageHeaderBytes + static_cast<std::size_t>((r * planes + k) * bpr + col / 8)] |=
              static_cast<std::uint8_t>(0x80 >> (col % 8));
    }
  return b;
}

// This reverses the packing of make_image and takes the width from the block's own header, so the
// caller has to supply only the plane count.
int image_colour(const std::vector<std::uint8_t>& b, int planes, int col, int row) {
  const int w = b[0] | b[1] << 8, bpr = (w + 7) / 8;
  int c = 0;
  for (int k = 0; k < planes; ++k)
    c |= ((b[kImageHeaderBytes + static_cast<std::size_t>((row * planes + k) * bpr + col / 8)] >>
           (7 - col % 8)) & 1) << k;
  return c;
}

TEST(Graphics, PutBitmapOverPrefilledVram) {
  // The right and bottom ends are x + w and y + h, one past the last pixel drawn, and may not
  // exceed 639 and 399. At x 600 the end is 639 and the columns drawn are 600 to 638.
  const struct {
    int colour_mode, plane_mode, page;
    int x, y, t, w, h;
    int result;
  } cases[] = {
      {3, 3, 0, 600, 10, 5, 39, 39, 0},     // right edge: 600 + 39 <= 639
      {3, 3, 0, 601, 10, 5, 39, 39, 1},     // 601 + 39 > 639: refused whole
      {3, 3, 0, 13, 7, 0, 39, 39, 0},       // odd x: shifted into the byte grid
      {3, 7, 0, 13, 7, 15, 39, 39, 0},      // plane mode 7 is 3
      {3, -1, 0, 77, 200, 9, 39, 39, 0},    // plane mode -1 is 3
      {1, 1, 0, 21, 100, 2, 39, 39, 0},     // three planes
      {2, 2, 1, 8, 0, 7, 39, 39, 0},        // aligned, on access page 1
      {0, 0, 0, 5, 50, 1, 39, 39, 0},       // one plane; set pixels transparent
      {0, 4, 0, 631, 50, 0, 8, 3, 0},       // plane mode 4 is 0; last byte of a row
      {3, 3, 0, 0, 360, 0, 39, 39, 0},      // bottom edge: 360 + 39 <= 399
      {3, 3, 0, 0, 361, 0, 39, 39, 1},
      {3, 3, 0, -1, 0, 0, 39, 39, 1},
      {3, 3, 0, 32760, 0, 0, 39, 39, 1},    // the right end taken wide, no wrap
      {3, 3, 0, 100, 100, 0, 0, 39, 0},     // empty: nothing drawn
      {3, 3, 0, 100, 100, 0, 39, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.colour_mode << " planes " << c.plane_mode << " at "
                                    << c.x << "," << c.y << " t " << c.t << " " << c.w << "x" << c.h);
    start();
    ASSERT_EQ(gr_set_mode(1, c.colour_mode), 0);
    gr_access_page(c.page);
    probe::prefill();
    // The snapshot has to follow the prefill, as it is the background from which every expected
    // pixel is worked out.
    const probe::snapshot before = probe::take();
    // Adding 4 before the second remainder brings negative plane modes into 0..3: -1 gives (-1 +
    // 4) % 4 = 3.
    const int pm = ((c.plane_mode % 4) + 4) % 4;
    const int planes = pm == 0 ? 1 : pm == 3 ? 4 : 3;
    const std::vector<std::uint8_t> image = make_image(c.w, c.h, planes, c.x);
    EXPECT_EQ(gr_put_bitmap(c.x, c.y, image.data(), c.t, c.plane_mode), c.result);
    const int used = (1 << planes) - 1;
    int wrong = 0;
    for (int page = 0; page < kPages; ++page)
      for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
          int expect = probe::colour_of(before, page, x, y);
          // A refused put has no inside pixels, so the comparison then demands that both the drawn
          // page and the other one are completely unchanged.
          const bool inside = c.result == 0 && page == c.page && x >= c.x && x < c.x + c.w &&
                              y >= c.y && y < c.y + c.h;
          if (inside) {
            const int ic = image_colour(image, planes, x - c.x, y - c.y);
            // The transparent colour is compared only in the planes in use, and planes outside
            // them keep the background. With three planes, colour 2 over background 13 gives (13 &
            // ~7) | 2 = 10.
            if (ic != (c.t & used)) expect = (expect & ~used) | ic;
          }
          // The counter goes up only on a mismatch, and the limit of five holds back messages, not
          // counting, so a badly wrong picture does not flood the output.
          if (colour_at(page, x, y) != expect && ++wrong <= 5)
            ADD_FAILURE() << "page " << page << " pixel " << x << "," << y << " is "
                          << colour_at(page, x, y) << ", expected " << expect;
        }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(Graphics, PutBitmapIsRefusedOutsideASmallerView) {
  start();
  ASSERT_EQ(gr_set_mode(1, 3), 0);
  ASSERT_EQ(gr_set_view(100, 100, 300, 300, kRomUnchanged, kRomUnchanged), 0);
  const std::vector<std::uint8_t> image = make_image(39, 39, 4, 0);
  // The refused puts each break a single edge, left, top and then right, so no other check can
  // hide a missing one. The accepted put ends at exactly 300 both ways.
  EXPECT_EQ(gr_put_bitmap(99, 150, image.data(), 0, 3), 1);
  EXPECT_EQ(gr_put_bitmap(150, 99, image.data(), 0, 3), 1);
  EXPECT_EQ(gr_put_bitmap(262, 150, image.data(), 0, 3), 1);  // 262 + 39 > 300
  EXPECT_EQ(gr_put_bitmap(261, 261, image.data(), 0, 3), 0);
}

TEST(Graphics, GetAndPutImageRoundTripWithBlockSizes) {
  // The last row asks for mode 3 without the four-plane ROM. The mode drops to 2, so its block has
  // three planes and 4 + 39 * 3 * 5 = 589 bytes.
  const struct {
    bool rom16;
    int mode, planes;
    std::size_t bytes;
  } cases[] = {
      {true, 0, 1, 199}, {true, 1, 3, 589}, {true, 2, 3, 589}, {true, 3, 4, 784}, {false, 3, 3, 589},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " rom16 " << c.rom16);
    start(fitted(true, c.rom16));
    ASSERT_EQ(gr_set_mode(1, c.mode), 0);
    EXPECT_EQ(image_block_bytes(39, 39, c.planes), c.bytes);
    const int used = (1 << c.planes) - 1;
    // The remainder binds tighter than the mask, so the colour is first cut to 0..15 and then to
    // the planes that the mode can store.
    for (int y = 60; y < 99; ++y)
      for (int x = 50; x < 89; ++x) probe::set_colour(0, x, y, (x * 7 + y * 3) % 16 & used);
    std::vector<std::uint8_t> block(c.bytes);
    EXPECT_NE(gr_get_image(50, 60, 88, 98, block.data(), c.bytes - 1), 0);  // one byte short
    // The corners are inclusive: 50 to 88 is 39 columns. The copy goes to x 301, whose bit
    // position in a byte is 5 where the source has 2, so the rows have to be shifted.
    ASSERT_EQ(gr_get_image(50, 60, 88, 98, block.data(), c.bytes), 0);
    EXPECT_EQ(block[0] | block[1] << 8, 39);
    EXPECT_EQ(block[2] | block[3] << 8, 39);
    ASSERT_EQ(gr_put_image(301, 200, block.data(), c.bytes, 0, 0, 0, 0), 0);
    for (int y = 0; y < 39; ++y)
      for (int x = 0; x < 39; ++x)
        ASSERT_EQ(colour_at(0, 301 + x, 200 + y), colour_at(0, 50 + x, 60 + y)) << x << "," << y;
    // The neighbours of columns 301 to 339 must stay 0. Each 39-pixel row carries one padding bit,
    // which would show at x 340 if it were drawn.
    EXPECT_EQ(colour_at(0, 300, 200), 0);
    EXPECT_EQ(colour_at(0, 340, 200), 0);
  }
}

TEST(Graphics, TextAdvancesSixteenForWideAndEightForNarrow) {
  auto cell_pixels = [](int x0, int y0, int w) {
    std::vector<int> px;
    for (int y = y0; y < y0 + 16; ++y)
      for (int x = x0; x < x0 + w; ++x) px.push_back(colour_at(0, x, y));
    return px;
  };
  // A lone "A" at x 232 is the reference picture. Later strings are judged by whether their last
  // letter reproduces it at the expected column.
  start();
  ASSERT_EQ(gr_set_mode(1, 1), 0);
  (void)gr_text(232, 40, "A", 0, 7, 0);
  const std::vector<int> lone_a = cell_pixels(232, 40, 8);
  int lit = 0;
  for (int p : lone_a) lit += p != 0;
  // Without this check a font that draws nothing would pass, because blank cells equal blank
  // cells.
  EXPECT_GT(lit, 10);  // the glyph is there

  // The bytes column assumes two-byte kanji in the literals: 2 + 2 + 1 = 5. In the second row the
  // literal is split because "\x40A" would be read as one hex escape.
  const struct {
    const char* text;
    int bytes;
    int a_at;  // where the trailing "A" lands
  } cases[] = {
      {"漢字A", 5, 232},         // two wide characters: 32 pixels
      {"\x85\x40" "A", 3, 208},  // JIS 2921h is one column wide
      {"xA", 2, 208},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Restarting clears the text of the previous row, which could otherwise leave an "A" in the
    // cell being compared.
    start();
    ASSERT_EQ(gr_set_mode(1, 1), 0);
    EXPECT_EQ(gr_text(200, 40, c.text, 0, 7, 0), c.bytes);
    EXPECT_EQ(cell_pixels(c.a_at, 40, 8), lone_a);
  }
  start();
  ASSERT_EQ(gr_set_mode(1, 1), 0);
  (void)gr_text(200, 40, "漢", 0, 7, 0);
  lit = 0;
  for (int p : cell_pixels(200, 40, 16)) lit += p == 7;
  EXPECT_GT(lit, 30);
}

TEST(Graphics, CharCodeTable) {
  // The result tells width, not whether a code was converted: 0x8540 becomes 0x2921 and still
  // gives 0. One-byte codes come back unchanged.
  const struct {
    std::uint16_t ch;
    std::uint16_t code;
    int wide;
  } cases[] = {
      {0x8ABF, 0x3441, 1},  // 漢
      {0x82A0, 0x2422, 1},  // あ
      {0x8540, 0x2921, 0},  // first one-column JIS code
      {0x869E, 0x2B7E, 0},  // last one
      {0x889F, 0x3021, 1},
      {0x0041, 0x0041, 0},
      {0x00B1, 0x00B1, 0},  // one-byte katakana
  };
  for (const auto& c : cases) {
    std::uint16_t code = 0;
    EXPECT_EQ(gr_char_code(c.ch, code), c.wide) << std::hex << c.ch;
    EXPECT_EQ(code, c.code) << std::hex << c.ch;
  }
}

TEST(Graphics, ScreenSwitchByteAndPages) {
  const struct {
    // In these rows sw equals 1 - a + b with only the lowest bit of each argument counted, so 3
    // and -1 both act as 1 and give 1.
    int a, b, sw;
  } cases[] = {{1, 1, 1}, {0, 0, 1}, {0, 1, 2}, {1, 0, 0}, {3, -1, 1}};
  for (const auto& c : cases) {
    start();
    EXPECT_EQ(gr_screen(c.a, c.b), 0);
    EXPECT_EQ(pc98_grom().sw, c.sw) << c.a << "," << c.b;
  }
  start();
  pc98_trace_ports(true);
  // Page 5 is cut to its lowest bit and reaches port A6h as 1. The display page has its own port,
  // A4h, and switching it must not move the access page.
  gr_access_page(5);
  gr_display_page(1);
  gr_display_page(0);
  EXPECT_EQ(writes(), (std::vector<port_write>{{0xA6, 1}, {0xA4, 1}, {0xA4, 0}}));
  EXPECT_EQ(pc98_access_page(), 1);
  EXPECT_EQ(pc98_display_page(), 0);
}

}  // namespace
}  // namespace mox
