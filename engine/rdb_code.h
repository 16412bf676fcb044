// The engine's status codes and its two program-wide status words.
//
// Every engine operation returns an rdb_code; the index-level operations also
// leave theirs in rdb_status, and the sorted selection leaves its own in
// rdb_errno. Codes 101..103 are index-file failures (the B-tree's failure
// plus 100).
#pragma once

#include <cstdint>

namespace mox {

using rdb_code = std::int16_t;

inline constexpr rdb_code kRdbOk = 0;
inline constexpr rdb_code kRdbOpenFailed = 1;      // record or temporary file cannot be opened/created
inline constexpr rdb_code kRdbNoMemory = 2;
inline constexpr rdb_code kRdbDiskFull = 3;        // no room to grow or create a record file
inline constexpr rdb_code kRdbBadArgument = 4;
inline constexpr rdb_code kRdbNotOpen = 5;         // record file not open
inline constexpr rdb_code kRdbFileFull = 6;        // 65535 bitmap bytes
inline constexpr rdb_code kRdbReadFailed = 7;      // a record file read failed or was short
inline constexpr rdb_code kRdbWriteFailed = 8;     // a record file write or close failed, or was short
inline constexpr rdb_code kRdbCorrupt = 9;         // a table file's header or size is invalid
inline constexpr rdb_code kRdbNotFound = 10;       // not found, no more rows, free slot, index end
inline constexpr rdb_code kRdbDuplicateKey = 11;   // refused by a unique index
inline constexpr rdb_code kRdbBusy = 13;           // another program kept the database's lock past the wait
inline constexpr rdb_code kRdbGeGreater = 20;      // >= search: a greater key not beginning with the search key
inline constexpr rdb_code kRdbGePrefix = 21;       // >= search: a key beginning with the search key
inline constexpr rdb_code kRdbGeNone = 22;         // >= search: no key at or after
inline constexpr rdb_code kRdbBelow = 30;          // comparison below; prefix scan: no key has the prefix
inline constexpr rdb_code kRdbEqual = 31;          // comparison equal; prefix scan: a row was found
inline constexpr rdb_code kRdbAbove = 32;          // comparison above
inline constexpr rdb_code kRdbSyntax = 99;         // statement, name or cursor error
inline constexpr rdb_code kRdbIndexOpen = 101;     // index file cannot be opened or created
inline constexpr rdb_code kRdbIndexRead = 102;     // index file cannot be read or positioned for reading
inline constexpr rdb_code kRdbIndexWrite = 103;    // index file cannot be written, positioned or closed
inline constexpr rdb_code kRdbSortNoQuery = 201;   // sorted selection without a query, short sort write
inline constexpr rdb_code kRdbSortRead = 202;      // short sort read, failed result row write

// Program-wide status words (single-threaded programs, so not locked).
extern rdb_code rdb_status;
extern rdb_code rdb_errno;

}  // namespace mox
