// Tables: creation and opening with their refusals, row operations keeping
// every index in step, undo on refusal, and fault injection showing that a
// failed insert, update or delete leaves the table as it was.
#include "engine/table.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "table_fixture.h"

namespace mox {
namespace {

using testing::expect_consistent;
using testing::make_row;
using testing::make_schema;
using testing::read_file;
using testing::row_map;
using testing::write_file;

// Three indexes: duplicates on name, unique on code, duplicates on (group, name).
rdb_table three_indexes() {
  return make_schema({{"name", 0, 6}, {"code", 0, 4}, {"group", 0, 2}, {"data", 1, 4}},
                     {{1, {0}}, {0, {1}}, {1, {2, 0}}});
}

class Table : public testing::TableDir {};

TEST_F(Table, CreateInsertReopen) {
  rdb_table schema = three_indexes();
  rdb_table* t = create_with_schema(schema);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(read_file(path_ + ".ix0").size(), 1030u);
  EXPECT_EQ(read_file(path_ + ".ix2").size(), 1030u);
  row_map rows;
  for (int i = 0; i < 20; ++i) {
    std::string row = make_row(schema, {"n" + std::to_string(i % 7), "c" + std::to_string(i), "g" + std::to_string(i % 3), "dddd"});
    std::int32_t n = -1;
    ASSERT_EQ(rdb_insert(t, row.data(), &n), 0);
    EXPECT_EQ(n, i);
    rows[n] = row;
  }
  expect_consistent(t, rows, path_);
  EXPECT_EQ(rdb_close_table(t), 0);
  t = rdb_open_table(path_.c_str());
  expect_consistent(t, rows, path_);
  std::string key = make_row(schema, {"", "c13"});
  ASSERT_EQ(rdb_fetch_key(t, 1, key.data()), 0);
  EXPECT_EQ(key, rows[13]);
  EXPECT_EQ(rdb_status, 0);
  key = make_row(schema, {"", "c99"});
  EXPECT_EQ(rdb_fetch_key(t, 1, key.data()), kRdbNotFound);
  EXPECT_EQ(rdb_status, kRdbNotFound);
  EXPECT_EQ(rdb_close_table(t), 0);
}

TEST_F(Table, CreateNeverWipesAnExistingTable) {
  rdb_table schema = three_indexes();
  rdb_table* t = create_with_schema(schema);
  ASSERT_NE(t, nullptr);
  std::string row = make_row(schema, {"keep", "k1", "g"});
  std::int32_t n;
  ASSERT_EQ(rdb_insert(t, row.data(), &n), 0);
  ASSERT_EQ(rdb_close_table(t), 0);
  auto dat = read_file(path_ + ".dat"), bmp = read_file(path_ + ".bmp"), ix1 = read_file(path_ + ".ix1");
  EXPECT_EQ(rdb_create_table(path_.c_str()), nullptr);
  EXPECT_EQ(rdb_status, kRdbOpenFailed);
  // Only the bitmap file left: still refused, the index files untouched.
  file_remove((path_ + ".dat").c_str());
  EXPECT_EQ(rdb_create_table(path_.c_str()), nullptr);
  EXPECT_EQ(read_file(path_ + ".bmp"), bmp);
  EXPECT_EQ(read_file(path_ + ".ix1"), ix1);
}

// A create that fails part-way removes what it made, so that the next
// attempt is not refused by a half-made table.
TEST_F(Table, FailedCreateLeavesNoFilesBehind) {
  write_schema(three_indexes());
  bool created = false;
  int failures = 0;
  for (long nth = 1; nth < 200 && !created; ++nth) {
    file_fault_inject(nth, EIO, false);
    rdb_table* t = rdb_create_table(path_.c_str());
    bool fired = file_fault_fired();
    file_fault_clear();
    if (t == nullptr) {
      ++failures;
      ASSERT_TRUE(fired) << nth;
      for (const char* ext : {".bmp", ".dat", ".ix0", ".ix1", ".ix2"}) {
        EXPECT_FALSE(file_exists((path_ + ext).c_str())) << ext << " after a fault at call " << nth;
      }
      continue;
    }
    created = !fired;
    ASSERT_EQ(rdb_close_table(t), 0);
    if (!created) {
      for (const char* ext : {".bmp", ".dat", ".ix0", ".ix1", ".ix2"}) file_remove((path_ + ext).c_str());
    }
  }
  EXPECT_TRUE(created);
  EXPECT_GT(failures, 10);
}

TEST_F(Table, CreateRemovesStaleIndexFiles) {
  rdb_table schema = make_schema({{"a", 0, 4}, {"b", 0, 4}}, {{0, {0}}, {1, {1}}});
  write_schema(schema);
  for (int i = 0; i < 10; ++i) {
    int fd = file_open((path_ + ".ix" + std::to_string(i)).c_str(), open_mode::create_trunc);
    ASSERT_EQ(file_write_at(fd, 0, "stale", 5), 5);
    file_close(fd);
  }
  rdb_table* t = rdb_create_table(path_.c_str());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(read_file(path_ + ".ix1").size(), 1030u);
  for (int i = 2; i < 10; ++i) EXPECT_FALSE(file_exists((path_ + ".ix" + std::to_string(i)).c_str())) << i;
  EXPECT_EQ(rdb_close_table(t), 0);
}

TEST_F(Table, OpenRefusals) {
  rdb_table schema = make_schema({{"a", 0, 4}, {"b", 0, 4}}, {{0, {0}}, {1, {1}}});
  write_schema(schema);
  ASSERT_EQ(rdb_open_table(path_.c_str()), nullptr);  // no files yet
  rdb_table* t = rdb_create_table(path_.c_str());
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(rdb_close_table(t), 0);
  // A missing index file: 101, and nothing stays open.
  auto ix1 = read_file(path_ + ".ix1");
  file_remove((path_ + ".ix1").c_str());
  EXPECT_EQ(rdb_open_table(path_.c_str()), nullptr);
  EXPECT_EQ(rdb_status, kRdbIndexOpen);
  int fd = file_open((path_ + ".ix1").c_str(), open_mode::create_new);
  ASSERT_EQ(file_write_at(fd, 0, ix1.data(), ix1.size()), static_cast<std::int64_t>(ix1.size()));
  file_close(fd);
  t = rdb_open_table(path_.c_str());
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(rdb_close_table(t), 0);
  // A schema whose row length is not the record file's.
  write_schema(make_schema({{"a", 0, 4}, {"b", 0, 5}}, {{0, {0}}, {1, {1}}}));
  EXPECT_EQ(rdb_open_table(path_.c_str()), nullptr);
  EXPECT_EQ(rdb_status, kRdbCorrupt);
  // A schema that fails its checks.
  write_schema(make_schema({{"a", 0, 4}, {"b", 0, 4}}, {{2, {0}}}));
  EXPECT_EQ(rdb_open_table(path_.c_str()), nullptr);
}

TEST_F(Table, CloseNullTable) {
  rdb_status = 0;
  EXPECT_EQ(rdb_close_table(nullptr), kRdbBadArgument);
  EXPECT_EQ(rdb_status, kRdbBadArgument);
}

TEST_F(Table, RefusedKeyUndoesTheOtherIndexes) {
  rdb_table schema = three_indexes();
  rdb_table* t = create_with_schema(schema);
  ASSERT_NE(t, nullptr);
  row_map rows;
  std::int32_t n;
  std::string first = make_row(schema, {"alpha", "K1", "g1"});
  ASSERT_EQ(rdb_insert(t, first.data(), &n), 0);
  rows[n] = first;
  auto bmp = read_file(path_ + ".bmp");
  // Index 0 takes the key, index 1 refuses it, index 2 is never reached.
  std::string clash = make_row(schema, {"beta", "K1", "g2"});
  EXPECT_EQ(rdb_insert(t, clash.data(), &n), kRdbDuplicateKey);
  EXPECT_EQ(rdb_status, kRdbDuplicateKey);
  EXPECT_EQ(read_file(path_ + ".bmp"), bmp);
  expect_consistent(t, rows, path_);
  std::string probe = make_row(schema, {"beta"});
  EXPECT_EQ(rdb_find_key(t, 0, probe.data()), kRdbNotFound);
  // The freed slot is the next one taken.
  std::string other = make_row(schema, {"beta", "K2", "g2"});
  ASSERT_EQ(rdb_insert(t, other.data(), &n), 0);
  EXPECT_EQ(n, 1);
  rows[n] = other;
  // An update that a unique index refuses leaves record and keys as they were.
  std::string bad = make_row(schema, {"gamma", "K1", "g3"});
  EXPECT_EQ(rdb_update(t, bad.data(), 1), kRdbDuplicateKey);
  expect_consistent(t, rows, path_);
  EXPECT_EQ(rdb_close_table(t), 0);
}

// A delete whose key removal fails (here: the root's header write, in a
// one-node tree) leaves each key once in indexes with duplicates (no unique
// index refuses the second copy).
TEST_F(Table, FailedDeleteLeavesEachKeyOnce) {
  rdb_table schema = make_schema({{"name", 0, 6}, {"code", 0, 4}, {"group", 0, 2}},
                                 {{1, {0}}, {1, {2, 0}}});
  write_schema(schema);
  for (bool short_transfer : {false, true}) {
    bool completed = false;
    for (long nth = 1; nth < 50 && !completed; ++nth) {
      for (const char* ext : {".bmp", ".dat", ".ix0", ".ix1"}) file_remove((path_ + ext).c_str());
      rdb_table* t = rdb_create_table(path_.c_str());
      ASSERT_NE(t, nullptr);
      row_map rows;
      for (int i = 0; i < 3; ++i) {
        std::string r = make_row(schema, {"same", "K" + std::to_string(i), "g"});
        std::int32_t n;
        ASSERT_EQ(rdb_insert(t, r.data(), &n), 0);
        rows[n] = r;
      }
      file_fault_inject(nth, short_transfer ? ENOSPC : EIO, false, fault_scope::any, short_transfer);
      rdb_code rc = rdb_delete(t, nullptr, 1);
      completed = !file_fault_fired();
      file_fault_clear();
      if (rc == 0) rows.erase(1);
      SCOPED_TRACE("fault at write " + std::to_string(nth));
      expect_consistent(t, rows, path_);
      ASSERT_EQ(rdb_close_table(t), 0);
      if (HasFailure()) return;
    }
    EXPECT_TRUE(completed);
  }
}

TEST_F(Table, UpdateMovesKeysAndDeleteUsesTheStoredRecord) {
  rdb_table schema = three_indexes();
  rdb_table* t = create_with_schema(schema);
  ASSERT_NE(t, nullptr);
  row_map rows;
  std::int32_t n;
  for (int i = 0; i < 5; ++i) {
    std::string row = make_row(schema, {"r" + std::to_string(i), "c" + std::to_string(i), "g"});
    ASSERT_EQ(rdb_insert(t, row.data(), &n), 0);
    rows[n] = row;
  }
  std::string stale = rows[2];
  std::string moved = make_row(schema, {"moved", "cX", "h"});
  ASSERT_EQ(rdb_update(t, moved.data(), 2), 0);
  rows[2] = moved;
  expect_consistent(t, rows, path_);
  // The caller's copy is out of date: the keys of the stored row still go.
  ASSERT_EQ(rdb_delete(t, stale.data(), 2), 0);
  rows.erase(2);
  expect_consistent(t, rows, path_);
  // Deleting a free slot changes nothing.
  EXPECT_EQ(rdb_delete(t, stale.data(), 2), 0);
  EXPECT_EQ(rdb_delete(t, stale.data(), 400), 0);
  EXPECT_EQ(rdb_update(t, moved.data(), 2), kRdbNotFound);
  EXPECT_EQ(rdb_delete(t, stale.data(), -1), kRdbBadArgument);
  expect_consistent(t, rows, path_);
  EXPECT_EQ(rdb_close_table(t), 0);
}

TEST_F(Table, StepsReadKeysBack) {
  // Two text key fields of widths 4 and 2, as in ab|x and ab|(empty).
  rdb_table schema = make_schema({{"a", 0, 4}, {"b", 0, 2}, {"rest", 0, 3}}, {{1, {0, 1}}});
  rdb_table* t = create_with_schema(schema);
  ASSERT_NE(t, nullptr);
  std::int32_t n;
  std::string with_x = make_row(schema, {"ab", "x", "r1"});
  std::string empty_b = make_row(schema, {"ab", "", "r2"});
  ASSERT_EQ(rdb_insert(t, with_x.data(), &n), 0);
  ASSERT_EQ(rdb_insert(t, empty_b.data(), &n), 0);
  std::string rec(9, '#');
  ASSERT_EQ(rdb_ix_first(t->index_set, 0), 0);
  ASSERT_EQ(rdb_index_next(t, 0, rec.data()), 0);
  EXPECT_EQ(rec, std::string("ab\0\0\0\0###", 9));  // key "ab" sorts first
  ASSERT_EQ(rdb_index_next(t, 0, rec.data()), 0);
  EXPECT_EQ(rec, std::string("ab\0\0x\0###", 9));
  EXPECT_EQ(rdb_index_next(t, 0, rec.data()), kRdbNotFound);
  ASSERT_EQ(rdb_index_prev(t, 0, rec.data()), 0);
  EXPECT_EQ(rec, std::string("ab\0\0x\0###", 9));
  // Stepping with a read delivers whole rows.
  ASSERT_EQ(rdb_ix_first(t->index_set, 0), 0);
  ASSERT_EQ(rdb_next_by_index(t->index_set, 0, rec.data()), 0);
  EXPECT_EQ(rec, empty_b);
  EXPECT_EQ(rdb_index_next(t, 5, rec.data()), kRdbBadArgument);
  EXPECT_EQ(rdb_close_table(t), 0);
}

TEST_F(Table, TwoHandlesOfOneTableShareItsState) {
  rdb_table schema = three_indexes();
  rdb_table* a = create_with_schema(schema);
  ASSERT_NE(a, nullptr);
  rdb_table* b = rdb_open_table(path_.c_str());
  ASSERT_NE(b, nullptr);
  row_map rows;
  std::int32_t n;
  for (int i = 0; i < 30; ++i) {
    rdb_table* t = i % 2 ? a : b;
    std::string row = make_row(schema, {"n" + std::to_string(i), "c" + std::to_string(i), "g"});
    ASSERT_EQ(rdb_insert(t, row.data(), &n), 0);
    EXPECT_EQ(n, i);
    rows[n] = row;
  }
  ASSERT_EQ(rdb_delete(a, nullptr, 4), 0);
  rows.erase(4);
  expect_consistent(b, rows, path_);
  EXPECT_EQ(rdb_close_table(a), 0);
  expect_consistent(b, rows, path_);
  EXPECT_EQ(rdb_close_table(b), 0);
  rdb_table* t = rdb_open_table(path_.c_str());
  expect_consistent(t, rows, path_);
  EXPECT_EQ(rdb_close_table(t), 0);
}

// The shipped schemas at work: a comment key shorter than its field must not
// hide the chunk number behind it, and book rows share their position key.
TEST_F(Table, ShippedSchemasKeepChunksApartAndAllowBookDuplicates) {
  auto copy_schema = [&](const char* table) {
    std::vector<std::uint8_t> bytes = read_file(std::string(MOX_BIN_DIR) + "/" + table + ".scm");
    ASSERT_FALSE(bytes.empty()) << table;
    int fd = file_open((dir_ + "/" + table + ".scm").c_str(), open_mode::create_new);
    ASSERT_EQ(file_write_at(fd, 0, bytes.data(), bytes.size()), static_cast<std::int64_t>(bytes.size()));
    file_close(fd);
  };
  copy_schema("MOXDB_F");
  copy_schema("MOXDB_E");
  rdb_table* f = rdb_create_table((dir_ + "/MOXDB_F").c_str());
  ASSERT_NE(f, nullptr);
  std::int32_t n;
  std::string chunk0 = make_row(*f, {"3", "000012000", "00", "first chunk"});
  std::string chunk1 = make_row(*f, {"3", "000012000", "01", "second chunk"});
  ASSERT_EQ(rdb_insert(f, chunk0.data(), &n), 0);
  ASSERT_EQ(rdb_insert(f, chunk1.data(), &n), 0);
  EXPECT_EQ(rdb_insert(f, chunk1.data(), &n), kRdbDuplicateKey);
  std::string probe = make_row(*f, {"3", "000012000", "01"});
  ASSERT_EQ(rdb_fetch_key(f, 0, probe.data()), 0);
  EXPECT_EQ(probe, chunk1);
  EXPECT_EQ(rdb_close_table(f), 0);

  rdb_table* e = rdb_create_table((dir_ + "/MOXDB_E").c_str());
  ASSERT_NE(e, nullptr);
  std::string book = make_row(*e, {"12345600", "0"});
  ASSERT_EQ(rdb_insert(e, book.data(), &n), 0);
  ASSERT_EQ(rdb_insert(e, book.data(), &n), 0);
  std::string rec = book;
  EXPECT_EQ(rdb_prefix_first(e, 0, "123456000", rec.data()), kRdbEqual);
  EXPECT_EQ(rdb_prefix_next(e, rec.data()), kRdbEqual);
  EXPECT_EQ(rdb_prefix_next(e, rec.data()), kRdbNotFound);
  EXPECT_EQ(rdb_close_table(e), 0);
}

// A batch takes the same slots, keys and file bytes as single inserts in a
// row (holes first, then new groups), and a refused key leaves nothing.
TEST_F(Table, InsertRowsWriteWhatSingleInsertsWrite) {
  rdb_table schema = three_indexes();
  const std::string single = dir_ + "/S", batch = dir_ + "/M";
  write_schema(schema, single);
  write_schema(schema, batch);
  rdb_table* s = rdb_create_table(single.c_str());
  rdb_table* m = rdb_create_table(batch.c_str());
  ASSERT_NE(s, nullptr);
  ASSERT_NE(m, nullptr);
  auto row_of = [&](int i) {
    char code[8];
    std::snprintf(code, sizeof code, "%04d", i * 37 % 1000);
    return make_row(schema, {"n" + std::to_string(i % 7), code, std::to_string(i % 3), "dddd"});
  };
  for (rdb_table* t : {s, m}) {
    for (int i = 0; i < 20; ++i) {
      std::int32_t n;
      ASSERT_EQ(rdb_insert(t, row_of(i).data(), &n), 0);
    }
    for (std::int32_t n : {2, 9, 10, 17}) ASSERT_EQ(rdb_delete(t, nullptr, n), 0);
  }
  std::string rows;
  std::vector<std::int32_t> expect;
  for (int i = 20; i < 35; ++i) {
    std::int32_t n;
    ASSERT_EQ(rdb_insert(s, row_of(i).data(), &n), 0);
    expect.push_back(n);
    rows += row_of(i);
  }
  std::vector<std::int32_t> got(15);
  int failed_at = -1;
  ASSERT_EQ(rdb_insert_rows(m, rows.data(), 15, got.data(), &failed_at), 0);
  EXPECT_EQ(got, expect);
  EXPECT_EQ(expect.front(), 2);  // the holes came first
  for (const char* ext : {".bmp", ".dat", ".ix0", ".ix1", ".ix2"}) {
    EXPECT_EQ(read_file(single + ext), read_file(batch + ext)) << ext;
  }
  // Row 3 of the next batch repeats a stored unique code: no row or key of
  // the batch is left (the files may keep a group they grew by, as a single
  // refused insert does).
  row_map stored;
  std::string buf(rows.size() / 15, '\0');
  for (std::int32_t at = 0, n = 0; rdb_read_next_used(m->index_set->rf, at, buf.data(), &n) == 0; at = n + 1) {
    stored[n] = buf;
  }
  std::string refused = row_of(40) + row_of(41) + row_of(42) + row_of(5) + row_of(43);
  std::int32_t numbers[5];
  EXPECT_EQ(rdb_insert_rows(m, refused.data(), 5, numbers, &failed_at), kRdbDuplicateKey);
  EXPECT_EQ(failed_at, 3);
  expect_consistent(m, stored, batch);
  EXPECT_EQ(rdb_count_records(m->index_set->rf), 31);
  EXPECT_EQ(rdb_close_table(s), 0);
  EXPECT_EQ(rdb_close_table(m), 0);
}

// Fail the N-th file call of a run of operations, for N = 1, 2, ... until
// the run completes without meeting the fault (transient faults: only that
// call fails). The run stops at its first failing operation; the table must
// then hold exactly the rows of the operations that succeeded, in memory, in
// a copy of its files taken before closing (as a process that died there
// would leave them), after reopening, and in every index.
class TableFaults : public testing::TableDir {
 protected:
  // Keys long enough that a few dozen rows give index trees of two levels,
  // so that the runs split, merge and rotate nodes.
  rdb_table schema_ = make_schema({{"key", 0, 60}, {"group", 0, 30}, {"data", 1, 5}},
                                  {{0, {0}}, {1, {1}}});

