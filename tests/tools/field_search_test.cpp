// PROBTOOL's field-value search in-process, on the problems table as it
// ships (no index: the records are read in order) and with an index on the
// diagram field: both find the same rows, only exact values, in order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/schema.h"
#include "engine/table.h"
#include "tool_run.h"
#include "tools/probtool/field_search.h"
#include "tools/probtool/problem_record.h"

namespace mox {
namespace {

struct search_case {
  const char* value;
  std::vector<std::string> authors;  // of the rows found, in order
};

std::string author_of(const std::uint8_t* row) {
  return std::string(reinterpret_cast<const char*>(row), strnlen(reinterpret_cast<const char*>(row), 18));
}

void run_cases(rdb_table* t) {
  const search_case cases[] = {
      {"12345678", {"a", "c"}},   // exactly these two; "1234567" is shorter
      {"1234567", {"b"}},         // a prefix of "12345678" is no hit there
      {"123456789", {}},          // longer than the field
      {"9", {}},
      {"", {"e"}},                // an empty diagram field
  };
  for (const search_case& c : cases) {
    std::vector<std::string> found;
    std::uint8_t row[kProblemRowBytes];
    int rc = find_first_by_field(t, kDiagramField, c.value, row);
    while (rc == kFieldFound) {
      found.push_back(author_of(row));
      rc = find_next_by_field(t, row);
    }
    EXPECT_EQ(rc, kFieldNone) << c.value;
    EXPECT_EQ(found, c.authors) << c.value;
  }
  std::uint8_t row[kProblemRowBytes];
  EXPECT_EQ(find_first_by_field(t, "nosuch", "1", row), 4);
  EXPECT_EQ(find_next_by_field(t, row), kFieldNone);  // no search runs
}

void fill(rdb_table* t) {
  const std::pair<const char*, const char*> rows[] = {
      {"a", "12345678"}, {"b", "1234567"}, {"c", "12345678"}, {"d", "22345678"}, {"e", ""}};
  for (const auto& [author, diagram] : rows) {
    std::uint8_t row[kProblemRowBytes] = {};
    std::memcpy(row + kPrAuthor, author, std::strlen(author));
    std::memcpy(row + kPrDiagram, diagram, std::strlen(diagram));
    std::int32_t n = -1;
    ASSERT_EQ(rdb_insert(t, row, &n), 0);
  }
}

TEST(FieldSearch, RecordOrderWithoutAnIndex) {
  testing::scratch_db db;
  rdb_table* t = rdb_create_table(db.path("MOXDB_C").c_str());
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->nindexes, 0);
  fill(t);
  run_cases(t);
  (void)rdb_close_table(t);
}

TEST(FieldSearch, TheSameHitsThroughAnIndex) {
  testing::scratch_db db;
  rdb_table* schema = rdb_load_schema(db.path("MOXDB_C").c_str());
  ASSERT_NE(schema, nullptr);
  rdb_index_entry e;
  e.kind = kIndexDuplicates;
  e.nkeys = 1;
  e.keys[0] = 6;  // 出題図
  ASSERT_STREQ(schema->fields[6].name, kDiagramField);
  schema->indexes.push_back(e);
  schema->nindexes = 1;
  std::vector<std::uint8_t> bytes = rdb_schema_bytes(*schema);
  rdb_schema_free(schema);
  testing::write_text_file(db.path("MOXDB_C.scm"), std::string(bytes.begin(), bytes.end()));
  rdb_table* t = rdb_create_table(db.path("MOXDB_C").c_str());
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->nindexes, 1);
  fill(t);
  run_cases(t);
  (void)rdb_close_table(t);
}

}  // namespace
}  // namespace mox
