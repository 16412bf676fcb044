// Console output, escape sequences, function keys, input modes and delays,
// checked against the emulated machine's text plane and keyboard.
#include "screen/console.h"

#include "platform/pc98.h"
#include "screen/input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace mox {
namespace {

// The machine is reset before each test, not before each row of a table, so colours and cursor
// positions carry over from row to row. The clear and home in SetUp also write to the console log.
// A test therefore notes the log's size first and looks only at what was added.
class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    pc98_reset_headless();
    con_clear();
    con_home();
  }
  // Bytes written to the console since `mark`.
  static std::string since(std::size_t mark) { return pc98_console_log().substr(mark); }
};

// The output functions return columns, not bytes. A line feed counts as 1 although it writes two
// bytes, and a lead byte with nothing after it counts as 0. Double-byte codes are not always two
// columns wide: 0x8540 and 0x869E take one, and 0x869F, the next code, takes two. The counted run
// stops after five bytes, two kanji and the "a", which makes 2 + 2 + 1 = 5 columns.
TEST_F(Console, WidthTable) {
  struct {
    const char* name;
    std::function<int()> write;
    int columns;
  } cases[] = {
      {"ascii", [] { return con_puts("abc"); }, 3},
      {"kanji", [] { return con_puts("将棋"); }, 4},
      {"mixed", [] { return con_puts("a将b"); }, 4},
      // The trail byte E1h of "ゃ" is a lead byte value; the walk from the
      // start keeps it a trail byte.
      {"trail like lead", [] { return con_puts("ゃa"); }, 3},
      {"half-width kana", [] { return con_putch(0xB1); }, 1},
      {"JIS 2921", [] { return con_putch(0x8540); }, 1},
      {"JIS 2B7E", [] { return con_putch(0x869E); }, 1},
      {"JIS 2C21", [] { return con_putch(0x869F); }, 2},
      {"JIS 287E", [] { return con_putch(0x84FC); }, 2},
      {"line feed", [] { return con_putch(10); }, 1},
      {"lead byte at the end", [] { return con_write("将", 1); }, 0},
      {"counted run", [] { return con_write("将棋ab", 5); }, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.write(), c.columns);
  }
}

