// The sort store (memory and overflow file) and the sorted selection: the
// composite order, text columns as texts, failures with their rdb_errno, and
// the temporary file's place and removal.
#include "engine/sort_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "query_fixture.h"

namespace mox {
namespace {

using query_tables::create_table;
using query_tables::table_spec;
using query_tables::temp_dir;
using query_tables::text_at;

// Reads a whole temporary stream back.
std::string contents(std::FILE* f) {
  std::string s;
  std::rewind(f);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

class SortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    rdb_sort_set_memory_limit(256u * 1024 * 1024);
  }
  void TearDown() override {
    rdb_sort_set_memory_limit(256u * 1024 * 1024);
    unsetenv("TMP");
  }
  std::string path(const char* name) const { return dir_.path() + "/" + name; }

  // Runs a sorted selection and gives its rows as texts of the fields at the
  // given (offset, length) pairs joined by ',' per row, rows joined by ' '.
  std::string select(const std::string& stmt, const std::vector<std::pair<int, int>>& fields,
                     rdb_result** out_result = nullptr) {
    std::FILE* f = std::tmpfile();
    if (f == nullptr) return "no file";
    rdb_result* r = rdb_select_to_file(stmt.c_str(), f);
    if (r == nullptr) {
      std::fclose(f);
      return "null " + std::to_string(rdb_errno);
    }
    std::string bytes = contents(f);
    std::fclose(f);
    std::string s;
    if (bytes.size() != static_cast<std::size_t>(r->count) * static_cast<std::size_t>(r->row_length))
      s = "bad length ";
    for (std::size_t off = 0; off + static_cast<std::size_t>(r->row_length) <= bytes.size(); off += static_cast<std::size_t>(r->row_length)) {
      if (off) s += ' ';
      const auto* row = reinterpret_cast<const std::uint8_t*>(bytes.data() + off);
      for (std::size_t k = 0; k < fields.size(); ++k)
        s += (k ? "," : "") + text_at(row, fields[k].first, fields[k].second);
    }
    if (out_result) *out_result = r;
    else rdb_result_free(r);
    return s;
  }

