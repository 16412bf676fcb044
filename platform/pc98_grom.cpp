// The graphics ROM's services at function level: screen, view, colour and
// palette set-up, and drawing (points, lines, boxes, ellipses, paint, image
// get and put, characters) into the planes of the access page, clipped to
// the view.
#include "platform/pc98_devices.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace mox {

namespace {

grom_state& rom() { return machine().rom; }

bool valid_colour(int c) { return c >= 0 && c <= 15; }

bool in_view(int x, int y) {
  const grom_state& r = rom();
  return x >= r.x1 && x <= r.x2 && y >= r.y1 && y <= r.y2;
}

// Bit of plane k at (x, y) of the access page.
int plane_bit(int k, int x, int y) {
  gfx_device& g = machine().gfx;
  // Neither this nor set_plane_bit checks x and y, so callers test in_view or the screen bounds
  // first. Going through gfx_plane keeps the GRCG mode from affecting what the ROM draws.
  return (gfx_plane(g, k)[y * 80 + x / 8] >> (7 - x % 8)) & 1;
}

void set_plane_bit(int k, int x, int y, int bit) {
  gfx_device& g = machine().gfx;
  std::uint8_t& b = gfx_plane(g, k)[y * 80 + x / 8];
  std::uint8_t m = static_cast<std::uint8_t>(0x80 >> (x % 8));
  b = bit ? static_cast<std::uint8_t>(b | m) : static_cast<std::uint8_t>(b & ~m);
}

int read_colour(int x, int y) {
  int c = 0;
  for (int k = 0, n = grom_planes(); k < n; ++k) c |= plane_bit(k, x, y) << k;
  return c;
}

// One pixel in the ROM's planes, through a draw mode (0 set).
void plot_mode(int x, int y, int colour, int mode) {
  if (!in_view(x, y)) return;
  for (int k = 0, n = grom_planes(); k < n; ++k) {
    int s = (colour >> k) & 1;
    int d = plane_bit(k, x, y);
    int r = s;
    // Modes 1 to 4 are NOT, OR, AND and XOR, worked plane by plane. Colour 5 over 3 gives 6 under
    // XOR; mode 1 inverts the colour, not the screen, so 5 in three planes draws as 2.
    switch (mode) {
      case 1: r = !s; break;
      case 2: r = d | s; break;
      case 3: r = d & s; break;
      case 4: r = d ^ s; break;
      default: break;
    }
    set_plane_bit(k, x, y, r);
  }
}

void plot(int x, int y, int colour) { plot_mode(x, y, colour, 0); }

void hspan(int x1, int x2, int y, int colour) {
  if (x1 > x2) std::swap(x1, x2);
  for (int x = x1; x <= x2; ++x) plot(x, y, colour);
}

void fill_rect(int x1, int y1, int x2, int y2, int colour) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::max(x1, rom().x1);
  x2 = std::min(x2, rom().x2);
  y1 = std::max(y1, rom().y1);
  y2 = std::min(y2, rom().y2);
  for (int y = y1; y <= y2; ++y) hspan(x1, x2, y, colour);
}

// Bresenham; a dash pattern (bit 15 first) decides which pixels are drawn.
void line(int x1, int y1, int x2, int y2, int colour, std::uint16_t pattern, int& step) {
  // dy is kept negative so that err is one sum for both axes. From (0,0) to (4,2), err starts at 2
  // and the pixels are (0,0), (1,1), (2,1), (3,2), (4,2); both ends are included.
  int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    if ((pattern >> (15 - step % 16)) & 1) plot(x1, y1, colour);
    // Counts clipped pixels and gaps too, so a dash pattern does not shift where the line enters
    // the view.
    ++step;
    if (x1 == x2 && y1 == y2) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x1 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y1 += sy;
    }
  }
}

// One step counter runs round all four sides, so the dashes carry on across corners. Each side
// starts on the pixel where the last one ended, so a corner takes two pattern bits.
void box(int x1, int y1, int x2, int y2, int colour, std::uint16_t pattern) {
  int step = 0;
  line(x1, y1, x2, y1, colour, pattern, step);
  line(x2, y1, x2, y2, colour, pattern, step);
  line(x2, y2, x1, y2, colour, pattern, step);
  line(x1, y2, x1, y1, colour, pattern, step);
}

