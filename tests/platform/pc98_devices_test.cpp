// The other devices of the emulated machine: keyboard and function-key
// strings, the mouse driver, the EMS page store, machine time and the wait
// port, and the text plane as the console writes it.
#include "platform/pc98.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace mox {
namespace {

// Drives the machine's input, mouse, EMS, clock and text devices through the calls a program would
// make, with host events injected by hand and no window. The machine is shared global state, so
// each test resets it first and then depends on the order of its own steps. Console bytes go in
// through con and are judged by the text cells they leave. Keyboard bytes come back through drain,
// which asks dos_con_ready before each read so that it stops at an empty queue.
std::string drain() {
  std::string s;
  while (dos_con_ready()) s.push_back(static_cast<char>(dos_con_in()));
  return s;
}

void con(const std::string& bytes) {
  for (char c : bytes) dos_con_out(static_cast<std::uint8_t>(c));
}

TEST(Keyboard, KeysSendTheStringsOfTheFunctionKeyTable) {
  pc98_reset_headless();
  const struct {
    int code;
    bool shift;
    std::string bytes;
  } defaults[] = {
      {kKeyCodeF1, false, "\x1bS1"}, {kKeyCodeF1 + 9, false, "\x1bS0"}, {kKeyCodeF1, true, ""},
      {kKeyCodeRollUp, false, "\x12"}, {kKeyCodeUp, false, "\x0b"},   {kKeyCodeHome, true, "\x1a"},
      {kKeyCodeReturn, false, "\r"},   {kKeyCodeEsc, false, "\x1b"},  {kKeyCodeBs, false, "\b"},
      {kKeyCodeSpace, true, " "},
  };
  // The queue is drained once per case, after the releases, so a release or a SHIFT press that
  // sent bytes of its own would fail the comparison.
  for (const auto& c : defaults) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code << " shift " << c.shift);
    if (c.shift) pc98_key(kKeyCodeShift, true);
    pc98_key(c.code, true);
    pc98_key(c.code, false);
    if (c.shift) pc98_key(kKeyCodeShift, false);
    EXPECT_EQ(drain(), c.bytes);
  }
  // A table of our own: F3 and SHIFT+F3, and the DEL key.
  std::uint8_t table[kFkeyTableBytes] = {};
  cbios_get_fkeys(table);
  // Strings take 16 bytes each, so F3, at index 2, starts at byte 32 and its shifted string at 160
  // + 32 = 192. Copying three bytes includes the terminating zero, which cuts off whatever the
  // default string had there.
  std::memcpy(table + 2 * 16, "ab", 3);
  std::memcpy(table + 160 + 2 * 16, "\x1bZ", 3);
  table[320 + 3 * 6] = 'D';
  cbios_put_fkeys(table);
  EXPECT_EQ(std::memcmp(pc98_fkey_table(), table, kFkeyTableBytes), 0);
  // F3 is pressed twice without a release and both presses count. The string is chosen by the
  // SHIFT state at the press, and all of them queue in order until the drain.
  pc98_key(kKeyCodeF1 + 2, true);
  pc98_key(kKeyCodeShift, true);
  EXPECT_EQ(kbios_shift_state() & 1, 1);
  pc98_key(kKeyCodeF1 + 2, true);
  pc98_key(kKeyCodeShift, false);
  pc98_key(kKeyCodeDel, true);
  EXPECT_EQ(drain(), "ab\x1bZD");
  EXPECT_EQ(kbios_shift_state(), 0);
  const std::string kanji = "漢";
  // Exactly two bytes are typed but the whole literal is compared, so the literal must be encoded
  // in two bytes; UTF-8 would make it three.
  pc98_type(kanji.data(), 2);
  EXPECT_EQ(drain(), kanji);
}

