// The port bus and the graphics hardware: two pages of four planes, the
// access and display page registers, the mode flip-flop of port 6Ah, the
// digital and analog palettes and the GRCG, with the CPU's view of VRAM.
#include "platform/pc98_devices.h"

#include <cstring>

namespace mox {

// ---- Port bus -----------------------------------------------------------------------

namespace {

void default_out(void*, std::uint16_t, std::uint8_t) {}
std::uint8_t default_in(void*, std::uint16_t) { return 0xFF; }

}  // namespace

// Gives every port a callable handler pair, so bus_out and bus_in need no null test. Earlier
// claims are lost, so devices have to be bound again afterwards.
void bus_reset(port_bus& bus) {
  for (auto& h : bus.table) h = port_handler{default_out, default_in, nullptr};
  bus.log.clear();
  bus.trace = false;
}

// A null out or in is replaced by its default, so a write-only device passes nullptr and its port
// reads 0xFF. A later claim on a port replaces the earlier one, which bind_palette_ports relies
// on. A port of 256 or above is ignored.
void bus_claim(port_bus& bus, std::uint16_t port, port_out_fn out, port_in_fn in, void* device) {
  if (port >= 256) return;
  bus.table[port] = port_handler{out ? out : default_out, in ? in : default_in, device};
}

void bus_out(port_bus& bus, std::uint16_t port, std::uint8_t value) {
  if (bus.trace) bus.log.push_back({port, value, true});
  if (port >= 256) return;
  const port_handler& h = bus.table[port];
  h.out(h.device, port, value);
}

std::uint8_t bus_in(port_bus& bus, std::uint16_t port) {
  std::uint8_t v = 0xFF;
  if (port < 256) {
    const port_handler& h = bus.table[port];
    v = h.in(h.device, port);
  }
  if (bus.trace) bus.log.push_back({port, v, false});
  return v;
}

// ---- VRAM handler sets ---------------------------------------------------------------------

namespace {

void plain_write(gfx_device& g, int plane, std::uint16_t off, std::uint8_t v) {
  g.vram[g.access_page][plane][off] = v;
}
std::uint8_t plain_read(gfx_device& g, int plane, std::uint16_t off) {
  return g.vram[g.access_page][plane][off];
}

// Tile write: whatever the CPU writes, every enabled plane takes its tile.
void tdw_write(gfx_device& g, int, std::uint16_t off, std::uint8_t) {
  for (int k = 0; k < kPlanes; ++k) {
    // The low four bits of the mode disable planes: with 0x8E, bits 1 to 3 are set and only plane
    // 0 is written.
    if ((g.grcg_mode >> k) & 1) continue;
    g.vram[g.access_page][k][off] = g.tile[k];
  }
}
// Tile compare: a bit is set where every enabled plane equals its tile.
std::uint8_t tcr_read(gfx_device& g, int, std::uint16_t off) {
  std::uint8_t r = 0xFF;
  for (int k = 0; k < kPlanes; ++k) {
    if ((g.grcg_mode >> k) & 1) continue;
    // Example for one plane: 0xF0 against tile 0xFF differs in 0x0F, and the inversion leaves
    // 0xF0. ANDing over the planes keeps a bit where all the enabled ones match; with all four
    // disabled the result stays 0xFF.
    r &= static_cast<std::uint8_t>(~(g.vram[g.access_page][k][off] ^ g.tile[k]));
  }
  return r;
}
// Read-modify-write: the byte written is the mask of pixels that take the tiles.
void rmw_write(gfx_device& g, int, std::uint16_t off, std::uint8_t mask) {
  for (int k = 0; k < kPlanes; ++k) {
    if ((g.grcg_mode >> k) & 1) continue;
    std::uint8_t& b = g.vram[g.access_page][k][off];
    // With b = 0x0F, tile 0xFF and mask 0x81: 0x0E is kept, 0x81 is taken, and the result is 0x8F.
    b = static_cast<std::uint8_t>((b & ~mask) | (g.tile[k] & mask));
  }
}

// Has to run after each change of grcg_mode, as vram_write8 and vram_read8 call the pointers
// without looking at the mode. Bit 7 turns the GRCG on and bit 6 then picks read-modify-write:
// 0xC0 gives rmw_write, 0x80 gives tdw_write with tcr_read, and 0x40 alone is still plain access.
void select_vram_handlers(gfx_device& g) {
  if ((g.grcg_mode & 0x80) == 0) {
    g.write8 = plain_write;
    g.read8 = plain_read;
  } else if (g.grcg_mode & 0x40) {
    g.write8 = rmw_write;
    g.read8 = plain_read;
  } else {
    g.write8 = tdw_write;
    g.read8 = tcr_read;
  }
}

// ---- Port handlers --------------------------------------------------------------------------

void out_display_page(void* d, std::uint16_t, std::uint8_t v) {
  static_cast<gfx_device*>(d)->display_page = v & 1;
}
void out_access_page(void* d, std::uint16_t, std::uint8_t v) {
  static_cast<gfx_device*>(d)->access_page = v & 1;
}

void out_grcg_mode(void* d, std::uint16_t, std::uint8_t v) {
  auto& g = *static_cast<gfx_device*>(d);
  g.grcg_mode = v;
  // Restarting at tile 0 lets the next four writes to port 7Eh load planes 0 to 3 in order.
  g.tile_next = 0;
  select_vram_handlers(g);
}
void out_grcg_tile(void* d, std::uint16_t, std::uint8_t v) {
  auto& g = *static_cast<gfx_device*>(d);
  g.tile[g.tile_next] = v;
  g.tile_next = (g.tile_next + 1) % 4;
}

// Digital palette: each port holds two entries, high nibble and low nibble.
void out_digital(void* d, std::uint16_t port, std::uint8_t v) {
  auto& g = *static_cast<gfx_device*>(d);
  int hi = 0, lo = 0;
  switch (port) {
    case 0xA8: hi = 3; lo = 7; break;
    case 0xAA: hi = 1; lo = 5; break;
    case 0xAC: hi = 2; lo = 6; break;
    default: hi = 0; lo = 4; break;
  }
  // For example, 0x37 on port A8h sets entry 3 to 3 and entry 7 to 7; bit 3 of each nibble is
  // dropped.
  g.digital[hi] = (v >> 4) & 7;
  g.digital[lo] = v & 7;
}

// Analog palette: A8h selects the entry, AAh/ACh/AEh set green/red/blue.
void out_analog(void* d, std::uint16_t port, std::uint8_t v) {
  auto& g = *static_cast<gfx_device*>(d);
  int limit = g.board16 ? 16 : 8;
  if (port == 0xA8) {
    g.analog_index = v & 15;
    return;
  }
  // An 8-colour board accepts a selection of 8 to 15 but drops the component writes that follow.
  if (g.analog_index >= limit) return;
  // An entry is 12 bits: green in 11-8, red in 7-4, blue in 3-0. Each port replaces its own
  // nibble, so 0x777 with 15 written to AAh becomes 0xF77.
  std::uint16_t& e = g.analog[g.analog_index];
  int c = v & 15;
  if (port == 0xAA) e = static_cast<std::uint16_t>((e & 0x0FF) | (c << 8));
  else if (port == 0xAC) e = static_cast<std::uint16_t>((e & 0xF0F) | (c << 4));
  else e = static_cast<std::uint16_t>((e & 0xFF0) | c);
}

void bind_palette_ports(gfx_device& g) {
  port_out_fn fn = g.mode_ff[0] ? out_analog : out_digital;
  for (std::uint16_t p : {0xA8, 0xAA, 0xAC, 0xAE}) bus_claim(*g.bus, p, fn, nullptr, &g);
}

// Mode flip-flop 2: value = register * 2 + bit. Switching the analog palette
// changes what the palette ports mean.
void out_mode_ff(void* d, std::uint16_t, std::uint8_t v) {
  auto& g = *static_cast<gfx_device*>(d);
  int reg = (v >> 1) & 7;
  std::uint8_t bit = v & 1;
  bool changed = g.mode_ff[reg] != bit;
  g.mode_ff[reg] = bit;
  // The bus pointer is null until gfx_bind, which binds the palette ports itself.
  if (reg == 0 && changed && g.bus) bind_palette_ports(g);
}

}  // namespace

// Clears the mode registers without touching the bus, so gfx_bind has to follow for the palette
// ports to match mode_ff[0]. Ends by selecting handlers, because write8 and read8 are null in a
// new device.
void gfx_reset(gfx_device& g, bool board16) {
  std::memset(g.vram, 0, sizeof g.vram);
  g.access_page = g.display_page = 0;
  std::memset(g.mode_ff, 0, sizeof g.mode_ff);
  g.board16 = board16;
  for (int i = 0; i < 8; ++i) g.digital[i] = static_cast<std::uint8_t>(i);
  static const std::uint16_t kAnalog[16] = {0x000, 0x00F, 0x0F0, 0x0FF, 0xF00, 0xF0F, 0xFF0, 0xFFF,
                                            0x777, 0x00A, 0x0A0, 0x0AA, 0xA00, 0xA0A, 0xAA0, 0xAAA};
  std::memcpy(g.analog, kAnalog, sizeof g.analog);
  g.analog_index = 0;
  g.grcg_mode = 0;
  std::memset(g.tile, 0, sizeof g.tile);
  g.tile_next = 0;
  g.mono = false;
  g.lines400 = true;
  select_vram_handlers(g);
}

// Stores the bus first, since bind_palette_ports reads it from the device. Run it after bus_reset,
// which would wipe these claims.
void gfx_bind(gfx_device& g, port_bus& bus) {
  g.bus = &bus;
  bus_claim(bus, 0xA4, out_display_page, nullptr, &g);
  bus_claim(bus, 0xA6, out_access_page, nullptr, &g);
  bus_claim(bus, 0x6A, out_mode_ff, nullptr, &g);
  bus_claim(bus, 0x7C, out_grcg_mode, nullptr, &g);
  bus_claim(bus, 0x7E, out_grcg_tile, nullptr, &g);
  bind_palette_ports(g);
}

namespace {

// 4-bit intensity to 8 bits.
std::uint32_t rgb12(std::uint16_t grb) {
  // Multiplying by 17 repeats the nibble, so 15 becomes 0xFF and 0xA becomes 0xAA; 0x0F0 gives
  // 0xFF0000, pure red.
  std::uint32_t g = (grb >> 8) & 15, r = (grb >> 4) & 15, b = grb & 15;
  return (r * 17) << 16 | (g * 17) << 8 | (b * 17);
}

std::uint32_t rgb3(int c) {  // bit 0 blue, bit 1 red, bit 2 green
  return ((c & 2) ? 0xFF0000u : 0) | ((c & 4) ? 0x00FF00u : 0) | ((c & 1) ? 0x0000FFu : 0);
}

}  // namespace

std::uint32_t gfx_pixel_rgb(const gfx_device& g, int page, int x, int y) {
  if (!g.lines400) y /= 2;  // 200 lines: every line shown twice
  // There are 80 bytes a line with the leftmost pixel in bit 7: x = 10, y = 2 is byte 161, bit 5.
  int off = y * 80 + x / 8;
  int bit = 7 - x % 8;
  auto plane_bit = [&](int k) { return (g.vram[page][k][off] >> bit) & 1; };
  if (g.mono) return plane_bit(0) ? 0xFFFFFFu : 0;
  int index = plane_bit(0) | plane_bit(1) << 1 | plane_bit(2) << 2;
  if (g.mode_ff[0]) {
    // Plane 3 counts only with the analog palette on a 16-colour board, so the digital lookup
    // stays within its eight entries.
    if (g.board16) index |= plane_bit(3) << 3;
    return rgb12(g.analog[index]);
  }
  return rgb3(g.digital[index]);
}

// ---- The CPU's view of VRAM -----------------------------------------------------------------

namespace {

int plane_of(std::uint16_t segment) {
  for (int k = 0; k < kPlanes; ++k)
    if (kPlaneSegment[k] == segment) return k;
  return -1;
}

}  // namespace

void vram_write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  gfx_device& g = machine().gfx;
  int k = plane_of(segment);
  if (k < 0 || offset >= kPlaneBytes) return;
  g.write8(g, k, offset, value);
}

