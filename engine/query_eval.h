// Internal to engine/: comparing fields with values and testing terms, shared
// by the where-clause compiler, the fetch cursor and the sorted selection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/query.h"

namespace mox {

// Text rule: a and b are texts ending at their first NUL or at their width.
// -1, 0, 1 as unsigned byte strings.
inline int compare_text(const std::uint8_t* a, std::size_t wa, const std::uint8_t* b,
                        std::size_t wb) {
  std::size_t n = wa < wb ? wa : wb;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned x = a[i];
    unsigned y = b[i];
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  // One ran out of width: the longer one is above unless it ends there too.
  if (wa == wb) return 0;
  if (wa < wb) return b[n] == 0 ? 0 : -1;
  return a[n] == 0 ? 0 : 1;
}

// Byte rule: the field's full width against value's bytes, value taken as if
// padded with NULs to the width (only its first width bytes count).
inline int compare_bytes(const std::uint8_t* field, std::size_t width, const std::uint8_t* value,
                         std::size_t vlen) {
  std::size_t n = vlen < width ? vlen : width;
  int c = n ? std::memcmp(field, value, n) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  for (std::size_t i = n; i < width; ++i)
    if (field[i] != 0) return 1;
  return 0;
}

// Whether a comparison result c (field against value) passes op.
inline bool op_holds(int op, int c) {
  switch (op) {
    case kOpEqual: return c == 0;
    case kOpLess: return c < 0;
    case kOpGreater: return c > 0;
    case kOpLessEqual: return c <= 0;
    case kOpGreaterEqual: return c >= 0;
    case kOpNotEqual: return c != 0;
    default: return false;
  }
}

// The operator seen from the other side ("<" and ">", "<=" and ">=").
inline int op_mirror(int op) {
  switch (op) {
    case kOpLess: return kOpGreater;
    case kOpGreater: return kOpLess;
    case kOpLessEqual: return kOpGreaterEqual;
    case kOpGreaterEqual: return kOpLessEqual;
    default: return op;
  }
}

inline const rdb_field_entry& field_of(const rdb_query& q, rdb_column_ref c) {
  return q.slots[static_cast<std::size_t>(c.slot)].table->fields[static_cast<std::size_t>(c.field)];
}

// Tests term t on the rows of a row combination (rows[slot] points at the
// slot's current row). -1 when a matches pattern cannot be compiled or
// memory is short, else 1 holds, 0 fails. text_buf is a reusable buffer for
// the text given to the matcher.
int term_test(const rdb_query& q, rdb_term& t, const std::uint8_t* const* rows,
              std::vector<char>& text_buf);

// Compiles the literal patterns of w's matches terms (each once).
void compile_patterns(rdb_where& w);

// Cursor hooks: end the cursor when it runs on this query or clause.
void cursor_forget_query(const rdb_query* q);
void cursor_forget_where(const rdb_where* w);

}  // namespace mox
