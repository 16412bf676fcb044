// Test helpers for the query tests: a temporary database directory, table
// schemas from a short field list, and rows from field values.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/schema.h"
#include "engine/table.h"
#include "platform/file_io.h"
#include "tests/engine/schema_fixture.h"

namespace mox::query_tables {

using mox::testing::field_spec;

struct table_spec {
  std::string name;
  std::vector<field_spec> fields;
  std::vector<mox::testing::index_spec> indexes;
};

// A directory under /tmp that is emptied and removed at the end.
class temp_dir {
 public:
  temp_dir() {
    char tmpl[] = "/tmp/moxqXXXXXX";
    if (mkdtemp(tmpl) != nullptr) path_ = tmpl;
  }
  ~temp_dir() {
    if (path_.empty()) return;
    for (const std::string& f : files()) (void)file_remove((path_ + "/" + f).c_str());
    rmdir(path_.c_str());
  }
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  const std::string& path() const { return path_; }
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    if (DIR* d = opendir(path_.c_str())) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
          out.push_back(e->d_name);
      closedir(d);
    }
    return out;
  }

 private:
  std::string path_;
};

inline rdb_table schema_of(const table_spec& spec) {
  return mox::testing::make_schema(spec.fields, spec.indexes);
}

// Writes "<dir>/<name>.scm"; true on success.
inline bool write_schema(const std::string& dir, const table_spec& spec) {
  std::vector<std::uint8_t> bytes = rdb_schema_bytes(schema_of(spec));
  std::string path = dir + "/" + spec.name + ".scm";
  int fd = file_open(path.c_str(), open_mode::create_trunc);
  if (fd < 0) return false;
  bool ok = file_write_at(fd, 0, bytes.data(), bytes.size()) == static_cast<std::int64_t>(bytes.size());
  file_close(fd);
  return ok;
}

// A row of the table from one value per field: a text value is copied up to
// the field's width (NUL-padded), a byte value (which may hold NULs) too.
inline std::vector<std::uint8_t> make_row(const table_spec& spec, const std::vector<std::string>& values) {
  int length = 0;
  for (const field_spec& f : spec.fields) length += f.length;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(length), 0);
  int offset = 0;
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    const field_spec& f = spec.fields[i];
    const std::string& v = i < values.size() ? values[i] : std::string();
    std::size_t n = v.size() < static_cast<std::size_t>(f.length) ? v.size() : static_cast<std::size_t>(f.length);
    std::memcpy(row.data() + offset, v.data(), n);
    offset += f.length;
  }
  return row;
}

// Creates the table (schema and files) and inserts rows; the open table, or
// nullptr.
inline rdb_table* create_table(const std::string& dir, const table_spec& spec,
                               const std::vector<std::vector<std::string>>& rows) {
  if (!write_schema(dir, spec)) return nullptr;
  rdb_table* t = rdb_create_table((dir + "/" + spec.name).c_str());
  if (t == nullptr) return nullptr;
  for (const auto& values : rows) {
    std::vector<std::uint8_t> row = make_row(spec, values);
    std::int32_t n;
    if (rdb_insert(t, row.data(), &n) != 0) {
      (void)rdb_close_table(t);
      return nullptr;
    }
  }
  return t;
}

// The text of a field of a row as the engine reads it (up to its NUL).
inline std::string text_at(const std::uint8_t* row, int offset, int length) {
  std::size_t n = 0;
  while (n < static_cast<std::size_t>(length) && row[offset + n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(row + offset), n);
}

}  // namespace mox::query_tables