// The ROM's palette set-up when its palette mode changes: the analog select
// of port 6Ah and the default entries, written through the ports.
void load_default_palette(int palette_mode) {
  if (palette_mode == 0) {
    // Port 6Ah goes first, as it decides which palette the four ports below write to. Each value
    // holds two entries, so 0x15 on AAh sets entry 1 to 1 and entry 5 to 5.
    port_out(0x6A, 0);
    port_out(0xAE, 0x04);
    port_out(0xAA, 0x15);
    port_out(0xAC, 0x26);
    port_out(0xA8, 0x37);
    return;
  }
  static const std::uint16_t kAnalog[16] = {0x000, 0x00F, 0x0F0, 0x0FF, 0xF00, 0xF0F, 0xFF0, 0xFFF,
                                            0x777, 0x00A, 0x0A0, 0x0AA, 0xA00, 0xA0A, 0xAA0, 0xAAA};
  port_out(0x6A, 1);
  int n = machine().config.board16 ? 16 : 8;
  for (int i = 0; i < n; ++i) {
    port_out(0xA8, static_cast<std::uint8_t>(i));
    port_out(0xAA, static_cast<std::uint8_t>(kAnalog[i] >> 8));
    port_out(0xAC, static_cast<std::uint8_t>((kAnalog[i] >> 4) & 15));
    port_out(0xAE, static_cast<std::uint8_t>(kAnalog[i] & 15));
  }
}

// Four header bytes, then whole bytes a row for each plane: 10 by 16 pixels in 4 planes is 4 + 16
// * 4 * 2 = 132.
std::size_t block_bytes(int w, int h, int planes) {
  return 4 + static_cast<std::size_t>(h) * planes * ((w + 7) / 8);
}

}  // namespace

int grom_planes() {
  const pc98_machine& m = machine();
  if (m.gfx.mono) return 1;
  if (m.rom.palette_mode == 2 && m.config.rom16) return 4;
  return 3;
}

// Rebuilds the ROM state from what the hardware is set to now, writing no port and no VRAM. Screen
// modes 0 to 3 stand for 200-line colour, 200-line mono, 400-line mono and 400-line colour.
int grom_init() {
  pc98_machine& m = machine();
  grom_state& r = m.rom;
  r = grom_state{};
  r.y2 = m.gfx.lines400 ? 399 : 199;
  r.screen_mode = m.gfx.mono ? (m.gfx.lines400 ? 2 : 1) : (m.gfx.lines400 ? 3 : 0);
  // With this and the next line the mode ends as 2 for a 16-colour ROM with the analog palette on,
  // else 0, even if mode_ff[0] is set. grom_color allows for that mismatch.
  r.palette_mode = m.gfx.mode_ff[0] ? (m.config.rom16 ? 2 : 1) : 0;
  if (!m.config.rom16 && r.palette_mode == 1) r.palette_mode = 0;
  r.initialised = true;
  return kRomStatusOk;
}

int grom_screen(int mode, int sw, int access_page, int display_page) {
  pc98_machine& m = machine();
  if (mode != kRomUnchanged) {
    if (mode < 0 || mode > 3) return kRomStatusBadParameter;
    m.rom.screen_mode = mode;
    m.gfx.mono = mode == 1 || mode == 2;
    m.gfx.lines400 = mode >= 2;
  }
  if (sw != kRomUnchanged) m.rom.sw = sw;
  if (access_page != kRomUnchanged) port_out(0xA6, static_cast<std::uint8_t>(access_page & 1));
  if (display_page != kRomUnchanged) port_out(0xA4, static_cast<std::uint8_t>(display_page & 1));
  return kRomStatusOk;
}

