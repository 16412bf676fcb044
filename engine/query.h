// Queries, compiled where-clauses and the program's fetch cursor.
//
// A query (rdb_query) names tables and the columns to deliver. A compiled
// where-clause (rdb_where) adds terms and an order; the fetch cursor then
// delivers the matching row combinations one by one, each as the selected
// columns at their full widths in select-list order (for select * every field
// of every table in from-list order).
//
// Terms: <column> <op> <value> joined by and / or (and binds tighter). The
// operators are = < > <= >= != and matches (a pattern, see regex.h); words
// match in any letter case. A value in double quotes is a literal; an
// unquoted value is allowed only against a text column and names a column,
// which makes the term a comparison of two columns (a join when they lie in
// different tables). A text field compares as the text up to its first NUL;
// a byte field compares over its full width with the literal's bytes, the
// literal taken as if padded with NULs to the width (a longer literal counts
// with its first width bytes only).
//
// Tables are visited in a nested loop planned from the terms: a term on a
// column that leads an index walks that index, other terms filter, column
// comparisons join. With or, the clause splits into groups; every group walks
// its tables in from-list order and record order, and the groups' results are
// merged so that each row combination comes once, in record-number order.
//
// The cursor keeps its own position: an index is walked through a B-tree
// handle of its own, which finds its place again after the tree changed, and
// a row that was delivered is never delivered twice by the same walk. So a
// caller may delete or update the row it just fetched (through any handle of
// the table) without making the walk skip or repeat rows. Rows read ahead in
// record order are kept only within one fetch call.
//
// One cursor exists per program: rdb_fetch_first on any query ends the
// previous one. Single-threaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/rdb_code.h"
#include "engine/regex.h"
#include "engine/schema.h"

namespace mox {

// A column of a query: its table slot and field number.
struct rdb_column_ref {
  std::int16_t slot = -1;
  std::int16_t field = -1;
};

struct rdb_query_slot {
  std::string name;                // the table path as written in the statement
  rdb_table* table = nullptr;      // the open table
  std::vector<std::uint8_t> row;   // a row buffer of the table's record length
};

struct rdb_query {
  std::vector<rdb_query_slot> slots;       // at least one
  std::vector<rdb_column_ref> columns;     // the selected columns
};

enum rdb_operator : std::int16_t {
  kOpEqual = 0,
  kOpLess = 1,
  kOpGreater = 2,
  kOpLessEqual = 3,
  kOpGreaterEqual = 4,
  kOpNotEqual = 5,
  kOpMatches = 6,
};

enum rdb_connector : std::int16_t { kConnAnd = 0, kConnOr = 1 };

// One term of a compiled clause.
struct rdb_term {
  std::int16_t op = kOpEqual;
  rdb_column_ref column;            // left column
  std::string literal;              // without quotes; for a column comparison the right name
  rdb_column_ref right;             // -1, -1 for a literal
  std::int16_t connector = kConnAnd;  // to the next term; 0 for the last
  // matches with a literal: the pattern compiled once, when the clause is
  // compiled; pattern_error when it did not compile (the fetch then gives 4).
  regex_program pattern;
  bool pattern_error = false;
  std::string pattern_text;         // matches between columns: the pattern compiled last
};

struct rdb_where {
  rdb_query* query = nullptr;
  std::vector<rdb_term> terms;
  std::vector<std::int16_t> order;  // position in the query's column list
  std::vector<std::int16_t> desc;   // 1 = descending, one per order column
};

// Opens the query of a statement: mode 0 opens its tables, mode 1 creates
// them (a table whose files exist is not created). nullptr on a syntax error,
// no table, an empty table name, a table that cannot be opened or created, a
// column that does not exist, or no memory.
[[nodiscard]] rdb_query* rdb_query_open(const char* text, int mode);

// Ends the cursor when it belongs to the query, closes its tables and
// releases it. nullptr is ignored.
void rdb_query_close(rdb_query* q);

// Resolves a column name: "table.field" (the table part exactly as written
// in the from list) or "field" (the first table that has it). 0 and *out, or
// 99 when the name names no column.
[[nodiscard]] rdb_code rdb_resolve_column(const rdb_query* q, const char* name,
                                          rdb_column_ref* out);

// Compiles a condition text onto q: a where part and/or an order-by part, or
// a whole statement (only its where and order-by parts are used), or empty.
// nullptr on a syntax error, a column or operator that does not exist, a
// literal without its quotes, an order-by column that is not selected, or no
// memory.
[[nodiscard]] rdb_where* rdb_where_compile(rdb_query* q, const char* text);

// Releases a compiled clause (ending the cursor when it runs on it). nullptr
// is ignored.
void rdb_where_free(rdb_where* w);

// Bytes of one delivered row: the sum of the selected columns' widths.
[[nodiscard]] int rdb_query_row_length(const rdb_query* q);

// Starts the cursor on w and delivers the first row combination into row.
// 0 delivered; 10 none; 2 no memory; 4 a matches pattern that does not
// compile; 101..103 and the record file's codes for file failures. After
// anything but 0 the cursor is gone.
[[nodiscard]] rdb_code rdb_fetch_first(rdb_where* w, void* row);

// The next row combination: 0; 10 no more (the cursor is then gone); 99 no
// cursor; other failures as for rdb_fetch_first.
[[nodiscard]] rdb_code rdb_fetch_next(void* row);

// Record number of the current row at plan level n (for a one-table query:
// the table's row); -1 without a cursor or for n out of range.
[[nodiscard]] std::int32_t rdb_current_recno(int n);

// The index-use switch (on at start): with it off every plan walks its tables
// in record order.
void rdb_cursor_use_indexes();
void rdb_cursor_no_indexes();

// Ends the cursor, if any.
void rdb_fetch_end();

}  // namespace mox
