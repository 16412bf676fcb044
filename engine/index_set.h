// Index sets: everything one open table needs below its schema: the table
// path, the record file, the record length and one cursor (entry buffer and
// B-tree handle) per index. The set keeps a row's keys in step in all indexes
// at once, with undo, and offers exact and at-or-after searches, steps, the
// prefix scan and the field comparison that the query executor uses.
//
// Index i of a table is the B-tree file "<path>.ix<i>" (i = 0..9).
//
// Every operation that reaches a B-tree sets rdb_status to 0 first; an
// index-file failure ends it with 101 (open/create), 102 (read) or 103
// (write/close), returned and left in rdb_status. Searches and steps that
// only find nothing (10, 20, 21, 22) leave 0 there.
#pragma once

#include <cstdint>
#include <string>

#include "engine/btree.h"
#include "engine/rdb_code.h"
#include "engine/record_file.h"
#include "engine/schema.h"

namespace mox {

// One index's cursor: the entry buffer holds the key to search, insert or
// delete, and after a search or step the entry found (its recno names the row).
struct rdb_index_cursor {
  std::int16_t kind = kIndexUnique;
  rdb_btree_entry entry;
  rdb_btree bt;
};

struct rdb_index_set {
  std::string path;                              // the table path
  rdb_recfile rf;                                // the table's record file
  int length = 0;                                // record length L
  int nindexes = 0;                              // 0..10
  rdb_index_cursor* cursors[kMaxIndexes] = {};   // the first nindexes allocated
};

// A set with nindexes cursors (path reserved for path_bytes), or nullptr with
// rdb_status 4 (nindexes outside 0..10) or 2 (no memory).
[[nodiscard]] rdb_index_set* rdb_index_set_alloc(std::size_t path_bytes, int nindexes);

// Releases cursors and set (files must have been closed). nullptr is ignored.
void rdb_index_set_free(rdb_index_set* set);

// Creates the record file (refused when it exists) and the index files of
// kinds[0..n-1], after removing any stale "<path>.ix0".."<path>.ix9". A new
// open set, or nullptr with rdb_status: the record file's code, 4 for L = 0,
// or the B-tree failure + 100; on failure the files this call made are removed.
[[nodiscard]] rdb_index_set* rdb_index_set_create(const char* path, int length, int nindexes,
                                                  const std::int16_t* kinds);

// Opens the record file and index files 0..n-1 (L comes from the .bmp). An
// open set, or nullptr with rdb_status (the record file's code, or 101 for a
// missing index file, 102 for a damaged one); nothing stays open on failure.
[[nodiscard]] rdb_index_set* rdb_index_set_open(const char* path, int nindexes,
                                                const std::int16_t* kinds);

// Closes every index (writing what they hold) and the record file, and
// releases the set. rdb_status and the result: 0 or the last index failure
// + 100. nullptr gives 4.
rdb_code rdb_index_set_close(rdb_index_set* set);

// Writes every index's changed nodes and header. 0 or 103 (also in rdb_status).
[[nodiscard]] rdb_code rdb_index_set_flush(rdb_index_set* set);

// Adds record's keys with record number recno to every index of t (with
// `which`, to the indexes whose bit 1 << i is set). 0; 11 a unique index
// refused the key; 101..103. On failure the keys already added are removed
// again.
[[nodiscard]] rdb_code rdb_add_keys(rdb_table* t, const void* record, std::int32_t recno,
                                    unsigned which = ~0u);

// Removes the (key, recno) entries of record's keys from every index (with
// `which`, as above); an absent entry is not an error. 0 or 101..103; on
// failure the entries already removed are put back.
[[nodiscard]] rdb_code rdb_remove_keys(rdb_table* t, const void* record, std::int32_t recno,
                                       unsigned which = ~0u);

// Exact search of cursor i's key: 0 found (cursor on the entry), 10 not
// found, 4 bad index, 101..103.
[[nodiscard]] rdb_code rdb_ix_find(rdb_index_set* set, int i);

// rdb_ix_find, then the found row read into record (L bytes). The result
// (the read's code on a hit) is also left in rdb_status.
[[nodiscard]] rdb_code rdb_ix_fetch(rdb_index_set* set, int i, void* record);

// Positions cursor i before its first entry: 0, 4, or a failure.
[[nodiscard]] rdb_code rdb_ix_first(rdb_index_set* set, int i);

// First key at or after key (NUL-terminated): 0 exact; 21 the found key
// begins with key; 20 another greater key; 22 none; 4; 101..103. The entry
// found stays in cursor i.
[[nodiscard]] rdb_code rdb_ix_find_ge(rdb_index_set* set, int i, const char* key);

// One step of cursor i: 0 (entry in the cursor), 10 at the end (start), 4,
// 101..103.
[[nodiscard]] rdb_code rdb_ix_next(rdb_index_set* set, int i);
[[nodiscard]] rdb_code rdb_ix_prev(rdb_index_set* set, int i);

// Starts the program's one prefix scan on index i of t for the keys that
// begin with prefix (at most the index's key width is used) and reads the
// first such row into record. 31 found; 30 no key has the prefix (record then
// holds the next greater key's row); 10 none; 4 bad index or empty prefix;
// 2; or the failure of a step (101..103, or a record read's code).
[[nodiscard]] rdb_code rdb_prefix_first(rdb_table* t, int i, const char* prefix, void* record);

// The next row of the active prefix scan into record: 31, or 10 at its end
// (the scan is then over); a failure ends the scan and is returned. The scan
// is bound to the table of rdb_prefix_first: another table gives 4 and ends
// the scan.
[[nodiscard]] rdb_code rdb_prefix_next(rdb_table* t, void* record);

// Compares field f of record with literal: 30 below, 31 equal, 32 above; 4
// bad field number; 2 no memory. A text field ends at its first NUL; a byte
// field is compared over its full width with the literal padded by NULs.
[[nodiscard]] rdb_code rdb_compare_field(const rdb_table* t, int f, const char* literal,
                                         const void* record);

}  // namespace mox
