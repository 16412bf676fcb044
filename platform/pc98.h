// The emulated PC-9801: the one machine the graphical programs run on.
//
// Ports, the BIOS work-area bytes the system reads and the graphics VRAM are
// emulated at register level, because the screen code writes exact port
// values; the graphics ROM, the console (DOS direct output with its escape
// sequences, the console BIOS), the keyboard, the mouse driver and EMS are
// services at function level. Each device is a module with a reset and a
// bind step that attaches its port handlers to one table-driven port bus.
//
// One machine per process, no threads. The machine starts on first use: it
// reads MOXSCREEN (headless or the SDL window), MOXSCRIPT and MOXSHOT from the
// environment (see platform/host.h); tests call pc98_reset_headless() to get
// a clean headless machine with a script of their own.
//
// Ports used by the system:
//
//   port  dir  device    meaning
//   5Fh   out  timer     wait port: each write takes 0.6 us of machine time
//   6Ah   out  graphics  mode flip-flop: value = register * 2 + bit;
//                        register 0 is the analog (16 of 4096) palette select
//   7Ch   out  GRCG      mode: bit 7 on, bit 6 read-modify-write (else tile
//                        write), bits 0-3 planes NOT written; resets the tile
//                        sequence
//   7Eh   out  GRCG      tile register of plane 0, 1, 2, 3 in turn
//   A4h   out  graphics  display page (bit 0)
//   A6h   out  graphics  access page (bit 0)
//   A8h   out  palette   digital: entries 3 and 7 (e3*16 + e7); analog: index
//   AAh   out  palette   digital: entries 1 and 5;  analog: green 0..15
//   ACh   out  palette   digital: entries 2 and 6;  analog: red 0..15
//   AEh   out  palette   digital: entries 0 and 4;  analog: blue 0..15
//
// BIOS work area (0000:0400 on): 054Ch bit 2 set when the 16-colour board is
// fitted; 0495h the GRCG mode mirror and 0496h..0499h the tile mirrors (the
// screen code writes these itself).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mox {

// ---- Geometry -----------------------------------------------------------------

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 400;
inline constexpr int kPlaneBytes = 32000;   // 80 bytes x 400 lines
inline constexpr int kPlanes = 4;
inline constexpr int kPages = 2;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;

// Video segments of the four planes of the access page.
inline constexpr std::uint16_t kPlaneSegment[kPlanes] = {0xA800, 0xB000, 0xB800, 0xE000};

// ---- Machine configuration -------------------------------------------------------

// What is fitted. Set before the machine starts (pc98_reset_headless takes
// one); MOXHW (comma-separated words: nomouse, noems, no16, rom8) changes the
// defaults of a program started from the environment.
struct pc98_config {
  bool board16 = true;        // 16-colour board: 054Ch bit 2, analog entries 8..15
  bool rom16 = true;          // the graphics ROM draws four planes in 16-colour mode
  bool mouse_driver = true;   // a mouse driver answers its reset
  int ems_pages = 256;        // 16 KB logical pages of EMS; 0 means no EMS driver
};

// ---- Port bus ----------------------------------------------------------------------

// A handler gets its device as context, so a device can be tested alone.
using port_out_fn = void (*)(void* device, std::uint16_t port, std::uint8_t value);
using port_in_fn = std::uint8_t (*)(void* device, std::uint16_t port);

struct port_handler {
  port_out_fn out = nullptr;
  port_in_fn in = nullptr;
  void* device = nullptr;
};

// One entry a port number (the PC-9801 decodes the ports the system uses in
// 0..FFh); ports nobody claimed go to the default handler (writes ignored,
// reads FFh).
struct port_bus {
  port_handler table[256];
  bool trace = false;  // record every access in `log`
  struct access {
    std::uint16_t port;
    std::uint8_t value;
    bool out;
  };
  std::vector<access> log;
};

void bus_reset(port_bus& bus);
// Claims one port for a device (replacing any earlier claim).
void bus_claim(port_bus& bus, std::uint16_t port, port_out_fn out, port_in_fn in, void* device);
void bus_out(port_bus& bus, std::uint16_t port, std::uint8_t value);
[[nodiscard]] std::uint8_t bus_in(port_bus& bus, std::uint16_t port);

// The machine's bus: what the screen code's OUT and IN instructions reach.
void port_out(std::uint16_t port, std::uint8_t value);
[[nodiscard]] std::uint8_t port_in(std::uint16_t port);