  std::string row(int i, const char* tag = "") {
    char key[61];
    std::snprintf(key, sizeof key, "%s%04d-%050d", tag, i * 7 % 101, i);
    return make_row(schema_, {key, std::string("group-") + std::to_string(i % 4) + std::string(20, 'x'), "data"});
  }

  // A fresh table holding rows 0..count-1.
  rdb_table* baseline(int count, row_map* rows) {
    for (const char* ext : {".bmp", ".dat", ".ix0", ".ix1"}) file_remove((path_ + ext).c_str());
    rdb_table* t = rdb_create_table(path_.c_str());
    EXPECT_NE(t, nullptr);
    rows->clear();
    for (int i = 0; i < count; ++i) {
      std::string r = row(i);
      std::int32_t n;
      EXPECT_EQ(rdb_insert(t, r.data(), &n), 0);
      (*rows)[n] = r;
    }
    for (int i = 0; i < 2; ++i) EXPECT_GE(rdb_bt_height(&t->index_set->cursors[i]->bt), 2);
    return t;
  }

  // op(t, k, rows) makes step k of the run, updating rows when it succeeds.
  template <typename Op>
  void run(int steps, Op op) {
    write_schema(schema_);
    for (bool short_transfer : {false, true}) {
      bool completed = false;
      int failed_runs = 0;
      for (long nth = 1; nth < 5000 && !completed; ++nth) {
        row_map rows;
        rdb_table* t = baseline(40, &rows);
        ASSERT_NE(t, nullptr);
        file_fault_inject(nth, short_transfer ? ENOSPC : EIO, false, fault_scope::any, short_transfer);
        rdb_code rc = 0;
        for (int k = 0; k < steps && rc == 0; ++k) rc = op(t, k, &rows);
        bool fired = file_fault_fired();
        file_fault_clear();
        completed = !fired;
        if (!fired) {
          ASSERT_EQ(rc, 0) << nth;
        }
        if (rc != 0) ++failed_runs;
        SCOPED_TRACE("fault at call " + std::to_string(nth) + ", result " + std::to_string(rc));
        expect_consistent(t, rows, path_);
        // The files as a process that died now would leave them.
        std::string crash = dir_ + "/crash";
        for (const char* ext : {".scm", ".bmp", ".dat", ".ix0", ".ix1"}) {
          write_file(crash + ext, read_file(path_ + ext));
        }
        rdb_table* copy = rdb_open_table(crash.c_str());
        expect_consistent(copy, rows, crash);
        ASSERT_EQ(rdb_close_table(copy), 0);
        ASSERT_EQ(rdb_close_table(t), 0);
        t = rdb_open_table(path_.c_str());
        ASSERT_NE(t, nullptr);
        expect_consistent(t, rows, path_);
        ASSERT_EQ(rdb_close_table(t), 0);
        if (::testing::Test::HasFailure()) return;
      }
      EXPECT_TRUE(completed);
      EXPECT_GT(failed_runs, steps);  // the faults did reach every kind of step
    }
  }
};

TEST_F(TableFaults, Insert) {
  // Thirty inserts after forty rows: the files grow and index nodes split.
  run(30, [&](rdb_table* t, int k, row_map* rows) {
    std::string r = row(40 + k, "new");
    std::int32_t n = -1;
    rdb_code rc = rdb_insert(t, r.data(), &n);
    if (rc == 0) (*rows)[n] = r;
    return rc;
  });
}

TEST_F(TableFaults, InsertRows) {
  // Three deletes make holes, then three batches of nine rows fill them,
  // grow the files and split index nodes; each batch is all or nothing.
  run(4, [&](rdb_table* t, int k, row_map* rows) {
    if (k == 0) {
      for (std::int32_t n : {5, 12, 13}) {
        if (rdb_code rc = rdb_delete(t, nullptr, n); rc != 0) return rc;
        rows->erase(n);
      }
      return rdb_code{0};
    }
    std::string batch;
    for (int j = 0; j < 9; ++j) batch += row(40 + 9 * k + j, "many");
    std::int32_t numbers[9];
    int failed_at = -1;
    rdb_code rc = rdb_insert_rows(t, batch.data(), 9, numbers, &failed_at);
    if (rc == 0) {
      const std::size_t length = batch.size() / 9;
      for (int j = 0; j < 9; ++j) (*rows)[numbers[j]] = batch.substr(j * length, length);
    } else {
      EXPECT_GE(failed_at, 0);
      EXPECT_LT(failed_at, 9);
    }
    return rc;
  });
}

TEST_F(TableFaults, Update) {
  run(20, [&](rdb_table* t, int k, row_map* rows) {
    std::string r = row(100 + k, "upd");
    rdb_code rc = rdb_update(t, r.data(), k * 2);
    if (rc == 0) (*rows)[k * 2] = r;
    return rc;
  });
}

TEST_F(TableFaults, Delete) {
  // Thirty of the forty rows go: index nodes merge and rotate.
  run(30, [&](rdb_table* t, int k, row_map* rows) {
    std::int32_t n = (k * 11) % 40;
    rdb_code rc = rdb_delete(t, nullptr, n);
    if (rc == 0) rows->erase(n);
    return rc;
  });
}

}  // namespace
}  // namespace mox