TEST(MouseDriver, StateCountersAndRange) {
  pc98_reset_headless();
  EXPECT_EQ(mdrv_reset(), -1);
  EXPECT_EQ(pc98_mouse().show_counter, -1);
  int l, r, x, y;
  mdrv_read(l, r, x, y);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 200);
  mdrv_show();
  mdrv_show();
  EXPECT_EQ(pc98_mouse().show_counter, 0);  // at most 0
  mdrv_hide();
  mdrv_hide();
  EXPECT_EQ(pc98_mouse().show_counter, -2);

  pc98_mouse_move(100, 50);
  pc98_mouse_button(0, true);
  pc98_mouse_button(0, true);  // held: no second press
  mdrv_read(l, r, x, y);
  EXPECT_EQ(l, -1);
  EXPECT_EQ(r, 0);
  pc98_mouse_move(110, 60);
  pc98_mouse_button(0, false);
  pc98_mouse_button(1, true);
  pc98_mouse_button(1, false);
  int px, py;
  // The position is the one at the press, 100,50, although the pointer has since moved to 110,60.
  EXPECT_EQ(mdrv_press_count(0, px, py), 1);
  EXPECT_EQ(px, 100);
  EXPECT_EQ(py, 50);
  EXPECT_EQ(mdrv_press_count(0, px, py), 0);  // cleared by the call
  EXPECT_EQ(mdrv_release_count(0, px, py), 1);
  EXPECT_EQ(mdrv_press_count(1, px, py), 1);
  EXPECT_EQ(mdrv_release_count(1, px, py), 1);

  // The limits are put in order as 200..300, and the pointer is pulled in at once: x goes from 110
  // to 200, while y 60 already fits.
  mdrv_set_xrange(300, 200);  // given backwards
  mdrv_set_yrange(10, 1000);
  mdrv_read(l, r, x, y);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 60);
  pc98_mouse_move(639, -5);
  mdrv_read(l, r, x, y);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 10);
  mdrv_set_pos(0, 399);
  mdrv_read(l, r, x, y);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 399);

  std::uint16_t shape[32];
  for (int i = 0; i < 32; ++i) shape[i] = static_cast<std::uint16_t>(i);
  mdrv_set_shape(3, 4, shape);
  EXPECT_EQ(pc98_mouse().hot_x, 3);
  EXPECT_EQ(pc98_mouse().shape[31], 31);

  pc98_config none;
  none.mouse_driver = false;
  pc98_reset_headless(none);
  EXPECT_EQ(mdrv_reset(), 0);
}

TEST(Ems, PagesKeepTheirBytesAcrossMappings) {
  pc98_reset_headless();
  EXPECT_EQ(ems_status(), 0);
  int n = 0;
  ASSERT_EQ(ems_mappable_count(n), 0);
  ASSERT_EQ(n, kEmsPhysicalPages);
  ems_mappable_page pages[kEmsPhysicalPages];
  ASSERT_EQ(ems_mappable_array(pages, n), 0);
  EXPECT_EQ(pages[0].segment, kEmsFrameSegment);
  EXPECT_EQ(pages[3].segment, kEmsFrameSegment + 3 * 0x400);
  EXPECT_EQ(pages[2].physical, 2);

  int h = 0, h2 = 0;
  ASSERT_EQ(ems_allocate(3, h), 0);
  ASSERT_EQ(ems_map(h, 1, 0), 0);
  std::uint8_t* frame = ems_frame(kEmsFrameSegment);
  ASSERT_NE(frame, nullptr);
  // Fills logical page 1 through physical page 0. Mapping page 2 there must hide these bytes, and
  // mapping page 1 at physical 3 must bring them back.
  std::memset(frame, 0x5A, kEmsPageBytes);
  ASSERT_EQ(ems_map(h, 2, 0), 0);
  EXPECT_EQ(ems_frame(kEmsFrameSegment)[0], 0);
  ASSERT_EQ(ems_map(h, 1, 3), 0);
  EXPECT_EQ(ems_frame(kEmsFrameSegment + 0xC00)[kEmsPageBytes - 1], 0x5A);

  // The handle owns logical pages 0..2 and the frame has physical pages 0..3, so 3 and 4 are each
  // the first value out of range.
  EXPECT_EQ(ems_map(h, 3, 0), 0x8A);
  EXPECT_EQ(ems_map(h, 0, 4), 0x8B);
  EXPECT_EQ(ems_map(h + 100, 0, 0), 0x83);
  // With 3 of 256 pages held, 253 are free: 257 exceeds the whole store, 254 only what is left,
  // and each has its own error code.
  EXPECT_EQ(ems_allocate(257, h2), 0x87);
  EXPECT_EQ(ems_allocate(254, h2), 0x88);
  ASSERT_EQ(ems_allocate(253, h2), 0);
  EXPECT_NE(h2, h);
  ASSERT_EQ(ems_release(h), 0);
  EXPECT_EQ(ems_release(h), 0x83);
  EXPECT_EQ(ems_allocate(3, h), 0);  // its pages are free again
  // A segment inside the frame that is not the start of a page gives no pointer.
  EXPECT_EQ(ems_frame(kEmsFrameSegment + 0x100), nullptr);

  pc98_config none;
  none.ems_pages = 0;
  pc98_reset_headless(none);
  EXPECT_EQ(ems_status(), 0x80);
  EXPECT_EQ(ems_allocate(1, h), 0x80);
  EXPECT_EQ(ems_frame(kEmsFrameSegment), nullptr);
}

