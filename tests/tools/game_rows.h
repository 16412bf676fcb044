// Test helpers: game tables made directly through the engine in a scratch
// database directory, with game rows built field by field, for the verbs
// that only read the games table.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/schema.h"
#include "engine/table.h"
#include "event_index.h"
#include "platform/file_io.h"
#include "tool_run.h"

namespace mox::testing {

struct game_fields {
  std::string players;   // "first-second"
  std::string date;      // yyyymmdd
  std::string result;
  std::string opening;
  std::string event;
};

// A 250-byte games row with the given fields (each cut to its width).
inline std::string game_row(const game_fields& g) {
  std::string row(250, '\0');
  auto put = [&](int off, int width, const std::string& v) {
    std::memcpy(row.data() + off, v.data(), std::min<std::size_t>(v.size(), width));
  };
  put(0, 29, g.players);
  put(29, 8, g.date);
  put(71, 6, g.result);
  put(93, 40, g.opening);
  put(133, 40, g.event);
  row[235] = '0';
  return row;
}

// Writes "<dir>/MOXDB_B.scm" as the shipped schema plus an index on the
// event field (棋戦名), so that conditions on it walk an index.
inline void add_event_index(const scratch_db& db) {
  std::vector<std::uint8_t> bytes = schema_with_event_index(db.path("MOXDB_B").c_str());
  ASSERT_FALSE(bytes.empty()) << "no games schema with an event field";
  write_text_file(db.path("MOXDB_B.scm"), std::string(bytes.begin(), bytes.end()));
}

// Creates the four game tables and stores the games in order (game number
// = record number, as the game layer gives it).
inline void make_games(const scratch_db& db, const std::vector<game_fields>& games) {
  for (const char* t : {"MOXDB_A", "MOXDB_D", "MOXDB_F"}) {
    rdb_table* h = rdb_create_table(db.path(t).c_str());
    ASSERT_NE(h, nullptr) << t;
    (void)rdb_close_table(h);
  }
  rdb_table* b = rdb_create_table(db.path("MOXDB_B").c_str());
  ASSERT_NE(b, nullptr);
  for (const game_fields& g : games) {
    std::string row = game_row(g);
    std::int32_t n = -1;
    ASSERT_EQ(rdb_insert(b, row.data(), &n), 0);
    char num[8];
    std::snprintf(num, sizeof num, "%06d", n);
    std::memcpy(row.data() + 236, num, 6);
    ASSERT_EQ(rdb_update(b, row.data(), n), 0);
  }
  (void)rdb_close_table(b);
}

}  // namespace mox::testing
