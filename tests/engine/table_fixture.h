// Test helpers for tables: a scratch directory, schema files written from a
// short field list, rows from field texts, and a full consistency check of a
// table against the rows it should hold.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/record_file.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/file_io.h"
#include "tests/engine/schema_fixture.h"

namespace mox::testing {

inline std::vector<std::uint8_t> read_file(const std::string& name) {
  std::vector<std::uint8_t> out;
  int fd = file_open(name.c_str(), open_mode::read_only);
  if (fd < 0) return out;
  out.resize(static_cast<std::size_t>(file_size(fd)));
  if (file_read_at(fd, 0, out.data(), out.size()) != static_cast<std::int64_t>(out.size())) out.clear();
  file_close(fd);
  return out;
}

// Writes bytes as the whole file name, replacing what was there.
inline void write_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  int fd = file_open(name.c_str(), open_mode::create_trunc);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(file_write_at(fd, 0, bytes.data(), bytes.size()), static_cast<std::int64_t>(bytes.size()));
  file_close(fd);
}

// A row of the schema from one text per field (cut or NUL-padded to width).
inline std::string make_row(const rdb_table& t, const std::vector<std::string>& values) {
  std::string row(static_cast<std::size_t>(rdb_row_length(t)), '\0');
  for (std::size_t f = 0; f < values.size() && f < t.fields.size(); ++f) {
    const rdb_field_entry& e = t.fields[f];
    std::size_t n = std::min<std::size_t>(values[f].size(), static_cast<std::size_t>(e.length));
    std::memcpy(row.data() + e.offset, values[f].data(), n);
  }
  return row;
}

// The text of field f of row, up to its first NUL.
inline std::string field_text(const rdb_table& t, const std::string& row, int f) {
  const rdb_field_entry& e = t.fields[static_cast<std::size_t>(f)];
  std::string v = row.substr(static_cast<std::size_t>(e.offset), static_cast<std::size_t>(e.length));
  return v.substr(0, v.find('\0'));
}

class TableDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/moxtbXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/T";
  }
  void TearDown() override {
    file_fault_clear();
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d)) {
        if (e->d_name[0] != '.') file_remove((dir_ + "/" + e->d_name).c_str());
      }
      closedir(d);
    }
    rmdir(dir_.c_str());
  }
  void write_schema(const rdb_table& t, const std::string& path) {
    write_file(path + ".scm", rdb_schema_bytes(t));
  }
  void write_schema(const rdb_table& t) { write_schema(t, path_); }
  // Writes the schema file and creates the table at path (null on failure).
  rdb_table* create_with_schema(const rdb_table& t, const std::string& path) {
    write_schema(t, path);
    return rdb_create_table(path.c_str());
  }
  rdb_table* create_with_schema(const rdb_table& t) { return create_with_schema(t, path_); }

  std::string dir_, path_;
};

using row_map = std::map<std::int32_t, std::string>;

// Everything a consistent table satisfies: its used records are exactly the
// expected rows, the file sizes agree with the bitmap, and every index holds
// exactly one entry per row, with the row's key, in ascending key order.
inline void expect_consistent(rdb_table* t, const row_map& rows, const std::string& path) {
  ASSERT_NE(t, nullptr);
  rdb_index_set* set = t->index_set;
  int length = set->length;
  row_map stored;
  std::string buf(static_cast<std::size_t>(length), '\0');
  std::int32_t n = 0, at = 0;
  while (rdb_read_next_used(set->rf, at, buf.data(), &n) == 0) {
    stored[n] = buf;
    at = n + 1;
  }
  EXPECT_EQ(stored, rows);
  EXPECT_EQ(rdb_count_records(set->rf), static_cast<std::int32_t>(rows.size()));
  std::int64_t b = rdb_bitmap_bytes(set->rf);
  EXPECT_EQ(static_cast<std::int64_t>(read_file(path + ".bmp").size()), 4 + b);
  EXPECT_EQ(static_cast<std::int64_t>(read_file(path + ".dat").size()), b * 8 * length);
  for (int i = 0; i < t->nindexes; ++i) {
    std::multimap<std::string, std::int32_t> expect;
    for (const auto& [recno, row] : rows) {
      std::uint8_t key[kKeyAreaBytes];
      rdb_build_key(*t, i, row.data(), key);
      expect.emplace(reinterpret_cast<char*>(key), recno);
    }
    std::multimap<std::string, std::int32_t> found;
    std::string last;
    ASSERT_EQ(rdb_ix_first(set, i), 0);
    rdb_code rc;
    while ((rc = rdb_ix_next(set, i)) == 0) {
      const rdb_btree_entry& e = set->cursors[i]->entry;
      std::string key(e.key);
      EXPECT_LE(last, key) << "index " << i << " out of order";
      last = key;
      found.emplace(key, e.recno);
    }
    EXPECT_EQ(rc, kRdbNotFound);
    auto sorted = [](std::multimap<std::string, std::int32_t> m) {
      std::vector<std::pair<std::string, std::int32_t>> v(m.begin(), m.end());
      std::sort(v.begin(), v.end());
      return v;
    };
    EXPECT_EQ(sorted(found), sorted(expect)) << "index " << i;
  }
}

}  // namespace mox::testing
