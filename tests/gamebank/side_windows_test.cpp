// The side windows: the move list's pages, the header window's height and
// its game comment, and where the comment window opens.
#include "gamebank/side_windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/text_helpers.h"
#include "platform/pc98.h"
#include "screen/settings.h"
#include "screen/startup.h"
#include "screen/windows.h"
#include "tests/screen/screen_fixture.h"

namespace mox {
namespace {

void start_screen() { screen_fixture::start_screen(3); }

// Line `line` of a window's text copy, trailing blanks dropped.
std::string window_line_text(const win_desc* w, int line) {
  std::string s;
  for (int c = 0; c < w->width; ++c)
    s += static_cast<char>(w->text_copy[line * w->width + c] & 0xFF);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// A game of n moves whose texts are "先手" or "後手" and the move number.
game_record* numbered_game(int n) {
  game_record* g = game_alloc(n);
  g->count = static_cast<std::int16_t>(n);
  for (int i = 0; i < n; ++i)
    std::snprintf(g->moves[i].text, kMoveTextBytes, "%s%d", i % 2 == 0 ? "先手" : "後手", i + 1);
  return g;
}

TEST(MoveList, FortyMovesFillTwoPagesAndEndWithTheCount) {
  start_screen();
  game_record* g = numbered_game(40);
  win_desc* w = open_move_list_window(11);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(show_move_page(w, *g, 0, true), 20);
  EXPECT_EQ(window_line_text(w, 0), "  1:1               2:2");
  EXPECT_EQ(window_line_text(w, 9), " 19:19             20:20");
  EXPECT_EQ(window_line_text(w, 10), "");
  EXPECT_EQ(show_move_page(w, *g, 20, true), 40);
  EXPECT_EQ(window_line_text(w, 0), " 21:21             22:22");
  EXPECT_EQ(window_line_text(w, 9), " 39:39             40:40");
  EXPECT_EQ(window_line_text(w, 10), "まで  40手");
  // Back one page from the end, and nothing before the first.
  EXPECT_EQ(move_list_previous_page(w, *g, 40), 20);
  EXPECT_EQ(window_line_text(w, 0), "  1:1               2:2");
  const int bells = pc98_bell_count();
  EXPECT_EQ(move_list_previous_page(w, *g, 20), 20);
  EXPECT_EQ(pc98_bell_count(), bells + 1);
  close_move_list_window(w);
  game_free(g);
}

TEST(MoveList, OddEndStandsInTheFirstColumn) {
  start_screen();
  game_record* g = numbered_game(3);
  set_header_text(g->header.result, sizeof g->header.result, "先手勝");
  win_desc* w = open_move_list_window(11);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(show_move_page(w, *g, 0, true), 3);
  EXPECT_EQ(window_line_text(w, 1), "  3:3");
  EXPECT_EQ(window_line_text(w, 2), "まで   3手にて 先手勝");
  close_move_list_window(w);
  game_free(g);
}

TEST(HeaderWindow, EightLinesWithoutOptionalFieldsAndTheCutComment) {
  start_screen();
  game_record* g = game_new(nullptr, 10);
  win_desc* plain = open_header_window(*g, 0, 0);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->height, 8);
  EXPECT_EQ(plain->row, (25 - 8) / 2);
  EXPECT_EQ(window_line_text(plain, 0), "先　手　　対局者不詳");
  win_dispose(plain);
  set_header_text(g->header.place, sizeof g->header.place, "東京");
  std::string comment;
  for (int i = 0; i < 200; ++i) comment += "長";
  g->comment = game_text_copy(comment.c_str());
  const std::string extra = header_comment_text(g->comment);
  // Cut whole-character within 364 bytes (the 11-byte prefix leaves the
  // characters on odd offsets), then "   ..." and the closing bracket.
  EXPECT_EQ(extra.size(), 363u + 6 + 2);
  EXPECT_EQ(extra.substr(extra.size() - 8), "   ...」");
  // Nine header lines and eight of comment would not open as one window:
  // the comment is cut further so that the window opens.
  win_desc* full = open_header_window(*g, 0, -1);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->height, 16);
  EXPECT_EQ(window_line_text(full, 6), "対局場所　東京");
  EXPECT_EQ(window_line_text(full, 9).substr(0, 11), "対局注釈 「");
  EXPECT_NE(window_line_text(full, 15).find("   ...」"), std::string::npos);
  win_dispose(full);
  // A short comment is shown whole.
  std::free(g->comment);
  g->comment = game_text_copy("短い注釈");
  win_desc* short_one = open_header_window(*g, 0, -1);
  ASSERT_NE(short_one, nullptr);
  EXPECT_EQ(short_one->height, 10);
  EXPECT_EQ(window_line_text(short_one, 9), "対局注釈 「短い注釈」");
  win_dispose(short_one);
  game_free(g);
}

TEST(CommentWindow, LongCommentOpensWithItsBeginning) {
  screen_fixture::start_screen(3, "wait 200\nclick R 300 300\nwait 2000\n");
  std::string text = "始まり";
  while (text.size() < 4400) text += "長い注釈の文";
  const std::size_t log = pc98_console_log().size();
  show_comment(text.c_str());
  const std::string written = pc98_console_log().substr(log);
  EXPECT_EQ(written.find("ウィンドウのオープンに失敗しました"), std::string::npos);
  EXPECT_NE(written.find("始まり長い注釈の文"), std::string::npos);
}

TEST(CommentWindow, OpensAboveTheBottomRow) {
  struct {
    int row, lines, opens;
  } cases[] = {{20, 10, 14}, {20, 3, 20}, {10, 14, 10}, {10, 15, 9}, {1, 15, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(comment_window_row(c.row, c.lines), c.opens) << c.row << " " << c.lines;
}

}  // namespace
}  // namespace mox