int grom_view(int x1, int y1, int x2, int y2, int fill, int border) {
  if (x1 < 0 || y1 < 0 || x2 >= kScreenWidth || y2 >= kScreenHeight || x1 > x2 || y1 > y2)
    return kRomStatusBadParameter;
  // The view is stored before drawing because fill_rect and box clip to it. The border follows the
  // fill so that it stays on top.
  grom_state& r = rom();
  r.x1 = x1;
  r.y1 = y1;
  r.x2 = x2;
  r.y2 = y2;
  if (fill != kRomUnchanged && valid_colour(fill)) fill_rect(x1, y1, x2, y2, fill);
  if (border != kRomUnchanged && valid_colour(border)) box(x1, y1, x2, y2, border, 0xFFFF);
  return kRomStatusOk;
}

int grom_color(int bg, int border, int fg, int palette_mode) {
  grom_state& r = rom();
  if (palette_mode != kRomUnchanged && (palette_mode < 0 || palette_mode > 2))
    return kRomStatusBadParameter;
  if (bg != kRomUnchanged) r.bg = bg & 15;
  if (border != kRomUnchanged) r.border = border & 15;
  if (fg != kRomUnchanged) r.fg = fg & 15;
  if (palette_mode != kRomUnchanged) {
    // A ROM that cannot draw sixteen colours knows only the digital palette.
    int p = machine().config.rom16 ? palette_mode : 0;
    // The second test catches a flip-flop that disagrees with the ROM state, such as after
    // grom_init on an 8-colour ROM with the analog palette on. Asking for the mode already
    // recorded then still reloads the palette.
    if (p != r.palette_mode || (p != 0) != (machine().gfx.mode_ff[0] != 0)) load_default_palette(p);
    r.palette_mode = p;
  }
  return kRomStatusOk;
}

int grom_palette(int entry, int value) {
  const grom_state& r = rom();
  if (r.palette_mode == 0) {
    if (entry < 0 || entry > 7) return kRomStatusBadParameter;
    gfx_device& g = machine().gfx;
    std::uint8_t e[8];
    for (int i = 0; i < 8; ++i) e[i] = g.digital[i];
    e[entry] = static_cast<std::uint8_t>(value & 7);
    static const int kPorts[4] = {0xAE, 0xAA, 0xAC, 0xA8};
    // A digital port holds two entries, so the partner's present value has to be written back too.
    // From the default palette, setting entry 6 to 1 gives hi = 2 and 0x21 on port ACh: entry 2
    // stays 2 and entry 6 becomes 1.
    int hi = entry % 4;
    port_out(static_cast<std::uint16_t>(kPorts[hi]), static_cast<std::uint8_t>(e[hi] << 4 | e[hi + 4]));
    return kRomStatusOk;
  }
  if (entry < 0 || entry > 15) return kRomStatusBadParameter;
  port_out(0xA8, static_cast<std::uint8_t>(entry));
  port_out(0xAA, static_cast<std::uint8_t>((value >> 8) & 15));
  port_out(0xAC, static_cast<std::uint8_t>((value >> 4) & 15));
  port_out(0xAE, static_cast<std::uint8_t>(value & 15));
  return kRomStatusOk;
}

int grom_clear() {
  const grom_state& r = rom();
  fill_rect(r.x1, r.y1, r.x2, r.y2, r.bg);
  return kRomStatusOk;
}

int grom_pset(int x, int y, int colour) {
  if (!valid_colour(colour)) return kRomStatusBadParameter;
  plot(x, y, colour);
  return kRomStatusOk;
}

int grom_line(int x1, int y1, int x2, int y2, int colour, int kind, int style_flag, int style) {
  if (!valid_colour(colour)) return kRomStatusBadParameter;
  std::uint16_t pattern = 0xFFFF;
  // For kind 2 the style is no dash pattern: its low byte becomes the fill colour below, so flag 1
  // with style 2 and colour 7 gives a box filled in 2 and outlined in 7.
  if (style_flag == 1 && kind != 2) pattern = static_cast<std::uint16_t>(style);
  switch (kind) {
    case 0: {
      int step = 0;
      line(x1, y1, x2, y2, colour, pattern, step);
      break;
    }
    case 1: box(x1, y1, x2, y2, colour, pattern); break;
    case 2: {
      int fill = style_flag == 1 ? (style & 0xFF) : colour;
      if (!valid_colour(fill)) return kRomStatusBadParameter;
      fill_rect(x1, y1, x2, y2, fill);
      box(x1, y1, x2, y2, colour, 0xFFFF);
      break;
    }
    default: return kRomStatusBadParameter;
  }
  return kRomStatusOk;
}