  temp_dir dir_;
};

const table_spec kSpec{"S", {{"a", 0, 4}, {"b", 0, 4}, {"c", 1, 2}}, {}};

TEST_F(SortTest, OrdersByEveryColumnWithItsOwnDirection) {
  rdb_table* t = create_table(dir_.path(), kSpec,
                              {{"1", "1", "x"}, {"2", "1", "y"}, {"2", "2", "z"}, {"1", "0", "w"}, {"10", "5", "v"}});
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(rdb_close_table(t), 0);
  std::string from = " from " + path("S");
  // a desc, b: every row with a = 2 first (b ascending), then 10, then 1 (b ascending).
  EXPECT_EQ(select("select a, b" + from + " order by a desc, b", {{0, 4}, {4, 4}}), "2,1 2,2 10,5 1,0 1,1");
  EXPECT_EQ(select("select a, b" + from + " order by a, b desc", {{0, 4}, {4, 4}}), "1,1 1,0 10,5 2,2 2,1");
  EXPECT_EQ(select("select a, b" + from + " order by b, a", {{0, 4}, {4, 4}}), "1,0 1,1 2,1 2,2 10,5");
  // Only the selected columns are written, in select-list order.
  EXPECT_EQ(select("select b" + from + " where a = \"2\" order by b desc", {{0, 4}}), "2 1");
  EXPECT_EQ(select("select c, a" + from + " order by c", {{0, 2}, {2, 4}}), "v,10 w,1 x,1 y,2 z,2");
  // Without order by: fetch order.
  EXPECT_EQ(select("select a" + from, {{0, 4}}), "1 2 2 1 10");
}

TEST_F(SortTest, TextColumnsCompareAsTexts) {
  // Bytes after a text's NUL do not count: "ab\0z" and "ab\0a" both equal
  // "ab" and sort below "abc"; c tags the rows in insertion order.
  rdb_table* t = create_table(dir_.path(), kSpec,
                              {{std::string("ab\0z", 4), std::string("ab\0z", 4), "1"},
                               {"abc", "abc", "2"},
                               {std::string("ab\0a", 4), std::string("ab\0a", 4), "3"},
                               {"a", "a", "4"}});
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(rdb_close_table(t), 0);
  // Ties keep fetch order (the sort is stable).
  EXPECT_EQ(select("select c, a from " + path("S") + " order by a", {{0, 2}}), "4 1 3 2");
  EXPECT_EQ(select("select c, b from " + path("S") + " order by b desc", {{0, 2}}), "2 1 3 4");
  // A byte column compares its full width.
  EXPECT_EQ(select("select c from " + path("S") + " order by c desc", {{0, 2}}), "4 3 2 1");
}

TEST_F(SortTest, FailuresSetRdbErrno) {
  rdb_table* t = create_table(dir_.path(), kSpec, {{"1", "1", "x"}});
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(rdb_close_table(t), 0);
  std::string from = " from " + path("S");
  EXPECT_EQ(select("select a" + from + " where a =< \"1\"", {{0, 4}}), "null 4");
  EXPECT_EQ(select("select a" + from + " order by b", {{0, 4}}), "null 4");  // b not selected
  EXPECT_EQ(select("select a from " + path("missing"), {{0, 4}}), "null 201");
  EXPECT_EQ(select("select zz" + from, {{0, 4}}), "null 201");
  EXPECT_EQ(select("select a" + from + " where a matches \"\"", {{0, 4}}), "null 4");
  // An empty result writes nothing and has count 0.
  rdb_result* r = nullptr;
  EXPECT_EQ(select("select a, c" + from + " where a = \"9\" order by a", {{0, 4}}, &r), "");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(rdb_errno, 0);
  EXPECT_EQ(r->count, 0);
  EXPECT_EQ(r->row_length, 6);
  ASSERT_EQ(r->columns.size(), 2u);
  EXPECT_EQ(r->columns[0].table, path("S"));
  EXPECT_EQ(r->columns[0].field, "a");
  EXPECT_EQ(r->columns[1].type, 1);
  EXPECT_EQ(r->columns[1].length, 2);
  rdb_result_free(r);
}

TEST_F(SortTest, OverflowGoesToAFileInTmpThatIsRemoved) {
  temp_dir tmp;
  setenv("TMP", tmp.path().c_str(), 1);
  rdb_sort_set_memory_limit(3 * 10);  // three rows in memory
  ASSERT_EQ(rdb_sort_open(10), 0);
  for (int i = 0; i < 8; ++i) {
    char row[11];
    std::snprintf(row, sizeof row, "row%07d", 7 - i);
    ASSERT_EQ(rdb_sort_put(i, row), 0);
  }
  EXPECT_EQ(rdb_sort_put(9, "xxxxxxxxxx"), kRdbBadArgument);  // beyond the count
  std::string name = rdb_sort_file_name();
  ASSERT_EQ(name.rfind(tmp.path() + "/st", 0), 0u) << name;
  EXPECT_EQ(tmp.files().size(), 1u);
  char buf[11] = {};
  ASSERT_EQ(rdb_sort_get(6, buf), 0);
  EXPECT_STREQ(buf, "row0000001");
  EXPECT_EQ(rdb_sort_get(8, buf), kRdbBadArgument);
  EXPECT_EQ(rdb_sort_compare(0, 7, 3, 7), 1);
  ASSERT_EQ(rdb_sort_swap(0, 7), 0);  // one row in memory, one in the file
  ASSERT_EQ(rdb_sort_get(0, buf), 0);
  EXPECT_STREQ(buf, "row0000000");
  std::vector<std::int32_t> order;
  ASSERT_EQ(rdb_sort_order({{3, 7, true, false}}, &order), 0);
  EXPECT_EQ(order, (std::vector<std::int32_t>{0, 6, 5, 4, 3, 2, 1, 7}));
  rdb_sort_close();
  EXPECT_TRUE(tmp.files().empty());

  // A whole selection through the file, and nothing left behind.
  rdb_table* t = create_table(dir_.path(), kSpec, {{"3", "c", "x"}, {"1", "a", "y"}, {"4", "d", "z"}, {"2", "b", "w"}, {"5", "e", "v"}});
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(rdb_close_table(t), 0);
  rdb_sort_set_memory_limit(2 * 10);
  EXPECT_EQ(select("select * from " + path("S") + " order by a desc", {{0, 4}, {4, 4}}), "5,e 4,d 3,c 2,b 1,a");
  EXPECT_TRUE(tmp.files().empty());
}

TEST_F(SortTest, SortsManyRowsQuickly) {
  std::vector<std::vector<std::string>> rows;
  unsigned x = 12345;
  for (int i = 0; i < 20000; ++i) {
    x = x * 1103515245u + 12345u;
    rows.push_back({std::to_string(x % 10000), std::to_string((x >> 8) % 100), "zz"});
  }
  rdb_table* t = create_table(dir_.path(), kSpec, rows);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(rdb_close_table(t), 0);
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::clock_t t0 = std::clock();
  rdb_result* r = rdb_select_to_file(("select * from " + path("S") + " order by b, a desc").c_str(), f);
  double secs = static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->count, 20000);
  // Exchange passes would need 2 x 2 x 10^8 comparisons here.
  EXPECT_LT(secs, 5.0);
  std::string bytes = contents(f);
  std::fclose(f);
  ASSERT_EQ(bytes.size(), 20000u * 10u);
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (int i = 1; i < 20000; ++i) {
    const std::uint8_t* a = p + (i - 1) * 10;
    const std::uint8_t* b = p + i * 10;
    std::string ab = text_at(a, 4, 4), bb = text_at(b, 4, 4);
    ASSERT_LE(ab, bb) << i;
    if (ab == bb) {
      ASSERT_GE(text_at(a, 0, 4), text_at(b, 0, 4)) << i;
    }
  }
  rdb_result_free(r);
}

}  // namespace
}  // namespace mox
