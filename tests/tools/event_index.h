// The games schema with an index on the event field (棋戦名), so that
// conditions on it walk an index: shared by the tools' tests and benchmark.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/schema.h"

namespace mox::testing {

// The bytes of the schema at schema_path (without ".scm") plus that index;
// empty when the schema cannot be read or has no event field.
inline std::vector<std::uint8_t> schema_with_event_index(const char* schema_path) {
  rdb_table* t = rdb_load_schema(schema_path);
  if (t == nullptr) return {};
  int event = -1;
  for (int i = 0; i < t->nfields; ++i) {
    if (std::strcmp(t->fields[static_cast<std::size_t>(i)].name, "棋戦名") == 0) event = i;
  }
  std::vector<std::uint8_t> bytes;
  if (event >= 0) {
    rdb_index_entry e;
    e.kind = kIndexDuplicates;
    e.nkeys = 1;
    e.keys[0] = static_cast<std::int16_t>(event);
    t->indexes.push_back(e);
    t->nindexes = static_cast<std::int16_t>(t->indexes.size());
    bytes = rdb_schema_bytes(*t);
  }
  rdb_schema_free(t);
  return bytes;
}

}  // namespace mox::testing
