// The table checker: proves that an open table's files agree with each other.
//
// It checks, in this order, and stops at the first fault:
//   1. the .bmp is 4 + B bytes and the .dat holds exactly 8 * B records of
//      L bytes (B bitmap bytes, L record length);
//   2. for every index, in key order: each entry names a record slot that is
//      in use, the key built from that record equals the entry's key, keys
//      ascend (strictly in a unique index), and no record has two entries;
//   3. every used record has an entry in every index.
// Used by the tests and by the table tools.
#pragma once

#include <string>

#include "engine/schema.h"

namespace mox {

// Results of rdb_check_table: 0 or the kind of the first fault found.
inline constexpr int kCheckOk = 0;
inline constexpr int kCheckSizes = 1;          // .bmp or .dat size disagrees with the bitmap
inline constexpr int kCheckFreeRecord = 2;     // an index entry names a free or absent slot
inline constexpr int kCheckKeyMismatch = 3;    // an index entry's key is not its record's key
inline constexpr int kCheckOrder = 4;          // keys out of order, or equal in a unique index
inline constexpr int kCheckDoubleEntry = 5;    // a record has two entries in one index
inline constexpr int kCheckMissingKey = 6;     // a used record has no entry in an index
inline constexpr int kCheckUnreadable = 7;     // a file could not be read (the engine's code follows)
inline constexpr int kCheckNotOpen = 8;        // no open table

// Checks the open table t. Returns 0 or the first fault's kind; *message
// (when given) receives a sentence on that fault, empty on success. Moves the
// cursors of t's indexes; changes no file.
[[nodiscard]] int rdb_check_table(rdb_table* t, std::string* message);

}  // namespace mox
