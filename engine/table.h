// Tables: a schema, a record file and up to ten indexes under one table path
// ("<path>.scm", ".dat", ".bmp", ".ix0".."ix9"), and the row operations that
// keep every index in step with the records.
//
// Every row operation that changes the table ends with its changes on disk
// (bitmap, records, index nodes and headers), so a process that dies between
// operations leaves consistent files; an operation that fails part-way puts
// back what it had changed. The table's record file is reached directly as
// t->index_set->rf (rdb_read_record and friends).
#pragma once

#include <cstdint>

#include "engine/index_set.h"
#include "engine/rdb_code.h"
#include "engine/schema.h"

namespace mox {

// Creates a new, empty table from "<path>.scm" and opens it. nullptr when
// the schema is missing or invalid, or when the table's .dat or .bmp exists
// already (an existing table is never wiped); rdb_status then holds the
// index set's code.
[[nodiscard]] rdb_table* rdb_create_table(const char* path);

// Opens an existing table. nullptr when the schema is missing or invalid,
// a file cannot be opened (rdb_status), or the schema's row length differs
// from the .bmp's record length (rdb_status 9).
[[nodiscard]] rdb_table* rdb_open_table(const char* path);

// Opens the table, or creates it when neither its .dat nor its .bmp exists,
// as one unit under the directory's exclusive lock, so that two programs
// starting on a fresh directory never both create it. nullptr as above
// (rdb_status kRdbBusy when the lock was not had).
[[nodiscard]] rdb_table* rdb_open_or_create_table(const char* path);

// Both opening calls take the directory's lock first and roll back a
// journal that a killed program left (engine/db_guard.h).

// Closes the table and releases the handle. rdb_status is set to 4 first (a
// null table returns 4), then to the index set's close result, returned.
rdb_code rdb_close_table(rdb_table* t);

// Stores record in the first free slot and its keys in every index; *out_n
// receives the record number. 0; the record file's 2, 3, 5, 6, 8; 11 a key
// was refused by a unique index; 101..103. On failure neither the slot nor
// any key is left behind.
[[nodiscard]] rdb_code rdb_insert(rdb_table* t, const void* record, std::int32_t* out_n);

// Stores count rows (one after another at records) as one operation: the
// same slots, record numbers (out_n[j]) and keys, in the same order, as
// count rdb_insert calls in a row, with the records, the bitmap and the
// index nodes each written once at the end. All or nothing: on failure no
// row or key of the call is left behind, and *failed_at (when given) is the
// index of the row whose step failed (for 11, the row whose key was refused).
[[nodiscard]] rdb_code rdb_insert_rows(rdb_table* t, const void* records, int count,
                                       std::int32_t* out_n, int* failed_at = nullptr);

// Replaces record n and moves its keys. 0; 2; 4, 5, 10 from reading the
// stored record; 11; 101..103; 8 the write failed. On failure the stored
// record and its keys stay as they were.
[[nodiscard]] rdb_code rdb_update(rdb_table* t, const void* record, std::int32_t n);

// Deletes record n and its keys. The keys are taken from the record as
// stored; image (the caller's copy) is not trusted. A free slot gives 0 and
// changes nothing. 0; 2; 4, 5, 7 from the read; 8; 101..103. On failure the
// record and its keys stay.
[[nodiscard]] rdb_code rdb_delete(rdb_table* t, const void* image, std::int32_t n);

// Builds index i's key from record's key fields and reads the row with that
// key into record. 0, 10 not found, 4, 101..103, or the read's code; the
// result is also left in rdb_status.
[[nodiscard]] rdb_code rdb_fetch_key(rdb_table* t, int i, void* record);

// The same without reading: cursor i stands on the entry (its recno in
// t->index_set->cursors[i]->entry). 0, 10, 4, 101..103.
[[nodiscard]] rdb_code rdb_find_key(rdb_table* t, int i, const void* record);

// First key at or after the (partial) key of key_record; on 0, 20 and 21 the
// found key's fields are read back into out_record. 0, 20, 21, 22, 4, 101..103.
[[nodiscard]] rdb_code rdb_find_ge(rdb_table* t, int i, const void* key_record, void* out_record);

// One step along index i; on 0 the new key's fields are read back into
// record. 0, 10 at the end (start), 4, 101..103.
[[nodiscard]] rdb_code rdb_index_next(rdb_table* t, int i, void* record);
[[nodiscard]] rdb_code rdb_index_prev(rdb_table* t, int i, void* record);

// One step forward along index i and, on 0, the new entry's row read into
// buffer. 0, 10, 4, 5, 101..103 or the read's code; rdb_status ends with the
// read's code.
[[nodiscard]] rdb_code rdb_next_by_index(rdb_index_set* set, int i, void* buffer);

}  // namespace mox
