// Queries, where-clauses and the fetch cursor on small tables: compile
// errors, index walks, or-merging, the cursor's life, and changes to the
// table made by the caller in the middle of a fetch.
#include "engine/query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/index_set.h"
#include "platform/file_io.h"
#include "query_fixture.h"

namespace mox {
namespace {

using query_tables::create_table;
using query_tables::field_spec;
using query_tables::make_row;
using query_tables::table_spec;
using query_tables::temp_dir;
using query_tables::text_at;

// T: a (text 8), b (text 8), c (bytes 4), n (text 4); indexes on a (dups), b (dups), c (dups).
table_spec spec_t(bool indexed) {
  table_spec s{"T", {{"a", 0, 8}, {"b", 0, 8}, {"c", 1, 4}, {"n", 0, 4}}, {}};
  if (indexed) s.indexes = {{1, {0}}, {1, {1}}, {1, {2}}};
  return s;
}

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rdb_cursor_use_indexes();
    ASSERT_FALSE(dir_.path().empty());
  }
  void TearDown() override { rdb_cursor_use_indexes(); }

  std::string path(const char* name) const { return dir_.path() + "/" + name; }

  // Removes table T's files so that it can be made again.
  void drop_t() {
    for (const char* f : {".scm", ".dat", ".bmp", ".ix0", ".ix1", ".ix2"}) (void)file_remove(path("T").append(f).c_str());
  }

  // Makes table T with rows of (a, b, c, n) and closes it.
  void make_t(bool indexed, const std::vector<std::vector<std::string>>& rows) {
    rdb_table* t = create_table(dir_.path(), spec_t(indexed), rows);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(rdb_close_table(t), 0);
  }

  // Runs "select n from T <clause>" and gives the n of each row in delivery
  // order; "!<code>" for a fetch failure, "null" when it does not compile.
  std::vector<std::string> run(const std::string& clause) {
    std::vector<std::string> out;
    rdb_query* q = rdb_query_open(("select n from " + path("T")).c_str(), 0);
    if (q == nullptr) return {"no query"};
    rdb_where* w = rdb_where_compile(q, clause.c_str());
    if (w == nullptr) {
      rdb_query_close(q);
      return {"null"};
    }
    std::uint8_t row[4];
    rdb_code rc;
    for (rc = rdb_fetch_first(w, row); rc == 0; rc = rdb_fetch_next(row)) out.push_back(text_at(row, 0, 4));
    if (rc != kRdbNotFound) out.push_back("!" + std::to_string(rc));
    rdb_where_free(w);
    rdb_query_close(q);
    return out;
  }

  temp_dir dir_;
};

const std::vector<std::vector<std::string>> kRows = {
    {"ab", "x", std::string("ab\0\0", 4), "0"},   {"abc", "y", std::string("ab\0x", 4), "1"},
    {"abd", "x", "abcd", "2"},                    {"b", "z", std::string("\0\0\0\0", 4), "3"},
    {"ab", "y", std::string("ab\0\0", 4), "4"},   {"", "x", "zz", "5"},
    {"m", "q", "m", "6"},                         {"n", "x", "n", "7"},
    {"名人", "y", "名人", "8"},
};

TEST_F(QueryTest, CompileErrors) {
  make_t(true, kRows);
  EXPECT_EQ(run("where a =< \"1\""), std::vector<std::string>{"null"});      // no such operator
  EXPECT_EQ(run("where a = 山田"), std::vector<std::string>{"null"});        // names no column
  EXPECT_EQ(run("where c = b"), std::vector<std::string>{"null"});           // byte column: a literal is needed
  EXPECT_EQ(run("where zz = \"1\""), std::vector<std::string>{"null"});      // no such column
  EXPECT_EQ(run("where a = \"1\" but b = \"2\""), std::vector<std::string>{"null"});
  EXPECT_EQ(run("where a = \"1\" order by b"), std::vector<std::string>{"null"});  // b is not selected
  EXPECT_EQ(run("where a = \"1\" Order by n"), std::vector<std::string>{"null"});  // mixed-case keyword
  EXPECT_EQ(run("where a = \"ab\" and"), (std::vector<std::string>{"0", "4"}));  // dangling connector
  EXPECT_EQ(run("where a = b"), std::vector<std::string>{});                 // a column comparison
  // Walked along the index on a: key order.
  EXPECT_EQ(run("WHERE a MATCHES \"^a\" AND n != \"1\""), (std::vector<std::string>{"0", "4", "2"}));
}

