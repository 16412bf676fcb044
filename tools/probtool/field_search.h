// An exact-match search on one field of a table: through an index whose
// first key field is that field when the table has one, else by reading the
// records in record-number order. A hit is a row whose field holds exactly
// the value (a text field ends right after it), never one where the value
// is only a prefix. One search exists at a time.
#pragma once

#include "engine/schema.h"

namespace mox {

inline constexpr int kFieldFound = 31;
inline constexpr int kFieldNone = 10;

// The first hit into row: 31 found, 10 none, 4 no such field, 2 no memory,
// or an engine status.
[[nodiscard]] int find_first_by_field(rdb_table* t, const char* field, const char* value,
                                      void* row);
// The next hit of the same search: 31, or 10 when there is no more (also
// when no search runs).
[[nodiscard]] int find_next_by_field(rdb_table* t, void* row);
// The sequential halves of the two (used when no index fits).
[[nodiscard]] int scan_first_by_field(rdb_table* t, const char* field, const char* value,
                                      void* row);
[[nodiscard]] int scan_next_by_field(rdb_table* t, void* row);
// Ends the search (a search also ends by itself at any result but 31).
void end_field_search();

}  // namespace mox
