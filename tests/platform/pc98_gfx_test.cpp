// The graphics hardware of the emulated machine at register level: the port
// bus, the palette ports and the mode flip-flop, the GRCG in both modes, the
// pages, and the composition of the shown screen (palette, line doubling,
// monochrome, text plane, pointer on top and never in VRAM).
#include "platform/pc98.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace mox {
namespace {

void prefill() {
  for (int p = 0; p < kPages; ++p)
    for (int k = 0; k < kPlanes; ++k)
      for (int i = 0; i < kPlaneBytes; ++i)
        pc98_vram(p, k)[i] = static_cast<std::uint8_t>(i * 13 + k * 0x47 + p * 0x1D);
}

std::vector<std::uint8_t> all_vram() {
  std::vector<std::uint8_t> v;
  for (int p = 0; p < kPages; ++p)
    for (int k = 0; k < kPlanes; ++k) v.insert(v.end(), pc98_vram(p, k), pc98_vram(p, k) + kPlaneBytes);
  return v;
}

// Hides the function-key line and the cursor, which compose over graphics.
void quiet_text() {
  for (const char* p = "\x1b[>1h\x1b[>5h"; *p; ++p) dos_con_out(static_cast<std::uint8_t>(*p));
}

std::vector<std::uint32_t> shown() {
  std::vector<std::uint32_t> px(kScreenWidth * kScreenHeight);
  pc98_compose(px.data());
  return px;
}

struct probe_device {
  std::vector<std::pair<int, int>> outs;
  int reads = 0;
};

TEST(PortBus, ClaimedPortsReachTheirDeviceAndOthersTheDefault) {
  port_bus bus;
  bus_reset(bus);
  probe_device d;
  bus_claim(
      bus, 0x40, [](void* dev, std::uint16_t port, std::uint8_t v) {
        static_cast<probe_device*>(dev)->outs.push_back({port, v});
      },
      [](void* dev, std::uint16_t) -> std::uint8_t { return static_cast<std::uint8_t>(++static_cast<probe_device*>(dev)->reads); },
      &d);
  bus.trace = true;
  bus_out(bus, 0x40, 7);
  bus_out(bus, 0x41, 9);
  EXPECT_EQ(bus_in(bus, 0x40), 1);
  EXPECT_EQ(bus_in(bus, 0x41), 0xFF);
  EXPECT_EQ(bus_in(bus, 0x1234), 0xFF);
  EXPECT_EQ(d.outs, (std::vector<std::pair<int, int>>{{0x40, 7}}));
  ASSERT_EQ(bus.log.size(), 5u);
  EXPECT_TRUE(bus.log[0].out);
  EXPECT_EQ(bus.log[2].value, 1);
  EXPECT_FALSE(bus.log[2].out);
}

TEST(Palette, DigitalPortsHoldTwoEntriesEach) {
  pc98_reset_headless();
  const struct {
    int port, value, hi, lo;
  } cases[] = {{0xAE, 0x53, 0, 4}, {0xAA, 0x71, 1, 5}, {0xAC, 0x26, 2, 6}, {0xA8, 0x0F, 3, 7}};
  for (const auto& c : cases) {
    port_out(static_cast<std::uint16_t>(c.port), static_cast<std::uint8_t>(c.value));
    EXPECT_EQ(pc98_digital_entry(c.hi), (c.value >> 4) & 7) << std::hex << c.port;
    EXPECT_EQ(pc98_digital_entry(c.lo), c.value & 7) << std::hex << c.port;
  }
}

TEST(Palette, ModeFlipFlopSwitchesThePortsToTheAnalogPalette) {
  for (bool board16 : {true, false}) {
    SCOPED_TRACE(board16);
    pc98_config cfg;
    cfg.board16 = board16;
    pc98_reset_headless(cfg);
    port_out(0x6A, 0x03);  // another register: still digital
    EXPECT_FALSE(pc98_analog_mode());
    port_out(0x6A, 0x01);
    EXPECT_TRUE(pc98_analog_mode());
    for (int entry : {3, 9}) {
      port_out(0xA8, static_cast<std::uint8_t>(entry));
      port_out(0xAA, 0x0F);
      port_out(0xAC, 0x13);  // only the low four bits count
      port_out(0xAE, 0x0A);
    }
    EXPECT_EQ(pc98_analog_entry(3), 0xF3A);
    EXPECT_EQ(pc98_analog_entry(9), board16 ? 0xF3A : 0x00A);  // no entries 8..15 without the board
    const int digital4 = pc98_digital_entry(4);
    port_out(0x6A, 0x00);
    EXPECT_FALSE(pc98_analog_mode());
    port_out(0xAE, 0x21);
    EXPECT_EQ(pc98_digital_entry(4), 1);
    EXPECT_NE(digital4, 1);
    EXPECT_EQ(pc98_analog_entry(3), 0xF3A);
  }
}

TEST(GrcgDevice, ReadModifyWriteTakesTheTilePatternUnderTheMask) {
  const struct {
    int mode;  // port 7Ch; bits 0..3 keep a plane out
    std::uint8_t mask;
    std::uint16_t segment;
  } cases[] = {{0xC0, 0x3C, 0xA800}, {0xC0, 0xFF, 0xE000}, {0xC5, 0x81, 0xB000}, {0xCF, 0xFF, 0xA800}};
  const std::uint8_t tiles[4] = {0xAA, 0x55, 0xF0, 0x0F};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.mode << " mask " << int{c.mask});
    pc98_reset_headless();
    prefill();
    const std::vector<std::uint8_t> before = all_vram();
    port_out(0x7E, 0x11);  // a stray tile: the mode write restarts the sequence
    port_out(0x7C, static_cast<std::uint8_t>(c.mode));
    for (std::uint8_t t : tiles) port_out(0x7E, t);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(pc98_grcg_tile(k), tiles[k]);
    constexpr std::uint16_t kOffset = 80 * 123 + 17;
    vram_write8(c.segment, kOffset, c.mask);
    const std::vector<std::uint8_t> after = all_vram();
    for (int p = 0; p < kPages; ++p)
      for (int k = 0; k < kPlanes; ++k)
        for (int i = 0; i < kPlaneBytes; ++i) {
          const std::size_t at = static_cast<std::size_t>((p * kPlanes + k) * kPlaneBytes + i);
          std::uint8_t expect = before[at];
          if (p == 0 && i == kOffset && !((c.mode >> k) & 1))
            expect = static_cast<std::uint8_t>((before[at] & ~c.mask) | (tiles[k] & c.mask));
          ASSERT_EQ(after[at], expect) << "page " << p << " plane " << k << " byte " << i;
        }
    // Reads in this mode are plain reads of the plane addressed.
    EXPECT_EQ(vram_read8(0xB000, kOffset), pc98_vram(0, 1)[kOffset]);
  }
}