// A double-byte code goes out high byte first. The colour's number is not the digit of its
// sequence, as colour 3 sends 35, and colours outside 0 to 7 send nothing.
TEST_F(Console, BytesWritten) {
  struct {
    const char* name;
    std::function<void()> op;
    std::string bytes;
  } cases[] = {
      {"line feed", [] { (void)con_putch(10); }, "\r\n"},
      {"pair", [] { (void)con_putch(0x8B8A); }, "\x8B\x8A"},
      {"dropped lead", [] { (void)con_write("将", 1); }, ""},
      {"attr 12", [] { con_attr(12); }, "\x1b[3m"},
      {"attr 7", [] { con_attr(7); }, "\x1b[7m"},
      {"attr -1", [] { con_attr(-1); }, "\x1b[8m"},
      {"beep", [] { con_beep(); }, "\x07"},
      {"fkey off", [] { con_fkey_off(); }, "\x1b[>1h"},
      {"fkey on", [] { con_fkey_on(); }, "\x1b[>1l"},
      {"clear eol", [] { con_clear_eol(); }, "\x1b[K"},
      {"clear", [] { con_clear(); }, "\x1b[2J"},
      {"cursor on", [] { con_cursor_on(); }, "\x1b[>5l"},
      {"cursor off", [] { con_cursor_off(); }, "\x1b[>5h"},
      {"home", [] { con_home(); }, "\x1e"},
      {"up", [] { con_cursor_up(); }, "\x1b[A"},
      {"down", [] { con_cursor_down(); }, "\x1b[B"},
      {"left", [] { con_cursor_left(); }, "\x1b[D"},
      {"right", [] { con_cursor_right(); }, "\x1b[C"},
      {"colour 0", [] { con_color(0); }, "\x1b[30m"},
      {"colour 3", [] { con_color(3); }, "\x1b[35m"},
      {"colour 7", [] { con_color(7); }, "\x1b[m"},
      {"colour 8", [] { con_color(8); }, ""},
      {"colour -1", [] { con_color(-1); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t mark = pc98_console_log().size();
    c.op();
    EXPECT_EQ(since(mark), c.bytes);
  }
}

TEST_F(Console, TextGoesIntoTheCellsWithTheColour) {
  // Digital colour c gives the attribute's colour bits c << 5 (blue bit 5,
  // red bit 6, green bit 7), shown.
  for (int c = 0; c <= 7; ++c) {
    SCOPED_TRACE(c);
    con_locate(2 * c, 3);
    con_color(c);
    (void)con_putch('X');
    text_cell cell = pc98_text_cell(2 * c, 3);
    EXPECT_EQ(cell.code, 'X');
    // Bit 0 is the shown bit. Colour 3, for example, gives 3 << 5 = 0x60, and 0x61 with that bit.
    EXPECT_EQ(cell.attr, (c << 5) | 1);
  }
  con_color(7);
  con_locate(10, 5);
  EXPECT_EQ(con_puts("ゃa"), 3);
  text_cell left = pc98_text_cell(10, 5), right = pc98_text_cell(11, 5), a = pc98_text_cell(12, 5);
  EXPECT_EQ(left.code, sjis_to_jis(0x82, 0xE1));
  EXPECT_EQ(left.half, 0);
  // Both cells of a wide character hold the same code, and only the half tells left from right.
  EXPECT_EQ(right.code, left.code);
  EXPECT_EQ(right.half, 1);
  EXPECT_EQ(a.code, 'a');
  int col = -1, row = -1;
  pc98_text_cursor(col, row);
  EXPECT_EQ(col, 13);
  EXPECT_EQ(row, 5);
  // The cursor still stands at column 13 after the "a", so the reversed letter lands there.
  con_attr(7);
  (void)con_putch('r');
  EXPECT_NE(pc98_text_cell(13, 5).attr & 0x04, 0);  // reverse
  con_attr(0);
}

TEST_F(Console, CursorLineAndScreenControls) {
  con_locate(10, 5);
  int col = -1, row = -1;
  pc98_text_cursor(col, row);
  EXPECT_EQ(col, 10);
  EXPECT_EQ(row, 5);
  struct {
    void (*op)();
    // The moves build on each other, each starting where the last one ended, so the order of the
    // rows matters.
    int col, row;
  } moves[] = {{con_cursor_right, 11, 5}, {con_cursor_down, 11, 6}, {con_cursor_left, 10, 6},
               {con_cursor_up, 10, 5},    {con_home, 0, 0}};
  for (const auto& m : moves) {
    m.op();
    pc98_text_cursor(col, row);
    EXPECT_EQ(col, m.col);
    EXPECT_EQ(row, m.row);
  }

  con_cursor_off();
  EXPECT_FALSE(pc98_text_cursor_shown());
  con_cursor_on();
  EXPECT_TRUE(pc98_text_cursor_shown());
  con_fkey_off();
  EXPECT_FALSE(pc98_fkey_line_shown());
  con_fkey_on();
  EXPECT_TRUE(pc98_fkey_line_shown());
  int bells = pc98_bell_count();
  con_beep();
  EXPECT_EQ(pc98_bell_count(), bells + 1);

  con_locate(0, 7);
  (void)con_puts("abcd");
  // Clearing starts at the cursor's own cell: from column 1 it takes "bcd" and leaves the "a" in
  // column 0.
  con_locate(1, 7);
  con_clear_eol();
  EXPECT_EQ(pc98_text_cell(0, 7).code, 'a');
  EXPECT_EQ(pc98_text_cell(1, 7).code, ' ');
  EXPECT_EQ(pc98_text_cell(3, 7).code, ' ');
  con_clear();
  EXPECT_EQ(pc98_text_cell(0, 7).code, ' ');
}

// Each function key has a slot of 16 bytes holding ESC, a letter and a NUL, so F3 at offset 32
// sends ESC C. The shifted keys have slots of the same size from kFkeyShiftOffset on, and a NUL in
// the first byte makes a key send nothing.
TEST_F(Console, SuiteKeyLayout) {
  unsigned char layout[kFkeyBlockBytes];
  key_build_layout(layout);
  for (int n = 0; n < 10; ++n) {
    EXPECT_EQ(layout[n * 16], 27);
    EXPECT_EQ(layout[n * 16 + 1], 'A' + n);
    EXPECT_EQ(layout[n * 16 + 2], 0);
    EXPECT_EQ(layout[kFkeyShiftOffset + n * 16], 0);  // SHIFT+F sends nothing
  }
  struct {
    std::size_t at;
    // The editing keys' slots start at 320 and are six bytes apart, so 332 is the third. The
    // letters go on after the J of F10 but do not follow the slots' order.
    char letter;
  } edit[] = {{332, 'K'}, {338, 'L'}, {344, 'P'}, {350, 'M'}, {356, 'O'}, {362, 'Q'}};
  for (const auto& e : edit) {
    EXPECT_EQ(layout[e.at], 27);
    EXPECT_EQ(layout[e.at + 1], e.letter);
  }
  EXPECT_EQ(layout[320], 0);  // first two and last three editing keys: nothing
  EXPECT_EQ(layout[326], 0);
  EXPECT_EQ(layout[368], 0);
  EXPECT_EQ(layout[380], 0);
}

TEST_F(Console, FunctionKeysSendTheSuitesStringsUntilRestored) {
  // This must be a copy, because the pointer leads to the live table that key_set_fkeys changes.
  std::vector<std::uint8_t> before(pc98_fkey_table(), pc98_fkey_table() + kFkeyBlockBytes);
  key_set_fkeys();
  unsigned char layout[kFkeyBlockBytes];
  key_build_layout(layout);
  EXPECT_EQ(std::memcmp(pc98_fkey_table(), layout, kFkeyBlockBytes), 0);

  struct {
    int key;
    int code;
  } cases[] = {{kKeyCodeF1, 0x1B41},        {kKeyCodeF1 + 2, 0x1B43}, {kKeyCodeF1 + 9, 0x1B4A},
               {kKeyCodeIns, 0x1B4B},       {kKeyCodeDel, 0x1B4C},    {kKeyCodeUp, 0x1B50},
               {kKeyCodeLeft, 0x1B4D},      {kKeyCodeRight, 0x1B4F},  {kKeyCodeDown, 0x1B51}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    pc98_key(c.key, true);
    pc98_key(c.key, false);
    // Stops the test here if the key sent nothing, before con_getch is asked for a byte that is
    // not there. A key's string arrives one byte at a time: F3 gives 27 and then 0x43.
    ASSERT_EQ(con_key_ready(), 255);
    EXPECT_EQ(con_getch(), 27);
    EXPECT_EQ(con_getch(), c.code & 0xFF);
    EXPECT_EQ(con_key_ready(), 0);
  }
  // SHIFT+F3 sends nothing in the suite's layout.
  pc98_key(kKeyCodeShift, true);
  EXPECT_NE(key_shift_state() & 1, 0);
  pc98_key(kKeyCodeF1 + 2, true);
  pc98_key(kKeyCodeF1 + 2, false);
  EXPECT_EQ(con_key_ready(), 0);
  pc98_key(kKeyCodeShift, false);
  EXPECT_EQ(key_shift_state() & 1, 0);

  key_restore_fkeys();
  EXPECT_EQ(std::memcmp(pc98_fkey_table(), before.data(), kFkeyBlockBytes), 0);
}

TEST_F(Console, TypedShiftJisArrivesAsOneKey) {
  const char* text = "将";
  pc98_type(text, 2);
  ASSERT_EQ(con_key_ready(), 255);
  // The lead byte is the high byte of the result. The cast compares it as an unsigned 16-bit
  // value, since its top bit is set.
  EXPECT_EQ(static_cast<std::uint16_t>(con_getch()), 0x8FAB);
  pc98_type("\x03", 1);  // Ctrl-C is a key like any other
  EXPECT_EQ(con_getch(), 3);
}

TEST_F(Console, RawAndCookedModes) {
  // Set first, so that the test does not rest on the mode the reset leaves.
  con_cooked();
  EXPECT_EQ(con_get_break(), 1);
  EXPECT_EQ(con_get_devinfo() & 0x20, 0);
  con_raw();
  EXPECT_EQ(con_get_break(), 0);
  EXPECT_EQ(con_break_flag(), 0);
  EXPECT_NE(con_get_devinfo() & 0x20, 0);
  con_cooked();
  EXPECT_EQ(con_get_break(), 1);
  EXPECT_EQ(con_get_devinfo() & 0x20, 0);
}

TEST_F(Console, DelaysCountWaitPortWrites) {
  pc98_trace_ports(true);
  std::int64_t t0 = pc98_time_us();
  // Zero and negative counts must return at once, down to INT32_MIN, which has no positive
  // counterpart in 32 bits.
  con_delay(0);
  con_delay(-5);
  con_delay(INT32_MIN);
  EXPECT_EQ(pc98_time_us(), t0);
  EXPECT_TRUE(pc98_port_log().empty());
  con_delay(10);
  ASSERT_EQ(pc98_port_log().size(), 10u);
  EXPECT_EQ(pc98_port_log()[0].port, 0x5F);
  EXPECT_EQ(pc98_port_log()[0].value, 0);
  pc98_trace_ports(false);
  t0 = pc98_time_us();
  con_delay_short();
  EXPECT_EQ(pc98_time_us() - t0, 600);  // 1000 writes of 0.6 us

  std::int32_t start = dos_time();
  std::int32_t end = con_wait_seconds(2);
  // The wait returns the second at which it ends, start + 2 here, and comes back only once the
  // clock has reached it. A wait of 0 gives the current time.
  EXPECT_EQ(end, start + 2);
  EXPECT_GE(dos_time(), end);
  EXPECT_EQ(con_wait_seconds(0), dos_time());
}

}  // namespace
}  // namespace mox
