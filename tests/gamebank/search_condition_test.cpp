// The condition of the game search: sqltext.mox read into the clause and the
// statement that the engine runs.
#include "gamebank/search_condition.h"

#include <gtest/gtest.h>

#include <string>

#include "gamebank/gamebank_state.h"
#include "platform/file_io.h"
#include "platform/pc98.h"
#include "tests/tools/tool_run.h"

namespace mox {
namespace {

// Feeds condition text through the search's clause building and compares the results byte for
// byte. The table cases go straight from file bytes through join_condition_lines to
// condition_clause. The ConditionFile tests take the longer path: load_search_condition reads
// sqltext.mox and leaves the clause in the global gb_search, then build_select writes the
// statement there. Because gb_search outlives a test, the tests seed it with old text where a
// leftover could hide a failure.
struct clause_case {
  const char* name;
  std::string file;    // bytes of sqltext.mox
  std::string clause;  // the clause built
  bool has_order;
};

void PrintTo(const clause_case& c, std::ostream* os) { *os << c.name; }

class ConditionClause : public ::testing::TestWithParam<clause_case> {};

TEST_P(ConditionClause, FromFileBytes) {
  const clause_case& c = GetParam();
  // Starts as the opposite of the expected flag, so a condition_clause that leaves it unset fails
  // in either case.
  bool has_order = !c.has_order;
  EXPECT_EQ(condition_clause(join_condition_lines(c.file), has_order), c.clause);
  EXPECT_EQ(has_order, c.has_order);
}

// A # marks a comment only as the very first byte of a line, so " #x" keeps its text and loses
// just the blank. Each \r\n becomes \n, but a last line without an end gets none. "where " is put
// in front unless the text begins with order by, all lower or all upper case; "Order By" therefore
// becomes "where Order By" with the flag false.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConditionClause,
    ::testing::Values(
        clause_case{"Empty", "", "", false},
        clause_case{"OnlyBlankLines", "\r\n  \r\n\t\r\n", "", false},
        clause_case{"CommentsOnly", "# all games\r\n#\r\n", "", false},
        clause_case{"OneTerm", "対局日 >= \"19990101\"\r\n", "where 対局日 >= \"19990101\"\n",
                    false},
        clause_case{"LinesJoinedCommentDropped",
                    "  棋戦名 matches \"名人\"\r\n# not this\r\nand 手合 = \"平手\"",
                    "where 棋戦名 matches \"名人\"\nand 手合 = \"平手\"", false},
        clause_case{"HashNotFirstIsKept", " #x = \"1\"\n", "where #x = \"1\"\n", false},
        clause_case{"OrderByAtStart", "order by 対局日 desc\r\n", "order by 対局日 desc\n", true},
        clause_case{"CapitalOrderByAtStart", "\tORDER BY 対局日\n", "ORDER BY 対局日\n", true},
        clause_case{"WhereThenOrderBy", "戦型 = \"矢倉\" order by 対局日",
                    "where 戦型 = \"矢倉\" order by 対局日", true},
        clause_case{"MixedCaseIsNoOrderBy", "Order By 対局日", "where Order By 対局日", false},
        clause_case{"OrderInsideLiteralIsNoOrderBy", "棋戦名 = \"order by\"",
                    "where 棋戦名 = \"order by\"", false},
        clause_case{"EndsAtCtrlZ", "戦型 = \"矢倉\"\r\n\x1a# junk", "where 戦型 = \"矢倉\"\n",
                    false}),
    [](const ::testing::TestParamInfo<clause_case>& i) { return std::string(i.param.name); });

class ConditionFile : public ::testing::Test {
 protected:
  testing::scratch_db db;
  void SetUp() override {
    pc98_reset_headless();
    database_dir = db.dir;
    gamebank_set_work_dir(db.dir);
    // Runs after database_dir is set, since the statements expected below carry db.dir in the
    // table path.
    ASSERT_EQ(rebuild_table_paths(), 0);
  }
  void TearDown() override { gamebank_set_work_dir(""); }
};

TEST_F(ConditionFile, MissingFileIsCreatedEmptyAndSelectsEverything) {
  bool has_order = true;
  // Old clause and a true flag: the load must overwrite both even when it finds no file.
  gb_search.clause = "where stale";
  ASSERT_EQ(load_search_condition(has_order), 0);
  EXPECT_FALSE(has_order);
  EXPECT_EQ(gb_search.clause, "");
  EXPECT_TRUE(file_exists(sqltext_path().c_str()));
  EXPECT_EQ(testing::read_text_file(sqltext_path()), "");
  (void)build_select(false);
  EXPECT_EQ(gb_search.statement, "select * from " + db.dir + "/MOXDB_B");
}

TEST_F(ConditionFile, OrderByGoesIntoTheStatement) {
  testing::write_text_file(sqltext_path(), "order by 対局日 desc\r\n");
  bool has_order = false;
  ASSERT_EQ(load_search_condition(has_order), 0);
  ASSERT_TRUE(has_order);
  (void)build_select(true);
  // With the flag true the whole clause, its \n included, ends up in the statement.
  EXPECT_EQ(gb_search.statement, "select * from " + db.dir + "/MOXDB_B order by 対局日 desc\n");
}

TEST_F(ConditionFile, UnreadableFileFailsAndKeepsNothingToRun) {
  // The directory itself is missing, so the file cannot be created empty as in the first test.
  gamebank_set_work_dir(db.dir + "/no/such/dir");
  gb_search.clause = "where 戦型 = \"old\"";
  bool has_order = false;
  const std::size_t log = pc98_console_log().size();
  EXPECT_EQ(load_search_condition(has_order), 1);
  EXPECT_NE(pc98_console_log().find("検索条件ファイルオープンエラー", log), std::string::npos);
  // A failed load leaves the former clause in place, so callers must go by the return value 1.
  EXPECT_EQ(gb_search.clause, "where 戦型 = \"old\"");
}

}  // namespace
}  // namespace mox