// Index on and off, and a table without indexes, give the same rows.
TEST_F(QueryTest, IndexWalksDeliverWhatRecordOrderDelivers) {
  struct Case {
    const char* clause;
    std::vector<std::string> rows;  // sorted
  } cases[] = {
      {"where a = \"ab\"", {"0", "4"}},        // exactly ab, not abc or abd
      {"where a = \"abcdefghi\"", {}},        // wider than the field
      {"where a = \"\"", {"5"}},              // the empty field
      {"where a > \"m\"", {"7", "8"}},
      {"where a >= \"m\"", {"6", "7", "8"}},
      {"where a < \"abd\"", {"0", "1", "4", "5"}},
      {"where a <= \"abd\"", {"0", "1", "2", "4", "5"}},
      {"where a != \"ab\"", {"1", "2", "3", "5", "6", "7", "8"}},
      {"where a matches \"^ab\"", {"0", "1", "2", "4"}},
      {"where c = \"ab\"", {"0", "4"}},       // NUL-padded literal: ab\0x is not ab
      {"where c = \"\"", {"3"}},
      {"where c = \"abcdz\"", {"2"}},         // only the first 4 bytes count
      {"where c > \"ab\"", {"1", "2", "5", "6", "7", "8"}},
      {"where c < \"ab\"", {"3"}},
      {"where a = \"ab\" and b = \"y\"", {"4"}},
      {"where b = \"x\" and a > \"ab\"", {"2", "7"}},
      {"where a = \"名人\"", {"8"}},
  };
  for (int variant = 0; variant < 3; ++variant) {
    if (variant == 2) rdb_cursor_no_indexes();
    else rdb_cursor_use_indexes();
    // Variant 1 has no indexes at all.
    drop_t();
    make_t(variant != 1, kRows);
    for (const Case& c : cases) {
      std::vector<std::string> got = run(c.clause);
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, c.rows) << c.clause << " variant " << variant;
    }
  }
}

TEST_F(QueryTest, IndexWalkDeliversInKeyOrder) {
  make_t(true, kRows);
  EXPECT_EQ(run("where a > \"m\""), (std::vector<std::string>{"7", "8"}));
  EXPECT_EQ(run("where a >= \"\""), (std::vector<std::string>{"5", "0", "4", "1", "2", "3", "6", "7", "8"}));
}

TEST_F(QueryTest, EqualThroughAnIndexStopsAtTheFirstOtherKey) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 3000; ++i) rows.push_back({"k" + std::to_string(i % 1000), "x", "z", std::to_string(i % 10000)});
  make_t(true, rows);
  rdb_query* q = rdb_query_open(("select n from " + path("T")).c_str(), 0);
  ASSERT_NE(q, nullptr);
  rdb_where* w = rdb_where_compile(q, "where a = \"k1\"");
  ASSERT_NE(w, nullptr);
  file_fault_clear();
  std::uint8_t row[4];
  int count = 0;
  for (rdb_code rc = rdb_fetch_first(w, row); rc == 0; rc = rdb_fetch_next(row)) ++count;
  EXPECT_EQ(count, 3);  // rows 1, 1001, 2001
  // Reading the rest of the index's rows would take thousands of reads.
  EXPECT_LT(file_call_count(), 100);
  rdb_where_free(w);
  rdb_query_close(q);
}

TEST_F(QueryTest, OrDeliversEachRowOnceInRecordOrder) {
  for (bool indexed : {true, false}) {
    drop_t();
    make_t(indexed, kRows);
    EXPECT_EQ(run("where a = \"ab\" or b = \"x\""), (std::vector<std::string>{"0", "2", "4", "5", "7"}));
    EXPECT_EQ(run("where b = \"y\" or a = \"ab\" or a = \"ab\""), (std::vector<std::string>{"0", "1", "4", "8"}));
    EXPECT_EQ(run("where a = \"zz\" or b = \"zz\""), std::vector<std::string>{});
  }
}

