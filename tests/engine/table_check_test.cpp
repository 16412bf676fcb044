// The table checker: healthy tables (and the six shipped schemas) pass, and
// each kind of damage made on purpose is the fault it reports.
#include "engine/table_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "engine/btree.h"
#include "engine/table.h"
#include "table_fixture.h"

namespace mox {
namespace {

using testing::make_row;
using testing::make_schema;
using testing::read_file;
using testing::write_file;

// Duplicates on name (index 0), unique on code (index 1).
rdb_table two_indexes() {
  // Kind 1 admits equal keys and kind 0 does not. The row is 14 bytes: name at 0, code at 6, data
  // at 10.
  return make_schema({{"name", 0, 6}, {"code", 0, 4}, {"data", 1, 4}}, {{1, {0}}, {0, {1}}});
}

// Names repeat every seven rows, so records 0, 7 and 14 share n0, while codes differ. Code is four
// bytes wide, which holds numbers up to 999.
std::string row_of(const rdb_table& schema, int i) {
  return make_row(schema, {"n" + std::to_string(i % 7), "c" + std::to_string(i), "dddd"});
}

// Runs an edit on one index file of a closed table through the B-tree.
void edit_index(const std::string& name, std::int16_t kind,
                const std::function<void(rdb_btree*)>& edit) {
  // The table must be closed, as this changes the index file behind its back. A failed ASSERT
  // inside edit leaves just the callback, so the tree is still closed.
  rdb_btree bt;
  ASSERT_EQ(rdb_bt_open(name.c_str(), &bt, kind), 0);
  edit(&bt);
  ASSERT_EQ(rdb_bt_close(&bt), 0);
}

rdb_btree_entry bt_entry(const std::string& key, std::int32_t recno) {
  rdb_btree_entry e;
  // The extra byte copies the NUL that ends the key.
  std::memcpy(e.key, key.c_str(), key.size() + 1);
  e.recno = recno;
  return e;
}

class TableCheck : public testing::TableDir {
 protected:
  // A closed table at path with 50 rows: records 0..49.
  void make_healthy(const std::string& path) {
    rdb_table schema = two_indexes();
    rdb_table* t = create_with_schema(schema, path);
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < 50; ++i) {
      std::int32_t n;
      ASSERT_EQ(rdb_insert(t, row_of(schema, i).data(), &n), 0);
      // Record numbers follow insertion order; the damage cases depend on this when they address
      // records 3, 5, 7 and 8 directly.
      ASSERT_EQ(n, i);
    }
    ASSERT_EQ(rdb_close_table(t), 0);
  }
};

TEST_F(TableCheck, AHealthyTablePassesThroughInsertsUpdatesAndDeletes) {
  rdb_table schema = two_indexes();
  make_healthy(path_);
  rdb_table* t = rdb_open_table(path_.c_str());
  ASSERT_NE(t, nullptr);
  // The old text shows that a passing check clears the message.
  std::string message = "stale";
  EXPECT_EQ(rdb_check_table(t, &message), kCheckOk);
  EXPECT_EQ(message, "");
  // Deletes take the records divisible by 3 and the updates below take those with remainder 1, so
  // no update meets a freed record.
  for (int i = 0; i < 50; i += 3) {
    std::string row = row_of(schema, i);
    ASSERT_EQ(rdb_delete(t, row.data(), i), 0);
  }
  for (int i = 1; i < 50; i += 3) {
    // Adding 60 changes both keys: record 1 goes from n1, c1 to n5, c61. The new codes c61 to c109
    // cannot collide with c0 to c49 in the unique index.
    std::string row = row_of(schema, i + 60);
    ASSERT_EQ(rdb_update(t, row.data(), i), 0);
  }
  EXPECT_EQ(rdb_check_table(t, &message), kCheckOk) << message;
  ASSERT_EQ(rdb_close_table(t), 0);
  EXPECT_EQ(rdb_check_table(nullptr, &message), kCheckNotOpen);
}

// The function gets the path without extension and the row length, and works on the files of a
// closed table.
struct Damage {
  const char* name;
  int expected;
  std::function<void(const std::string& path, int length)> damage;
};

TEST_F(TableCheck, EachKindOfDamageIsReportedAsItsFault) {
  // Extending .dat by a whole row keeps the row boundaries intact, so a test for a partial record
  // alone would miss it. The two .bmp and .ix1 cases after it share one fault code: a freed slot
  // and a slot that does not exist are both not in use.
  const Damage cases[] = {
      {"one byte more in the .dat", kCheckSizes,
       [](const std::string& p, int) {
         std::vector<std::uint8_t> b = read_file(p + ".dat");
         b.push_back(0);
         write_file(p + ".dat", b);
       }},
      {"one record more in the .dat", kCheckSizes,
       [](const std::string& p, int length) {
         std::vector<std::uint8_t> b = read_file(p + ".dat");
         b.resize(b.size() + static_cast<std::size_t>(length));
         write_file(p + ".dat", b);
       }},
      {"an entry names a freed slot", kCheckFreeRecord,
       [](const std::string& p, int) {
         std::vector<std::uint8_t> b = read_file(p + ".bmp");
         // The bitmap starts after 4 bytes and counts from the high bit: record 5 is mask 0x80 >>
         // 5 = 0x04 in byte 4. Clearing it frees the slot while both indexes still name it.
         b[4 + 5 / 8] &= static_cast<std::uint8_t>(~(0x80u >> (5 % 8)));  // record 5
         write_file(p + ".bmp", b);
       }},
      {"an entry names a slot beyond the table", kCheckFreeRecord,
       [](const std::string& p, int) {
         edit_index(p + ".ix1", kBtUnique, [](rdb_btree* bt) {
           // No row has the code zz, so the unique index accepts the entry and the record number
           // is the sole thing wrong.
           rdb_btree_entry e = bt_entry("zz", 9999);
           ASSERT_EQ(rdb_bt_insert(&e, bt), kBtYes);
         });
       }},
      {"a record's key field changed", kCheckKeyMismatch,
       [](const std::string& p, int length) {
         std::vector<std::uint8_t> b = read_file(p + ".dat");
         // Record 3 starts at byte 3 * 14 = 42. Its name turns from n3 into x3, but index 0 still
         // holds n3.
         b[static_cast<std::size_t>(3 * length)] = 'x';  // record 3's name
         write_file(p + ".dat", b);
       }},
      {"two entries swapped", kCheckOrder,
       [](const std::string& p, int) {
         // Index 1 fits in its root: c0 (record 0) and c1 (record 1) come
         // first (11 bytes each); swapping them breaks only the order.
         std::vector<std::uint8_t> b = read_file(p + ".ix1");
         // These checks pin the layout before bytes are moved. Entries start at 10 with the key 8
         // bytes in, so c0 is at 18 and, 11 bytes on, c1 at 29. Equal entry sizes let the swap
         // leave all other bytes in place.
         ASSERT_EQ(b.size(), 1030u);
         ASSERT_EQ(std::string(reinterpret_cast<char*>(&b[18])), "c0");
         ASSERT_EQ(std::string(reinterpret_cast<char*>(&b[29])), "c1");
         std::swap_ranges(b.begin() + 10, b.begin() + 21, b.begin() + 21);
         write_file(p + ".ix1", b);
       }},
      {"a record entered twice", kCheckDoubleEntry,
       [](const std::string& p, int) {
         edit_index(p + ".ix0", kBtDuplicates, [](rdb_btree* bt) {
           // Record 7 has the name n0 since 7 % 7 = 0, so the added entry matches its record and
           // the repetition is the fault.
           rdb_btree_entry e = bt_entry("n0", 7);  // record 7's key
           ASSERT_EQ(rdb_bt_insert(&e, bt), kBtYes);
         });
       }},
      {"a record missing from an index", kCheckMissingKey,
       [](const std::string& p, int) {
         edit_index(p + ".ix1", kBtUnique, [](rdb_btree* bt) {
           // Record 8 stays in use and in index 0; just its entry in the unique index goes.
           rdb_btree_entry e = bt_entry("c8", 8);
           ASSERT_EQ(rdb_bt_delete(&e, bt), kBtYes);
         });
       }},
      {"a damaged index node", kCheckUnreadable,
       [](const std::string& p, int) {
         std::vector<std::uint8_t> b = read_file(p + ".ix0");
         // As a little-endian 16-bit number, ff 7f is 32767.
         b[4] = 0xff;  // root used bytes beyond the node
         b[5] = 0x7f;
         write_file(p + ".ix0", b);
       }},
  };
  int length = rdb_row_length(two_indexes());
  int k = 0;
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    // A separate path per case keeps damage from carrying over.
    std::string path = path_ + std::to_string(k++);
    make_healthy(path);
    c.damage(path, length);
    rdb_table* t = rdb_open_table(path.c_str());
    if (c.expected == kCheckUnreadable) {
      // A damaged index is already refused when the table opens.
      EXPECT_EQ(t, nullptr);
      EXPECT_EQ(rdb_status, kRdbIndexRead);
      // There is no table to check or close here, so the checker itself is not run for this case.
      continue;
    }
    ASSERT_NE(t, nullptr);
    std::string message;
    EXPECT_EQ(rdb_check_table(t, &message), c.expected) << message;
    EXPECT_NE(message, "");
    (void)rdb_close_table(t);
  }
}

