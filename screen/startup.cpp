// Start-up and shut-down of the graphics screen, and the palette loaded
// from the settings block.
#include "screen/startup.h"

#include "screen/console.h"
#include "screen/fonts.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "screen/settings.h"

#include <cstring>

namespace mox {
namespace {

// The graphics are written on page 0 from start-up on; the programs that
// flip pages come back to it before they end.
constexpr int kWrittenPage = 0;

// Clears the page being written, then the other one, and returns to the
// first. The view must cover the whole screen.
void clear_both_pages() {
  (void)gr_clear();
  gr_access_page(1 - kWrittenPage);
  (void)gr_clear();
  gr_access_page(kWrittenPage);
}

// One colour group of the settings block: its palette entry and intensities.
struct colour_group {
  std::int16_t settings::*clr;
  std::int16_t settings::*red;
  std::int16_t settings::*blue;
  std::int16_t settings::*green;
};

#define MOX_GROUP(g) {&settings::g##clr, &settings::g##red, &settings::g##blue, &settings::g##green}
// The order in which the groups are loaded: where groups share an entry the
// later one wins.
constexpr colour_group kPaletteOrder[] = {
    MOX_GROUP(Komafc), MOX_GROUP(Komafd), MOX_GROUP(Komapr), MOX_GROUP(Koma),
    MOX_GROUP(Banfc),  MOX_GROUP(Banfd),  MOX_GROUP(Ban),    MOX_GROUP(Kboxfc),
    MOX_GROUP(Kboxfd), MOX_GROUP(Kbox),   MOX_GROUP(Daifc),  MOX_GROUP(Daifd),
    MOX_GROUP(Dai),    MOX_GROUP(Back),   MOX_GROUP(Winfc),  MOX_GROUP(Winfd),
    MOX_GROUP(Winfr),  MOX_GROUP(Winbk),
};
#undef MOX_GROUP
static_assert(sizeof(kPaletteOrder) / sizeof(kPaletteOrder[0]) == 18);

// A colour word used as a palette entry: modulo 16, never negative, so an
// out-of-range value in sysdef.mac cannot name an entry outside the palette.
int palette_entry(int clr) { return ((clr % 16) + 16) % 16; }

}  // namespace

void scr_graphics_on() {
  (void)gr_init();
  (void)gr_set_mode(1, g_settings.Colormode);
  // The hardware may give another mode (sixteen colours without the ROM's
  // support come out as eight of 4096); its defaults then replace any
  // colours read for the mode asked for.
  if (gr_color_mode() != g_settings.Colormode) {
    g_settings.Colormode = static_cast<std::int16_t>(gr_color_mode());
    (void)sysdef_default_colors(g_settings);
  }
  (void)gr_screen(1, 1);
}

int scr_mouse_check() {
  evt_reset();
  if (mouse_reset() == 0) {
    std::strncpy(g_startup_message, "マウスのデバイスドライバーが組み込まれていません",
                 kStartupMessageBytes - 1);
    g_startup_message[kStartupMessageBytes - 1] = '\0';
    return kStartNoMouse;
  }
  return 0;
}

int scr_start() {
  con_clear();
  con_fkey_off();
  con_cursor_off();

  scr_graphics_on();
  clear_both_pages();

  con_raw();
  key_set_fkeys();

  return scr_mouse_check();
}

void scr_end(int code) {
  if (code != kStartNoMouse) mouse_hide();
  (void)gr_set_fg_color(0);
  (void)gr_set_bg_color(0);
  (void)gr_set_view(0, 0, 639, 399, 255, 255);
  clear_both_pages();
  gr_end();
  key_restore_fkeys();
  con_clear();
  con_fkey_on();
  con_cursor_on();
  con_cooked();
}

void scr_set_color(int entry, int blue, int red, int green) {
  (void)gr_set_palette(entry, scr_color_value(g_settings.Colormode, blue, red, green));
}

void scr_set_palette() {
  const settings& s = g_settings;
  for (const colour_group& g : kPaletteOrder) {
    scr_set_color(palette_entry(s.*g.clr), s.*g.blue, s.*g.red, s.*g.green);
  }
  scr_set_color(palette_entry(s.Brack), 0, 0, 0);
  scr_set_color(palette_entry(s.White), 15, 15, 15);
}

}  // namespace mox
