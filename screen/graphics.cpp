// The graphics layer over the PC-9801's graphics ROM, its page, palette and
// mode ports, and its video planes.
#include "screen/graphics.h"

#include "platform/pc98.h"

#include <cstring>

namespace mox {

namespace {

graphics_state g_state;

// Vectors that gr_init replaced, so that gr_end can put them back.
constexpr int kMaxHooked = 17;
struct saved_vector {
  int number;
  far_ptr vector;
};
saved_vector g_saved[kMaxHooked + 1];
int g_saved_count = 0;

// Where interrupt C5h points while the ROM's services are hooked. The ROM
// calls it so that DOS may notice a pending Ctrl-C while it draws; here the
// services never block and Ctrl-C is a key of the graphical programs, so the
// hook has nothing to do and the vector is only a marker that gr_end puts back.
constexpr far_ptr kBreakHookVector{0x0060, 0x0000};

int mod_nonneg(int v, int m) { return ((v % m) + m) % m; }

bool lead_byte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

unsigned pair_to_jis(unsigned char lead, unsigned char trail) {
  unsigned hi = lead, lo = trail;
  hi -= hi >= 0xE0 ? 0xB0 : 0x70;
  hi <<= 1;
  if (lo >= 0x9F) {
    lo -= 0x7E;
  } else {
    --hi;
    lo -= lo >= 0x80 ? 0x20 : 0x1F;
  }
  return (hi << 8) | lo;
}

bool narrow_jis(unsigned code) { return code >= 0x2921 && code <= 0x2B7E; }

}  // namespace

const graphics_state& gr_state() { return g_state; }

// ---- Pages and modes ------------------------------------------------------------------------

void gr_access_page(int page) {
  cpu_cli();
  port_out(0xA6, page != 0 ? 1 : 0);
  cpu_sti();
}

void gr_display_page(int page) {
  cpu_cli();
  port_out(0xA4, page != 0 ? 1 : 0);
  cpu_sti();
}

int gr_init() {
  // 1. Hook the ROM's services from its table, and C5h to the break hook.
  int count = grom_table_read8(0) | grom_table_read8(1) << 8;
  if (count > kMaxHooked) count = kMaxHooked;
  g_saved_count = 0;
  for (int i = 0; i < count; ++i) {
    std::uint16_t at = static_cast<std::uint16_t>(4 + i * 4);
    int number = grom_table_read8(at);
    std::uint16_t offset = static_cast<std::uint16_t>(grom_table_read8(static_cast<std::uint16_t>(at + 2)) |
                                                      grom_table_read8(static_cast<std::uint16_t>(at + 3)) << 8);
    g_saved[g_saved_count++] = saved_vector{number, int_get_vector(number)};
    int_set_vector(number, far_ptr{kGraphicsRomSegment, offset});
  }
  g_saved[g_saved_count++] = saved_vector{0xC5, int_get_vector(0xC5)};
  int_set_vector(0xC5, kBreakHookVector);

  // 2, 3. Initialise the ROM and the layer's state.
  int status = grom_init();
  graphics_state fresh;
  g_state = fresh;

  // 4, 5. The 16-colour board, and whether the ROM draws four planes: a
  // 16 x 1 get in 16-colour mode writes two bytes for each plane it draws.
  g_state.board16 = (bios_read8(0x054C) & 0x04) ? 1 : 0;
  if (g_state.board16) {
    g_state.four_plane = 1;
    (void)gr_set_mode(1, 3);
    std::uint8_t buffer[16];
    std::memset(buffer, 0, 4);
    std::memset(buffer + 4, 'Z', 12);
    (void)gr_get_image(0, 0, 15, 0, buffer, sizeof buffer);
    int written = 0;
    while (written < 12 && buffer[4 + written] != 'Z') ++written;
    g_state.four_plane = written >= 8 ? 1 : 0;
  } else {
    g_state.four_plane = 0;
  }

  // 6. 200 lines, eight colours.
  (void)gr_set_mode(0, 1);
  return status;
}

void gr_end() {
  for (int i = g_saved_count - 1; i >= 0; --i) int_set_vector(g_saved[i].number, g_saved[i].vector);
  g_saved_count = 0;
}

int gr_set_mode(int lines, int mode) {
  int c = mod_nonneg(mode, 4);
  bool lines400 = (lines % 2) != 0;
  int rom_mode = lines400 ? (c == 0 ? 2 : 3) : (c == 0 ? 1 : 0);
  int status = grom_screen(rom_mode, kRomUnchanged, kRomUnchanged, kRomUnchanged);
  // A mode such as 4 that comes to 0 must not ask for palette mode -1.
  if (c != 0) status |= grom_color(kRomUnchanged, kRomUnchanged, kRomUnchanged, c - 1);
  g_state.colour_mode = c;
  g_state.x1 = 0;
  g_state.y1 = 0;
  g_state.x2 = 639;
  g_state.y2 = lines400 ? 399 : 199;
  if (c >= 2 && g_state.four_plane != 1) {
    gr_set_analog(1);
    gr_load_palette();
    if (c == 3) g_state.colour_mode = 2;
  }
  return status;
}

int gr_color_mode() { return g_state.colour_mode; }

int gr_screen(int a, int b) {
  int sw = (mod_nonneg(a, 2) ^ 1) + mod_nonneg(b, 2);
  int status = grom_screen(kRomUnchanged, sw, kRomUnchanged, kRomUnchanged);
  status |= grom_view(g_state.x1, g_state.y1, g_state.x2, g_state.y2, kRomUnchanged, kRomUnchanged);
  return status;
}

int gr_set_view(int x1, int y1, int x2, int y2, int fill, int border) {
  g_state.x1 = x1;
  g_state.y1 = y1;
  g_state.x2 = x2;
  g_state.y2 = y2;
  return grom_view(x1, y1, x2, y2, fill, border);
}

void gr_get_view(int& x1, int& y1, int& x2, int& y2) {
  x1 = g_state.x1;
  y1 = g_state.y1;
  x2 = g_state.x2;
  y2 = g_state.y2;
}

int gr_set_fg_color(int c) {
  g_state.fg = c;
  return grom_color(kRomUnchanged, kRomUnchanged, c, kRomUnchanged);
}

int gr_set_bg_color(int c) {
  g_state.bg = c;
  return grom_color(c, kRomUnchanged, kRomUnchanged, kRomUnchanged);
}

// ---- Palette ----------------------------------------------------------------------------------

int gr_set_palette(int entry, int value) {
  if (g_state.four_plane == 1 || g_state.colour_mode < 2) return grom_palette(entry, value);
  return gr_port_palette(mod_nonneg(entry, 8), value);
}

void gr_load_palette() {
  if (g_state.colour_mode < 2) {
    for (int e = 0; e < 8; ++e) (void)gr_port_palette(e, kDigitalDefaults[e]);
    return;
  }
  int n = g_state.board16 ? 16 : 8;
  for (int e = 0; e < n; ++e) (void)gr_port_palette(e, kAnalogDefaults[e]);
}

int gr_port_palette(int entry, int value) {
  cpu_cli();
  if (g_state.colour_mode >= 2) {
    g_state.analog[mod_nonneg(entry, 16)] = static_cast<std::int16_t>(value & 0xFFF);
    int n = g_state.board16 ? 16 : 8;
    for (int d = 0; d < n; ++d) {
      int v = g_state.analog[d];
      port_out(0xA8, static_cast<std::uint8_t>(d));
      port_out(0xAA, static_cast<std::uint8_t>((v >> 8) & 15));
      port_out(0xAC, static_cast<std::uint8_t>((v >> 4) & 15));
      port_out(0xAE, static_cast<std::uint8_t>(v & 15));
    }
  } else {
    g_state.digital[mod_nonneg(entry, 8)] = static_cast<std::int16_t>(value & 7);
    auto e = [](int k) { return g_state.digital[k] & 7; };
    port_out(0xAE, static_cast<std::uint8_t>(e(0) * 16 + e(4)));
    port_out(0xAA, static_cast<std::uint8_t>(e(1) * 16 + e(5)));
    port_out(0xAC, static_cast<std::uint8_t>(e(2) * 16 + e(6)));
    port_out(0xA8, static_cast<std::uint8_t>(e(3) * 16 + e(7)));
  }
  cpu_sti();
  return 0;
}

void gr_set_analog(int flag) { port_out(0x6A, static_cast<std::uint8_t>(flag & 1)); }

// ---- Drawing through the ROM --------------------------------------------------------------------

int gr_clear() { return grom_clear(); }
int gr_pset(int x, int y, int colour) { return grom_pset(x, y, colour); }
int gr_line(int x1, int y1, int x2, int y2, int colour) {
  return grom_line(x1, y1, x2, y2, colour, 0, 0, 0);
}
int gr_box(int x1, int y1, int x2, int y2, int colour) {
  return grom_line(x1, y1, x2, y2, colour, 1, 0, 0);
}
int gr_fill_box(int x1, int y1, int x2, int y2, int colour, int fill) {
  return grom_line(x1, y1, x2, y2, colour, 2, 1, fill);
}
int gr_circle(int x, int y, int r, int colour, int fill) {
  return grom_circle(x, y, r, r, colour, 0x20, fill);
}
int gr_paint(int x, int y, int fill, int border) { return grom_paint(x, y, fill, border); }
int gr_get_image(int x1, int y1, int x2, int y2, std::uint8_t* buffer, std::size_t size) {
  return grom_get(x1, y1, x2, y2, buffer, size);
}
int gr_put_image(int x, int y, const std::uint8_t* buffer, std::size_t size, int mode,
                 int colour_switch, int fg, int bg) {
  return grom_put(x, y, buffer, size, mode, colour_switch, fg, bg);
}
int gr_point(int x, int y) { return grom_point(x, y); }

int gr_text(int x, int y, const char* text, int mode, int fg, int bg) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  int i = 0;
  int m = mod_nonneg(mode, 5);
  while (p[i]) {
    unsigned code = p[i];
    int used = 1;
    if (lead_byte(p[i])) {
      if (!p[i + 1]) {  // a lead byte at the end: dropped
        ++i;
        break;
      }
      code = pair_to_jis(p[i], p[i + 1]);
      used = 2;
    }
    (void)grom_kanji(x, y, static_cast<int>(code), m, 1, fg, bg);
    x += used == 2 && !narrow_jis(code) ? 16 : 8;
    i += used;
  }
  return i;
}