// Each shipped schema makes a table that passes the checker after inserts,
// deletes and a reopen.
TEST_F(TableCheck, TheSixShippedSchemasMakeTablesThatPass) {
  // The fixed seed gives the same rows on each run.
  std::mt19937 rng(5);
  for (const char* name : {"MOXDB_A", "MOXDB_B", "MOXDB_C", "MOXDB_D", "MOXDB_E", "MOXDB_F"}) {
    SCOPED_TRACE(name);
    std::vector<std::uint8_t> scm = read_file(std::string(MOX_BIN_DIR) + "/" + name + ".scm");
    ASSERT_FALSE(scm.empty());
    std::string path = dir_ + "/" + name;
    // The schema is copied so that the table's files arise in the test directory and not beside
    // the program.
    write_file(path + ".scm", scm);
    rdb_table* t = rdb_create_table(path.c_str());
    ASSERT_NE(t, nullptr);
    std::string row(static_cast<std::size_t>(rdb_row_length(*t)), '\0');
    std::vector<std::int32_t> stored;
    for (int i = 0; i < 300; ++i) {
      for (const rdb_field_entry& f : t->fields) {
        auto* p = reinterpret_cast<std::uint8_t*>(row.data()) + f.offset;
        if (f.type == kFieldText) {
          // Short digit texts from a few values, so that keys repeat.
          int len = static_cast<int>(rng() % static_cast<unsigned>(std::min<int>(f.length, 3) + 1));
          // The row buffer is reused, so a shorter text would otherwise keep digits of the row
          // before it.
          std::memset(p, 0, static_cast<std::size_t>(f.length));
          for (int j = 0; j < len; ++j) p[j] = static_cast<std::uint8_t>('0' + rng() % 10);
        } else {
          for (int j = 0; j < f.length; ++j) p[j] = static_cast<std::uint8_t>(rng());
        }
      }
      std::int32_t n;
      rdb_code rc = rdb_insert(t, row.data(), &n);
      // Repeated keys are expected: a unique index may refuse the row, and then its number is not
      // recorded.
      ASSERT_TRUE(rc == 0 || rc == kRdbDuplicateKey) << rc;
      if (rc == 0) stored.push_back(n);
    }
    ASSERT_GT(stored.size(), 20u);
    for (std::size_t i = 0; i < stored.size(); i += 3) {
      // row still holds the last generated values, so the record's own contents are read back
      // before the delete.
      ASSERT_EQ(rdb_read_record(t->index_set->rf, stored[i], row.data()), 0);
      ASSERT_EQ(rdb_delete(t, row.data(), stored[i]), 0);
    }
    std::string message;
    EXPECT_EQ(rdb_check_table(t, &message), kCheckOk) << message;
    ASSERT_EQ(rdb_close_table(t), 0);
    // The second check sees what was written to disk, not state kept in memory by the first
    // handle.
    t = rdb_open_table(path.c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(rdb_check_table(t, &message), kCheckOk) << message;
    ASSERT_EQ(rdb_close_table(t), 0);
  }
}

}  // namespace
}  // namespace mox