int grom_circle(int cx, int cy, int rx, int ry, int colour, int flags, int fill_colour) {
  if (!valid_colour(colour) || rx < 0 || ry < 0) return kRomStatusBadParameter;
  bool filled = (flags & 0x20) != 0;
  if (filled && !valid_colour(fill_colour)) return kRomStatusBadParameter;
  // For each row, the half width of the ellipse (x/rx)^2 + (y/ry)^2 <= 1.
  std::vector<int> half(static_cast<std::size_t>(ry) + 1);
  for (int dy = 0; dy <= ry; ++dy) {
    if (ry == 0) {
      half[0] = rx;
      break;
    }
    double t = 1.0 - static_cast<double>(dy) * dy / (static_cast<double>(ry) * ry);
    // With rx = 10 and ry = 5, row 3 has t = 1 - 9/25 = 0.64, so the half width is 8; adding 0.5
    // rounds to nearest.
    half[static_cast<std::size_t>(dy)] = static_cast<int>(rx * std::sqrt(std::max(0.0, t)) + 0.5);
  }
  if (filled) {
    for (int dy = 0; dy <= ry; ++dy) {
      int w = half[static_cast<std::size_t>(dy)];
      hspan(cx - w, cx + w, cy - dy, fill_colour);
      if (dy) hspan(cx - w, cx + w, cy + dy, fill_colour);
    }
  }
  // Outline: join each row's ends to the next row's, so that it is closed.
  for (int dy = 0; dy <= ry; ++dy) {
    int w = half[static_cast<std::size_t>(dy)];
    int next = dy < ry ? half[static_cast<std::size_t>(dy) + 1] : 0;
    // Starts one past the next row's end, but no later than w, so each row gets a pixel. With half
    // widths 8 and then 6, the first row draws offsets 7 and 8. The last row starts at 0, which
    // closes top and bottom.
    int from = std::min(w, std::max(next + 1, 0));
    if (dy == ry) from = 0;
    for (int x = from; x <= w; ++x) {
      plot(cx + x, cy + dy, colour);
      plot(cx - x, cy + dy, colour);
      plot(cx + x, cy - dy, colour);
      plot(cx - x, cy - dy, colour);
    }
  }
  return kRomStatusOk;
}

// Scanline fill with an explicit stack, so a large area does not deepen the call stack. A seed
// outside the view, or on a pixel of the fill or border colour, paints nothing and returns
// kRomStatusOk.
int grom_paint(int x, int y, int fill_colour, int border_colour) {
  if (!valid_colour(fill_colour) || !valid_colour(border_colour)) return kRomStatusBadParameter;
  if (!in_view(x, y)) return kRomStatusOk;
  auto open = [&](int px, int py) {
    if (!in_view(px, py)) return false;
    int c = read_colour(px, py);
    return c != border_colour && c != fill_colour;
  };
  std::vector<std::pair<int, int>> stack{{x, y}};
  while (!stack.empty()) {
    auto [px, py] = stack.back();
    stack.pop_back();
    if (!open(px, py)) continue;
    int l = px, r = px;
    while (open(l - 1, py)) --l;
    while (open(r + 1, py)) ++r;
    for (int i = l; i <= r; ++i) plot(i, py, fill_colour);
    for (int ny : {py - 1, py + 1}) {
      // One seed is pushed for each open run in the neighbouring row: if 3, 4, 5 and 8 are open, 3
      // and 8 are pushed. The scan left and right widens each when it is popped.
      bool run = false;
      for (int i = l; i <= r; ++i) {
        bool o = open(i, ny);
        if (o && !run) stack.push_back({i, ny});
        run = o;
      }
    }
  }
  return kRomStatusOk;
}

