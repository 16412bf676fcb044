// The move status window on the headless machine: its lines as bytes and on
// the text plane, both pages, graphics mode, and a window that failed to
// open.
#include "core/view/move_window.h"

#include <gtest/gtest.h>

#include <string>

#include "core/board_ops.h"
#include "platform/sjis.h"
#include "screen/console.h"
#include "screen/vm_store.h"
#include "screen/windows.h"
#include "tests/view/view_fixture.h"

namespace mox {
namespace {

// The Shift-JIS bytes of text row `row` from `column` to the row's end,
// trailing blanks dropped.
std::string text_row(int row, int column) {
  std::string out;
  for (int c = column; c < kTextColumns; ++c) {
    const text_cell cell = pc98_text_cell(c, row);
    if (cell.code < 0x100) {
      out.push_back(static_cast<char>(cell.code));
    } else if (cell.half == 0) {
      unsigned char lead, trail;
      jis_to_sjis(cell.code, lead, trail);
      out.push_back(static_cast<char>(lead));
      out.push_back(static_cast<char>(trail));
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

class MoveWindow : public ::testing::Test {
 protected:
  void SetUp() override { view_fixture::start_board_screen(); }
  void TearDown() override {
    movewin_close();
    win_alloc_fault(0);
  }
};

TEST_F(MoveWindow, ShowsTheMoveMarkNumberAndRest) {
  ASSERT_EQ(movewin_open("指し手", 4, 0), 0);
  movewin_show_move("先手７六歩", 1);
  EXPECT_STREQ(movewin_line(1), "先手   1 手目");
  EXPECT_STREQ(movewin_line(2), "７六歩");
  EXPECT_EQ(text_row(kMoveWindowRow + 1, kMoveWindowColumn), "先手   1 手目");
  EXPECT_EQ(text_row(kMoveWindowRow + 2, kMoveWindowColumn), "７六歩");
  EXPECT_EQ(text_row(kMoveWindowRow - 1, kMoveWindowColumn), "指し手");
  // A longer move replaces both lines whole.
  movewin_show_move("後手３四歩成", 123);
  EXPECT_EQ(text_row(kMoveWindowRow + 1, kMoveWindowColumn), "後手 123 手目");
  EXPECT_EQ(text_row(kMoveWindowRow + 2, kMoveWindowColumn), "３四歩成");
  movewin_clear();
  EXPECT_EQ(text_row(kMoveWindowRow + 1, kMoveWindowColumn), "");
  EXPECT_EQ(text_row(kMoveWindowRow + 2, kMoveWindowColumn), "");
}

// An empty or short text reads nothing beyond its end.
TEST_F(MoveWindow, EmptyTextIsHarmless) {
  ASSERT_EQ(movewin_open("指し手", 3, 0), 0);
  movewin_show_move("", 5);
  EXPECT_STREQ(movewin_line(1), "   5 手目");
  EXPECT_STREQ(movewin_line(2), "");
  movewin_show_move(nullptr, 6);
  EXPECT_STREQ(movewin_line(1), "   6 手目");
  movewin_show_move("先", 7);
  EXPECT_STREQ(movewin_line(1), "先   7 手目");
  EXPECT_STREQ(movewin_line(2), "");
}

TEST_F(MoveWindow, SideToMoveTexts) {
  ASSERT_EQ(movewin_open("指し手", 3, 0), 0);
  struct {
    board_word side;
    int problem;
    const char* text;
  } cases[] = {{0, 0, "手番：先　手"}, {1, 0, "手番：後　手"},  {0, 1, "手番：攻め方"},
               {1, 1, "手番：受け方"}, {-1, 0, "手番：未設定"}, {-1, 1, "手番：未設定"},
               {7, 0, "手番：未設定"}};
  board_array b;
  board_clear(b);
  for (const auto& c : cases) {
    b.w[kSideToMoveWord] = c.side;
    movewin_show_turn(b, c.problem);
    EXPECT_EQ(text_row(kMoveWindowRow, kMoveWindowColumn), c.text);
  }
}

// The window stands on both pages; closing gives both pages back as they were.
TEST_F(MoveWindow, StandsOnBothPagesAndClosesCleanly) {
  const probe::snapshot before = probe::take();
  ASSERT_EQ(movewin_open("指し手", 4, 0), 0);
  const int face = g_settings.Winfrclr;
  ASSERT_NE(face, g_settings.Backclr);
  for (int page = 0; page < kPages; ++page)
    EXPECT_EQ(probe::colour_at(page, 8 * 64 - 3, 100), face);
  for (int y = 40; y < 150; ++y)
    for (int x = 500; x < 640; ++x)
      ASSERT_EQ(probe::colour_at(0, x, y), probe::colour_at(1, x, y)) << x << "," << y;
  movewin_show_move("先手７六歩", 1);
  movewin_close();
  EXPECT_FALSE(movewin_is_open());
  EXPECT_TRUE(probe::take().bytes == before.bytes);
  EXPECT_EQ(text_row(kMoveWindowRow + 1, kMoveWindowColumn), "");
  EXPECT_EQ(vm_open_handles(), 0);
}

// Graphics mode: a blank title for the window, the lines drawn as graphics
// text on both pages and nothing on the console.
TEST_F(MoveWindow, GraphicsModeDrawsOnBothPages) {
  ASSERT_EQ(movewin_open("指し手", 3, 1), 0);
  movewin_show_move("先手７六歩", 1);
  EXPECT_EQ(text_row(kMoveWindowRow + 1, kMoveWindowColumn), "");
  EXPECT_EQ(text_row(kMoveWindowRow - 1, kMoveWindowColumn), "");
  for (int line : {1, 2}) {
    for (int page = 0; page < kPages; ++page) {
      int ink = 0;
      for (int y = 16 * (kMoveWindowRow + line); y < 16 * (kMoveWindowRow + line + 1); ++y)
        for (int x = 8 * kMoveWindowColumn; x < 8 * (kMoveWindowColumn + kMoveWindowWidth); ++x)
          if (probe::colour_at(page, x, y) == g_settings.Winmjclr) ++ink;
      EXPECT_GT(ink, 20) << "line " << line << " page " << page;
    }
  }
  // Cleared lines are the text area's colour again.
  movewin_clear();
  EXPECT_EQ(view_fixture::not_colour(8 * kMoveWindowColumn, 16 * (kMoveWindowRow + 1),
                                     8 * (kMoveWindowColumn + kMoveWindowWidth) - 1,
                                     16 * (kMoveWindowRow + 3) - 1, g_settings.Winbkclr),
            0);
}

TEST_F(MoveWindow, RedrawPutsTheLinesBack) {
  ASSERT_EQ(movewin_open("指し手", 3, 0), 0);
  movewin_show_move("先手７六歩", 1);
  con_locate(kMoveWindowColumn, kMoveWindowRow + 1);
  (void)con_puts("              ");
  ASSERT_EQ(text_row(kMoveWindowRow + 1, kMoveWindowColumn), "");
  EXPECT_EQ(movewin_redraw(), 0);
  EXPECT_EQ(text_row(kMoveWindowRow + 1, kMoveWindowColumn), "先手   1 手目");
  EXPECT_EQ(text_row(kMoveWindowRow + 2, kMoveWindowColumn), "７六歩");
}

// A window that could not be opened at any of its allocations leaves
// nothing behind, and every operation on it does nothing.
TEST_F(MoveWindow, FailedOpenIsHarmless) {
  const probe::snapshot before = probe::take();
  int failures = 0;
  for (int nth = 1; nth <= 8; ++nth) {
    SCOPED_TRACE(nth);
    win_alloc_fault(nth);
    const int r = movewin_open("指し手", 4, 0);
    win_alloc_fault(0);
    if (r == 0) {
      movewin_close();
      continue;
    }
    ++failures;
    EXPECT_FALSE(movewin_is_open());
    EXPECT_EQ(vm_open_handles(), 0);
    const std::string log = pc98_console_log();
    board_array b;
    board_clear(b);
    movewin_show_move("先手７六歩", 1);
    movewin_show_turn(b, 0);
    movewin_clear();
    EXPECT_EQ(movewin_redraw(), 0);
    movewin_close();
    EXPECT_EQ(pc98_console_log(), log);
    EXPECT_TRUE(probe::take().bytes == before.bytes);
  }
  EXPECT_GE(failures, 4) << "each descriptor and each window's blocks can fail";
  EXPECT_NE(movewin_open("指し手", 0, 0), 0);
  EXPECT_NE(movewin_open("指し手", 30, 0), 0);
  EXPECT_FALSE(movewin_is_open());
}

}  // namespace
}  // namespace mox
