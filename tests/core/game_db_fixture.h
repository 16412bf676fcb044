// A scratch database for the game-layer tests: the shipped schemas of the
// positions, games, moves, book and comments tables copied into a temporary
// directory, the five tables created and opened, and the rows of each table
// read back as (record number -> bytes) maps for exact comparisons.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/game_tables.h"
#include "engine/decimal_field.h"
#include "engine/index_set.h"
#include "engine/record_file.h"
#include "engine/table.h"
#include "engine/table_check.h"
#include "platform/file_io.h"

namespace mox::fixture {

using table_rows = std::map<std::int32_t, std::string>;

inline table_rows rows_of(rdb_table* t) {
  table_rows rows;
  std::string buf(static_cast<std::size_t>(t->index_set->length), '\0');
  std::int32_t at = 0, n = 0;
  while (rdb_read_next_used(t->index_set->rf, at, buf.data(), &n) == 0) {
    rows[n] = buf;
    at = n + 1;
  }
  return rows;
}

inline bool copy_file(const std::string& from, const std::string& to) {
  int in = file_open(from.c_str(), open_mode::read_only);
  if (in < 0) return false;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file_size(in)));
  bool ok =
      file_read_at(in, 0, bytes.data(), bytes.size()) == static_cast<std::int64_t>(bytes.size());
  file_close(in);
  int out = file_open(to.c_str(), open_mode::create_trunc);
  if (out < 0) return false;
  ok = ok &&
       file_write_at(out, 0, bytes.data(), bytes.size()) == static_cast<std::int64_t>(bytes.size());
  file_close(out);
  return ok;
}

// The use count every position row must hold: one per game header that
// starts there, one per book entry (id and side) stored under it and one per
// mate problem (c, MOXDB_C) whose diagram it is. Every game and problem row
// holds its own record number; every move block and comment of a game or
// problem belongs to a stored one.
inline void expect_database_invariants(const fixture::table_rows& a, const fixture::table_rows& b,
                                       const fixture::table_rows& d, const fixture::table_rows& e,
                                       const fixture::table_rows& f,
                                       const fixture::table_rows& c = {}) {
  std::map<std::string, int> refs;
  std::set<std::string> games;
  std::set<std::string> problems;
  for (const auto& [n, row] : c) {
    char number[16];
    std::snprintf(number, sizeof number, "%06ld", static_cast<long>(n));
    EXPECT_EQ(row.substr(148, 6), number) << "problem number field of record " << n;
    refs[row.substr(140, 8)] += 1;
    problems.insert(number);
  }
  for (const auto& [n, row] : b) {
    char number[16];
    std::snprintf(number, sizeof number, "%06ld", static_cast<long>(n));
    EXPECT_EQ(row.substr(236, 6), number) << "game number field of record " << n;
    EXPECT_NE(row.substr(236, 6), "999999");
    refs[row.substr(227, 8)] += 1;
    games.insert(number);
  }
  std::set<std::string> book_entries;
  for (const auto& [n, row] : e) book_entries.insert(row.substr(0, 9));
  for (const std::string& entry : book_entries) refs[entry.substr(0, 8)] += 1;
  std::map<std::string, int> uses;
  for (const auto& [n, row] : a) {
    std::int32_t count = 0;
    std::memcpy(&count, row.data() + 52, 4);
    uses[row.substr(0, 8)] = count;
  }
  EXPECT_EQ(uses, refs) << "use counts against the references of games, book and problems";
  for (const auto& [n, row] : d) {
    if (row[0] != '1' && row[0] != '2') continue;
    char number[16];
    std::snprintf(number, sizeof number, "%06ld",
                  static_cast<long>(digits_to_long(row.data() + 1, 6)));
    if (row[0] == '1') {
      EXPECT_TRUE(games.count(number)) << "move block of no game: " << row.substr(0, 9);
    } else {
      EXPECT_TRUE(problems.count(number)) << "move block of no problem: " << row.substr(0, 9);
    }
  }
  for (const auto& [n, row] : f) {
    if (row[0] == '3') {
      EXPECT_TRUE(games.count(row.substr(1, 6))) << "comment of no game: " << row.substr(0, 15);
    } else if (row[0] == '4') {
      EXPECT_TRUE(problems.count(row.substr(1, 6)))
          << "comment of no problem: " << row.substr(0, 15);
    }
  }
}