TEST_F(QueryTest, MatchesPatternsDoNotDependOnTermOrder) {
  make_t(true, kRows);
  std::vector<std::string> one = run("where a matches \"b$\" and b matches \"x\"");
  std::vector<std::string> two = run("where b matches \"x\" and a matches \"b$\"");
  EXPECT_EQ(one, (std::vector<std::string>{"0"}));
  EXPECT_EQ(two, one);
  // An empty pattern has nothing to reuse: the fetch reports it.
  EXPECT_EQ(run("where a matches \"\""), std::vector<std::string>{"!4"});
  EXPECT_EQ(run("where b matches \"x\" and a matches \"\""), std::vector<std::string>{"!4"});
  // A pattern taken from a column: an empty one matches nothing, whatever
  // the pattern of the row before was (and whichever row comes first).
  for (bool empty_first : {false, true}) {
    drop_t();
    std::vector<std::vector<std::string>> rows = {{"x", "x", "", "0"}, {"x", "", "", "1"}, {"xy", "y$", "", "2"}};
    if (empty_first) std::swap(rows[0], rows[1]);
    make_t(false, rows);
    std::vector<std::string> got = run("where a matches b");
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"0", "2"})) << empty_first;
  }
}

TEST_F(QueryTest, CursorLifecycle) {
  make_t(false, {{"a", "x", "", "0"}, {"b", "x", "", "1"}});
  rdb_query* q = rdb_query_open(("select n from " + path("T")).c_str(), 0);
  ASSERT_NE(q, nullptr);
  rdb_where* w = rdb_where_compile(q, "");
  ASSERT_NE(w, nullptr);
  std::uint8_t row[4];
  EXPECT_EQ(rdb_fetch_next(row), kRdbSyntax);  // no cursor yet
  EXPECT_EQ(rdb_current_recno(0), -1);
  ASSERT_EQ(rdb_fetch_first(w, row), 0);
  EXPECT_EQ(rdb_current_recno(0), 0);
  EXPECT_EQ(rdb_current_recno(1), -1);
  ASSERT_EQ(rdb_fetch_next(row), 0);
  EXPECT_EQ(rdb_current_recno(0), 1);
  EXPECT_EQ(rdb_fetch_next(row), kRdbNotFound);
  EXPECT_EQ(rdb_fetch_next(row), kRdbSyntax);

  // Starting a fetch on a second query ends the first one's cursor.
  rdb_query* q2 = rdb_query_open(("select a from " + path("T")).c_str(), 0);
  ASSERT_NE(q2, nullptr);
  rdb_where* w2 = rdb_where_compile(q2, "where a = \"b\"");
  ASSERT_NE(w2, nullptr);
  ASSERT_EQ(rdb_fetch_first(w, row), 0);
  std::uint8_t row2[8];
  ASSERT_EQ(rdb_fetch_first(w2, row2), 0);
  EXPECT_EQ(text_at(row2, 0, 8), "b");
  EXPECT_EQ(rdb_fetch_next(row2), kRdbNotFound);
  // Freeing the clause or closing the query of a running cursor ends it.
  ASSERT_EQ(rdb_fetch_first(w, row), 0);
  rdb_where_free(w);
  EXPECT_EQ(rdb_fetch_next(row), kRdbSyntax);
  rdb_where_free(w2);
  rdb_query_close(q2);
  rdb_query_close(q);
}