TEST(GrcgDevice, TileWriteIgnoresTheDataAndReadsCompareTheTiles) {
  pc98_reset_headless();
  prefill();
  port_out(0x7C, 0x80);
  for (std::uint8_t t : {0xFF, 0x00, 0xF0, 0x0F}) port_out(0x7E, t);
  vram_write8(0xA800, 500, 0x00);
  EXPECT_EQ(pc98_vram(0, 0)[500], 0xFF);
  EXPECT_EQ(pc98_vram(0, 1)[500], 0x00);
  EXPECT_EQ(pc98_vram(0, 2)[500], 0xF0);
  EXPECT_EQ(pc98_vram(0, 3)[500], 0x0F);
  // Compare: a bit is set where every plane equals its tile.
  pc98_vram(0, 1)[500] = 0x01;
  EXPECT_EQ(vram_read8(0xA800, 500), 0xFE);
  port_out(0x7C, 0x88);  // plane 3 out of the compare and the writes
  pc98_vram(0, 3)[500] = 0x00;
  EXPECT_EQ(vram_read8(0xA800, 500), 0xFE);
  port_out(0x7C, 0x00);
  EXPECT_EQ(vram_read8(0xB000, 500), 0x01);
  vram_write8(0xA800, 500, 0x5A);
  EXPECT_EQ(pc98_vram(0, 0)[500], 0x5A);
  EXPECT_EQ(pc98_vram(0, 1)[500], 0x01);
}

TEST(Vram, AccessPageWordsAndBounds) {
  pc98_reset_headless();
  port_out(0xA6, 1);
  EXPECT_EQ(pc98_access_page(), 1);
  vram_write16(0xB800, 1000, 0x1234);
  EXPECT_EQ(pc98_vram(1, 2)[1000], 0x34);  // the lower address first
  EXPECT_EQ(pc98_vram(1, 2)[1001], 0x12);
  EXPECT_EQ(pc98_vram(0, 2)[1000], 0x00);
  EXPECT_EQ(vram_read16(0xB800, 1000), 0x1234);
  const std::vector<std::uint8_t> before = all_vram();
  vram_write8(0xA800, 32000, 0xFF);
  vram_write8(0xC000, 0, 0xFF);
  EXPECT_EQ(vram_read8(0xA800, 40000), 0);
  EXPECT_EQ(all_vram(), before);
  port_out(0xA4, 3);
  EXPECT_EQ(pc98_display_page(), 1);
}

