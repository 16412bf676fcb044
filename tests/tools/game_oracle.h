// The invariant oracle of the game and problem tables, for the tools'
// end-to-end tests: every table's files agree with each other (the engine's
// table checker), the layer's own whole-database invariants hold (game and
// problem numbers, use counts counting games and problems, no move block or
// comment without its game or problem), and, stricter for a database that
// only the tools wrote, every move block and comment is a game's or a
// problem's.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "engine/decimal_field.h"
#include "engine/index_set.h"
#include "engine/record_file.h"
#include "engine/table.h"
#include "engine/table_check.h"
#include "tests/core/game_db_fixture.h"

namespace mox::testing {

struct game_table_rows {
  std::map<std::int32_t, std::string> a, b, c, d, f;
};

inline std::map<std::int32_t, std::string> table_rows_at(const std::string& path) {
  std::map<std::int32_t, std::string> rows;
  rdb_table* t = rdb_open_table(path.c_str());
  EXPECT_NE(t, nullptr) << path;
  if (t == nullptr) return rows;
  std::string message;
  EXPECT_EQ(rdb_check_table(t, &message), kCheckOk) << path << ": " << message;
  std::string buf(static_cast<std::size_t>(rdb_record_length(t->index_set->rf)), '\0');
  std::int32_t at = 0, n = 0;
  while (rdb_read_next_used(t->index_set->rf, at, buf.data(), &n) == 0) {
    rows[n] = buf;
    at = n + 1;
  }
  (void)rdb_close_table(t);
  return rows;
}

// The rows of a table when its record file exists, else none.
inline std::map<std::int32_t, std::string> rows_if_present(const std::string& path) {
  if (!std::filesystem::exists(path + ".dat")) return {};
  return table_rows_at(path);
}

// Reads the game and problem tables of dir (the games or the problems table
// may be absent) and checks the invariants; the rows for further checks.
// Stricter than the layer's own invariants, for a database that only the
// tools wrote: every move block and comment is a game's or a problem's.
inline game_table_rows expect_game_tables_consistent(const std::string& dir) {
  game_table_rows r;
  r.a = table_rows_at(dir + "/MOXDB_A");
  r.b = rows_if_present(dir + "/MOXDB_B");
  r.c = rows_if_present(dir + "/MOXDB_C");
  r.d = table_rows_at(dir + "/MOXDB_D");
  r.f = table_rows_at(dir + "/MOXDB_F");
  fixture::expect_database_invariants(r.a, r.b, r.d, {}, r.f, r.c);
  for (const auto& [n, row] : r.d) {
    EXPECT_TRUE(row[0] == '1' || row[0] == '2') << "move block of no game or problem: "
                                                << row.substr(0, 9);
  }
  for (const auto& [n, row] : r.f) {
    EXPECT_TRUE(row[0] == '3' || row[0] == '4') << "comment of no game or problem: "
                                                << row.substr(0, 15);
  }
  return r;
}

// Book moves stored in the rows of a book table: the used slots of every
// row (a free slot's attribute is -1).
inline int book_moves_in(const std::map<std::int32_t, std::string>& e) {
  int n = 0;
  for (const auto& [recno, row] : e) {
    for (int s = 0; s < 10; ++s) {
      std::int16_t attribute = 0;
      std::memcpy(&attribute, row.data() + 11 + 4 * s, 2);
      if (attribute != -1) ++n;
    }
  }
  return n;
}

}  // namespace mox::testing
