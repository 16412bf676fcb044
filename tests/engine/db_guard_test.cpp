// The database directory's lock and journal between real processes: a unit
// whose process dies is rolled back, byte for byte, by the next program that
// opens a table there; bytes after the journal's last whole entry are
// ignored; and a program that held a table open while another changed it
// drops its caches instead of overwriting the other's rows (and a scan the
// rows it had read ahead).
#include "engine/db_guard.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/query.h"
#include "table_fixture.h"

namespace mox {
namespace {

using testing::expect_consistent;
using testing::make_row;
using testing::make_schema;
using testing::read_file;
using testing::row_map;

rdb_table two_indexes() {
  return make_schema({{"name", 0, 8}, {"code", 0, 6}, {"data", 1, 40}}, {{1, {0}}, {0, {1}}});
}

class Guard : public testing::TableDir {
 public:
  rdb_table schema_ = two_indexes();

  std::string row(int i, const char* data = "d") {
    return make_row(schema_, {"n" + std::to_string(i % 13), "c" + std::to_string(i), data});
  }
  // Every table file's bytes.
  std::map<std::string, std::vector<std::uint8_t>> table_bytes() {
    std::map<std::string, std::vector<std::uint8_t>> out;
    for (const char* ext : {".dat", ".bmp", ".ix0", ".ix1"}) out[ext] = read_file(path_ + ext);
    return out;
  }

