// Internals of the emulated PC-9801: the devices, their reset and bind
// steps, and the one machine that holds them. Only platform/ includes this.
#pragma once

#include "platform/host.h"
#include "platform/pc98.h"
#include "platform/script.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace mox {

// ---- Graphics: planes, pages, palette, GRCG -----------------------------------------

struct gfx_device;
using vram_write_fn = void (*)(gfx_device& g, int plane, std::uint16_t offset, std::uint8_t v);
using vram_read_fn = std::uint8_t (*)(gfx_device& g, int plane, std::uint16_t offset);

struct gfx_device {
  std::uint8_t vram[kPages][kPlanes][kPlaneBytes];
  int access_page = 0;
  int display_page = 0;
  std::uint8_t mode_ff[8] = {};  // port 6Ah registers; [0] analog palette
  bool board16 = true;
  std::uint8_t digital[8] = {};
  std::uint16_t analog[16] = {};
  int analog_index = 0;
  std::uint8_t grcg_mode = 0;
  std::uint8_t tile[4] = {};
  int tile_next = 0;
  // The handler set of the CPU's view of VRAM: switched when port 7Ch is written.
  vram_write_fn write8 = nullptr;
  vram_read_fn read8 = nullptr;
  // Display timing as the ROM's screen service set it.
  bool mono = false;
  bool lines400 = true;
  port_bus* bus = nullptr;
};

void gfx_reset(gfx_device& g, bool board16);
void gfx_bind(gfx_device& g, port_bus& bus);
// Plane byte of the access page, bypassing the GRCG (for the ROM services).
inline std::uint8_t* gfx_plane(gfx_device& g, int plane) { return g.vram[g.access_page][plane]; }
// The palette index of a shown pixel (display page) and its colour 0xRRGGBB.
[[nodiscard]] std::uint32_t gfx_pixel_rgb(const gfx_device& g, int page, int x, int y);

// ---- Graphics ROM ---------------------------------------------------------------------

// Planes the ROM draws in its current mode (1, 3 or 4).
[[nodiscard]] int grom_planes();

// ---- Text plane and console -----------------------------------------------------------------

struct text_device {
  text_cell cells[kTextRows][kTextColumns];
  int col = 0, row = 0;
  bool pending_wrap = false;
  std::uint8_t attr = kTextAttrNormal;
  bool cursor_shown = true;
  bool fkey_shown = true;
  int saved_col = 0, saved_row = 0;
  int esc_state = 0;  // 0 none, 1 after ESC, 2 in ESC "[", 3 ESC "=" row, 4 ESC "=" col
  std::string esc_args;
  int esc_row = 0;
  std::uint8_t lead = 0;  // pending Shift-JIS lead byte
  int bells = 0;
  std::string log;
  std::uint8_t fkeys[kFkeyTableBytes] = {};
};

void text_reset(text_device& t);
void text_out(text_device& t, std::uint8_t byte);
// 8x16 (half 0 of a single byte, one-column JIS) or the 8 columns of one half
// of a 16x16 glyph: 16 rows, bit 7 leftmost. False when the font lacks it.
bool font_glyph_half(std::uint16_t code, int half, std::uint8_t rows[16]);

// ---- Keyboard --------------------------------------------------------------------------------

struct keyboard_device {
  std::deque<std::uint8_t> buffer;
  bool shift = false;
  bool ctrl = false;
  int break_flag = 1;
  int devinfo = 0x80D3;
};

void keyboard_reset(keyboard_device& k);
// The bytes a key press sends with the function-key table in force.
void keyboard_press(keyboard_device& k, const std::uint8_t* fkeys, int key_code);

// ---- EMS -------------------------------------------------------------------------------------

struct ems_device {
  int total_pages = 0;  // 0: no driver
  int used_pages = 0;
  int next_handle = 1;
  std::map<int, std::vector<std::vector<std::uint8_t>>> handles;
  struct mapping {
    int handle = 0;
    int logical = -1;
  } mapped[kEmsPhysicalPages];
  std::vector<std::uint8_t> unmapped;  // what an unmapped frame page shows
};

void ems_reset(ems_device& e, int pages);

// ---- The machine ----------------------------------------------------------------------------

struct pc98_machine {
  bool started = false;
  bool test_mode = false;  // set up by pc98_reset_headless: polls never end the run
  pc98_config config;
  port_bus bus;
  std::uint8_t low[0x600] = {};
  gfx_device gfx;
  grom_state rom;
  text_device text;
  keyboard_device kbd;
  mouse_driver_state mouse;
  ems_device ems;
  std::int64_t now_ns = 0;
  std::int32_t dos_epoch = 0;
  host h;
  bool headless = true;
  bool computing = false;  // pc98_set_computing: input polls unpaced under SDL
  std::int64_t last_present_us = -1000000;
  std::int64_t last_pump_ns = 0;
  std::string shot_path;
  std::vector<std::uint32_t> frame;
};

// The machine, started from the environment on first use.
pc98_machine& machine();
// One poll of the host: lets `advance_ns` of machine time pass, applies the
// input that is due, presents a frame when one is due, and ends a headless
// run whose script is spent while the program reads input.
void machine_poll(host_poll_kind kind, std::int64_t advance_ns);
// Applies one host event to the devices.
void machine_apply(const host_event& e);
// Why the SDL host could not open (SDL's own text).
const char* sdl_error_text();
// Ends a headless run: screenshot to MOXSHOT, "script ended", exit 125.
[[noreturn]] void machine_script_ended();

}  // namespace mox
