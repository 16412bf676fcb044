// GAMETOOL as a program: usage, database directory, console text rule,
// listing lines, conditions, refusals, failed output and Ctrl-C, on a
// scratch database made through the engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_rows.h"
#include "tool_run.h"

namespace mox::testing {
namespace {

const char* const kHeader =
    "対局日   対局者              試合結果 戦型       棋戦名       対局番号\n"
    "----------------------------------------------------------------------\n";

// Three games: plain fields; a 21st players byte that starts a double-byte
// character and empty result, opening and event; an opening and an event
// whose cut would split a character.
std::vector<game_fields> three_games() {
  return {
      {"羽生善治-谷川浩司", "19960213", "先手勝", "角換わり", "名人戦"},
      {"ABCDEFGHIJ-KLMNOPQRS漢字", "", "", "", ""},
      {"A-B", "19950101", "後手勝", "A四間飛車を指す", "B名人戦挑戦者決定戦"},
  };
}

const char* const kLine0 = "96/02/13 羽生善治-谷川浩司     先手勝 角換わり   名人戦       000000\n";
const char* const kLine1 = "         ABCDEFGHIJ-KLMNOPQRS  勝敗？ 戦型不詳   棋戦不詳     000001\n";
const char* const kLine2 = "95/01/01 A-B                   後手勝 A四間飛車  B名人戦挑戦  000002\n";

std::string usage_sjis() {
  return sj(read_text_file(std::string(MOX_TOOLS_GOLDEN_DIR) + "/gametool_usage.txt"));
}

tool_result gametool(const scratch_db& db, std::vector<std::string> args,
                     std::map<std::string, std::string> env = {}) {
  tool_call c;
  c.args = std::move(args);
  c.env = std::move(env);
  c.env["MOXDB"] = db.dir;
  return run_tool("GAMETOOL", c);
}

TEST(GametoolFrame, EveryUsageErrorPrintsTheUsageAndExitsZero) {
  scratch_db db;
  const std::vector<std::vector<std::string>> cases = {
      {},           {"xx"},          {"ls", "-c"}, {"kf", "-n"},   {"rm"},
      {"rm", "-f", "-f"}, {"ls", "-nx"}, {"wt", "-c"}, {"-n", "ls"},
      {"rm", "-f", "-K"}, {"rm", "-f", "-K", ""},     {"wt", "a.csa", "b.csa"},
  };
  const std::string usage = usage_sjis();
  ASSERT_FALSE(usage.empty());
  for (const auto& args : cases) {
    tool_result r = gametool(db, args);
    std::string line;
    for (const auto& a : args) line += a + " ";
    EXPECT_EQ(r.out, usage) << line;
    EXPECT_EQ(r.err, "") << line;
    EXPECT_EQ(r.code, 0) << line;
  }
}

TEST(GametoolFrame, TerminalGetsUtf8RedirectedGetsShiftJis) {
  const std::string golden = read_text_file(std::string(MOX_TOOLS_GOLDEN_DIR) + "/gametool_usage.txt");
  tool_call c;
  c.env["LC_ALL"] = "C.UTF-8";
  tool_result t = run_tool_on_terminal("GAMETOOL", c);
  EXPECT_EQ(t.out, golden);
  EXPECT_EQ(t.code, 0);
  // Redirected under the same locale: the Shift-JIS bytes.
  tool_result p = run_tool("GAMETOOL", c);
  EXPECT_EQ(p.out, sj(golden));
  // A terminal under a locale that is not UTF-8 gets Shift-JIS too.
  c.env["LC_ALL"] = "C";
  tool_result raw = run_tool_on_terminal("GAMETOOL", c);
  EXPECT_EQ(raw.out, sj(golden));
  // Error sentences on standard error follow the same rule; standard output
  // is written before them, so a terminal shows both in order.
  scratch_db db;
  c.args = {"ls"};
  c.env["LC_ALL"] = "C.UTF-8";
  c.env["MOXDB"] = db.dir;
  tool_result err = run_tool_on_terminal("GAMETOOL", c);
  EXPECT_EQ(err.out, u8s(u8"データベース(") + db.dir + u8s(u8"/MOXDB_B)のオープンに失敗しました。\n") +
                         u8s(u8"該当レコードは見つかりません。\n"));
  EXPECT_EQ(err.code, 1);
}

TEST(GametoolFrame, DatabaseDirectoryWithAndWithoutSeparatorAndUnset) {
  scratch_db db;
  make_games(db, three_games());
  const std::string want = "3件 検索しました。\n";
  for (const std::string& dir : {db.dir, db.dir + "/"}) {
    tool_call c;
    c.args = {"ls", "-n"};
    c.env["MOXDB"] = dir;
    c.cwd = "/";
    tool_result r = run_tool("GAMETOOL", c);
    EXPECT_EQ(r.out, want) << dir;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
  }
  tool_call c;
  c.args = {"ls", "-n"};
  c.unset = {"MOXDB"};
  c.cwd = db.dir;
  tool_result r = run_tool("GAMETOOL", c);
  EXPECT_EQ(r.out, want);
  EXPECT_EQ(r.code, 0);
  // Unset and somewhere else: no tables there.
  c.cwd = "/";
  r = run_tool("GAMETOOL", c);
  EXPECT_EQ(r.err, "データベース(MOXDB_B)のオープンに失敗しました。\n");
  EXPECT_EQ(r.out, "該当レコードは見つかりません。\n");
  EXPECT_EQ(r.code, 1);
}

TEST(GametoolFrame, ListingLines) {
  scratch_db db;
  make_games(db, three_games());
  tool_result r = gametool(db, {"ls"});
  EXPECT_EQ(r.out, std::string(kHeader) + kLine0 + kLine1 + kLine2 + "3件 検索しました。\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
}

TEST(GametoolFrame, SortedListingDescending) {
  scratch_db db;
  make_games(db, three_games());
  tool_result r = gametool(db, {"ls", "-K", "order by 対局日 desc"});
  EXPECT_EQ(r.out, std::string(kHeader) + kLine0 + kLine2 + kLine1 + "3件 検索しました。\n");
  EXPECT_EQ(r.code, 0);
  // ls -n with order by counts through the cursor and lists nothing.
  r = gametool(db, {"ls", "-n", "-K", "対局日 > \"1\" order by 対局日"});
  EXPECT_EQ(r.out, "2件 検索しました。\n");
  EXPECT_EQ(r.code, 0);
}

TEST(GametoolFrame, ConditionsWithAndWithoutAnIndex) {
  for (bool indexed : {false, true}) {
    scratch_db db;
    if (indexed) add_event_index(db);
    make_games(db, three_games());
    tool_result r = gametool(db, {"ls", "-K", "棋戦名 = \"名人戦\""});
    EXPECT_EQ(r.out, std::string(kHeader) + kLine0 + "1件 検索しました。\n") << indexed;
    EXPECT_EQ(r.code, 0);
    // In the cursor's order: record order, or the index's key order.
    r = gametool(db, {"ls", "-K", "棋戦名 matches \"名人\""});
    std::string rows = indexed ? std::string(kLine2) + kLine0 : std::string(kLine0) + kLine2;
    EXPECT_EQ(r.out, kHeader + rows + "2件 検索しました。\n") << indexed;
    r = gametool(db, {"ls", "-K", "棋戦名 = \"竜王戦\""});
    EXPECT_EQ(r.out, "該当レコードは見つかりません。\n");
    EXPECT_EQ(r.code, 0);
  }
}

TEST(GametoolFrame, ConditionTypedAtAUtf8TerminalIsShiftJis) {
  scratch_db db;
  make_games(db, three_games());
  const std::string typed = u8s(u8"棋戦名 = \"名人戦\"");
  tool_result r = gametool(db, {"ls", "-n", "-K", typed}, {{"LC_ALL", "C.UTF-8"}});
  EXPECT_EQ(r.out, "1件 検索しました。\n");
  // The same bytes under a locale that is not UTF-8 are taken as they are
  // and name no column of the table.
  r = gametool(db, {"ls", "-n", "-K", typed});
  EXPECT_EQ(r.code, 1);
  // A path is never converted: a directory with a UTF-8 name works.
  scratch_db other;
  std::string dir = other.dir + "/" + u8s(u8"棋譜");
  std::filesystem::create_directory(dir);
  for (const char* t : {"MOXDB_A", "MOXDB_B", "MOXDB_D", "MOXDB_F"}) {
    std::filesystem::copy_file(db.path(std::string(t) + ".scm"), dir + "/" + t + ".scm");
    for (const char* ext : {".dat", ".bmp"}) {
      std::filesystem::copy_file(db.path(std::string(t) + ext), dir + "/" + t + ext);
    }
  }
  tool_call c;
  c.args = {"ls", "-n", "-B", dir + "/MOXDB_B"};
  c.env["LC_ALL"] = "C.UTF-8";
  r = run_tool("GAMETOOL", c);
  EXPECT_EQ(r.out, "3件 検索しました。\n");
}

TEST(GametoolFrame, BadConditionsFail) {
  scratch_db db;
  make_games(db, three_games());
  // A column that does not exist: the clause is refused.
  tool_result r = gametool(db, {"ls", "-K", "nosuch = \"1\""});
  EXPECT_EQ(r.err, "検索条件(where nosuch = \"1\")が間違っています。\n");
  EXPECT_EQ(r.out, "該当レコードは見つかりません。\n");
  EXPECT_EQ(r.code, 1);
  // A pattern that does not compile (an empty one, with no earlier pattern)
  // fails in the fetch: a failed search, never "nothing found" with 0.
  r = gametool(db, {"ls", "-K", "棋戦名 matches \"\""});
  EXPECT_EQ(r.err, "検索条件(where 棋戦名 matches \"\")が間違っています。\n");
  EXPECT_EQ(r.code, 1);
  // The sorted path reports the engine's code.
  r = gametool(db, {"ls", "-K", "nosuch = \"1\" order by 対局日"});
  EXPECT_EQ(r.err, "検索に失敗しました。(rdb_errno=4)\n");
  EXPECT_EQ(r.code, 1);
}

TEST(GametoolFrame, GamesTablePathsThatAreRefused) {
  scratch_db db;
  make_games(db, three_games());
  // A blank or a comma would change the statement that names the table.
  for (const std::string& p : {db.dir + "/x MOXDB_B", db.dir + "/MOXDB_B,MOXDB_A"}) {
    tool_result r = gametool(db, {"ls", "-B", p});
    EXPECT_EQ(r.err, "MOXDB_B(" + p + ") オープンエラー\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.code, 1);
  }
  // A table whose rows are not game rows (the positions table).
  tool_result r = gametool(db, {"ls", "-B", db.path("MOXDB_A")});
  EXPECT_EQ(r.err, "MOXDB_B(" + db.path("MOXDB_A") + ") オープンエラー\n");
  EXPECT_EQ(r.code, 1);
}

TEST(GametoolFrame, FullDiskOnStandardOutput) {
  scratch_db db;
  make_games(db, three_games());
  tool_call c;
  c.args = {"ls"};
  c.env["MOXDB"] = db.dir;
  c.stdout_path = "/dev/full";
  tool_result r = run_tool("GAMETOOL", c);
  EXPECT_EQ(r.err, "GAMETOOL: No space left on device\n");
  EXPECT_EQ(r.code, 1);
}

TEST(GametoolFrame, CtrlCBetweenRowsOfTheListing) {
  scratch_db db;
  make_games(db, three_games());
  // Scan path: the first poll comes before the second row.
  tool_result r = gametool(db, {"ls"}, {{"MOXBREAK", "1"}});
  EXPECT_EQ(r.out, std::string(kHeader) + kLine0 + "1件 検索しました。\n");
  EXPECT_EQ(r.err, "Terminated by Control C\n");
  EXPECT_EQ(r.code, 1);
  // Sorted path: a poll before every row.
  r = gametool(db, {"ls", "-K", "order by 対局日"}, {{"MOXBREAK", "3"}});
  EXPECT_EQ(r.out, std::string(kHeader) + kLine1 + kLine2 + "2件 検索しました。\n");
  EXPECT_EQ(r.err, "Terminated by Control C\n");
  EXPECT_EQ(r.code, 1);
  // A Ctrl-C after the verb's last poll: main's own poll prints the line.
  r = gametool(db, {"ls", "-n"}, {{"MOXBREAK", "3"}});
  EXPECT_EQ(r.out, "3件 検索しました。\n");
  EXPECT_EQ(r.err, "Terminated by Control C\n");
  EXPECT_EQ(r.code, 0);
}

}  // namespace
}  // namespace mox::testing
