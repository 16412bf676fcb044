// The menu bar, dialog buttons, the yes/no box and the message line, driven
// through input scripts as a user would drive them.
#include "screen/menu.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/pc98.h"
#include "platform/script.h"
#include "screen/console.h"
#include "screen/input.h"
#include "screen/settings.h"
#include "screen/startup.h"
#include "screen_fixture.h"
#include "screen/vm_store.h"
#include "screen/windows.h"
#include "vram_probe.h"

namespace mox {
namespace {

void start(const std::string& script) {
  screen_fixture::start_screen(3, script);
  vm_set_mode(3);
}

// Each table ends in a null pointer that is not counted, so kTen has ten cells. Cells are 80
// pixels wide and 16 high, eight to a row, so entries from index 8 on land in a second bar row.
const char* const kEight[] = {"一", "二", "三", "四", "五", "六", "七", "八", nullptr};
const char* const kTen[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", nullptr};
const char* const kSixteen[] = {"0", "1", "2", "3", "4", "5", "6", "7",    "8",
                                "9", "A", "B", "C", "D", "E", "F", nullptr};

// A cell of -1 means nothing was chosen. left and right then tell what the user did instead: -1
// for a press, -2 for a double click, 0 for a button not involved.
struct select_case {
  const char* name;
  const char* const* table;
  const char* script;
  int cell, left, right;
};

TEST(Menu, SelectScripts) {
  // A click at (250, 8) is cell 250 / 80 = 3. One at (100, 20) is column 1 of the second row, 8 +
  // 1 = 9, but with eight cells that row does not exist and the press is reported as a click
  // outside. A chosen cell leaves both buttons at 0.
  const select_case cases[] = {
      {"click on cell 3", kEight, "click L 250 8\n", 3, 0, 0},
      {"click on the second row", kSixteen, "click L 100 20\n", 9, 0, 0},
      {"F10 on ten cells", kTen, "key <F10>\n", 9, 0, 0},
      {"F1 on ten cells", kTen, "key <F1>\n", 0, 0, 0},
      {"F9 on eight cells", kEight, "key <F9>\n", -1, 0, 0},
      {"F1 on sixteen cells", kSixteen, "key <F1>\n", -1, 0, 0},
      {"a letter", kEight, "key q\n", -1, 0, 0},
      {"y = 20 on eight cells is outside", kEight, "click L 100 20\n", -1, -1, 0},
      {"the top pixel row never selects", kEight, "click L 100 0\n", -1, -1, 0},
      {"a click on the board", kEight, "click L 300 200\n", -1, -1, 0},
      {"a right click", kEight, "click R 300 200\n", -1, 0, -1},
      {"a double click", kEight, "dblclick L 300 200\n", -1, -2, 0},
      {"a right double click", kEight, "dblclick R 300 200\n", -1, 0, -2},
      {"Enter on cell 3", kEight, "move 250 8\nkey <ENTER>\n", 3, 0, 0},
      {"Enter on the board", kEight, "move 300 200\nkey <ENTER>\n", -1, -1, 0},
      {"ESC on the board", kEight, "move 300 200\nkey <ESC>\n", -1, 0, -1},
  };
  for (const select_case& c : cases) {
    SCOPED_TRACE(c.name);
    // The user acts a moment after the menu is up (a key typed while the
    // poll still waits for the buttons to be up is read and dropped).
    start(std::string("wait 10\n") + c.script);
    (void)menu_draw(c.table);
    const probe::snapshot drawn = probe::take();
    // No case expects 5, so an output that menu_select leaves unwritten shows up as a failure.
    std::int16_t left = 5, right = 5;
    EXPECT_EQ(menu_select(c.table, left, right), c.cell);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(right, c.right);
    // A chosen cell was drawn pressed and raised again: the bar is as drawn.
    EXPECT_EQ(probe::take().bytes, drawn.bytes);
  }
}

TEST(Menu, DrawAndClear) {
  start("");
  probe::prefill();
  EXPECT_EQ(menu_draw(kTen), 10);
  // Both pages carry the cells: the face colour inside cell 9 (second row).
  for (int page = 0; page < 2; ++page) {
    // Cell 9 is column 1 of row 1, so its top-left pixel is (80, 16); the offsets pick its middle
    // and one pixel on each edge.
    EXPECT_EQ(probe::colour_at(page, 80 + 40, 16 + 8), g_settings.Winfrclr);
    EXPECT_EQ(probe::colour_at(page, 80 + 1, 16 + 0), g_settings.Winfcclr);    // top edge
    EXPECT_EQ(probe::colour_at(page, 80 + 78, 16 + 15), g_settings.Winfdclr);  // bottom edge
  }
  // Text columns are 8 pixels wide, so a cell starting at x 80 has its label at column 10.
  EXPECT_EQ(pc98_text_cell(10, 0).code, 'b');
  EXPECT_EQ(pc98_text_cell(10, 1).code, 'j');
  // Drawing touches both pages but must end with page 0 selected for access.
  EXPECT_EQ(pc98_access_page(), 0);
  menu_draw_cell(9, 1);  // pressed: the edges exchanged
  EXPECT_EQ(probe::colour_at(1, 80 + 1, 16 + 0), g_settings.Winfdclr);
  EXPECT_EQ(menu_clear(kTen), 10);
  for (int page = 0; page < 2; ++page)
    for (int x : {0, 79, 400, 639}) EXPECT_EQ(probe::colour_at(page, x, 8), g_settings.Brack);
  EXPECT_EQ(pc98_text_cell(10, 1).code, ' ');
}

// The first argument is the number of cells. A function key picks the cell of its own index if
// that cell exists, and a bar of more than ten cells takes no function keys at all, not even F1.
TEST(Menu, FkeyCells) {
  EXPECT_EQ(menu_fkey_cell(10, kKeyF1 + 9), 9);
  EXPECT_EQ(menu_fkey_cell(8, kKeyF1 + 8), -1);
  EXPECT_EQ(menu_fkey_cell(8, kKeyF1 + 7), 7);
  EXPECT_EQ(menu_fkey_cell(11, kKeyF1), -1);
  EXPECT_EQ(menu_fkey_cell(10, kKeyF1 + 10), -1);
  EXPECT_EQ(menu_fkey_cell(10, 'A'), -1);
}

TEST(Menu, PollNeverWaits) {
  start("wait 50\nclick L 170 8\n");
  std::int16_t l = 0, r = 0, x = 0, y = 0;
  const std::int64_t t0 = pc98_time_us();
  // The click is due at 50 ms, so this poll must return empty-handed before then, which the time
  // check confirms.
  EXPECT_EQ(menu_poll(8, l, r, x, y), -1);  // nothing yet
  EXPECT_LT(pc98_time_us() - t0, 50'000);
  int cell = -1;
  // The pause lets machine time reach the click, and the limit of 2000 rounds ends the loop if no
  // cell ever comes. x 170 lies in cell 170 / 80 = 2.
  for (int i = 0; i < 2000 && cell < 0; ++i) {
    cell = menu_poll(8, l, r, x, y);
    con_delay_short();
  }
  EXPECT_EQ(cell, 2);
  EXPECT_EQ(l, 0);
}

TEST(Buttons, GridGeometryAndHits) {
  start("");
  win_desc* w = win_new();
  ASSERT_NE(w, nullptr);
  w->column = 10;
  w->row = 5;
  w->width = 50;
  w->height = 4;
  ASSERT_EQ(win_open(w, 0), 0);
  int c = 0, r = 0, x = 0, y = 0;
  // Buttons stand four to a row, 11 text columns apart, starting at column 2 and row 1 of the
  // window. Button 5 is column 1 of row 1: 2 + 11 = 13 across and 1 + 1 = 2 down.
  btn_cell_pos(*w, 5, c, r);
  EXPECT_EQ(c, 13);
  EXPECT_EQ(r, 2);
  btn_cell_xy(*w, 5, x, y);
  EXPECT_EQ(x, (11 + 10 + 2) * 8);
  EXPECT_EQ(y, (1 + 5 + 1) * 16);
  // A button covers 80 by 16 pixels, so x + 79 and y + 15 are its last pixels and x + 80 is
  // already outside.
  EXPECT_EQ(btn_contains(*w, x, y, 5), 1);
  EXPECT_EQ(btn_contains(*w, x + 79, y + 15, 5), 1);
  EXPECT_EQ(btn_contains(*w, x + 80, y, 5), 0);
  EXPECT_EQ(btn_contains(*w, x, y - 1, 5), 0);
  // The position is packed with x in the low 16 bits and y above them; the shift binds tighter
  // than the or. The last argument is the button count, so with 5 only buttons 0 to 4 can be hit.
  EXPECT_EQ(btn_hit(*w, (x + 3) | (y + 3) << 16, 8), 5);
  EXPECT_EQ(btn_hit(*w, (x + 3) | (y + 3) << 16, 5), -1);
  // Buttons repeat every 88 pixels but are 80 wide, so offsets 80 to 87 belong to neither
  // neighbour.
  EXPECT_EQ(btn_hit(*w, (x + 84) | (y + 3) << 16, 8), -1);  // between two buttons
  btn_label(w, 5, "はい");
  // text_copy is indexed by row times the window width plus column. The cast matters where char is
  // signed, since a lead byte above 127 would otherwise compare as negative.
  EXPECT_EQ(w->text_copy[2 * 50 + 13], static_cast<unsigned char>("はい"[0]));
  btn_draw(*w, 5, 0);
  EXPECT_EQ(probe::colour_at(0, x + 40, y + 8), g_settings.Winfrclr);
  EXPECT_EQ(probe::colour_at(0, x + 1, y), g_settings.Winfcclr);
  btn_draw(*w, 5, 1);
  EXPECT_EQ(probe::colour_at(0, x + 1, y), g_settings.Winfdclr);
  win_dispose(w);
}

// A file that cannot be opened gives an empty string, so a dump that was never written fails the
// text checks in the callers.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct confirm_case {
  const char* text;
  const char* keys;
  int answer;
};

// The box shows its question (dumped from the text plane while it waits),
// answers by the key or button, and leaves the screen as it was.
TEST(Confirm, Answers) {
  const confirm_case cases[] = {
      {"", "key <ENTER>", 1},
      {"", "key <ESC>", 0},
      {"", "key y", 1},
      {"", "key N", 0},
      {"", "key Y", 1},
      {"", "key n", 0},
      {"消しますか", "key x\nkey y", 1},
      {"消しますか", "click R 10 300", 0},
      {"消しますか", "click L 10 300", 1},
  };
  // The process id keeps test processes running side by side from reading each other's dump.
  const std::string dump = "/tmp/confirm_text_" + std::to_string(getpid()) + ".txt";
  for (const confirm_case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.keys);
    // The dump comes before the answering key, while the box is still open.
    start("wait 10\ntext " + dump + "\n" + c.keys + "\n");
    probe::prefill();
    const probe::snapshot before = probe::take();
    EXPECT_EQ(win_confirm(c.text), c.answer);
    EXPECT_EQ(probe::take().bytes, before.bytes);
    const std::string shown = slurp(dump);
    // Removed after every case, so an old dump cannot satisfy the next one.
    std::remove(dump.c_str());
    std::istringstream lines(shown);
    std::string line;
    // Eleven reads leave text row 10 in line.
    for (int i = 0; i <= 10; ++i) std::getline(lines, line);
    if (c.text[0] == '\0') {
      // A one-row box at column 40.
      EXPECT_EQ(line.find(sjis_to_utf8("よろしいですか？")), 40u) << line;
    } else {
      // find gives a byte offset, which equals the screen column only while each cell to the left
      // is dumped as one byte.
      EXPECT_EQ(line.find(sjis_to_utf8("消しますか")), 35u) << line;  // (80 - 10) / 2
      std::getline(lines, line);
      EXPECT_EQ(line.find(sjis_to_utf8("よろしいですか？")), 35u) << line;
    }
  }
}

TEST(Confirm, NoMemoryAnswersNo) {
  start("");
  win_alloc_fault(1);
  // Searching from the log's present length ignores anything printed earlier.
  const std::size_t log = pc98_console_log().size();
  EXPECT_EQ(win_confirm("?"), 0);
  EXPECT_NE(pc98_console_log().find("メモリが足りません。", log), std::string::npos);
  win_alloc_fault(0);
}

TEST(MessageLine, ShowsForThreeSecondsOfMachineTime) {
  const std::string dump = "/tmp/msg_text_" + std::to_string(getpid()) + ".txt";
  start("wait 1500\ntext " + dump + "\n");
  const int bells = pc98_bell_count();
  const std::int64_t t0 = pc98_time_us();
  EXPECT_EQ(msg_show("登録しました"), 0);
  const std::int64_t waited = pc98_time_us() - t0;
  EXPECT_GE(waited, 2'000'000);
  EXPECT_LE(waited, 3'100'000);
  EXPECT_EQ(pc98_bell_count(), bells + 1);
  std::istringstream lines(slurp(dump));
  std::remove(dump.c_str());
  std::string line;
  // The first read skips row 0; the message stands on row 1.
  std::getline(lines, line);
  std::getline(lines, line);
  EXPECT_EQ(line.rfind(sjis_to_utf8("登録しました"), 0), 0u) << line;
  EXPECT_EQ(pc98_text_cell(0, 1).code, ' ');  // erased afterwards
}

TEST(MessageLine, CodePrefix) {
  start("");
  probe::prefill();
  const probe::snapshot before = probe::take();
  const std::size_t log = pc98_console_log().size();
  // 255 is printed as four hex digits. The prefix " 00ff :" takes 7 columns and "abc" 3, so the
  // box ends at x 80 inclusive and x 81 keeps its old colour. Row 1 starts at y 16, which leaves y
  // 15 untouched.
  EXPECT_EQ(msg_show_code(255, "abc"), 0);
  EXPECT_NE(pc98_console_log().find(" 00ff :abc", log), std::string::npos);
  // The box behind the line is black again, up to (7 + 3) * 8.
  EXPECT_EQ(probe::colour_at(0, 80, 20), g_settings.Brack);
  EXPECT_EQ(probe::colour_at(0, 81, 20), probe::colour_of(before, 0, 81, 20));
  EXPECT_EQ(probe::colour_at(0, 40, 15), probe::colour_of(before, 0, 40, 15));
  EXPECT_EQ(pc98_text_cell(1, 1).code, ' ');
}

}  // namespace
}  // namespace mox
