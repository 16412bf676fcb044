// Console text, keyboard and function keys of the graphical programs.
//
// All text of the graphical programs is console text on the 80x25 text plane
// laid over the graphics, written byte by byte through the console's direct
// output with the escape sequences below; keys are read without echo. While
// the suite's key layout is in force, F1..F10 and the editing keys send ESC
// and a letter, which the event poll joins into one key code.
//
// Function-key block (the console's key table, 386 bytes):
//
//   bytes     content
//   0-159     F1 .. F10, 16 bytes each: the string the key sends, NUL-padded
//   160-319   SHIFT+F1 .. SHIFT+F10, 16 bytes each
//   320-385   11 editing keys, 6 bytes each; the third to the eighth are
//             INS (332), DEL (338), up (344), left (350), right (356),
//             down (362)
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/sjis.h"  // sjis_lead

namespace mox {

// A key as con_getch returns it: a byte 0..255 or a Shift-JIS pair
// lead*256 + trail; the event poll also gives ESC pairs 27*256 + letter.
using key_code = std::int16_t;

inline constexpr std::size_t kFkeyBlockBytes = 386;
inline constexpr std::size_t kFkeyShiftOffset = 160;
inline constexpr std::size_t kFkeyEditOffset = 320;

// Key codes of the suite's layout as the event poll joins them.
inline constexpr int kKeyF1 = 0x1B41;  // F1..F10: 0x1B41..0x1B4A
inline constexpr int kKeyIns = 0x1B4B;
inline constexpr int kKeyDel = 0x1B4C;
inline constexpr int kKeyLeft = 0x1B4D;
inline constexpr int kKeyRight = 0x1B4F;
inline constexpr int kKeyUp = 0x1B50;
inline constexpr int kKeyDown = 0x1B51;

// JIS X 0208 code of a Shift-JIS pair.
[[nodiscard]] unsigned sjis_to_jis(unsigned char lead, unsigned char trail);
// Display columns of a 16-bit character: 2 for a Shift-JIS pair except the
// one-column rows (JIS 0x2921..0x2B7E), 1 otherwise.
[[nodiscard]] int char_columns(std::uint16_t ch);

// ---- Output: each returns the display columns written ----------------------

// A Shift-JIS pair is written lead byte first; any other value writes its
// low byte, a line feed preceded by a carriage return.
int con_putch(std::uint16_t ch);
// A NUL-terminated text, walked from its start so that a trail byte is never
// taken for a lead byte; a lead byte at the very end is dropped.
int con_puts(const char* text);
// The same for a counted run of bytes.
int con_write(const char* bytes, int count);

// Escape sequences and control bytes.
void con_attr(int n);          // ESC "[" n mod 9 "m"
void con_beep();               // bell
void con_fkey_off();           // hide the function-key line
void con_fkey_on();            // show it
void con_clear_eol();          // erase to the end of the line
void con_clear();              // clear the text screen
void con_cursor_on();
void con_cursor_off();
void con_home();               // cursor to the top-left cell
void con_cursor_up();
void con_cursor_down();
void con_cursor_left();
void con_cursor_right();
// Text colour in the digital numbering 0 black, 1 blue, 2 red, 3 magenta,
// 4 green, 5 cyan, 6 yellow, 7 white (attributes reset); others write nothing.
void con_color(int c);
// Puts the text cursor on a cell (column 0..79, row 0..24).
void con_locate(int column, int row);

// ---- Input and modes --------------------------------------------------------

// Blocks until a key comes; a Shift-JIS lead byte is joined with the next.
[[nodiscard]] key_code con_getch();
// 255 when a key waits, 0 otherwise.
[[nodiscard]] int con_key_ready();
void con_set_break(int flag);
[[nodiscard]] int con_get_break();
[[nodiscard]] int con_break_flag();
[[nodiscard]] int con_get_devinfo();
void con_set_devinfo(int info);
// Ctrl-Break checking off and raw input (Ctrl-C is then key 3), and back.
void con_raw();
void con_cooked();

// ---- Function keys and shift state -------------------------------------------

void key_get_fkeys(unsigned char* block);
void key_put_fkeys(const unsigned char* block);
// The suite's layout in a zeroed block: F1..F10 ESC "A".."J", INS ESC "K",
// DEL ESC "L", up ESC "P", left ESC "M", right ESC "O", down ESC "Q".
void key_build_layout(unsigned char* block);
// Saves the keys in force, then writes the suite's layout.
void key_set_fkeys();
// Writes back the keys saved by key_set_fkeys.
void key_restore_fkeys();
// The shift-key state byte; bit 0 is set while SHIFT is held.
[[nodiscard]] int key_shift_state();

// ---- Delays -------------------------------------------------------------------

// count writes to the wait port; nothing when count <= 0.
void con_delay(std::int32_t count);
// 1000 writes to the wait port: the pause between two polls of a wait loop.
void con_delay_short();
// Waits until the clock (seconds) has reached its start plus n; returns that
// end time.
std::int32_t con_wait_seconds(int n);

}  // namespace mox