TEST_F(QueryTest, SelectListAndResolution) {
  make_t(false, {{"ab", "cd", "wxyz", "7"}});
  rdb_query* q = rdb_query_open(("select n, " + path("T") + ".a, c from " + path("T")).c_str(), 0);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(rdb_query_row_length(q), 16);
  rdb_column_ref c;
  EXPECT_EQ(rdb_resolve_column(q, "b", &c), 0);
  EXPECT_EQ(c.field, 1);
  EXPECT_EQ(rdb_resolve_column(q, "T.b", &c), kRdbSyntax);  // the table part is the name as written
  EXPECT_EQ(rdb_resolve_column(q, (path("T") + ".").c_str(), &c), kRdbSyntax);
  EXPECT_EQ(rdb_resolve_column(q, "", &c), kRdbSyntax);
  rdb_where* w = rdb_where_compile(q, nullptr);
  ASSERT_NE(w, nullptr);
  std::uint8_t row[16];
  ASSERT_EQ(rdb_fetch_first(w, row), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(row), 16), std::string("7\0\0\0ab\0\0\0\0\0\0wxyz", 16));
  rdb_where_free(w);
  rdb_query_close(q);
  EXPECT_EQ(rdb_query_open(("select zz from " + path("T")).c_str(), 0), nullptr);
  EXPECT_EQ(rdb_query_open(("select * from " + path("nothere")).c_str(), 0), nullptr);
  EXPECT_EQ(rdb_query_open("select a", 0), nullptr);  // no table
  EXPECT_EQ(rdb_query_open(("select * from " + path("T") + " Where a = \"1\"").c_str(), 0), nullptr);
}

// The caller deletes or updates each row right after fetching it: the walk
// neither skips nor repeats a row, whether it walks an index or the records.
TEST_F(QueryTest, ChangingTheFetchedRowDoesNotDisturbTheWalk) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 300; ++i) {
    char a[8];
    std::snprintf(a, sizeof a, "k%03d", i % 50);
    rows.push_back({a, "x", "c", std::to_string(i)});
  }
  const table_spec spec = spec_t(true);
  struct Case {
    const char* clause;
    bool update;  // else delete
    bool indexes;
  } cases[] = {
      {"where a >= \"k\"", false, true},  {"where a >= \"k\"", true, true},
      {"where b = \"x\"", false, true},   {"where b = \"x\"", true, true},
      {"where a >= \"k\"", false, false}, {"where a >= \"k\"", true, false},
      {"", false, true},                  {"where a != \"k\" or b = \"x\"", false, true},
  };
  for (const Case& c : cases) {
    drop_t();
    make_t(true, rows);
    if (c.indexes) rdb_cursor_use_indexes();
    else rdb_cursor_no_indexes();
    rdb_query* q = rdb_query_open(("select * from " + path("T")).c_str(), 0);
    ASSERT_NE(q, nullptr);
    rdb_where* w = rdb_where_compile(q, c.clause);
    ASSERT_NE(w, nullptr);
    rdb_table* t = q->slots[0].table;
    std::map<std::string, int> seen;
    std::uint8_t row[24];
    rdb_code rc;
    for (rc = rdb_fetch_first(w, row); rc == 0; rc = rdb_fetch_next(row)) {
      seen[text_at(row, 20, 4)]++;
      std::int32_t n = rdb_current_recno(0);
      if (c.update) {
        // Move the row's keys ahead of the walk: "k..." becomes "z...", "x" becomes "y".
        std::vector<std::uint8_t> changed(row, row + 24);
        changed[0] = 'z';
        changed[8] = 'y';
        ASSERT_EQ(rdb_update(t, changed.data(), n), 0);
      } else {
        ASSERT_EQ(rdb_delete(t, row, n), 0);
      }
    }
    EXPECT_EQ(rc, kRdbNotFound);
    EXPECT_EQ(seen.size(), 300u) << c.clause;
    for (const auto& [n, times] : seen) EXPECT_EQ(times, 1) << c.clause << " row " << n;
    rdb_where_free(w);
    rdb_query_close(q);
  }
}