TEST(Clock, WaitPortSleepAndDosTimeAreVirtual) {
  pc98_reset_headless();
  const std::int64_t t0 = pc98_time_us();
  for (int i = 0; i < 1000; ++i) port_out(0x5F, 0);
  // Each write to the port advances machine time by 0.6 us, so 1000 writes make 600.
  EXPECT_EQ(pc98_time_us() - t0, 600);
  pc98_sleep_ms(5);
  EXPECT_EQ(pc98_time_us() - t0, 5600);
  const std::int32_t d0 = dos_time();
  pc98_sleep_ms(2000);
  EXPECT_EQ(dos_time() - d0, 2);
  EXPECT_GE(d0, 1767225600);
}

TEST(TextPlane, ConsoleBytesToCells) {
  pc98_reset_headless();
  // Late wrap: the last column leaves the cursor there.
  con("\x1b[1;80HZ");
  int col, row;
  pc98_text_cursor(col, row);
  EXPECT_EQ(col, 79);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(pc98_text_cell(79, 0).code, 'Z');
  // The wrap waits for this next character, which lands in column 0 of row 1.
  con("Y");
  EXPECT_EQ(pc98_text_cell(0, 1).code, 'Y');

  // A kanji takes two cells; attributes; positioning; the dump in UTF-8.
  con("\x1b[5;10H\x1b[7m漢\x1b[0mx");
  // Escape sequences count from 1 and cells from 0, so 5;10 is column 9, row 4.
  EXPECT_EQ(pc98_text_cell(9, 4).code, 0x3441);
  EXPECT_EQ(pc98_text_cell(9, 4).half, 0);
  EXPECT_EQ(pc98_text_cell(10, 4).half, 1);
  EXPECT_EQ(pc98_text_cell(9, 4).attr, kTextAttrNormal | 0x04);
  EXPECT_EQ(pc98_text_cell(11, 4).attr, kTextAttrNormal);
  const std::string dump = pc98_text_dump();
  // The dump drops trailing blanks, and the kanji appears once although it fills two cells.
  EXPECT_NE(dump.find("\n\n\n         \xe6\xbc\xa2x\n"), std::string::npos);  // UTF-8 漢

  con("\a\a\x1b[>1h\x1b[>5h");
  EXPECT_EQ(pc98_bell_count(), 2);
  EXPECT_FALSE(pc98_fkey_line_shown());
  EXPECT_FALSE(pc98_text_cursor_shown());
  con("\x1b[2J");
  EXPECT_EQ(pc98_text_cell(9, 4).code, 0x20);
  pc98_text_cursor(col, row);
  EXPECT_EQ(col + row, 0);
  EXPECT_EQ(pc98_console_log().substr(0, 8), "\x1b[1;80HZ");

  // Without the function-key line the text scrolls at row 24.
  con("\x1b[25;1Hlast\nnext");
  // The line feed scrolls "last" up to row 23 but keeps the column, so "next" starts at column 4.
  EXPECT_EQ(pc98_text_cell(0, 23).code, 'l');
  EXPECT_EQ(pc98_text_cell(4, 24).code, 'n');
}

}  // namespace
}  // namespace mox
