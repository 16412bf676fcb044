// One search run in-process on the headless screen, for what the screen
// only shows for a moment: the messages of a failed run, and what an early
// end puts back (list window, pointer, cursor, the previous result file).
#include "gamebank/search_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gamebank/game_list.h"
#include "gamebank/search_condition.h"
#include "platform/file_io.h"
#include "platform/pc98.h"
#include "screen/input.h"
#include "screen/settings.h"
#include "screen/startup.h"
#include "tests/gamebank/gamebank_fixture.h"

namespace mox {
namespace {

class SearchRunInProcess : public ::testing::Test {
 protected:
  gamebank_fixture::game_db db{gamebank_fixture::suite_paths()};

  // A started headless screen whose script answers the run's prompt.
  void start(const std::string& script = "wait 8000\nclick L 300 300\nwait 8000\n") {
    gamebank_fixture::screen_on_db(db.dir, script);
  }
  void TearDown() override { gamebank_set_work_dir(""); }

  std::string log_since(std::size_t at) const { return pc98_console_log().substr(at); }
  std::string path(const char* name) const { return db.dir + "/" + name; }
};

TEST_F(SearchRunInProcess, ConditionTheEngineRefusesIsMessageFive) {
  start();
  for (const char* condition : {"Order By 対局日\r\n", "対局日 >= 19990101\r\n"}) {
    testing::write_text_file(path("sqltext.mox"), condition);
    const std::size_t log = pc98_console_log().size();
    EXPECT_NE(run_search(), 0);
    EXPECT_NE(log_since(log).find("検索条件が間違っています"), std::string::npos) << condition;
    EXPECT_EQ(testing::read_text_file(path("dbbno.mox")), "");
    start();
  }
}

TEST_F(SearchRunInProcess, ConditionFileThatCannotBeReadEndsTheRun) {
  start("");
  // A directory in place of sqltext.mox opens but cannot be read.
  std::filesystem::create_directory(path("sqltext.mox"));
  const std::string previous = result_line(4, 0);
  testing::write_text_file(path("dbbno.mox"), previous);
  gb_search.clause = "where 戦型 = \"矢倉\"";
  const std::size_t log = pc98_console_log().size();
  EXPECT_NE(run_search(), 0);
  EXPECT_NE(log_since(log).find("検索条件ファイルの読出しに失敗しました"), std::string::npos);
  // Nothing ran: the previous result stays as it was.
  EXPECT_EQ(testing::read_text_file(path("dbbno.mox")), previous);
}

TEST_F(SearchRunInProcess, EarlyEndPutsBackWindowPointerAndCursor) {
  start("");
  std::filesystem::create_directory(path("dbbno.mox"));  // cannot be written
  const int depth = evt_target_stack().count;
  const int shown = pc98_mouse().show_counter;
  const std::size_t log = pc98_console_log().size();
  EXPECT_NE(run_search(), 0);
  EXPECT_NE(log_since(log).find("検索結果ファイルオープンエラー"), std::string::npos);
  EXPECT_EQ(evt_target_stack().count, depth);   // the list window is closed
  EXPECT_EQ(pc98_mouse().show_counter, shown);  // the pointer is back
  EXPECT_FALSE(pc98_text_cursor_shown());
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  evt_get_clip(x1, y1, x2, y2);
  EXPECT_EQ(x2, 639);
  EXPECT_EQ(y2, 399);
  // The list window's text area is blank again.
  EXPECT_EQ(pc98_text_cell(10, 12).code & 0xFF, ' ');
}

TEST_F(SearchRunInProcess, SortedSelectionShowsItsStatus) {
  start();
  testing::write_text_file(path("sqltext.mox"), "order by 対局日\r\n");
  // The games table disappears between the paths being built and the run.
  std::filesystem::remove(path("MOXDB_B.dat"));
  const std::size_t log = pc98_console_log().size();
  EXPECT_NE(run_search(), 0);
  const std::string said = log_since(log);
  EXPECT_NE(said.find(" 00c9 :データベース(MOXDB_B)のオープンに失敗しました"), std::string::npos)
      << said;
}

}  // namespace
}  // namespace mox
