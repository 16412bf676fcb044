// The sort store and the sorted selection.
//
// A sorted selection runs a whole statement (select, from, where, order by)
// and writes every result row, in order-by order, as a fixed-length record to
// a file the caller has opened; it returns a descriptor of the rows.
//
// Result file: row after row, each the selected columns at their full widths
// in select-list order (for select * every field of every table in from-list
// order), no separators, no header; its length is row count x row length.
//
// The rows are collected in the sort store: an array of fixed-length rows in
// memory up to a memory budget, continued in a temporary file made with
// mkstemp in the directory TMP names (/tmp when unset) and deleted when the
// store closes. The order is computed by one O(n log n) stable sort with a
// composite comparator over all order-by columns, each ascending or
// descending on its own: text columns compare as texts (up to their first
// NUL), byte columns over their full width. Rows equal in every order-by
// column keep the order in which the cursor delivered them.
//
// One sort store per program (single-threaded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/query.h"
#include "engine/rdb_code.h"

namespace mox {

struct rdb_result_column {
  std::string table;   // the table name as written in the statement
  std::string field;   // the field name
  std::int16_t type = 0;
  std::int16_t length = 0;
};

// Descriptor of a sorted selection's rows.
struct rdb_result {
  std::int32_t count = 0;
  std::int16_t row_length = 0;
  std::vector<rdb_result_column> columns;
};

// Runs the statement and writes its rows to out in order-by order. The
// descriptor with its row count, rdb_errno 0; or nullptr with rdb_errno: 201
// the query cannot be opened; 4 the where or order-by part does not compile;
// 2 no memory; 1 the temporary file cannot be created; 99 a temporary-file
// position fails; 201/202 a short write/read of the temporary file; 202 a
// result row cannot be written or flushed; or a fetch failure. After a
// failure out may hold part of the rows.
[[nodiscard]] rdb_result* rdb_select_to_file(const char* text, std::FILE* out);

// A descriptor of q's selected columns with row count 0, rdb_errno 0; or
// nullptr with rdb_errno 2.
[[nodiscard]] rdb_result* rdb_result_build(const rdb_query* q);

// Releases a descriptor; nullptr is ignored.
void rdb_result_free(rdb_result* r);

// ---- The sort store -------------------------------------------------------

// Opens the store for rows of `length` bytes (1..65535): 0, 2 no memory, 4
// bad length. An open store is closed first.
[[nodiscard]] rdb_code rdb_sort_open(int length);

// Closes the store: releases the memory and closes and deletes the
// temporary file.
void rdb_sort_close();

// Row n: n equal to the count appends, below it overwrites. 0; 4 n above
// the count (or no store); 1 the temporary file cannot be created; 99 it
// cannot be positioned; 201 a short write.
[[nodiscard]] rdb_code rdb_sort_put(std::int32_t n, const void* row);

// Reads row n into buf. 0; 4 n not below the count; 1 the row lies in a
// temporary file that does not exist; 202 a short read.
[[nodiscard]] rdb_code rdb_sort_get(std::int32_t n, void* buf);

// Compares rows i and j over length bytes from offset as unsigned bytes:
// -1, 0, 1; 99 when a row cannot be read.
[[nodiscard]] int rdb_sort_compare(std::int32_t i, std::int32_t j, int offset, int length);

// Exchanges rows i and j. 0, or the failure of a get or put.
[[nodiscard]] rdb_code rdb_sort_swap(std::int32_t i, std::int32_t j);

// Rows in the store.
[[nodiscard]] std::int32_t rdb_sort_count();

// One column of an order: byte offset and width in the row, text or byte
// rule, descending.
struct rdb_sort_key {
  int offset = 0;
  int length = 0;
  bool text = true;
  bool desc = false;
};

// The row numbers of the store in the order of keys (stable). 0, 2 no
// memory, or a read failure of the store.
[[nodiscard]] rdb_code rdb_sort_order(const std::vector<rdb_sort_key>& keys,
                                      std::vector<std::int32_t>* order);

// Bytes of rows the store keeps in memory before it continues in the
// temporary file (tests make it small to exercise the file). Takes effect at
// the next rdb_sort_open.
void rdb_sort_set_memory_limit(std::size_t bytes);

// The temporary file's name while the store has one, else empty.
[[nodiscard]] std::string rdb_sort_file_name();

}  // namespace mox