// Interrupts are always "enabled" for the emulation (one thread, no
// interrupt sources); these mark the critical sections the code has.
inline void cpu_cli() {}
inline void cpu_sti() {}

// ---- Low memory: vectors and the BIOS work area ------------------------------------

// Bytes 0000:0000 .. 0000:05FF: the interrupt vector table and the BIOS work area.
[[nodiscard]] std::uint8_t bios_read8(std::uint16_t address);
void bios_write8(std::uint16_t address, std::uint8_t value);

// A far pointer as the vector table holds it.
struct far_ptr {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};
[[nodiscard]] far_ptr int_get_vector(int number);
void int_set_vector(int number, far_ptr vector);

// The graphics ROM's vector table at F990:0000: a 16-bit count n, then n
// 4-byte entries (interrupt number, a byte not read, the entry's offset in
// segment F990h). Returns the byte at F990:offset (0 beyond the table).
inline constexpr std::uint16_t kGraphicsRomSegment = 0xF990;
[[nodiscard]] std::uint8_t grom_table_read8(std::uint16_t offset);

// ---- Graphics VRAM as the CPU sees it --------------------------------------------------

// Byte and word access to segment:offset of the plane segments above (the
// planes of the access page). With the GRCG on, writes go through it (tile
// write: the tiles into every enabled plane; read-modify-write: the written
// byte is the mask of pixels that take the tiles) and reads in tile-write
// mode are tile compares. A word is two bytes, the lower address first.
// Offsets from 32000 on and other segments are ignored (reads give 0).
void vram_write8(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
[[nodiscard]] std::uint8_t vram_read8(std::uint16_t segment, std::uint16_t offset);
void vram_write16(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);
[[nodiscard]] std::uint16_t vram_read16(std::uint16_t segment, std::uint16_t offset);

// ---- Graphics ROM services (interrupts A0h..AFh), at function level ----------------------
//
// Coordinates are screen pixels; every drawing is clipped to the view and
// goes to the access page. Colours are palette entries; the ROM writes plane
// k of a pixel with bit k of the colour, for the planes of its mode: plane 0
// only in a monochrome screen mode, planes 0..3 when the palette mode is 16
// of 4096 and the ROM draws four planes (pc98_config::rom16), else 0..2.
// An argument of 255 (colours, modes) leaves that setting unchanged. Each
// returns the status byte (0 done, 5 bad parameter).
//
// Image block (get and put): width and height in pixels (16-bit each), then
// the rows top to bottom, each with ceil(width / 8) bytes for each plane of
// the ROM's mode, plane 0 first, leftmost pixel in bit 7.
//
// Draw modes of put and kanji: 0 set, 1 set inverted, 2 or, 3 and, 4 xor.

inline constexpr int kRomUnchanged = 255;
inline constexpr int kRomStatusOk = 0;
inline constexpr int kRomStatusBadParameter = 5;

[[nodiscard]] int grom_init();                                      // A0h
// Screen mode 0: 200 lines colour, 1: 200 lines monochrome, 2: 400 lines
// monochrome, 3: 400 lines colour; the switch byte is kept.
[[nodiscard]] int grom_screen(int mode, int sw, int access_page, int display_page);  // A1h
// The view rectangle (inclusive); fill colour fills it, border colour draws
// its outline (255: none).
[[nodiscard]] int grom_view(int x1, int y1, int x2, int y2, int fill, int border);  // A2h
// Background, border, foreground colour and palette mode (0 eight digital
// colours, 1 eight of 4096, 2 sixteen of 4096).
[[nodiscard]] int grom_color(int bg, int border, int fg, int palette_mode);  // A3h
// Palette entry := value (3-bit colour in the digital mode, 12-bit GRB in
// the analog modes), written through the palette ports.
[[nodiscard]] int grom_palette(int entry, int value);              // A4h
// Fills the view with the background colour.
[[nodiscard]] int grom_clear();                                     // A5h
[[nodiscard]] int grom_pset(int x, int y, int colour);              // A6h, AH = 1
// kind 0 line, 1 outline box, 2 filled box. With style_flag 1 the style word
// is the fill colour of a filled box, or the 16-bit dash pattern of a line or box.
[[nodiscard]] int grom_line(int x1, int y1, int x2, int y2, int colour, int kind, int style_flag,
                            int style);                             // A7h
// Ellipse with radii rx, ry; flags bit 5 (20h) fills it with fill_colour.
[[nodiscard]] int grom_circle(int cx, int cy, int rx, int ry, int colour, int flags,
                              int fill_colour);                     // A8h
// Flood fill from (x, y) with the fill colour up to pixels of the border colour.
[[nodiscard]] int grom_paint(int x, int y, int fill_colour, int border_colour);  // A9h, AAh
[[nodiscard]] int grom_get(int x1, int y1, int x2, int y2, std::uint8_t* buffer,
                           std::size_t size);                       // ABh
// colour_switch 1: a one-plane image drawn in fg (bits set) on bg (bits clear).
[[nodiscard]] int grom_put(int x, int y, const std::uint8_t* buffer, std::size_t size, int mode,
                           int colour_switch, int fg, int bg);      // ACh
// One character at (x, y): a JIS X 0208 code (16 wide, 8 for the one-column
// rows 0x2921..0x2B7E) or a single byte (8 wide), 16 high, glyph in fg and,
// with colour_switch 1 in the set modes, the rest in bg.
[[nodiscard]] int grom_kanji(int x, int y, int code, int mode, int colour_switch, int fg,
                             int bg);                               // ADh
// Colour of a pixel (of the ROM's planes), or -1 outside the view.
[[nodiscard]] int grom_point(int x, int y);                         // AFh

// ---- Text plane and console -----------------------------------------------------------------
//
// Text attribute byte: bit 0 shown (0 secret), bit 1 blink, bit 2 reverse,
// bit 3 underline, bit 4 vertical line, bits 5..7 colour (bit 5 blue, bit 6
// red, bit 7 green). The normal attribute is E1h (white, shown).
inline constexpr std::uint8_t kTextAttrNormal = 0xE1;

// One cell: a single byte (code < 256, half 0), or one half of a double-byte
// character (JIS code, half 0 left, 1 right; a one-column JIS character takes
// one cell with half 0).
struct text_cell {
  std::uint16_t code = 0x20;
  std::uint8_t half = 0;
  std::uint8_t attr = kTextAttrNormal;
};

// DOS direct console output (function 06h): one byte of Shift-JIS text or of
// an escape sequence. Understood: CR, LF, BS, BEL (bell count), 1Ah (clear),
// 1Eh (home), ESC "[" n "m" (0 normal, 2 vertical line, 4 underline, 5 blink,
// 7 reverse, 8 secret, 30..37 colours, 40..47 reverse colours), ESC "[K",
// ESC "[2J", ESC "[" n "A"/"B"/"C"/"D", ESC "[" row ";" col "H", ESC "[s"/"[u",
// ESC "[>1h"/"[>1l" (function-key line hidden/shown), ESC "[>5h"/"[>5l"
// (cursor hidden/shown), ESC "*" (clear), ESC "=" row col (bytes + 20h).
// The text wraps late: writing column 79 leaves the cursor there, and the
// next character goes to the next line (scrolling at the bottom).
void dos_con_out(std::uint8_t byte);
// Console BIOS (DCh): CL = 0Ch / 0Dh with AX = 0, the 386-byte function-key
// block of all keys; CL = 10h AH = 03h, the cursor to a cell.
inline constexpr std::size_t kFkeyTableBytes = 386;
void cbios_get_fkeys(std::uint8_t* block);
void cbios_put_fkeys(const std::uint8_t* block);
void cbios_locate(int column, int row);

// ---- Keyboard -----------------------------------------------------------------------------------

// PC-98 key codes (keyboard scan codes) of the keys the host and the script send.
enum pc98_key : int {
  kKeyCodeEsc = 0x00,
  kKeyCodeBs = 0x0E,
  kKeyCodeTab = 0x0F,
  kKeyCodeReturn = 0x1C,
  kKeyCodeSpace = 0x34,
  kKeyCodeRollUp = 0x36,
  kKeyCodeRollDown = 0x37,
  kKeyCodeIns = 0x38,
  kKeyCodeDel = 0x39,
  kKeyCodeUp = 0x3A,
  kKeyCodeLeft = 0x3B,
  kKeyCodeRight = 0x3C,
  kKeyCodeDown = 0x3D,
  kKeyCodeHome = 0x3E,
  kKeyCodeHelp = 0x3F,
  kKeyCodeF1 = 0x62,  // F1..F10: 0x62..0x6B
  kKeyCodeShift = 0x70,
  kKeyCodeCtrl = 0x74,
};

// DOS console input without echo (functions 07h and 08h): the next byte of
// the keyboard buffer; waits for one (pumping the host; a headless run whose
// script is spent ends here with "script ended" and exit status 125).
[[nodiscard]] std::uint8_t dos_con_in();
// DOS IOCTL input status of standard input: 255 when a byte waits, else 0.
[[nodiscard]] int dos_con_ready();
// DOS 33h: the Ctrl-Break flag; IOCTL 44h: the device information word of
// standard input (raw bit 20h). Kept as state: a graphical program's Ctrl-C
// is always the byte 3, never a stop.
[[nodiscard]] int dos_get_break();
void dos_set_break(int flag);
[[nodiscard]] int dos_get_devinfo();
void dos_set_devinfo(int info);
// Keyboard BIOS 18h AH = 02h: shift state (bit 0 SHIFT, bit 4 CTRL).
[[nodiscard]] int kbios_shift_state();

// ---- Mouse driver (interrupt 33h), at function level ------------------------------------------

struct mouse_driver_state {
  bool present = true;
  int x = 0, y = 0;              // pointer position, inside the range
  bool left = false, right = false;
  int press_count[2] = {0, 0};   // per button (0 left, 1 right) since last asked
  int release_count[2] = {0, 0};
  int press_x[2] = {0, 0}, press_y[2] = {0, 0};
  int x1 = 0, x2 = 639, y1 = 0, y2 = 399;  // range
  int show_counter = -1;         // pointer shown while 0
  int hot_x = 0, hot_y = 0;
  std::uint16_t shape[32] = {};  // 16 screen-mask words, 16 cursor-mask words, bit 15 leftmost
  int ratio_h = 8, ratio_v = 16;
  int screen = 0;                // value of function 12h
};

// 00h: -1 when a driver is present (state reset: centre, hidden, full range), else 0.
[[nodiscard]] int mdrv_reset();
void mdrv_show();   // 01h: counter + 1, at most 0
void mdrv_hide();   // 02h: counter - 1
// 03h: buttons as 0 up / -1 down, and the position.
void mdrv_read(int& left, int& right, int& x, int& y);
void mdrv_set_pos(int x, int y);  // 04h, clamped to the range
// 05h / 06h: presses (releases) of a button since the last call, and the
// position of the last one; the counter is cleared.
[[nodiscard]] int mdrv_press_count(int button, int& x, int& y);
[[nodiscard]] int mdrv_release_count(int button, int& x, int& y);
void mdrv_set_shape(int hot_x, int hot_y, const std::uint16_t* shape32);  // 09h
void mdrv_set_ratio(int h, int v);     // 0Fh
void mdrv_set_xrange(int x1, int x2);  // 10h
void mdrv_set_yrange(int y1, int y2);  // 11h
void mdrv_set_screen(int value);       // 12h

// ---- EMS (interrupt 67h), at function level ----------------------------------------------------
//
// Status bytes (AH): 0 done, 80h no driver / internal fault, 83h bad handle,
// 87h / 88h not enough pages, 8Ah logical page out of range, 8Bh bad physical page.

inline constexpr int kEmsPageBytes = 16384;
inline constexpr int kEmsPhysicalPages = 4;
inline constexpr std::uint16_t kEmsFrameSegment = 0xD000;

struct ems_mappable_page {
  std::uint16_t segment;
  std::uint16_t physical;
};

[[nodiscard]] int ems_status();                              // 40h
[[nodiscard]] int ems_mappable_count(int& count);            // 5801h
// 5800h: fills `count` entries of the array and returns the number written.
[[nodiscard]] int ems_mappable_array(ems_mappable_page* array, int& count);
[[nodiscard]] int ems_allocate(int pages, int& handle);      // 43h
// 44h: logical page of handle into a physical page; logical 0xFFFF unmaps.
[[nodiscard]] int ems_map(int handle, int logical, int physical);
[[nodiscard]] int ems_release(int handle);                   // 45h
// The bytes a far pointer segment:0 of the page frame reaches (16 KB for
// each physical page, one frame segment 400h apart), or null.
[[nodiscard]] std::uint8_t* ems_frame(std::uint16_t segment);

// ---- Clock ------------------------------------------------------------------------------------------

// Machine time in microseconds since the machine started (or, headless,
// carried over from the program that replaced itself with this one). Waits
// and polls advance it; under SDL it follows real time.
[[nodiscard]] std::int64_t pc98_time_us();
// DOS clock: seconds since 1970 (headless: a fixed start plus machine time).
[[nodiscard]] std::int32_t dos_time();
// Lets machine time pass (headless) or sleeps (SDL), pumping the host.
void pc98_sleep_ms(int ms);
// A program that computes for long and polls its input now and then (the
// mate search) says so here. Under SDL an input poll then takes no machine
// time and does not wait for real time to catch up: the pacing that keeps a
// loop waiting for input from spinning a core would otherwise make each of
// the search's polls cost the poll time of the emulated machine. Waits still
// pace. Headless runs are not affected (their time stays the same).
void pc98_set_computing(bool computing);

// ---- Machine lifecycle ------------------------------------------------------------------------------

// Starts the machine from the environment when it has not started yet
// (every service above does this itself).
void pc98_start();
// A fresh machine on the headless host with `config`, driven by the script
// text `script` (empty: no input), for tests. Resets every device.
void pc98_reset_headless(const pc98_config& config = {}, const std::string& script = {});
// The configuration in force.
[[nodiscard]] const pc98_config& pc98_configuration();
// Before the program replaces itself with another (execv): a headless run
// writes its script position with the machine time of now, so that the next
// program's clock goes on from here and not from the last scripted step.
void pc98_hand_over();
// Shows the screen now (the SDL host presents at most 60 frames a second
// from inside polls and waits on its own).
void pc98_present();

// ---- Inspectors (for tests) ---------------------------------------------------------------------------

// The bytes of one plane of one page (32000).
[[nodiscard]] std::uint8_t* pc98_vram(int page, int plane);
[[nodiscard]] int pc98_access_page();
[[nodiscard]] int pc98_display_page();
// Analog palette select (port 6Ah register 0).
[[nodiscard]] bool pc98_analog_mode();
// The digital palette entries 0..7 (3-bit colours) as the ports hold them.
[[nodiscard]] int pc98_digital_entry(int entry);
// The analog palette entries 0..15 as 12-bit GRB values.
[[nodiscard]] int pc98_analog_entry(int entry);
// GRCG mode byte (port 7Ch) and tile registers.
[[nodiscard]] int pc98_grcg_mode();
[[nodiscard]] int pc98_grcg_tile(int plane);
// The ROM graphics state: screen mode, palette mode, colours, view.
struct grom_state {
  int screen_mode = 3, sw = 0, palette_mode = 0;
  int fg = 7, bg = 0, border = 0;
  int x1 = 0, y1 = 0, x2 = 639, y2 = 399;
  bool initialised = false;
};
[[nodiscard]] const grom_state& pc98_grom();

// Port trace: starts recording every port access (clearing the log).
void pc98_trace_ports(bool on);
[[nodiscard]] const std::vector<port_bus::access>& pc98_port_log();

// Text plane: one cell, the cursor, visibility of the cursor and the
// function-key line, the bell count, and every byte written to the console.
[[nodiscard]] text_cell pc98_text_cell(int column, int row);
void pc98_text_cursor(int& column, int& row);
[[nodiscard]] bool pc98_text_cursor_shown();
[[nodiscard]] bool pc98_fkey_line_shown();
[[nodiscard]] int pc98_bell_count();
[[nodiscard]] const std::string& pc98_console_log();
// The 25 rows of the text plane as UTF-8 lines (each ending in '\n').
[[nodiscard]] std::string pc98_text_dump();
// The function-key block in force.
[[nodiscard]] const std::uint8_t* pc98_fkey_table();

[[nodiscard]] const mouse_driver_state& pc98_mouse();

// The shown screen (display page, palette, text plane, pointer) as 640x400
// pixels 0xRRGGBB.
void pc98_compose(std::uint32_t* pixels);
// Writes the shown screen as a PNG; 0, or -1.
[[nodiscard]] int pc98_write_png(const char* path);
// The host in use ("sdl" or "headless"), and what it showed at its last
// present (false when it cannot tell).
[[nodiscard]] const char* pc98_host_name();
[[nodiscard]] bool pc98_host_read_back(std::uint32_t* pixels);

// ---- Host input (for tests that act as the user) -----------------------------------------------------

// Presses or releases a PC-98 key (Shift included); a press queues the
// key's bytes (its function-key string, with SHIFT its shifted string).
void pc98_key(int key_code, bool down);
// Queues the bytes of one typed character (1 or 2 bytes of Shift-JIS).
void pc98_type(const char* sjis, int bytes);
// Moves the pointer (clamped to the driver's range); presses or releases a
// button (0 left, 1 right).
void pc98_mouse_move(int x, int y);
void pc98_mouse_button(int button, bool down);

}  // namespace mox
