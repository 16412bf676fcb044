// Index sets: at-or-after searches, prefix scans over unique and duplicate
// indexes, the field comparison, and key upkeep with undo.
#include "engine/index_set.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "table_fixture.h"

namespace mox {
namespace {

using testing::field_text;
using testing::make_row;
using testing::make_schema;

class IndexSet : public testing::TableDir {
 protected:
  // Index 0: duplicates on a (8 wide); index 1: unique on (a, b); index 2:
  // duplicates on (a, b), the full-width case of a duplicate index.
  rdb_table schema_ = make_schema({{"a", 0, 8}, {"b", 0, 2}, {"n", 0, 3}},
                                  {{1, {0}}, {0, {0, 1}}, {1, {0, 1}}});
  rdb_table* t_ = nullptr;

  void open_with(const std::vector<std::pair<std::string, std::string>>& keys) {
    t_ = create_with_schema(schema_);
    ASSERT_NE(t_, nullptr);
    int i = 0;
    for (const auto& [a, b] : keys) {
      std::string row = make_row(schema_, {a, b, std::to_string(i++)});
      std::int32_t n;
      ASSERT_EQ(rdb_insert(t_, row.data(), &n), 0) << a << b;
    }
  }
  void TearDown() override {
    if (t_) {
      EXPECT_EQ(rdb_close_table(t_), 0);
    }
    TableDir::TearDown();
  }
  std::string row_buffer() const { return std::string(static_cast<std::size_t>(rdb_row_length(schema_)), '\0'); }
};

TEST_F(IndexSet, PrefixScans) {
  open_with({{"abd", "1"}, {"b", "1"}, {"ab", "1"}, {"abc", "1"}, {"aa", "1"}, {"abc", "2"},
             {"abd", "2"}, {"abcdefgh", "12"}, {"abcdefgh", "13"}});
  struct scan_case {
    int index;
    const char* prefix;
    rdb_code first;
    std::vector<std::string> rows;  // "a|b|n" of each row delivered
  };
  const scan_case cases[] = {
      {0, "ab", kRdbEqual,
       {"ab|1|2", "abc|1|3", "abc|2|5", "abcdefgh|12|7", "abcdefgh|13|8", "abd|1|0", "abd|2|6"}},
      {0, "abc", kRdbEqual, {"abc|1|3", "abc|2|5", "abcdefgh|12|7", "abcdefgh|13|8"}},
      {0, "abcdefgh", kRdbEqual, {"abcdefgh|12|7", "abcdefgh|13|8"}},  // whole key, duplicates
      {0, "b", kRdbEqual, {"b|1|1"}},
      {0, "ac", kRdbBelow, {"b|1|1"}},          // no key begins with ac: the row of b
      {0, "abdefghijk", kRdbNotFound, {}},      // cut to the width of 8: an exact search
      {0, "c", kRdbNotFound, {}},
      {1, "abcdefgh12", kRdbEqual, {"abcdefgh|12|7"}},  // whole unique key: one row
      {1, "abcdefgh14", kRdbNotFound, {}},
      {1, "abcdefgh1", kRdbEqual, {"abcdefgh|12|7", "abcdefgh|13|8"}},  // ends inside field b
      {2, "abcdefgh13", kRdbEqual, {"abcdefgh|13|8"}},
  };
  for (const scan_case& c : cases) {
    std::string rec = row_buffer();
    std::vector<std::string> got;
    auto describe = [&]() {
      return field_text(schema_, rec, 0) + "|" + field_text(schema_, rec, 1) + "|" + field_text(schema_, rec, 2);
    };
    rdb_code rc = rdb_prefix_first(t_, c.index, c.prefix, rec.data());
    EXPECT_EQ(rc, c.first) << c.prefix;
    if (rc == kRdbBelow) {
      got.push_back(describe());
      EXPECT_EQ(rdb_prefix_next(t_, rec.data()), kRdbNotFound);  // no scan was left open
    } else if (rc == kRdbEqual) {
      do got.push_back(describe());
      while (rdb_prefix_next(t_, rec.data()) == kRdbEqual);
    }
    EXPECT_EQ(got, c.rows) << c.prefix;
    EXPECT_EQ(rdb_prefix_next(t_, rec.data()), kRdbNotFound);
  }
  std::string rec = row_buffer();
  EXPECT_EQ(rdb_prefix_first(t_, 0, "", rec.data()), kRdbBadArgument);
  EXPECT_EQ(rdb_prefix_first(t_, 3, "ab", rec.data()), kRdbBadArgument);
}

TEST_F(IndexSet, PrefixScanFromTheFirstGroupOfTheIndex) {
  // The backward steps run into the start of the index.
  open_with({{"aa", "1"}, {"aa", "2"}, {"ab", "1"}});
  std::string rec = row_buffer();
  ASSERT_EQ(rdb_prefix_first(t_, 0, "aa", rec.data()), kRdbEqual);
  EXPECT_EQ(field_text(schema_, rec, 2), "0");
  ASSERT_EQ(rdb_prefix_next(t_, rec.data()), kRdbEqual);
  EXPECT_EQ(field_text(schema_, rec, 2), "1");
  EXPECT_EQ(rdb_prefix_next(t_, rec.data()), kRdbNotFound);
}

TEST_F(IndexSet, FindAtOrAfter) {
  open_with({{"apple", "1"}, {"banana", "1"}, {"cherry", "1"}});
  struct ge_case {
    const char* key;
    rdb_code code;
    const char* found;
  };
  const ge_case cases[] = {
      {"banana", kRdbOk, "banana"},
      {"ban", kRdbGePrefix, "banana"},
      {"b", kRdbGePrefix, "banana"},
      {"bb", kRdbGeGreater, "cherry"},
      {"a", kRdbGePrefix, "apple"},
      {"d", kRdbGeNone, nullptr},
  };
  for (const ge_case& c : cases) {
    rdb_code rc = rdb_ix_find_ge(t_->index_set, 0, c.key);
    EXPECT_EQ(rc, c.code) << c.key;
    EXPECT_EQ(rdb_status, 0) << c.key;
    if (c.found) {
      EXPECT_STREQ(t_->index_set->cursors[0]->entry.key, c.found) << c.key;
    }
  }
  // Through the table layer, the found key's fields come back into the row.
  std::string key = make_row(schema_, {"ch"});
  std::string out = row_buffer();
  ASSERT_EQ(rdb_find_ge(t_, 0, key.data(), out.data()), kRdbGePrefix);
  EXPECT_EQ(field_text(schema_, out, 0), "cherry");
  EXPECT_EQ(rdb_ix_find_ge(t_->index_set, 7, "a"), kRdbBadArgument);
}

TEST_F(IndexSet, CompareField) {
  rdb_table t = make_schema({{"text", 0, 5}, {"bytes", 1, 4}}, {});
  std::string row = make_row(t, {"abc", std::string("ab\0\0", 4)});
  struct cmp_case {
    int field;
    const char* literal;
    rdb_code code;
  };
  const cmp_case cases[] = {
      {0, "abc", kRdbEqual}, {0, "abd", kRdbBelow}, {0, "ab", kRdbAbove}, {0, "abcd", kRdbBelow},
      {0, "\x81\x40", kRdbBelow},  // bytes compare unsigned
      {1, "ab", kRdbEqual},        // a short literal counts as padded with NULs
      {1, "abc", kRdbBelow},  {1, "aa", kRdbAbove},
      {2, "x", kRdbBadArgument}, {-1, "x", kRdbBadArgument},
  };
  for (const cmp_case& c : cases) {
    EXPECT_EQ(rdb_compare_field(&t, c.field, c.literal, row.data()), c.code) << c.field << " " << c.literal;
  }
}

TEST_F(IndexSet, AddKeysUndoesEarlierIndexesOnRefusal) {
  open_with({{"k", "1"}});
  // Directly through the index set: index 1 refuses (k,1) for another record.
  std::string row = make_row(schema_, {"k", "1", "x"});
  EXPECT_EQ(rdb_add_keys(t_, row.data(), 5), kRdbDuplicateKey);
  EXPECT_EQ(rdb_status, kRdbDuplicateKey);
  // Index 0 holds only the first row's entry.
  ASSERT_EQ(rdb_ix_first(t_->index_set, 0), 0);
  ASSERT_EQ(rdb_ix_next(t_->index_set, 0), 0);
  EXPECT_EQ(t_->index_set->cursors[0]->entry.recno, 0);
  EXPECT_EQ(rdb_ix_next(t_->index_set, 0), kRdbNotFound);
  // Removing keys that are not there is not an error.
  EXPECT_EQ(rdb_remove_keys(t_, row.data(), 5), 0);
}

}  // namespace
}  // namespace mox

namespace mox {
namespace {

// A failing index read inside a prefix scan is reported as such, not as
// "no rows".
TEST_F(IndexSet, PrefixScanReportsIndexReadFailures) {
  std::vector<std::pair<std::string, std::string>> keys;
  for (int i = 0; i < 400; ++i) keys.push_back({"k" + std::to_string(1000 + i), "1"});
  open_with(keys);
  ASSERT_EQ(rdb_close_table(t_), 0);
  t_ = rdb_open_table(path_.c_str());
  ASSERT_NE(t_, nullptr);
  ASSERT_GE(rdb_bt_height(&t_->index_set->cursors[0]->bt), 2);
  std::string rec = row_buffer();
  file_fault_inject(1, EIO, true, fault_scope::reads);
  rdb_code rc = rdb_prefix_first(t_, 0, "k12", rec.data());
  file_fault_clear();
  EXPECT_EQ(rc, kRdbIndexRead);
  EXPECT_EQ(rdb_status, kRdbIndexRead);
  ASSERT_EQ(rdb_prefix_first(t_, 0, "k12", rec.data()), kRdbEqual);
  EXPECT_EQ(field_text(schema_, rec, 0), "k1200");
}

}  // namespace
}  // namespace mox
