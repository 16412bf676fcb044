// Graphic start-up and shut-down, and the palette loaded from the settings,
// checked against the emulated machine.
#include "screen/startup.h"

#include "platform/pc98.h"
#include "screen/console.h"
#include "screen/fonts.h"
#include "screen/input.h"
#include "screen/settings.h"
#include "screen_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace mox {
namespace {

using screen_fixture::settings_for;
using screen_fixture::start_screen;

// Fills every plane of both pages with a pattern, so that a clear shows (not
// "Z", which the graphics start-up's probe of the ROM would take for unwritten).
void dirty_vram() {
  for (int page = 0; page < kPages; ++page)
    for (int plane = 0; plane < kPlanes; ++plane) std::memset(pc98_vram(page, plane), 0xA5, kPlaneBytes);
}

bool vram_clear(int page) {
  for (int plane = 0; plane < kPlanes; ++plane) {
    const std::uint8_t* p = pc98_vram(page, plane);
    for (int i = 0; i < kPlaneBytes; ++i)
      if (p[i] != 0) return false;
  }
  return true;
}

class Startup : public ::testing::Test {
 protected:
  void TearDown() override { settings_for(3); }
};

// Without a mouse driver the start-up still turns the graphics on and
// hands the console over; it reports code 1 with its reason, and the
// shut-down for that code puts everything back.
TEST_F(Startup, WithoutAMouse) {
  pc98_config config;
  config.mouse_driver = false;
  pc98_reset_headless(config);
  settings_for(3);
  const far_ptr rom_vector = int_get_vector(0xA0);
  const far_ptr break_vector = int_get_vector(0xC5);
  const std::vector<std::uint8_t> keys_before(pc98_fkey_table(), pc98_fkey_table() + kFkeyBlockBytes);
  con_cooked();
  con_locate(3, 4);
  (void)con_puts("old text");
  dirty_vram();
  std::memset(g_startup_message, 0, kStartupMessageBytes);

  EXPECT_EQ(scr_start(), kStartNoMouse);
  EXPECT_STREQ(g_startup_message, "マウスのデバイスドライバーが組み込まれていません");
  // The graphics are on: 400 lines in colour, sixteen of 4096.
  EXPECT_TRUE(pc98_grom().initialised);
  EXPECT_EQ(pc98_grom().screen_mode, 3);
  EXPECT_EQ(pc98_grom().palette_mode, 2);
  EXPECT_EQ(pc98_grom().y2, 399);
  EXPECT_EQ(g_settings.Colormode, 3);
  EXPECT_TRUE(vram_clear(0));
  EXPECT_TRUE(vram_clear(1));
  EXPECT_EQ(pc98_access_page(), 0);
  EXPECT_NE(int_get_vector(0xA0).segment, rom_vector.segment);
  // The console: cleared, no function-key line, no cursor, raw input and
  // the suite's key layout.
  EXPECT_EQ(pc98_text_cell(3, 4).code, ' ');
  EXPECT_FALSE(pc98_fkey_line_shown());
  EXPECT_FALSE(pc98_text_cursor_shown());
  EXPECT_EQ(con_get_break(), 0);
  EXPECT_NE(con_get_devinfo() & 0x20, 0);
  unsigned char layout[kFkeyBlockBytes];
  key_build_layout(layout);
  EXPECT_EQ(std::memcmp(pc98_fkey_table(), layout, kFkeyBlockBytes), 0);

  con_locate(0, 0);
  (void)con_puts("x");
  scr_end(kStartNoMouse);
  EXPECT_EQ(int_get_vector(0xA0).segment, rom_vector.segment);
  EXPECT_EQ(int_get_vector(0xA0).offset, rom_vector.offset);
  EXPECT_EQ(int_get_vector(0xC5).offset, break_vector.offset);
  EXPECT_EQ(std::memcmp(pc98_fkey_table(), keys_before.data(), kFkeyBlockBytes), 0);
  EXPECT_EQ(pc98_text_cell(0, 0).code, ' ');
  EXPECT_TRUE(pc98_fkey_line_shown());
  EXPECT_TRUE(pc98_text_cursor_shown());
  EXPECT_EQ(con_get_break(), 1);
  EXPECT_EQ(con_get_devinfo() & 0x20, 0);
}

TEST_F(Startup, WithAMouseAndThePointerAtTheEnd) {
  ASSERT_NO_FATAL_FAILURE(start_screen(3));
  mouse_show();
  ASSERT_EQ(pc98_mouse().show_counter, 0);
  dirty_vram();
  scr_end(kStartNoMouse);  // code 1: the pointer is not touched
  EXPECT_EQ(pc98_mouse().show_counter, 0);
  EXPECT_TRUE(vram_clear(0));
  EXPECT_TRUE(vram_clear(1));

  ASSERT_EQ(scr_start(), 0);
  mouse_show();
  scr_end(0);
  EXPECT_EQ(pc98_mouse().show_counter, -1);
  EXPECT_EQ(pc98_grom().fg, 0);
  EXPECT_EQ(pc98_grom().bg, 0);
}

// The mode that takes effect: what the hardware gives replaces Colormode,
// and then that mode's defaults replace the colours read for the other.
TEST_F(Startup, ColourModeTable) {
  struct {
    const char* name;
    bool rom16;
    int asked, taken, screen_mode;
    bool defaults_again;
  } cases[] = {
      {"sixteen colours", true, 3, 3, 3, false},
      {"sixteen without the ROM's support", false, 3, 2, 3, true},
      {"eight of 4096", true, 2, 2, 3, false},
      {"eight digital", true, 1, 1, 3, false},
      {"monochrome", true, 0, 0, 2, false},
      {"mode 7 is 3", true, 7, 3, 3, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pc98_config config;
    config.rom16 = c.rom16;
    pc98_reset_headless(config);
    settings_for(c.asked);
    g_settings.Winbkclr = 99;  // a colour of the file
    g_settings.M_sense = 33;
    ASSERT_EQ(scr_start(), 0);
    EXPECT_EQ(g_settings.Colormode, c.taken);
    EXPECT_EQ(pc98_grom().screen_mode, c.screen_mode);
    if (c.defaults_again) {
      settings expected{};
      expected.Colormode = static_cast<std::int16_t>(c.taken);
      (void)sysdef_default_colors(expected);
      EXPECT_EQ(g_settings.Winbkclr, expected.Winbkclr);
    } else {
      EXPECT_EQ(g_settings.Winbkclr, 99);
    }
    EXPECT_EQ(g_settings.M_sense, 33);  // the defaults touch colours only
    scr_end(0);
  }
}

// Mode 3's defaults give every analog entry; where groups share an entry
// the later group in the loading order wins.
TEST_F(Startup, PaletteOfTheModeThreeDefaults) {
  ASSERT_NO_FATAL_FAILURE(start_screen(3));
  scr_set_palette();
  const int expected[16] = {0x000, 0xDF0, 0x0F0, 0xBD0, 0x4A0, 0x994, 0x4A0, 0xFFF,
                            0xCCD, 0xAAA, 0xEEF, 0x889, 0xEF0, 0x680, 0x6B5, 0x380};
  for (int e = 0; e < 16; ++e) EXPECT_EQ(pc98_analog_entry(e), expected[e]) << e;
  scr_end(0);
}

TEST_F(Startup, PaletteOrderAndTheFixedEntries) {
  ASSERT_NO_FATAL_FAILURE(start_screen(3));
  settings& s = g_settings;
  // Koma and Back share entry 5: Back comes later.
  s.Komaclr = 5;
  s.Komared = 1;
  s.Backclr = 5;
  s.Backred = 2;
  s.Backblue = 3;
  s.Backgreen = 4;
  // Winbk names entry 9 with intensities out of range: taken modulo 16.
  s.Winbkred = 17;
  s.Winbkblue = -1;
  s.Winbkgreen = 32;
  // A negative entry is taken modulo 16 too: -4 is entry 12, the last group.
  s.Winfrclr = -4;
  s.Winfrred = 1;
  s.Winfrblue = 2;
  s.Winfrgreen = 3;
  // Brack and White win over every group.
  s.Brack = 10;
  s.White = 1;
  scr_set_palette();
  EXPECT_EQ(pc98_analog_entry(5), 0x423);
  EXPECT_EQ(pc98_analog_entry(9), 0x01F);
  EXPECT_EQ(pc98_analog_entry(12), 0x312);
  EXPECT_EQ(pc98_analog_entry(10), 0x000);
  EXPECT_EQ(pc98_analog_entry(1), 0xFFF);
  scr_end(0);
}

// In the digital mode each entry gets the top bit of each intensity.
TEST_F(Startup, PaletteOfTheModeOneDefaults) {
  ASSERT_NO_FATAL_FAILURE(start_screen(1));
  scr_set_palette();
  // Entry 1 is named by no group of mode 1 and keeps its default.
  const int expected[8] = {0, 1, 2, 0, 4, 5, 6, 7};
  for (int e = 0; e < 8; ++e) EXPECT_EQ(pc98_digital_entry(e), expected[e]) << e;
  scr_end(0);
}

}  // namespace
}  // namespace mox