// A scan in record order reads rows ahead, and keeps them from one fetch to
// the next; a row ahead of the scan that the caller rewrites between two
// fetches is delivered as rewritten, with or without an index on the table.
TEST_F(QueryTest, RowsAheadOfARecordOrderScanAreReadAgainAfterAChange) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 40; ++i) rows.push_back({"k", "x", "c", std::to_string(i)});
  for (bool indexed : {false, true}) {
    drop_t();
    make_t(indexed, rows);
    rdb_cursor_no_indexes();
    rdb_query* q = rdb_query_open(("select * from " + path("T")).c_str(), 0);
    ASSERT_NE(q, nullptr);
    rdb_where* w = rdb_where_compile(q, "where b = \"x\"");
    ASSERT_NE(w, nullptr);
    rdb_table* t = q->slots[0].table;
    std::vector<std::string> got;
    std::uint8_t row[24];
    rdb_code rc;
    for (rc = rdb_fetch_first(w, row); rc == 0; rc = rdb_fetch_next(row)) {
      got.push_back(text_at(row, 20, 4));
      std::int32_t n = rdb_current_recno(0);
      // Every tenth row rewrites the next one's n.
      if (n % 10 == 0 && n + 1 < 40) {
        std::vector<std::uint8_t> next(row, row + 24);
        std::memset(next.data() + 20, 0, 4);
        std::memcpy(next.data() + 20, "new", 3);
        ASSERT_EQ(rdb_update(t, next.data(), n + 1), 0);
      }
    }
    EXPECT_EQ(rc, kRdbNotFound);
    std::vector<std::string> want;
    for (int i = 0; i < 40; ++i) want.push_back(i % 10 == 1 ? "new" : std::to_string(i));
    EXPECT_EQ(got, want) << (indexed ? "indexed table" : "table without index");
    rdb_where_free(w);
    rdb_query_close(q);
  }
}

// A prefix scan run by the caller between two fetches does not disturb an
// index walk of the cursor, and a prefix scan is tied to its own table.
TEST_F(QueryTest, PrefixScanOfAnotherTableInBetween) {
  make_t(true, kRows);
  table_spec u{"U", {{"a", 0, 8}}, {{1, {0}}}};
  rdb_table* other = create_table(dir_.path(), u, {{"ab"}, {"abz"}, {"q"}});
  ASSERT_NE(other, nullptr);
  rdb_query* q = rdb_query_open(("select n from " + path("T")).c_str(), 0);
  ASSERT_NE(q, nullptr);
  rdb_where* w = rdb_where_compile(q, "where a >= \"ab\"");
  ASSERT_NE(w, nullptr);
  std::vector<std::string> got;
  std::uint8_t row[4];
  std::uint8_t urow[8];
  rdb_code rc;
  for (rc = rdb_fetch_first(w, row); rc == 0; rc = rdb_fetch_next(row)) {
    got.push_back(text_at(row, 0, 4));
    EXPECT_EQ(rdb_prefix_first(other, 0, "ab", urow), kRdbEqual);
    std::uint8_t trow[24];
    EXPECT_EQ(rdb_prefix_first(q->slots[0].table, 0, "m", trow), kRdbEqual);
  }
  EXPECT_EQ(rc, kRdbNotFound);
  EXPECT_EQ(got, (std::vector<std::string>{"0", "4", "1", "2", "3", "6", "7", "8"}));
  // The scan started on T cannot be continued on U.
  std::uint8_t trow[24];
  ASSERT_EQ(rdb_prefix_first(q->slots[0].table, 0, "ab", trow), kRdbEqual);
  EXPECT_EQ(rdb_prefix_next(other, urow), kRdbBadArgument);
  EXPECT_EQ(rdb_prefix_next(q->slots[0].table, trow), kRdbNotFound);  // the scan ended
  // A scan of another table in between takes the scan over: continuing the
  // first one is an error, not rows of the wrong table.
  ASSERT_EQ(rdb_prefix_first(q->slots[0].table, 0, "ab", trow), kRdbEqual);
  ASSERT_EQ(rdb_prefix_first(other, 0, "ab", urow), kRdbEqual);
  EXPECT_EQ(rdb_prefix_next(q->slots[0].table, trow), kRdbBadArgument);
  EXPECT_EQ(rdb_prefix_next(other, urow), kRdbNotFound);  // and that ended it
  rdb_where_free(w);
  rdb_query_close(q);
  ASSERT_EQ(rdb_close_table(other), 0);
}

}  // namespace
}  // namespace mox
