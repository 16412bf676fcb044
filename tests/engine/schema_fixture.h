// Test helper shared by the engine tests: a table schema from a short list of
// fields (offsets filled in one after the other) and indexes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/schema.h"

namespace mox::testing {

struct field_spec {
  const char* name;
  int type;  // 0 text, 1..3 bytes
  int length;
};

struct index_spec {
  int kind;
  std::vector<int> keys;  // key field numbers
};

inline rdb_table make_schema(const std::vector<field_spec>& fields, const std::vector<index_spec>& indexes) {
  rdb_table t;
  int offset = 0;
  for (const field_spec& f : fields) {
    rdb_field_entry e;
    std::memcpy(e.name, f.name, std::min<std::size_t>(std::strlen(f.name), sizeof e.name - 1));
    e.type = static_cast<std::int16_t>(f.type);
    e.offset = static_cast<std::int16_t>(offset);
    e.length = static_cast<std::int16_t>(f.length);
    offset += f.length;
    t.fields.push_back(e);
  }
  for (const index_spec& x : indexes) {
    rdb_index_entry e;
    e.kind = static_cast<std::int16_t>(x.kind);
    e.nkeys = static_cast<std::int16_t>(x.keys.size());
    for (std::size_t k = 0; k < x.keys.size(); ++k) e.keys[k] = static_cast<std::int16_t>(x.keys[k]);
    t.indexes.push_back(e);
  }
  t.nfields = static_cast<std::int16_t>(t.fields.size());
  t.nindexes = static_cast<std::int16_t>(t.indexes.size());
  return t;
}

}  // namespace mox::testing