std::uint8_t vram_read8(std::uint16_t segment, std::uint16_t offset) {
  gfx_device& g = machine().gfx;
  int k = plane_of(segment);
  if (k < 0 || offset >= kPlaneBytes) return 0;
  return g.read8(g, k, offset);
}

// The low byte goes to the lower address, and each half passes through the handler in force: in
// read-modify-write mode, 0x8001 at offset 0 is mask 0x01 for byte 0 and 0x80 for byte 1.
void vram_write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  vram_write8(segment, offset, static_cast<std::uint8_t>(value & 0xFF));
  vram_write8(segment, static_cast<std::uint16_t>(offset + 1), static_cast<std::uint8_t>(value >> 8));
}

std::uint16_t vram_read16(std::uint16_t segment, std::uint16_t offset) {
  return static_cast<std::uint16_t>(vram_read8(segment, offset) |
                                    vram_read8(segment, static_cast<std::uint16_t>(offset + 1)) << 8);
}

// ---- Ports, low memory and vectors of the machine ----------------------------------------------

void port_out(std::uint16_t port, std::uint8_t value) { bus_out(machine().bus, port, value); }
std::uint8_t port_in(std::uint16_t port) { return bus_in(machine().bus, port); }

std::uint8_t bios_read8(std::uint16_t address) {
  return address < sizeof machine().low ? machine().low[address] : 0;
}
void bios_write8(std::uint16_t address, std::uint8_t value) {
  if (address < sizeof machine().low) machine().low[address] = value;
}

