// Table operations: opening and closing tables, and row changes that keep
// every index in step, write everything through before returning and put
// back their earlier steps when a later one fails.
#include "engine/table.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/db_guard.h"
#include "platform/file_io.h"

namespace mox {
namespace {

bool make_buffer(std::vector<std::uint8_t>* buf, int length) {
  try {
    buf->assign(static_cast<std::size_t>(length), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Opens or creates the table's files for a loaded schema.
rdb_table* attach(rdb_table* t, const char* path, bool create) {
  std::int16_t kinds[kMaxIndexes] = {};
  for (int i = 0; i < t->nindexes; ++i) kinds[i] = t->indexes[static_cast<std::size_t>(i)].kind;
  rdb_index_set* set = create ? rdb_index_set_create(path, rdb_row_length(*t), t->nindexes, kinds)
                              : rdb_index_set_open(path, t->nindexes, kinds);
  if (set == nullptr) {
    rdb_schema_free(t);
    return nullptr;
  }
  if (set->length != rdb_row_length(*t)) {
    (void)rdb_index_set_close(set);
    rdb_schema_free(t);
    rdb_status = kRdbCorrupt;
    return nullptr;
  }
  t->index_set = set;
  return t;
}

bool valid_index(const rdb_table* t, int i) {
  return t != nullptr && t->index_set != nullptr && i >= 0 && i < t->nindexes;
}

std::uint8_t* cursor_key(rdb_table* t, int i) {
  return reinterpret_cast<std::uint8_t*>(t->index_set->cursors[i]->entry.key);
}

// Writes the indexes' changes; rdb_status keeps the failure.
rdb_code flush(rdb_table* t) {
  if (t->nindexes == 0) return 0;
  return rdb_index_set_flush(t->index_set);
}

// After a failure: the indexes back to what memory holds, without touching
// the status of the failure being reported.
void settle(rdb_table* t) {
  rdb_code keep = rdb_status;
  (void)flush(t);
  rdb_status = keep;
}

}  // namespace

namespace {

// Opens or creates under the directory's lock (db_guard.h).
rdb_table* guarded_attach(const char* path, bool create) {
  if (rdb_code rc = rdb_guard_enter(path); rc != kRdbOk) {
    rdb_status = rc;
    return nullptr;
  }
  rdb_table* t = rdb_load_schema(path);
  if (t != nullptr) t = attach(t, path, create);
  rdb_guard_leave(path, t != nullptr);
  return t;
}

}  // namespace

rdb_table* rdb_create_table(const char* path) { return guarded_attach(path, true); }

rdb_table* rdb_open_table(const char* path) { return guarded_attach(path, false); }

rdb_table* rdb_open_or_create_table(const char* path) {
  rdb_table* t = nullptr;
  if (rdb_unit_begin() == kRdbOk) {
    const std::string p = path;
    t = guarded_attach(path, false);
    if (t == nullptr && rdb_status != kRdbBusy && !file_exists((p + ".dat").c_str()) &&
        !file_exists((p + ".bmp").c_str())) {
      t = guarded_attach(path, true);
    }
  } else {
    rdb_status = kRdbBusy;
  }
  rdb_code keep = rdb_status;
  (void)rdb_unit_end(false);
  rdb_status = keep;
  return t;
}

rdb_code rdb_close_table(rdb_table* t) {
  rdb_status = kRdbBadArgument;
  if (t == nullptr) return rdb_status;
  std::string path;
  if (t->index_set != nullptr) path = t->index_set->path;
  rdb_code rc = rdb_index_set_close(t->index_set);
  t->index_set = nullptr;
  rdb_schema_free(t);
  if (!path.empty()) rdb_guard_closed(path.c_str());
  rdb_status = rc;
  return rc;
}

rdb_code rdb_insert(rdb_table* t, const void* record, std::int32_t* out_n) {
  if (t == nullptr || t->index_set == nullptr) return kRdbBadArgument;
  rdb_index_set* set = t->index_set;
  std::int32_t n = -1;
  rdb_code rc = rdb_insert_record(set->rf, record, &n);
  if (rc != 0) return rc;
  if (t->nindexes > 0) {
    rc = rdb_add_keys(t, record, n);
    if (rc == 0) {
      rc = flush(t);
      if (rc != 0) {
        (void)rdb_remove_keys(t, record, n);
        rdb_status = rc;
      }
    }
    if (rc != 0) {
      settle(t);
      (void)rdb_delete_record(set->rf, n);
      return rc;
    }
  }
  *out_n = n;
  return 0;
}

rdb_code rdb_insert_rows(rdb_table* t, const void* records, int count, std::int32_t* out_n,
                         int* failed_at) {
  if (failed_at != nullptr) *failed_at = 0;
  if (t == nullptr || t->index_set == nullptr) return kRdbBadArgument;
  if (count <= 0) return 0;
  rdb_index_set* set = t->index_set;
  const auto* rows = static_cast<const std::uint8_t*>(records);
  const auto length = static_cast<std::size_t>(set->length);
  rdb_code rc = rdb_insert_records(set->rf, records, count, out_n, failed_at);
  if (rc != 0 || t->nindexes == 0) return rc;
  int added = 0;
  for (; added < count; ++added) {
    rc = rdb_add_keys(t, rows + static_cast<std::size_t>(added) * length, out_n[added]);
    if (rc != 0) break;  // the failing row's keys are already taken out again
  }
  int failed = added;
  if (rc == 0) {
    rc = flush(t);
    failed = 0;
  }
  if (rc != 0) {
    rdb_code keep = rdb_status;
    for (int j = added; j-- > 0;) {
      (void)rdb_remove_keys(t, rows + static_cast<std::size_t>(j) * length, out_n[j]);
    }
    rdb_status = keep;
    settle(t);
    for (int j = count; j-- > 0;) (void)rdb_delete_record(set->rf, out_n[j]);
    if (failed_at != nullptr) *failed_at = failed;
    return rc;
  }
  return 0;
}

namespace {

// The indexes (bit 1 << i) whose entry an update from old to now must move:
// every index with duplicates, and each unique one whose key changes.
unsigned moved_keys(const rdb_table& t, const void* old, const void* now) {
  unsigned moved = 0;
  for (int i = 0; i < t.nindexes; ++i) {
    if (t.indexes[static_cast<std::size_t>(i)].kind != kIndexUnique) {
      moved |= 1u << i;
      continue;
    }
    std::uint8_t a[kKeyAreaBytes], b[kKeyAreaBytes];
    const int la = rdb_build_key(t, i, old, a);
    const int lb = rdb_build_key(t, i, now, b);
    if (la != lb || std::memcmp(a, b, static_cast<std::size_t>(la)) != 0) moved |= 1u << i;
  }
  return moved;
}

}  // namespace

rdb_code rdb_update(rdb_table* t, const void* record, std::int32_t n) {
  if (t == nullptr || t->index_set == nullptr) return kRdbBadArgument;
  rdb_index_set* set = t->index_set;
  if (t->nindexes == 0) return rdb_write_record(set->rf, record, n);
  std::vector<std::uint8_t> old;
  if (!make_buffer(&old, set->length)) return kRdbNoMemory;
  rdb_code rc = rdb_read_record(set->rf, n, old.data());
  if (rc != 0) return rc;
  // A unique index whose key the update keeps holds the same entry in the
  // same place before and after: it is left alone. (A key of an index with
  // duplicates is taken out and put in again, which places it among its
  // equals as an insert does.)
  const unsigned moved = moved_keys(*t, old.data(), record);
  rc = rdb_remove_keys(t, old.data(), n, moved);
  if (rc != 0) {
    settle(t);
    return rc;
  }
  rc = rdb_add_keys(t, record, n, moved);
  if (rc != 0) {
    rdb_code keep = rdb_status;
    (void)rdb_add_keys(t, old.data(), n, moved);
    rdb_status = keep;
    settle(t);
    return rc;
  }
  rc = flush(t);
  if (rc == 0) {
    rc = rdb_write_record(set->rf, record, n);
    if (rc == 0) return 0;
    // The record may be half written: put the old one back.
    (void)rdb_write_record(set->rf, old.data(), n);
  }
  rdb_code keep = rdb_status;
  (void)rdb_remove_keys(t, record, n, moved);
  (void)rdb_add_keys(t, old.data(), n, moved);
  rdb_status = keep;
  settle(t);
  return rc;
}

rdb_code rdb_delete(rdb_table* t, const void* image, std::int32_t n) {
  (void)image;  // the keys come from the stored record, not a caller's copy
  if (t == nullptr || t->index_set == nullptr) return kRdbBadArgument;
  rdb_index_set* set = t->index_set;
  std::vector<std::uint8_t> stored;
  if (!make_buffer(&stored, set->length)) return kRdbNoMemory;
  rdb_code rc = rdb_read_record(set->rf, n, stored.data());
  if (rc == kRdbNotFound) return 0;  // a free slot: nothing to delete
  if (rc != 0) return rc;
  if (t->nindexes > 0) {
    rc = rdb_remove_keys(t, stored.data(), n);
    if (rc != 0) {
      // rdb_remove_keys has put its entries back itself; adding them again
      // would give an index with duplicates a second entry of the row.
      settle(t);
      return rc;
    }
    rc = flush(t);
    if (rc != 0) {
      rdb_code keep = rdb_status;
      (void)rdb_add_keys(t, stored.data(), n);
      rdb_status = keep;
      settle(t);
      return rc;
    }
  }
  rc = rdb_delete_record(set->rf, n);
  if (rc != 0 && t->nindexes > 0) {
    (void)rdb_add_keys(t, stored.data(), n);
    settle(t);
  }
  return rc;
}

rdb_code rdb_fetch_key(rdb_table* t, int i, void* record) {
  rdb_status = 0;
  if (!valid_index(t, i)) return rdb_status = kRdbBadArgument;
  rdb_build_key(*t, i, record, cursor_key(t, i));
  return rdb_ix_fetch(t->index_set, i, record);
}

rdb_code rdb_find_key(rdb_table* t, int i, const void* record) {
  rdb_status = 0;
  if (!valid_index(t, i)) return kRdbBadArgument;
  rdb_build_key(*t, i, record, cursor_key(t, i));
  return rdb_ix_find(t->index_set, i);
}

rdb_code rdb_find_ge(rdb_table* t, int i, const void* key_record, void* out_record) {
  rdb_status = 0;
  if (!valid_index(t, i)) return kRdbBadArgument;
  std::uint8_t key[kKeyAreaBytes];
  rdb_build_key(*t, i, key_record, key);
  rdb_code rc = rdb_ix_find_ge(t->index_set, i, reinterpret_cast<const char*>(key));
  if (rc == 0 || rc == kRdbGeGreater || rc == kRdbGePrefix) {
    rdb_read_back_key(*t, i, cursor_key(t, i), out_record);
  }
  return rc;
}

rdb_code rdb_index_next(rdb_table* t, int i, void* record) {
  rdb_status = 0;
  if (!valid_index(t, i)) return kRdbBadArgument;
  rdb_code rc = rdb_ix_next(t->index_set, i);
  if (rc == 0) rdb_read_back_key(*t, i, cursor_key(t, i), record);
  return rc;
}

rdb_code rdb_index_prev(rdb_table* t, int i, void* record) {
  rdb_status = 0;
  if (!valid_index(t, i)) return kRdbBadArgument;
  rdb_code rc = rdb_ix_prev(t->index_set, i);
  if (rc == 0) rdb_read_back_key(*t, i, cursor_key(t, i), record);
  return rc;
}

rdb_code rdb_next_by_index(rdb_index_set* set, int i, void* buffer) {
  rdb_code rc = rdb_ix_next(set, i);
  if (rc == 0) rc = rdb_read_record(set->rf, set->cursors[i]->entry.recno, buffer);
  rdb_status = rc;
  return rc;
}

}  // namespace mox
