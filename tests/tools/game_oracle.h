// The invariant oracle of the game tables, for the tools' end-to-end tests:
// every table's files agree with each other (the engine's table checker),
// the game layer's own whole-database invariants hold (game numbers, use
// counts, no move block or comment without its game), and, stricter for a
// database that only GAMETOOL wrote, every move block and comment is a
// game's.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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
  std::map<std::int32_t, std::string> a, b, d, f;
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

// Reads the four game tables of dir and checks the invariants; the rows for
// further checks.
inline game_table_rows expect_game_tables_consistent(const std::string& dir) {
  game_table_rows r;
  r.a = table_rows_at(dir + "/MOXDB_A");
  r.b = table_rows_at(dir + "/MOXDB_B");
  r.d = table_rows_at(dir + "/MOXDB_D");
  r.f = table_rows_at(dir + "/MOXDB_F");
  fixture::expect_database_invariants(r.a, r.b, r.d, {}, r.f);
  std::map<std::string, int> refs;
  std::set<std::string> games;
  for (const auto& [n, row] : r.b) {
    char number[16];
    std::snprintf(number, sizeof number, "%06ld", static_cast<long>(n));
    EXPECT_EQ(row.substr(236, 6), number) << "game number of record " << n;
    refs[row.substr(227, 8)] += 1;
    games.insert(number);
  }
  std::map<std::string, int> uses;
  for (const auto& [n, row] : r.a) {
    std::int32_t count = 0;
    std::memcpy(&count, row.data() + 52, 4);
    uses[row.substr(0, 8)] = count;
  }
  EXPECT_EQ(uses, refs) << "use counts against the games that start there";
  for (const auto& [n, row] : r.d) {
    char number[16];
    std::snprintf(number, sizeof number, "%06ld",
                  static_cast<long>(digits_to_long(row.data() + 1, 6)));
    EXPECT_TRUE(row[0] == '1' && games.count(number)) << "move block of no game: " << row.substr(0, 9);
  }
  for (const auto& [n, row] : r.f) {
    EXPECT_TRUE(row[0] == '3' && games.count(row.substr(1, 6)))
        << "comment of no game: " << row.substr(0, 15);
  }
  return r;
}

}  // namespace mox::testing