int grom_get(int x1, int y1, int x2, int y2, std::uint8_t* buffer, std::size_t size) {
  if (!buffer || x1 < 0 || y1 < 0 || x2 >= kScreenWidth || y2 >= kScreenHeight || x1 > x2 || y1 > y2)
    return kRomStatusBadParameter;
  int w = x2 - x1 + 1, h = y2 - y1 + 1, planes = grom_planes(), bpr = (w + 7) / 8;
  if (block_bytes(w, h, planes) > size) return kRomStatusBadParameter;
  buffer[0] = static_cast<std::uint8_t>(w & 0xFF);
  buffer[1] = static_cast<std::uint8_t>(w >> 8);
  buffer[2] = static_cast<std::uint8_t>(h & 0xFF);
  buffer[3] = static_cast<std::uint8_t>(h >> 8);
  std::uint8_t* out = buffer + 4;
  for (int row = 0; row < h; ++row) {
    for (int k = 0; k < planes; ++k) {
      for (int b = 0; b < bpr; ++b) {
        std::uint8_t v = 0;
        for (int i = 0; i < 8; ++i) {
          int x = x1 + b * 8 + i;
          // Pixels past x2 pad the last byte with zeros: at width 10 only the top two bits of the
          // second byte carry data.
          if (x <= x2 && plane_bit(k, x, y1 + row)) v |= static_cast<std::uint8_t>(0x80 >> i);
        }
        *out++ = v;
      }
    }
  }
  return kRomStatusOk;
}

int grom_put(int x, int y, const std::uint8_t* buffer, std::size_t size, int mode, int colour_switch,
             int fg, int bg) {
  if (!buffer || size < 4 || mode < 0 || mode > 4) return kRomStatusBadParameter;
  int w = buffer[0] | buffer[1] << 8, h = buffer[2] | buffer[3] << 8;
  // The header holds no plane count, so the block must come from a mode with as many planes as the
  // present one. A colour switch of 1 reads one plane instead and maps its bits to fg and bg.
  int planes = colour_switch == 1 ? 1 : grom_planes(), bpr = (w + 7) / 8;
  if (block_bytes(w, h, planes) > size) return kRomStatusBadParameter;
  const std::uint8_t* rows = buffer + 4;
  for (int row = 0; row < h; ++row) {
    const std::uint8_t* r = rows + static_cast<std::size_t>(row) * planes * bpr;
    for (int col = 0; col < w; ++col) {
      int px = x + col, py = y + row;
      if (!in_view(px, py)) continue;
      auto bit = [&](int k) { return (r[k * bpr + col / 8] >> (7 - col % 8)) & 1; };
      int colour;
      if (colour_switch == 1) {
        colour = bit(0) ? fg : bg;
      } else {
        colour = 0;
        for (int k = 0; k < planes; ++k) colour |= bit(k) << k;
      }
      plot_mode(px, py, colour, mode);
    }
  }
  return kRomStatusOk;
}

int grom_kanji(int x, int y, int code, int mode, int colour_switch, int fg, int bg) {
  if (mode < 0 || mode > 4) return kRomStatusBadParameter;
  bool single = code < 0x100;
  // Codes 0x2921 to 0x2B7E take two bytes but are drawn one column wide, 8 pixels; the others
  // above 0xFF take two halves, the second at x + 8.
  bool narrow = single || (code >= 0x2921 && code <= 0x2B7E);
  int halves = narrow ? 1 : 2;
  for (int half = 0; half < halves; ++half) {
    std::uint8_t rows[16] = {};
    font_glyph_half(static_cast<std::uint16_t>(code), half, rows);
    for (int r = 0; r < 16; ++r) {
      for (int c = 0; c < 8; ++c) {
        bool on = (rows[r] >> (7 - c)) & 1;
        // Without the colour switch, clear bits leave the screen as it is, whatever the mode; with
        // it, they are drawn in bg.
        if (!on && colour_switch != 1) continue;
        plot_mode(x + half * 8 + c, y + r, on ? fg : bg, mode);
      }
    }
  }
  return kRomStatusOk;
}

// Returns -1 for a point outside the view, a value that no colour can have.
int grom_point(int x, int y) {
  if (!in_view(x, y)) return -1;
  return read_colour(x, y);
}

const grom_state& pc98_grom() { return machine().rom; }

}  // namespace mox
