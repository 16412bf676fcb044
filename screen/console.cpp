// Console output with widths, escape sequences, key input, function keys
// and the wait-port delays, over the machine's console and keyboard services.
#include "screen/console.h"

#include "platform/pc98.h"
#include "platform/sjis.h"

#include <cstring>

namespace mox {
namespace {

void out_bytes(const char* s) {
  for (; *s != '\0'; ++s) dos_con_out(static_cast<unsigned char>(*s));
}

// The key strings in force before the suite's layout was written.
unsigned char g_saved_fkeys[kFkeyBlockBytes];

}  // namespace

unsigned sjis_to_jis(unsigned char s1, unsigned char s2) { return sjis_pair_to_jis(s1, s2); }

// A JIS code between the two bounds takes one column: the pair 0x8540 maps to 0x2921 and counts 1,
// while 0x82A0 maps to 0x2422 and counts 2.
int char_columns(std::uint16_t ch) {
  unsigned char lead = static_cast<unsigned char>(ch >> 8);
  if (!sjis_lead(lead)) return 1;
  unsigned jis = sjis_to_jis(lead, static_cast<unsigned char>(ch & 0xFF));
  return (jis >= 0x2921 && jis <= 0x2B7E) ? 1 : 2;
}

// Only the high byte decides: when it is no lead byte, it is dropped and the low byte alone goes
// out. The result is 1 even for control bytes, which move no column.
int con_putch(std::uint16_t ch) {
  unsigned char lead = static_cast<unsigned char>(ch >> 8);
  if (sjis_lead(lead)) {
    dos_con_out(lead);
    dos_con_out(static_cast<unsigned char>(ch & 0xFF));
    return char_columns(ch);
  }
  unsigned char b = static_cast<unsigned char>(ch & 0xFF);
  if (b == 10) dos_con_out(13);
  dos_con_out(b);
  return 1;
}

// Walks whole characters, so a pair reaches con_putch as one 16-bit value and a trail byte is
// never tested as a lead. The sum is in columns, which can be less than the byte count.
int con_write(const char* bytes, int count) {
  int columns = 0;
  for (int i = 0; i < count; ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (sjis_lead(b)) {
      if (i + 1 >= count) break;  // a lead byte at the very end is dropped
      unsigned char t = static_cast<unsigned char>(bytes[++i]);
      columns += con_putch(static_cast<std::uint16_t>((b << 8) | t));
    } else {
      columns += con_putch(b);
    }
  }
  return columns;
}

int con_puts(const char* text) { return con_write(text, static_cast<int>(std::strlen(text))); }

void con_attr(int n) {
  // The second modulo brings negative n into 0..8, so one digit is enough: -1 gives -1, then 8,
  // then 8.
  int d = ((n % 9) + 9) % 9;
  char seq[] = {27, '[', static_cast<char>('0' + d), 'm', 0};
  out_bytes(seq);
}

void con_beep() { dos_con_out(7); }
void con_fkey_off() { out_bytes("\x1b[>1h"); }
void con_fkey_on() { out_bytes("\x1b[>1l"); }
void con_clear_eol() { out_bytes("\x1b[K"); }
void con_clear() { out_bytes("\x1b[2J"); }
void con_cursor_on() { out_bytes("\x1b[>5l"); }
void con_cursor_off() { out_bytes("\x1b[>5h"); }
void con_home() { dos_con_out(30); }
void con_cursor_up() { out_bytes("\x1b[A"); }
void con_cursor_down() { out_bytes("\x1b[B"); }
void con_cursor_left() { out_bytes("\x1b[D"); }
void con_cursor_right() { out_bytes("\x1b[C"); }

void con_color(int c) {
  // Indexed by the digital colour number, whose order differs from the ANSI one: 1 (blue) is 34
  // and 2 (red) is 31. Entry 7 resets every attribute, a reverse set by con_attr included.
  static const char* const kSeq[8] = {"[30m", "[34m", "[31m", "[35m",
                                      "[32m", "[36m", "[33m", "[m"};
  if (c < 0 || c > 7) return;
  dos_con_out(27);
  out_bytes(kSeq[c]);
}

void con_locate(int column, int row) { cbios_locate(column, row); }

key_code con_getch() {
  // DOS reads with (08h) or without (07h) break checking by the flag; in a
  // graphical program Ctrl-C is the byte 3 either way.
  unsigned char b = dos_con_in();
  if (sjis_lead(b)) {
    unsigned char t = dos_con_in();
    // The result is a signed 16-bit value, so pairs come out negative: 0x82A0 is returned as
    // -32096. Cast to uint16_t before comparing or splitting it.
    return static_cast<key_code>((b << 8) | t);
  }
  return b;
}

int con_key_ready() { return dos_con_ready() != 0 ? 255 : 0; }
void con_set_break(int flag) { dos_set_break(flag); }
int con_get_break() { return dos_get_break(); }
int con_break_flag() { return dos_get_break(); }
int con_get_devinfo() { return dos_get_devinfo(); }
void con_set_devinfo(int info) { dos_set_devinfo(info & 0xFF); }

// Sets bit 0x20 of the device information and leaves the others; con_cooked clears the same bit
// with the mask 0xDF.
void con_raw() {
  con_set_break(0);
  con_set_devinfo(con_get_devinfo() | 0x20);
}

void con_cooked() {
  con_set_break(1);
  con_set_devinfo(con_get_devinfo() & 0xDF);
}

void key_get_fkeys(unsigned char* block) { cbios_get_fkeys(block); }
void key_put_fkeys(const unsigned char* block) { cbios_put_fkeys(block); }

void key_build_layout(unsigned char* block) {
  // Zeroing first leaves the shifted function keys and the editing keys not listed below with
  // empty strings.
  std::memset(block, 0, kFkeyBlockBytes);
  for (int n = 0; n < 10; ++n) {
    block[n * 16] = 27;
    block[n * 16 + 1] = static_cast<unsigned char>('A' + n);
  }
  struct {
    std::size_t at;
    char letter;
  } const edit[] = {{332, 'K'}, {338, 'L'}, {344, 'P'}, {350, 'M'}, {356, 'O'}, {362, 'Q'}};
  for (const auto& e : edit) {
    block[e.at] = 27;
    block[e.at + 1] = static_cast<unsigned char>(e.letter);
  }
}

// The keys in force must be read before the new layout is written. There is one save area, so a
// second call without key_restore_fkeys between them would save the suite's own layout over the
// original.
void key_set_fkeys() {
  unsigned char layout[kFkeyBlockBytes];
  key_build_layout(layout);
  key_get_fkeys(g_saved_fkeys);
  key_put_fkeys(layout);
}

void key_restore_fkeys() { key_put_fkeys(g_saved_fkeys); }

int key_shift_state() { return kbios_shift_state(); }

void con_delay(std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i) port_out(0x5F, 0);
}

void con_delay_short() { con_delay(1000); }

std::int32_t con_wait_seconds(int n) {
  // The clock counts whole seconds, so the wait can fall short by up to one: n = 1 ends at the
  // next tick. With n <= 0 it returns at once.
  std::int32_t end = dos_time() + n;
  while (dos_time() < end) pc98_sleep_ms(1);
  return end;
}

}  // namespace mox