// ---- The transparent planar put ----------------------------------------------------------------------

int gr_put_bitmap(int x, int y, const std::uint8_t* image, int t, int plane_mode) {
  const int w = image[0] | image[1] << 8;
  const int h = image[2] | image[3] << 8;
  if (w == 0 || h == 0) return 0;
  // Sums taken wide, so that a large image or position cannot wrap into the view.
  if (!(x >= g_state.x1 && y >= g_state.y1 && x + w <= g_state.x2 && y + h <= g_state.y2)) return 1;
  // The view may have been stored larger than the screen: never write past it.
  if (x < 0 || y < 0 || x + w > kScreenWidth || y + h > kScreenHeight) return 1;
  const int pm = mod_nonneg(plane_mode, 4);
  const int planes = pm == 0 ? 1 : pm == 3 ? 4 : 3;
  const int bpr = (w + 7) / 8;
  const int first = x / 8, last = (x + w - 1) / 8;
  for (int r = 0; r < h; ++r) {
    const std::uint8_t* row = image + kImageHeaderBytes + static_cast<std::size_t>(r) * planes * bpr;
    const std::uint16_t line = static_cast<std::uint16_t>((y + r) * 80);
    for (int sb = first; sb <= last; ++sb) {
      std::uint8_t img[4] = {};
      std::uint8_t keep = 0xFF;  // 1: the screen pixel stays
      for (int bit = 0; bit < 8; ++bit) {
        int col = sb * 8 + bit - x;  // image column of this screen pixel
        if (col < 0 || col >= w) continue;
        bool transparent = true;
        for (int k = 0; k < planes; ++k) {
          int b = (row[k * bpr + col / 8] >> (7 - col % 8)) & 1;
          if (b) img[k] |= static_cast<std::uint8_t>(0x80 >> bit);
          if (b != ((t >> k) & 1)) transparent = false;
        }
        if (!transparent) keep &= static_cast<std::uint8_t>(~(0x80 >> bit));
      }
      for (int k = 0; k < planes; ++k) {
        std::uint16_t off = static_cast<std::uint16_t>(line + sb);
        std::uint8_t screen = vram_read8(kPlaneSegment[k], off);
        vram_write8(kPlaneSegment[k], off,
                    static_cast<std::uint8_t>((screen & keep) | (img[k] & ~keep)));
      }
    }
  }
  return 0;
}

int gr_char_code(std::uint16_t ch, std::uint16_t& code) {
  unsigned char hi = static_cast<unsigned char>(ch >> 8), lo = static_cast<unsigned char>(ch & 0xFF);
  if (lead_byte(hi) && lo >= 0x40 && lo <= 0xFC && lo != 0x7F) {
    code = static_cast<std::uint16_t>(pair_to_jis(hi, lo));
    return narrow_jis(code) ? 0 : 1;
  }
  code = ch;
  return 0;
}

}  // namespace mox