TEST(Compose, DisplayPageThroughThePalette) {
  pc98_reset_headless();
  quiet_text();
  pc98_vram(1, 0)[0] = 0x80;                   // pixel 0,0 of page 1: index 1
  pc98_vram(0, 1)[0] = 0x80;                   // page 0: index 2
  pc98_vram(1, 3)[80] = 0x80;                  // pixel 0,1 of page 1: index 8
  EXPECT_EQ(shown()[0], 0xFF0000u);            // digital 2: red
  port_out(0xA4, 1);
  EXPECT_EQ(shown()[0], 0x0000FFu);            // digital 1: blue
  EXPECT_EQ(shown()[640], 0x000000u);          // plane 3 unused by the digital palette
  port_out(0x6A, 1);
  port_out(0xA8, 8);
  port_out(0xAA, 3);
  port_out(0xAC, 0xF);
  port_out(0xAE, 0xA);
  EXPECT_EQ(shown()[640], 0xFF33AAu);          // analog 8 = 3FAh: green 3, red F, blue A
  EXPECT_EQ(shown()[0], 0x0000FFu);            // analog 1 = 00Fh
}

TEST(Compose, MonochromeAndTwoHundredLines) {
  pc98_reset_headless();
  quiet_text();
  (void)grom_init();
  pc98_vram(0, 1)[80 * 3] = 0x80;  // line 3: index 2, plane 0 clear
  pc98_vram(0, 0)[80 * 4] = 0x80;  // line 4: plane 0
  ASSERT_EQ(grom_screen(2, kRomUnchanged, kRomUnchanged, kRomUnchanged), 0);  // 400 lines mono
  std::vector<std::uint32_t> px = shown();
  EXPECT_EQ(px[640 * 3], 0u);
  EXPECT_EQ(px[640 * 4], 0xFFFFFFu);
  ASSERT_EQ(grom_screen(0, kRomUnchanged, kRomUnchanged, kRomUnchanged), 0);  // 200 lines colour
  px = shown();
  EXPECT_EQ(px[640 * 6], 0xFF0000u);  // VRAM line 3 shown as lines 6 and 7
  EXPECT_EQ(px[640 * 7], 0xFF0000u);
  EXPECT_EQ(px[640 * 8], 0x0000FFu);
  EXPECT_EQ(px[640 * 3], 0u);
}

TEST(Compose, TextPlaneAndPointerLieOverTheGraphicsOnly) {
  pc98_reset_headless();
  quiet_text();
  for (int i = 0; i < kPlaneBytes; ++i) pc98_vram(0, 0)[i] = 0xFF;  // all blue
  const std::vector<std::uint8_t> vram = all_vram();
  EXPECT_EQ(shown()[200 * 640 + 321], 0x0000FFu);
  EXPECT_EQ(mdrv_reset(), -1);
  EXPECT_EQ(shown()[201 * 640 + 321], 0x0000FFu);  // hidden after reset
  mdrv_show();
  std::vector<std::uint32_t> px = shown();
  EXPECT_EQ(px[201 * 640 + 321], 0xFFFFFFu);        // the arrow's body
  EXPECT_EQ(px[200 * 640 + 320], 0x000000u);        // its outline
  EXPECT_EQ(px[220 * 640 + 340], 0x0000FFu);
  mdrv_hide();
  EXPECT_EQ(shown()[201 * 640 + 321], 0x0000FFu);

  // "A" in green reversed at column 2, row 1: its cell is green where the
  // glyph is clear.
  for (const char* p = "\x1b[2;3H\x1b[32;7mA"; *p; ++p) dos_con_out(static_cast<std::uint8_t>(*p));
  px = shown();
  int green = 0, blue = 0;
  for (int y = 16; y < 32; ++y)
    for (int x = 16; x < 24; ++x) {
      green += px[y * 640 + x] == 0x00FF00u;
      blue += px[y * 640 + x] == 0x0000FFu;
    }
  EXPECT_GT(green, 64);
  EXPECT_GT(blue, 10);
  EXPECT_EQ(all_vram(), vram);  // neither was drawn into VRAM
}

}  // namespace
}  // namespace mox
