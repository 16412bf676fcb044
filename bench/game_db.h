// An empty game database for the benchmarks: the four game tables created
// in a directory from the schemas the build writes to the program directory
// (MOX_BIN_DIR, set by the benchmark's build).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/table.h"
#include "platform/file_io.h"

namespace mox::bench {

// Copies the schema `name`.scm into dir and creates the table: null, or
// what failed (code then holds rdb_status when the table itself failed).
inline const char* create_table_from_schema(const std::string& dir, const char* name, long& code) {
  const std::string from = std::string(MOX_BIN_DIR) + "/" + name + ".scm";
  const int in = file_open(from.c_str(), open_mode::read_only);
  if (in < 0) return "schema missing (build the table_schemas target)";
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file_size(in)));
  const bool read =
      file_read_at(in, 0, bytes.data(), bytes.size()) == static_cast<std::int64_t>(bytes.size());
  file_close(in);
  if (!read) return "schema read";
  const int out = file_open((dir + "/" + name + ".scm").c_str(), open_mode::create_trunc);
  if (out < 0) return "schema write";
  const bool written =
      file_write_at(out, 0, bytes.data(), bytes.size()) == static_cast<std::int64_t>(bytes.size());
  file_close(out);
  if (!written) return "schema write";
  rdb_table* t = rdb_create_table((dir + "/" + name).c_str());
  if (t == nullptr) {
    code = rdb_status;
    return "create table";
  }
  (void)rdb_close_table(t);
  return nullptr;
}

// The game tables MOXDB_A, _B, _D and _F in dir, as create_table_from_schema.
inline const char* create_game_tables(const std::string& dir, long& code) {
  for (const char* name : {"MOXDB_A", "MOXDB_B", "MOXDB_D", "MOXDB_F"})
    if (const char* failed = create_table_from_schema(dir, name, code)) return failed;
  return nullptr;
}

}  // namespace mox::bench
