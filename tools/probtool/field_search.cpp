// The field-value search of PROBTOOL.
#include "tools/probtool/field_search.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/index_set.h"
#include "engine/record_file.h"

namespace mox {
namespace {

struct field_search {
  int mode = -1;  // -1 none, 0 index, 1 scan
  rdb_table* table = nullptr;
  int field = -1;
  std::string value;      // the bytes compared
  bool text = true;       // a text field: the row's next byte must be NUL
  std::int32_t next = 0;  // scan: the record after the last one read
};

field_search g_search;

int field_number(const rdb_table* t, const char* name) {
  for (int i = 0; i < t->nfields; ++i) {
    if (std::strcmp(t->fields[static_cast<std::size_t>(i)].name, name) == 0) return i;
  }
  return -1;
}

// The row's field holds exactly the search value.
bool exact(const void* row) {
  const rdb_field_entry& f = g_search.table->fields[static_cast<std::size_t>(g_search.field)];
  const auto* p = static_cast<const std::uint8_t*>(row) + f.offset;
  if (std::memcmp(p, g_search.value.data(), g_search.value.size()) != 0) return false;
  return !g_search.text || g_search.value.size() >= static_cast<std::size_t>(f.length) ||
         p[g_search.value.size()] == 0;
}

int finish(int rc) {
  if (rc != kFieldFound) {
    g_search = field_search{};
  }
  return rc;
}

int index_result(rdb_code rc, const void* row) {
  if (rc == kFieldFound) return exact(row) ? kFieldFound : kFieldNone;
  if (rc == 30) return kFieldNone;
  return rc;
}

int scan_step(void* row) {
  rdb_table* t = g_search.table;
  for (;;) {
    std::int32_t n = 0;
    rdb_code rc = rdb_read_next_used(t->index_set->rf, g_search.next, row, &n);
    if (rc == kRdbNotFound) return kFieldNone;
    if (rc != 0) return rc;
    g_search.next = n + 1;
    if (exact(row)) return kFieldFound;
  }
}

}  // namespace

int find_first_by_field(rdb_table* t, const char* field, const char* value, void* row) {
  g_search = field_search{};
  int f = field_number(t, field);
  // An empty value is no key prefix: it is looked for by reading the
  // records, so that both ways find the same rows.
  for (int i = 0; f >= 0 && value[0] != '\0' && i < t->nindexes; ++i) {
    const rdb_index_entry& e = t->indexes[static_cast<std::size_t>(i)];
    if (e.nkeys < 1 || e.keys[0] != f) continue;
    const rdb_field_entry& fe = t->fields[static_cast<std::size_t>(f)];
    if (std::strlen(value) > static_cast<std::size_t>(fe.length)) return kFieldNone;
    g_search.mode = 0;
    g_search.table = t;
    g_search.field = f;
    g_search.text = fe.type == 0;
    g_search.value = value;
    return finish(index_result(rdb_prefix_first(t, i, value, row), row));
  }
  return scan_first_by_field(t, field, value, row);
}

int find_next_by_field(rdb_table* t, void* row) {
  if (g_search.mode == 0 && g_search.table == t) {
    return finish(index_result(rdb_prefix_next(t, row), row));
  }
  if (g_search.mode == 1) return scan_next_by_field(t, row);
  return kFieldNone;
}

int scan_first_by_field(rdb_table* t, const char* field, const char* value, void* row) {
  g_search = field_search{};
  int f = field_number(t, field);
  if (f < 0) return 4;
  const rdb_field_entry& fe = t->fields[static_cast<std::size_t>(f)];
  g_search.table = t;
  g_search.field = f;
  g_search.text = fe.type == 0;
  if (g_search.text) {
    std::size_t n = std::strlen(value);
    if (n > static_cast<std::size_t>(fe.length)) return finish(kFieldNone);
    g_search.value.assign(value, n);
  } else {
    // A field of fixed bytes is compared over its whole width (the value
    // padded with NUL bytes).
    g_search.value.assign(value, strnlen(value, static_cast<std::size_t>(fe.length)));
    g_search.value.resize(static_cast<std::size_t>(fe.length), '\0');
  }
  g_search.mode = 1;
  g_search.next = 0;
  return finish(scan_step(row));
}

int scan_next_by_field(rdb_table* t, void* row) {
  if (g_search.mode != 1 || g_search.table != t) return kFieldNone;
  return finish(scan_step(row));
}

void end_field_search() { g_search = field_search{}; }

}  // namespace mox