class GameDb : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/moxgdXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    for (const char* name : {"MOXDB_A", "MOXDB_B", "MOXDB_D", "MOXDB_E", "MOXDB_F"}) {
      ASSERT_TRUE(
          copy_file(std::string(MOX_BIN_DIR) + "/" + name + ".scm", dir_ + "/" + name + ".scm"))
          << name;
      rdb_table* t = rdb_create_table((dir_ + "/" + name).c_str());
      ASSERT_NE(t, nullptr) << name << " " << rdb_status;
      (void)rdb_close_table(t);
    }
    open_all();
  }
  void TearDown() override {
    file_fault_clear();
    close_all();
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') (void)file_remove((dir_ + "/" + e->d_name).c_str());
      }
      closedir(d);
    }
    rmdir(dir_.c_str());
  }
  void open_all() {
    a_ = rdb_open_table((dir_ + "/MOXDB_A").c_str());
    b_ = rdb_open_table((dir_ + "/MOXDB_B").c_str());
    d_ = rdb_open_table((dir_ + "/MOXDB_D").c_str());
    e_ = rdb_open_table((dir_ + "/MOXDB_E").c_str());
    f_ = rdb_open_table((dir_ + "/MOXDB_F").c_str());
    ASSERT_TRUE(a_ && b_ && d_ && e_ && f_);
  }
  void close_all() {
    for (rdb_table** t : {&a_, &b_, &d_, &e_, &f_}) {
      if (*t != nullptr) {
        DBD_Forget(*t);
        (void)rdb_close_table(*t);
        *t = nullptr;
      }
    }
  }
  // Keeps a copy of every table file, and puts it back (tables closed and
  // opened again around it).
  void save_files() {
    close_all();
    saved_.clear();
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::string path = dir_ + "/" + e->d_name;
        int fd = file_open(path.c_str(), open_mode::read_only);
        std::string bytes(static_cast<std::size_t>(file_size(fd)), '\0');
        (void)file_read_at(fd, 0, bytes.data(), bytes.size());
        file_close(fd);
        saved_[path] = bytes;
      }
      closedir(d);
    }
    open_all();
  }
  void restore_files() {
    file_fault_clear();
    close_all();
    for (const auto& [path, bytes] : saved_) {
      int fd = file_open(path.c_str(), open_mode::create_trunc);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(file_write_at(fd, 0, bytes.data(), bytes.size()),
                static_cast<std::int64_t>(bytes.size()));
      file_close(fd);
    }
    open_all();
  }
  std::map<std::string, std::string> saved_;

  struct snapshot {
    table_rows a, b, d, e, f;
    bool operator==(const snapshot&) const = default;
  };
  snapshot take() { return {rows_of(a_), rows_of(b_), rows_of(d_), rows_of(e_), rows_of(f_)}; }
  void expect_invariants() {
    expect_database_invariants(rows_of(a_), rows_of(b_), rows_of(d_), rows_of(e_), rows_of(f_));
  }
  // Every table's records, bitmap and indexes agree.
  void expect_tables_sound() {
    for (rdb_table* t : {a_, b_, d_, e_, f_}) {
      std::string message;
      EXPECT_EQ(rdb_check_table(t, &message), 0) << t->index_set->path << ": " << message;
    }
  }

  // Runs `op` (true when it succeeded) with a failure at file call 1, 2, ...
  // until a run meets no fault, then the same with a short transfer at every
  // write; each try starts from the saved files and must leave the tables as
  // `done` when it succeeded and as `before` when it failed. `after_try` sees
  // each try's result (for checks of its own). `what` names the operation.
  template <class Op, class AfterTry>
  void fault_every_call(Op op, const snapshot& before, const snapshot& done, long limit,
                        const std::string& what, AfterTry after_try) {
    for (int pass = 0; pass < 2; ++pass) {
      bool clean = false;
      for (long nth = 1; !clean && nth < limit; ++nth) {
        restore_files();
        DBD_Forget(nullptr);
        file_fault_inject(nth, EIO, false, pass == 0 ? fault_scope::any : fault_scope::writes,
                          pass == 1);
        const bool ok = op();
        clean = !file_fault_fired();
        file_fault_clear();
        ASSERT_EQ(take(), ok ? done : before)
            << what << (ok ? " succeeded" : " failed") << " with a fault at call " << nth;
        after_try(ok);
      }
      EXPECT_TRUE(clean) << what;
    }
  }

  std::string dir_;
  rdb_table* a_ = nullptr;
  rdb_table* b_ = nullptr;
  rdb_table* d_ = nullptr;
  rdb_table* e_ = nullptr;
  rdb_table* f_ = nullptr;
};

}  // namespace mox::fixture
