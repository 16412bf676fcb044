// A fixture database for bookbank: the suite's games registered by GAMETOOL,
// an empty MOXDB_E beside them, and a small book written with the book
// operations as the walk's edit mode writes it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bookbank/book_ops.h"
#include "core/board_ops.h"
#include "core/csa_statements.h"
#include "engine/table.h"
#include "tests/core/game_db_fixture.h"
#include "tests/core/position_steps.h"
#include "tests/gamebank/gamebank_fixture.h"

namespace mox::bookbank_fixture {

// A position with its side to move, as the screen holds it.
using position_steps::after;
using position_steps::even_start;
using position_steps::move_of;
using position_steps::spot;

// The book tables of a database directory, open for the test.
struct book_tables {
  rdb_table *a = nullptr, *e = nullptr, *f = nullptr;
  explicit book_tables(const std::string& dir) {
    a = rdb_open_table((dir + "/MOXDB_A").c_str());
    e = rdb_open_table((dir + "/MOXDB_E").c_str());
    f = rdb_open_table((dir + "/MOXDB_F").c_str());
    EXPECT_TRUE(a != nullptr && e != nullptr && f != nullptr) << dir;
  }
  ~book_tables() { close_book_tables(a, e, f); }
  book_tables(const book_tables&) = delete;
  book_tables& operator=(const book_tables&) = delete;
};

// Creates the empty MOXDB_E beside the game tables.
inline void create_book_table(const std::string& dir) {
  rdb_table* e = rdb_create_table((dir + "/MOXDB_E").c_str());
  ASSERT_NE(e, nullptr);
  (void)rdb_close_table(e);
}

struct entry {
  spot at;
  const char* move;
  std::int16_t value, attribute;
  const char* move_comment;
};

inline void write_book(const std::string& dir, const std::vector<entry>& entries) {
  book_tables t(dir);
  book_log quiet;
  for (const entry& x : entries) {
    ASSERT_EQ(register_book_move(quiet, t.a, t.e, t.f, x.at.board(), false, move_of(x.at, x.move),
                                 nullptr, x.value, x.attribute, nullptr, x.move_comment),
              0)
        << x.move;
  }
}

// The even start with three book moves, 7g7f leading to a book position of
// value 120, the others to positions not in the book:
//   value 105; 7g7f (120, 150), 2g2f (100, 100), 5g5f (100, 90).
inline void write_small_book(const std::string& dir) {
  const spot even = even_start();
  const spot p76 = after(even, "+7776FU");
  write_book(dir, {{even, "+7776FU", 105, 150, "角道を開ける"},
                   {even, "+2726FU", 105, 100, nullptr},
                   {even, "+5756FU", 105, 90, nullptr},
                   {p76, "-3334FU", 120, 100, nullptr}});
}

// The rows of the five tables the book touches.
inline fixture::table_rows rows_of(const std::string& path) {
  fixture::table_rows rows;
  rdb_table* t = rdb_open_table(path.c_str());
  EXPECT_NE(t, nullptr) << path;
  if (t == nullptr) return rows;
  rows = fixture::rows_of(t);
  (void)rdb_close_table(t);
  return rows;
}

// The whole-database invariants (use counts of games and book, no move or
// comment without its owner) over the tables of dir.
inline void expect_invariants(const std::string& dir) {
  fixture::expect_database_invariants(rows_of(dir + "/MOXDB_A"), rows_of(dir + "/MOXDB_B"),
                                      rows_of(dir + "/MOXDB_D"), rows_of(dir + "/MOXDB_E"),
                                      rows_of(dir + "/MOXDB_F"));
}

}  // namespace mox::bookbank_fixture