// Vectors are four bytes each, offset word before segment word, low byte first. The table shares
// low with bios_read8, so vector 21h is at address 84h. Masking the number to 8 bits keeps it in
// the first 0x400 bytes.
far_ptr int_get_vector(int number) {
  const std::uint8_t* v = machine().low + (number & 0xFF) * 4;
  return far_ptr{static_cast<std::uint16_t>(v[2] | v[3] << 8), static_cast<std::uint16_t>(v[0] | v[1] << 8)};
}

void int_set_vector(int number, far_ptr vector) {
  std::uint8_t* v = machine().low + (number & 0xFF) * 4;
  v[0] = vector.offset & 0xFF;
  v[1] = vector.offset >> 8;
  v[2] = vector.segment & 0xFF;
  v[3] = vector.segment >> 8;
}

// The ROM's table: services A0h..AFh, entry points 0100h + 10h a service.
std::uint8_t grom_table_read8(std::uint16_t offset) {
  constexpr int kCount = 16;
  if (offset < 2) return offset == 0 ? kCount : 0;
  if (offset < 4) return 0;
  // After the four header bytes come four bytes an entry. Offset 14 is entry 2, field 2: the low
  // byte of 0x0120, so 0x20.
  int entry = (offset - 4) / 4, field = (offset - 4) % 4;
  if (entry >= kCount) return 0;
  std::uint16_t entry_point = static_cast<std::uint16_t>(0x0100 + entry * 0x10);
  switch (field) {
    case 0: return static_cast<std::uint8_t>(0xA0 + entry);
    case 1: return 0;
    case 2: return entry_point & 0xFF;
    default: return entry_point >> 8;
  }
}

// ---- Inspectors ------------------------------------------------------------------------------------

std::uint8_t* pc98_vram(int page, int plane) { return machine().gfx.vram[page & 1][plane & 3]; }
int pc98_access_page() { return machine().gfx.access_page; }
int pc98_display_page() { return machine().gfx.display_page; }
bool pc98_analog_mode() { return machine().gfx.mode_ff[0] != 0; }
int pc98_digital_entry(int entry) { return machine().gfx.digital[entry & 7]; }
int pc98_analog_entry(int entry) { return machine().gfx.analog[entry & 15]; }
int pc98_grcg_mode() { return machine().gfx.grcg_mode; }
int pc98_grcg_tile(int plane) { return machine().gfx.tile[plane & 3]; }

// Clears the log when tracing stops as well as when it starts, so read pc98_port_log before
// switching it off.
void pc98_trace_ports(bool on) {
  port_bus& bus = machine().bus;
  bus.trace = on;
  bus.log.clear();
}
const std::vector<port_bus::access>& pc98_port_log() { return machine().bus.log; }

}  // namespace mox
