// The game-list dialog in-process on the headless screen: one choice, marks
// with 全数選択, dragging, 中止 and 実行, pages, and a listed game whose
// header was deleted since the search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/table.h"
#include "gamebank/game_list.h"
#include "platform/pc98.h"
#include "screen/input.h"
#include "screen/settings.h"
#include "screen/startup.h"
#include "screen/windows.h"
#include "tests/gamebank/gamebank_fixture.h"

namespace mox {
namespace {

// Line k of the list window opened by the dialog (text row 6).
std::string line_y(int k) { return std::to_string((6 + k) * 16 + 8); }
// Cells of the top button row are 80 pixels wide and clicked in their middle: cell 7 gives 7 * 80
// + 40 = 600. The y of 8 passed with them is the middle of text row 0.
std::string cell_x(int cell) { return std::to_string(cell * 80 + 40); }

class ListDialog : public ::testing::Test {
 protected:
  // gtest builds a new fixture object for each test, so the game deleted in the last test is
  // missing only there.
  gamebank_fixture::game_db db{gamebank_fixture::suite_paths()};

  // The script must end in a newline, or its last command would run into the closing wait.
  void start(const std::string& script) {
    gamebank_fixture::screen_on_db(db.dir, "wait 200\n" + script + "wait 2000\n");
  }
  void TearDown() override { gamebank_set_work_dir(""); }

  static std::vector<result_entry> entries(int n) {
    std::vector<result_entry> e(static_cast<std::size_t>(n));
    // Numbers repeat after 5 because the database holds games 0..5; entry 12 of a list of 13 is
    // game 0 again.
    for (int i = 0; i < n; ++i) e[static_cast<std::size_t>(i)].number = i % 6;
    return e;
  }
  static std::vector<int> marks(const std::vector<result_entry>& e) {
    std::vector<int> m;
    for (const result_entry& x : e) m.push_back(x.mark);
    return m;
  }
};

TEST_F(ListDialog, MarksTable) {
  struct {
    const char* name;
    std::string script;
    std::vector<int> before, after;
  } cases[] = {
      {"ClicksThenRun",
       "click L 300 " + line_y(0) + "\nclick L 300 " + line_y(2) + "\nclick L " + cell_x(7) +
           " 8\n",
       {0, 0, 0, 0},
       {1, 0, 1, 0}},
      {"RightClickUnmarks",
       "click R 300 " + line_y(1) + "\nclick L " + cell_x(7) + " 8\n",
       {1, 1, 0, 0},
       {1, 0, 0, 0}},
      {"DragMarksEveryLinePassed",
       "move 300 " + line_y(0) + "\npress L\nmove 300 " + line_y(1) + "\nmove 300 " + line_y(2) +
           "\nrelease L\nclick L " + cell_x(7) + " 8\n",
       {0, 0, 0, 0},
       {1, 1, 1, 0}},
      {"AllThenRun",
       "click L " + cell_x(4) + " 8\nclick L " + cell_x(7) + " 8\n",
       {0, 0, 0, 0},
       {1, 1, 1, 1}},
      {"NoneThenRun",
       "click L " + cell_x(5) + " 8\nclick L " + cell_x(7) + " 8\n",
       {1, 0, 1, 1},
       {0, 0, 0, 0}},
      {"CancelGivesBackTheMarks",
       "click L " + cell_x(4) + " 8\nclick L " + cell_x(6) + " 8\n",
       {0, 1, 0, 0},
       {0, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    start(c.script);
    std::vector<result_entry> e = entries(4);
    for (std::size_t i = 0; i < e.size(); ++i) e[i].mark = static_cast<std::int16_t>(c.before[i]);
    // The result is 0 for 中止 as well as for 実行, so only the marks tell the two endings apart.
    EXPECT_EQ(select_games(e, true), 0) << c.name;
    EXPECT_EQ(marks(e), c.after) << c.name;
  }
}

TEST_F(ListDialog, OneChoiceOnTheSecondPage) {
  // 次頁 then the first line of page 2 (entry 12); 前頁 at page 0 only rings.
  start("click L " + cell_x(1) + " 8\nclick L " + cell_x(0) + " 8\nclick L " + cell_x(0) +
        " 8\nclick L 300 " + line_y(0) + "\n");
  std::vector<result_entry> e = entries(13);
  // The counter may already hold bells of earlier tests in this process, so only the increase is
  // checked.
  const int bells = pc98_bell_count();
  // With false the click on a line ends the dialog by itself; the script has no 実行.
  EXPECT_EQ(select_games(e, false), 0);
  EXPECT_EQ(pc98_bell_count(), bells + 2);  // 前頁 on the first page, 次頁 on the last
  std::vector<int> expected(13, 0);
  expected[12] = 1;
  EXPECT_EQ(marks(e), expected);
}

TEST_F(ListDialog, DeletedHeaderEndsThePageWithMessageTen) {
  testing::tool_call c;
  c.args = {"rm", "-f", "-K", "対局者 = \"甲22-乙22\""};
  c.env["MOXDB"] = db.dir;
  ASSERT_EQ(testing::run_tool("GAMETOOL", c).code, 0);
  start("");
  win_desc* w = open_list_window(6);
  ASSERT_NE(w, nullptr);
  rdb_table* b = rdb_open_table(gb.table_b.c_str());
  ASSERT_NE(b, nullptr);
  std::vector<result_entry> e = entries(6);  // games 0..5, game 3 deleted
  // The search for the message starts here, so that older console text cannot satisfy it.
  const std::size_t log = pc98_console_log().size();
  // Entries 0, 1 and 2 precede the deleted game, hence 3.
  EXPECT_EQ(show_list_page(e, 0, b, w), 3);
  EXPECT_NE(pc98_console_log().find("検索レコードが見つかりません", log), std::string::npos);
  (void)rdb_close_table(b);
  close_list_window(w);
}

}  // namespace
}  // namespace mox