 protected:
  // Runs fn in a child process, which ends with _exit (no destructor, no
  // unit end: as a killed process leaves things). Its exit code.
  template <class Fn>
  int in_child(Fn fn) {
    pid_t pid = fork();
    if (pid == 0) _exit(fn());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string journal() const { return dir_ + "/" + kJournalFileName; }
  // True while the journal holds a unit that has not ended (an ended
  // journal's header is zero until the last program leaves and removes it).
  bool journal_live() const {
    std::vector<std::uint8_t> j = read_file(journal());
    return j.size() >= 8 && std::memcmp(j.data(), "MOXJNL01", 8) == 0;
  }
};

// A child that changes many rows in a unit and dies before its end.
int die_inside_a_unit(const std::string& path, Guard* g) {
  rdb_table* t = rdb_open_table(path.c_str());
  if (t == nullptr || rdb_unit_begin() != 0) return 1;
  for (int i = 100; i < 400; ++i) {
    std::string r = g->row(i);
    std::int32_t n = -1;
    if (rdb_insert(t, r.data(), &n) != 0) return 2;
  }
  for (std::int32_t n = 0; n < 30; n += 3) {
    std::string r(static_cast<std::size_t>(t->index_set->length), '\0');
    if (rdb_delete(t, r.data(), n) != 0) return 3;
  }
  std::string changed = g->row(1, "changed");
  if (rdb_update(t, changed.data(), 1) != 0) return 4;
  return 0;
}

TEST_F(Guard, TheNextOpenerRollsBackADeadUnitByteForByte) {
  for (bool garbage_after : {false, true}) {
    SCOPED_TRACE(garbage_after ? "bytes after the last entry" : "a whole journal");
    rdb_table* t = create_with_schema(schema_);
    ASSERT_NE(t, nullptr);
    row_map rows;
    for (int i = 0; i < 40; ++i) {
      std::string r = row(i);
      std::int32_t n = -1;
      ASSERT_EQ(rdb_insert(t, r.data(), &n), 0);
      rows[n] = r;
    }
    ASSERT_EQ(rdb_close_table(t), 0);
    const auto before = table_bytes();

    ASSERT_EQ(in_child([&] { return die_inside_a_unit(path_, this); }), 0);
    ASSERT_TRUE(journal_live());
    EXPECT_NE(table_bytes(), before);
    if (garbage_after) {
      std::vector<std::uint8_t> j = read_file(journal());
      for (int i = 0; i < 700; ++i) j.push_back(static_cast<std::uint8_t>(i * 37));
      testing::write_file(journal(), j);
    }

    t = rdb_open_table(path_.c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(journal_live());
    EXPECT_EQ(table_bytes(), before);
    expect_consistent(t, rows, path_);
    ASSERT_EQ(rdb_close_table(t), 0);
    EXPECT_FALSE(file_exists(journal().c_str()));
    TearDown();
    SetUp();
  }
}

TEST_F(Guard, AnEarlierUnitsEntriesFurtherOnInTheJournalAreNeverReplayed) {
  // A long unit, then a short one that dies: the journal file still holds
  // the long unit's entries after the short one's. Both begin with the same
  // change (row 0 rewritten), so the short unit's entries end exactly where
  // one of the long unit's begins. With the lock kept between the units (as
  // GAMETOOL wt keeps it), held across them (as GAMETOOL rm holds it), and
  // taken per unit.
  enum class lock_use { kept, held, per_unit };
  for (lock_use use : {lock_use::kept, lock_use::held, lock_use::per_unit}) {
    SCOPED_TRACE(use == lock_use::kept ? "kept" : use == lock_use::held ? "held" : "per unit");
    rdb_table* t = create_with_schema(schema_);
    ASSERT_NE(t, nullptr);
    // Enough rows that every block the update touches is whole in both units.
    for (int i = 0; i < 200; ++i) {
      std::string r = row(i);
      std::int32_t n = -1;
      ASSERT_EQ(rdb_insert(t, r.data(), &n), 0);
    }
    ASSERT_EQ(rdb_close_table(t), 0);
    std::map<std::string, std::vector<std::uint8_t>> after_first;
    ASSERT_EQ(in_child([&] {
                rdb_guard_keep_between_units(use == lock_use::kept);
                rdb_table* c = rdb_open_table(path_.c_str());
                if (c == nullptr) return 1;
                if (use == lock_use::held && rdb_guard_hold_begin() != 0) return 7;
                if (rdb_unit_begin() != 0) return 1;
                std::string first = row(0, "first");
                if (rdb_update(c, first.data(), 0) != 0) return 6;
                for (int i = 200; i < 300; ++i) {
                  std::string r = row(i);
                  std::int32_t n = -1;
                  if (rdb_insert(c, r.data(), &n) != 0) return 2;
                }
                if (rdb_unit_end(false) != 0) return 3;
                // The state after the first unit, for the parent to compare.
                for (const auto& [ext, bytes] : table_bytes()) {
                  testing::write_file(dir_ + "/first" + ext, bytes);
                }
                if (rdb_unit_begin() != 0) return 4;
                std::string second = row(0, "again");
                if (rdb_update(c, second.data(), 0) != 0) return 5;
                return 0;  // dies inside the second unit
              }),
              0);
    for (const char* ext : {".dat", ".bmp", ".ix0", ".ix1"}) {
      after_first[ext] = read_file(dir_ + "/first" + ext);
      file_remove((dir_ + "/first" + ext).c_str());
    }
    ASSERT_TRUE(journal_live());
    t = rdb_open_table(path_.c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(table_bytes(), after_first);
    row_map rows;
    for (int i = 0; i < 300; ++i) rows[i] = row(i);
    rows[0] = row(0, "first");
    expect_consistent(t, rows, path_);
    ASSERT_EQ(rdb_close_table(t), 0);
    TearDown();
    SetUp();
  }
}

// The journal takes a block's old bytes from what this program knows of
// the block since its last unit; a change made between the units (outside
// a unit, or by another program) must not be undone to the bytes before it.
TEST_F(Guard, ADeadUnitIsRolledBackToTheChangesMadeBetweenUnits) {
  for (bool by_another : {false, true}) {
    SCOPED_TRACE(by_another ? "another program changed the row" : "changed outside a unit");
    rdb_table* t = create_with_schema(schema_);
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < 40; ++i) {
      std::string r = row(i);
      std::int32_t n = -1;
      ASSERT_EQ(rdb_insert(t, r.data(), &n), 0);
    }
    ASSERT_EQ(rdb_close_table(t), 0);
    ASSERT_EQ(in_child([&] {
                rdb_table* c = rdb_open_table(path_.c_str());
                if (c == nullptr || rdb_unit_begin() != 0) return 1;
                std::string first = row(1, "first");
                if (rdb_update(c, first.data(), 1) != 0 || rdb_unit_end(false) != 0) return 2;
                std::string between = row(1, "between");
                if (by_another) {
                  int code = in_child([&] {
                    rdb_table* o = rdb_open_table(path_.c_str());
                    if (o == nullptr || rdb_unit_begin() != 0) return 1;
                    if (rdb_update(o, between.data(), 1) != 0 || rdb_unit_end(false) != 0) return 2;
                    return rdb_close_table(o) == 0 ? 0 : 3;
                  });
                  if (code != 0) return 10 + code;
                } else if (rdb_update(c, between.data(), 1) != 0) {
                  return 3;
                }
                for (const auto& [ext, bytes] : table_bytes()) {
                  testing::write_file(dir_ + "/between" + ext, bytes);
                }
                if (rdb_unit_begin() != 0) return 4;
                std::string inside = row(1, "inside");
                if (rdb_update(c, inside.data(), 1) != 0) return 5;
                return 0;  // dies inside the unit
              }),
              0);
    std::map<std::string, std::vector<std::uint8_t>> between;
    for (const char* ext : {".dat", ".bmp", ".ix0", ".ix1"}) {
      between[ext] = read_file(dir_ + "/between" + ext);
      file_remove((dir_ + "/between" + ext).c_str());
    }
    ASSERT_TRUE(journal_live());
    t = rdb_open_table(path_.c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(table_bytes(), between);
    ASSERT_EQ(rdb_close_table(t), 0);
    TearDown();
    SetUp();
  }
}

TEST_F(Guard, AnEndedUnitLeavesNoJournalAndAnEmptyOneWritesNone) {
  rdb_table* t = create_with_schema(schema_);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(rdb_unit_begin(), 0);
  EXPECT_FALSE(journal_live());  // nothing written yet
  std::string r = row(1);
  std::int32_t n = -1;
  ASSERT_EQ(rdb_insert(t, r.data(), &n), 0);
  EXPECT_TRUE(journal_live());
  ASSERT_EQ(rdb_unit_begin(), 0);  // nested: a part of the same unit
  ASSERT_EQ(rdb_unit_end(false), 0);
  EXPECT_TRUE(journal_live());
  ASSERT_EQ(rdb_unit_end(false), 0);
  EXPECT_FALSE(journal_live());
  // A unit put back from its journal in the same process: the row is gone
  // and the caches agree with the files.
  ASSERT_EQ(rdb_unit_begin(), 0);
  std::string r2 = row(2);
  ASSERT_EQ(rdb_insert(t, r2.data(), &n), 0);
  ASSERT_EQ(rdb_unit_end(true), 0);
  EXPECT_FALSE(journal_live());
  expect_consistent(t, {{0, r}}, path_);
  ASSERT_EQ(rdb_close_table(t), 0);
  EXPECT_FALSE(file_exists(journal().c_str()));  // removed by the last to leave
}

TEST_F(Guard, ATableHeldOpenSeesTheRowsAnotherProgramAdded) {
  rdb_table* t = create_with_schema(schema_);
  ASSERT_NE(t, nullptr);
  row_map rows;
  auto add = [&](int i) {
    std::string r = row(i);
    std::int32_t n = -1;
    ASSERT_EQ(rdb_unit_begin(), 0);
    ASSERT_EQ(rdb_insert(t, r.data(), &n), 0);
    ASSERT_EQ(rdb_unit_end(false), 0);
    rows[n] = r;
  };
  for (int i = 0; i < 5; ++i) add(i);
  // Between its units this program holds no lock: another one adds rows
  // (growing the record file and splitting index nodes).
  ASSERT_EQ(in_child([&] {
              rdb_table* c = rdb_open_table(path_.c_str());
              if (c == nullptr || rdb_unit_begin() != 0) return 1;
              for (int i = 1000; i < 1300; ++i) {
                std::string r = row(i);
                std::int32_t n = -1;
                if (rdb_insert(c, r.data(), &n) != 0) return 2;
              }
              if (rdb_unit_end(false) != 0) return 3;
              return rdb_close_table(c) == 0 ? 0 : 4;
            }),
            0);
  for (int i = 5; i < 10; ++i) add(i);
  ASSERT_EQ(rdb_close_table(t), 0);
  t = rdb_open_table(path_.c_str());
  ASSERT_NE(t, nullptr);
  std::string buf(static_cast<std::size_t>(t->index_set->length), '\0');
  std::int32_t at = 0, n = 0;
  row_map all;
  while (rdb_read_next_used(t->index_set->rf, at, buf.data(), &n) == 0) {
    all[n] = buf;
    at = n + 1;
  }
  EXPECT_EQ(all.size(), 310u);
  for (const auto& [recno, r] : rows) EXPECT_EQ(all[recno], r) << recno;
  expect_consistent(t, all, path_);
  ASSERT_EQ(rdb_close_table(t), 0);
}

// A scan that goes on across this program's units: the rows it read ahead
// before another program changed them are read again once the lock shows
// the change, so no row is delivered as it was before.
TEST_F(Guard, AScanAcrossUnitsDeliversTheRowsAnotherProgramChanged) {
  rdb_table* t = create_with_schema(schema_);
  ASSERT_NE(t, nullptr);
  constexpr int kRows = 40;
  ASSERT_EQ(rdb_unit_begin(), 0);
  for (int i = 0; i < kRows; ++i) {
    std::string r = row(i, "old");
    std::int32_t n = -1;
    ASSERT_EQ(rdb_insert(t, r.data(), &n), 0);
  }
  ASSERT_EQ(rdb_unit_end(false), 0);
  rdb_query* q = rdb_query_open(("select data from " + path_).c_str(), 0);
  ASSERT_NE(q, nullptr);
  rdb_where* w = rdb_where_compile(q, "");
  ASSERT_NE(w, nullptr);
  char data[40];
  ASSERT_EQ(rdb_fetch_first(w, data), 0);
  EXPECT_EQ(std::string(data, 3), "old");
  // The scan holds no lock between units: another program rewrites every row.
  ASSERT_EQ(in_child([&] {
              rdb_table* c = rdb_open_table(path_.c_str());
              if (c == nullptr || rdb_unit_begin() != 0) return 1;
              for (int i = 0; i < kRows; ++i) {
                std::string r = row(i, "new");
                if (rdb_update(c, r.data(), i) != 0) return 2;
              }
              if (rdb_unit_end(false) != 0) return 3;
              return rdb_close_table(c) == 0 ? 0 : 4;
            }),
            0);
  // This program's next unit takes the lock and sees the change.
  ASSERT_EQ(rdb_unit_begin(), 0);
  ASSERT_EQ(rdb_unit_end(false), 0);
  int delivered = 1;
  rdb_code rc;
  for (rc = rdb_fetch_next(data); rc == 0; rc = rdb_fetch_next(data)) {
    EXPECT_EQ(std::string(data, 3), "new") << "row " << delivered << " delivered as it was";
    ++delivered;
  }
  EXPECT_EQ(rc, kRdbNotFound);
  EXPECT_EQ(delivered, kRows);
  rdb_where_free(w);
  rdb_query_close(q);
  ASSERT_EQ(rdb_close_table(t), 0);
}

}  // namespace
}  // namespace mox
