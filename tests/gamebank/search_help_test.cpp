// The shipped help of the game search, DBBSQL.HLP: it names every column of
// MOXDB_B, and every example in it (its lines indented by four blanks) runs
// through the same clause building and engine calls as a search, finding at
// least one game of the suite's fixture database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/query.h"
#include "engine/schema.h"
#include "engine/sort_store.h"
#include "engine/table.h"
#include "gamebank/search_condition.h"
#include "tests/gamebank/gamebank_fixture.h"

namespace mox {
namespace {

std::string help_text() {
  return testing::read_text_file(std::string(MOX_BIN_DIR) + "/DBBSQL.HLP");
}

std::vector<std::string> help_lines() {
  std::vector<std::string> lines;
  const std::string text = help_text();
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find("\r\n", at);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(at, nl - at));
    at = nl + 2;
  }
  return lines;
}

std::vector<std::string> examples() {
  std::vector<std::string> out;
  for (const std::string& l : help_lines())
    if (l.rfind("    ", 0) == 0 && l.size() > 4 && l[4] != ' ') out.push_back(l.substr(4));
  return out;
}

// Rows the condition selects, counted the way a search runs it; -1 when the
// engine refuses it.
int run_condition(const std::string& condition) {
  bool has_order = false;
  gb_search.clause = condition_clause(join_condition_lines(condition + "\r\n"), has_order);
  (void)build_select(has_order);
  if (has_order) {
    std::FILE* temp = std::tmpfile();
    rdb_result* r = rdb_select_to_file(gb_search.statement.c_str(), temp);
    std::fclose(temp);
    if (r == nullptr) return -1;
    const int n = r->count;
    rdb_result_free(r);
    return n;
  }
  rdb_query* q = rdb_query_open(gb_search.statement.c_str(), 0);
  if (q == nullptr) return -1;
  rdb_where* w = rdb_where_compile(q, gb_search.clause.c_str());
  if (w == nullptr) {
    rdb_query_close(q);
    return -1;
  }
  std::vector<std::uint8_t> row(static_cast<std::size_t>(rdb_query_row_length(q)));
  int n = 0;
  rdb_code st = rdb_fetch_first(w, row.data());
  while (st == kRdbOk) {
    ++n;
    st = rdb_fetch_next(row.data());
  }
  rdb_where_free(w);
  rdb_query_close(q);
  return st == kRdbNotFound ? n : -1;
}

TEST(SearchHelp, IsShiftJisWithDosLineEnds) {
  const std::string text = help_text();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
  EXPECT_NE(text.find("将棋データベースの検索"), std::string::npos);  // a Shift-JIS literal
}

TEST(SearchHelp, NamesEveryColumnOfTheGameTable) {
  rdb_table* b = nullptr;
  gamebank_fixture::game_db db({});
  b = rdb_create_table((db.dir + "/MOXDB_B").c_str());
  ASSERT_NE(b, nullptr);
  const std::vector<std::string> lines = help_lines();
  for (const rdb_field_entry& f : b->fields) {
    const std::string name = f.name;
    if (name == "予備") continue;  // reserved bytes, nothing to search
    bool listed = false;
    for (const std::string& l : lines) listed = listed || l.rfind("  " + name + " ", 0) == 0;
    EXPECT_TRUE(listed) << "column not described: " << name;
  }
  (void)rdb_close_table(b);
}

TEST(SearchHelp, EveryExampleFindsGamesOfTheFixtureDatabase) {
  gamebank_fixture::game_db db(gamebank_fixture::suite_paths());
  gamebank_fixture::use_db(db.dir);
  const std::vector<std::string> ex = examples();
  ASSERT_GE(ex.size(), 10u);
  for (const std::string& e : ex) {
    const int n = run_condition(e);
    EXPECT_GT(n, 0) << "example: " << e << " gave " << n;
  }
  gamebank_set_work_dir("");
}

TEST(SearchHelp, TheFixtureCheckCatchesAWrongExample) {
  gamebank_fixture::game_db db(gamebank_fixture::suite_paths());
  gamebank_fixture::use_db(db.dir);
  EXPECT_EQ(run_condition("日付 >= \"19990101\""), -1);  // no such column
  EXPECT_EQ(run_condition("対局日 >= 19990101"), -1);    // value without quotes
  EXPECT_EQ(run_condition("Order By 対局日"), -1);       // mixed-case keywords
  EXPECT_EQ(run_condition("対局日 >= \"19990101\""), 5);
  EXPECT_EQ(run_condition(""), 6);
  gamebank_set_work_dir("");
}

}  // namespace
}  // namespace mox
