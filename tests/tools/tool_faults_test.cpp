// The table tools in-process with a file failure at every call in turn: a
// PROBTOOL registration (new, or an update of a stored problem) and a
// deletion, and a GAMETOOL deletion, either complete or leave every table as
// it was (no diagram row without its problem, no problem row with the
// placeholder number, no old problem lost, no comment left of a deleted
// game or problem).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game_oracle.h"
#include "platform/console_text.h"
#include "platform/file_io.h"
#include "probtool_problems.h"
#include "tool_run.h"
#include "tools/gametool/gametool.h"
#include "tools/probtool/probtool.h"

namespace mox::testing {
namespace {

namespace fs = std::filesystem;

class ToolFaults : public ::testing::Test {
 protected:
  scratch_db db;
  int (*tool)(int, char**) = probtool::probtool_main;
  std::map<std::string, std::string> saved;

  void SetUp() override { setenv("MOXDB", db.dir.c_str(), 1); }
  void TearDown() override {
    file_fault_clear();
    unsetenv("MOXDB");
  }
  // Runs PROBTOOL in this process with its output and messages dropped.
  int run(std::vector<std::string> args) {
    std::vector<char*> argv{const_cast<char*>("TOOL")};
    for (std::string& a : args) argv.push_back(a.data());
    int out = dup(1), err = dup(2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    close(null);
    console_reset_for_test(false, false);
    int rc = tool(static_cast<int>(argv.size()), argv.data());
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    return rc;
  }
  void save() {
    saved.clear();
    for (const auto& e : fs::directory_iterator(db.dir)) saved[e.path()] = read_text_file(e.path());
  }
  void restore() {
    for (const auto& e : fs::directory_iterator(db.dir)) {
      if (saved.count(e.path()) == 0) fs::remove(e.path());
    }
    for (const auto& [path, bytes] : saved) write_text_file(path, bytes);
  }
  // Runs the arguments with a failure at call 1, 2, ... until a run meets
  // none; each try starts from the saved files and must leave the tables as
  // `before` when it failed and as `after` when it succeeded.
  void every_call(const std::vector<std::string>& args, const game_table_rows& before,
                  const game_table_rows& after) {
    bool clean = false;
    for (long nth = 1; !clean && nth < 5000; ++nth) {
      restore();
      file_fault_inject(nth, EIO, false);
      int rc = run(args);
      clean = !file_fault_fired();
      file_fault_clear();
      game_table_rows now = expect_game_tables_consistent(db.dir);
      const game_table_rows& want = rc == 0 ? after : before;
      EXPECT_EQ(now.a, want.a) << "fault at call " << nth << ", result " << rc;
      EXPECT_EQ(now.b, want.b) << "fault at call " << nth << ", result " << rc;
      EXPECT_EQ(now.c, want.c) << "fault at call " << nth << ", result " << rc;
      EXPECT_EQ(now.d, want.d) << "fault at call " << nth << ", result " << rc;
      EXPECT_EQ(now.f, want.f) << "fault at call " << nth << ", result " << rc;
      if (::testing::Test::HasFailure()) return;
    }
    EXPECT_TRUE(clean) << "no run without a fault";
  }

  // One stored problem, then the full one registered: the states before
  // and after that registration (the files saved as before).
  void two_problems(game_table_rows* before, game_table_rows* after) {
    std::string base = db.path("base.csa");
    write_text_file(base, one_move_problem());
    ASSERT_EQ(run({"wt", base}), 0);
    write_text_file(db.path("p.csa"), full_problem());
    *before = expect_game_tables_consistent(db.dir);
    save();
    ASSERT_EQ(run({"wt", db.path("p.csa")}), 0);
    *after = expect_game_tables_consistent(db.dir);
    ASSERT_EQ(after->c.size(), 2u);
  }
};

TEST_F(ToolFaults, NewProblem) {
  game_table_rows before, after;
  two_problems(&before, &after);
  every_call({"wt", db.path("p.csa")}, before, after);
}

TEST_F(ToolFaults, UpdateKeepsTheOldProblemOrReplacesIt) {
  game_table_rows before, after;
  two_problems(&before, &after);
  // Its own export registered again: the same rows when it succeeds.
  tool_call c;
  c.args = {"kf", "-c", db.path("p.csa")};
  c.env["MOXDB"] = db.dir;
  write_text_file(db.path("again.csa"), run_tool("PROBTOOL", c).out);
  save();
  every_call({"wt", db.path("again.csa")}, after, after);
}

TEST_F(ToolFaults, DeletionByDiagram) {
  game_table_rows before, after;
  two_problems(&before, &after);
  save();
  every_call({"rm", "-f", db.path("p.csa")}, after, before);
}

TEST_F(ToolFaults, GameDeletion) {
  tool = gametool_main;
  write_text_file(db.path("g.csa"), journey_csa());
  ASSERT_EQ(run({"wt", db.path("g.csa")}), 0);
  game_table_rows before = expect_game_tables_consistent(db.dir);
  save();
  ASSERT_EQ(run({"rm", "-f", "-K", "棋戦名 = \"順位戦\""}), 0);
  game_table_rows after = expect_game_tables_consistent(db.dir);
  ASSERT_EQ(after.b.size(), 2u);
  every_call({"rm", "-f", "-K", "棋戦名 = \"順位戦\""}, before, after);
}

}  // namespace
}  // namespace mox::testing
