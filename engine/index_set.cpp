// Index sets over the B-tree and the record file: creation and opening of a
// table's files, key upkeep in all indexes with undo, searches, steps, the
// prefix scan and the field comparison.
#include "engine/index_set.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "engine/table.h"
#include "platform/file_io.h"

namespace mox {
namespace {

// rdb_status and the code for a B-tree result that is a file failure; 0 for
// an ordinary result.
rdb_code bt_code(int r) {
  int fault = rdb_bt_fault(r);
  // Ordinary results leave rdb_status alone, so a caller that cleared it at its start still reads
  // 0 after a plain "not found". Only a file fault is written there, as 100 plus the fault number.
  if (fault == 0) return 0;
  rdb_status = static_cast<rdb_code>(100 + fault);
  return rdb_status;
}

bool valid_index(const rdb_index_set* set, int i) {
  return set != nullptr && i >= 0 && i < set->nindexes;
}

std::string index_name(const std::string& path, int i) { return path + ".ix" + std::to_string(i); }

// Longer keys are cut to kMaxKeyBytes. The closing NUL comes after them, so the entry's key area
// must hold at least one byte more than that.
void set_key(rdb_btree_entry* e, const char* key) {
  std::size_t n = std::strlen(key);
  if (n > static_cast<std::size_t>(kMaxKeyBytes)) n = kMaxKeyBytes;
  std::memcpy(e->key, key, n);
  e->key[n] = 0;
}

// Program-wide prefix scan, bound to the table and index it was started on.
struct prefix_scan {
  // Both pointers are kept because rdb_prefix_next compares both: the same table with another
  // index set no longer fits the scan.
  const rdb_table* table = nullptr;
  const rdb_index_set* set = nullptr;
  // -1 while no scan is running; end_scan sets it back, and the other fields then mean nothing.
  int index = -1;
  int length = 0;  // d
  char prefix[kKeyAreaBytes] = {};
};
// There is one scan at a time: starting another overwrites the place of the one before, whichever
// table that was on.
prefix_scan g_scan;

// True when the key fields read back into record begin with the scan's
// prefix, compared field by field over the prefix bytes that fall into each.
bool has_prefix(const rdb_table* t, int i, const void* record) {
  const auto* rec = static_cast<const std::uint8_t*>(record);
  const rdb_index_entry& x = t->indexes[static_cast<std::size_t>(i)];
  int pos = 0;
  for (int k = 0; k < x.nkeys && pos < g_scan.length; ++k) {
    const rdb_field_entry& f = t->fields[static_cast<std::size_t>(x.keys[k])];
    // With key fields of 4 and 6 bytes and a 7-byte prefix, the first round compares 4 bytes and
    // the second min(6, 7 - 4) = 3. The position then stands at 10, past the prefix, and the loop
    // ends.
    int n = std::min<int>(f.length, g_scan.length - pos);
    if (std::memcmp(rec + f.offset, g_scan.prefix + pos, static_cast<std::size_t>(n)) != 0) return false;
    pos += f.length;
  }
  return true;
}

// Passes the code through, so that a return statement can end the scan and report in one go. It
// does not touch rdb_status.
rdb_code end_scan(rdb_code rc) {
  g_scan.index = -1;
  return rc;
}

}  // namespace

// Builds the set in memory only and opens no file. nindexes is stored last, once every cursor
// exists; on a failure before that the set is freed and rdb_status tells why.
rdb_index_set* rdb_index_set_alloc(std::size_t path_bytes, int nindexes) {
  rdb_status = 0;
  if (nindexes < 0 || nindexes > kMaxIndexes) {
    rdb_status = kRdbBadArgument;
    return nullptr;
  }
  auto* set = new (std::nothrow) rdb_index_set;
  if (set == nullptr) {
    rdb_status = kRdbNoMemory;
    return nullptr;
  }
  try {
    // With this room reserved, the later assignment of the path (callers ask for its length plus
    // 5) needs no new memory.
    set->path.reserve(path_bytes);
  } catch (const std::bad_alloc&) {
    delete set;
    rdb_status = kRdbNoMemory;
    return nullptr;
  }
  for (int i = 0; i < nindexes; ++i) {
    set->cursors[i] = new (std::nothrow) rdb_index_cursor;
    if (set->cursors[i] == nullptr) {
      rdb_index_set_free(set);
      rdb_status = kRdbNoMemory;
      return nullptr;
    }
  }
  set->nindexes = nindexes;
  return set;
}

// Frees memory only. Open B-trees and the record file must be closed before, as the handles go
// with the set. It walks all cursor slots, not just nindexes, so that a half-filled set from a
// failed allocation is released too.
void rdb_index_set_free(rdb_index_set* set) {
  if (set == nullptr) return;
  for (rdb_index_cursor*& c : set->cursors) {
    delete c;
    c = nullptr;
  }
  delete set;
}

rdb_index_set* rdb_index_set_create(const char* path, int length, int nindexes,
                                    const std::int16_t* kinds) {
  if (length == 0) {
    rdb_status = kRdbBadArgument;
    return nullptr;
  }
  rdb_index_set* set = rdb_index_set_alloc(std::strlen(path) + 5, nindexes);
  if (set == nullptr) return nullptr;
  set->path = path;
  set->length = length;
  rdb_status = rdb_recfile_create(path, length, &set->rf);
  if (rdb_status != 0) {
    rdb_index_set_free(set);
    return nullptr;
  }
  // The record file is new, so any index file under this path is stale.
  for (int i = 0; i < kMaxIndexes; ++i) file_remove(index_name(set->path, i).c_str());
  for (int i = 0; i < nindexes; ++i) {
    set->cursors[i]->kind = kinds[i];
    int r = rdb_bt_create(index_name(set->path, i).c_str(), &set->cursors[i]->bt, kinds[i]);
    if (bt_code(r) != 0) {
      // Saved first, because the clean-up calls may change rdb_status.
      rdb_code rc = rdb_status;
      // Only the trees before i were opened. The file removal below includes i itself, as the
      // failed creation may have left a file.
      for (int j = 0; j < i; ++j) (void)rdb_bt_close(&set->cursors[j]->bt);
      (void)rdb_recfile_close(&set->rf);
      // Nothing of the new table stays behind, so a retry can create it.
      for (int j = 0; j <= i; ++j) file_remove(index_name(set->path, j).c_str());
      file_remove((set->path + ".bmp").c_str());
      file_remove((set->path + ".dat").c_str());
      rdb_index_set_free(set);
      rdb_status = rc;
      return nullptr;
    }
  }
  rdb_status = 0;
  return set;
}

rdb_index_set* rdb_index_set_open(const char* path, int nindexes, const std::int16_t* kinds) {
  rdb_index_set* set = rdb_index_set_alloc(std::strlen(path) + 5, nindexes);
  if (set == nullptr) return nullptr;
  set->path = path;
  rdb_status = rdb_recfile_open(path, &set->rf);
  if (rdb_status != 0) {
    rdb_index_set_free(set);
    return nullptr;
  }
  // The record length comes from the record file, not from the caller, unlike in
  // rdb_index_set_create.
  set->length = rdb_record_length(set->rf);
  for (int i = 0; i < nindexes; ++i) {
    set->cursors[i]->kind = kinds[i];
    int r = rdb_bt_open(index_name(set->path, i).c_str(), &set->cursors[i]->bt, kinds[i]);
    if (bt_code(r) != 0) {
      rdb_code rc = rdb_status;
      for (int j = 0; j < i; ++j) (void)rdb_bt_close(&set->cursors[j]->bt);
      (void)rdb_recfile_close(&set->rf);
      rdb_index_set_free(set);
      rdb_status = rc;
      return nullptr;
    }
  }
  rdb_status = 0;
  return set;
}

// Closes every index even after one fails and returns the last failure. The set is freed in either
// case, so the pointer must not be used again whatever the result.
rdb_code rdb_index_set_close(rdb_index_set* set) {
  rdb_status = 0;
  if (set == nullptr) return rdb_status = kRdbBadArgument;
  rdb_code rc = 0;
  for (int i = 0; i < set->nindexes; ++i) {
    if (bt_code(rdb_bt_close(&set->cursors[i]->bt)) != 0) rc = rdb_status;
  }
  (void)rdb_recfile_close(&set->rf);
  rdb_index_set_free(set);
  rdb_status = rc;
  return rc;
}

rdb_code rdb_index_set_flush(rdb_index_set* set) {
  rdb_status = 0;
  rdb_code rc = 0;
  for (int i = 0; i < set->nindexes; ++i) {
    // The first failure is the one reported, but the remaining indexes are still flushed.
    if (bt_code(rdb_bt_flush(&set->cursors[i]->bt)) != 0 && rc == 0) rc = rdb_status;
  }
  rdb_status = rc;
  return rc;
}

// Bit i of which selects index i: 5 (binary 101) adds to indexes 0 and 2 and leaves 1 alone.
// Either all chosen indexes get the key or, after a fault or a duplicate, the ones already done
// are undone.
rdb_code rdb_add_keys(rdb_table* t, const void* record, std::int32_t recno, unsigned which) {
  rdb_status = 0;
  rdb_index_set* set = t->index_set;
  if (t->nindexes == 0) return 0;
  for (int i = 0; i < t->nindexes; ++i) {
    if (!(which & (1u << i))) continue;
    rdb_index_cursor* c = set->cursors[i];
    rdb_build_key(*t, i, record, reinterpret_cast<std::uint8_t*>(c->entry.key));
    c->entry.recno = recno;
    c->entry.child = -1;
  }
  rdb_code rc = 0;
  int added = 0;
  for (; added < t->nindexes; ++added) {
    if (!(which & (1u << added))) continue;
    rdb_index_cursor* c = set->cursors[added];
    rdb_status = 0;
    int r = rdb_bt_insert(&c->entry, &c->bt);
    if (bt_code(r) != 0) {
      rc = rdb_status;
      break;
    }
    // A refused insert is no file fault, so bt_code lets it through and it is turned into the
    // duplicate code here.
    if (r == kBtNo) {
      rc = kRdbDuplicateKey;
      break;
    }
  }
  if (rc == 0) return 0;
  // Undo in the earlier indexes; the failing index is as it was.
  for (int j = 0; j < added; ++j) {
    if (!(which & (1u << j))) continue;
    rdb_index_cursor* c = set->cursors[j];
    // The key is built afresh from the record, so the undo does not depend on what the insert left
    // in the entry.
    rdb_build_key(*t, j, record, reinterpret_cast<std::uint8_t*>(c->entry.key));
    c->entry.recno = recno;
    c->entry.child = -1;
    // rdb_bt_fault rather than bt_code, so that rdb_status is not overwritten. A fault ends the
    // undo, and the caller still gets the error that started it.
    if (rdb_bt_fault(rdb_bt_delete(&c->entry, &c->bt)) != 0) break;
  }
  rdb_status = rc;
  return rc;
}

rdb_code rdb_remove_keys(rdb_table* t, const void* record, std::int32_t recno, unsigned which) {
  rdb_status = 0;
  rdb_index_set* set = t->index_set;
  rdb_code rc = 0;
  int done = 0;
  // Tells the indexes that really lost an entry from those that had none. If index 0 gives up its
  // key, index 1 has no such entry and index 2 faults, only index 0 gets its key back; inserting
  // into 1 would add an entry that was not there before.
  bool removed[kMaxIndexes] = {};
  for (; done < t->nindexes; ++done) {
    if (!(which & (1u << done))) continue;
    rdb_index_cursor* c = set->cursors[done];
    rdb_build_key(*t, done, record, reinterpret_cast<std::uint8_t*>(c->entry.key));
    c->entry.recno = recno;
    c->entry.child = -1;
    int r = rdb_bt_delete(&c->entry, &c->bt);
    if (bt_code(r) != 0) {
      rc = rdb_status;
      break;
    }
    removed[done] = r == kBtYes;
  }
  if (rc == 0) return 0;
  // Put back what was taken out, so a failed removal changes nothing.
  for (int j = 0; j < done; ++j) {
    if (!removed[j]) continue;
    rdb_index_cursor* c = set->cursors[j];
    rdb_build_key(*t, j, record, reinterpret_cast<std::uint8_t*>(c->entry.key));
    c->entry.recno = recno;
    c->entry.child = -1;
    if (rdb_bt_fault(rdb_bt_insert(&c->entry, &c->bt)) != 0) break;
  }
  rdb_status = rc;
  return rc;
}

// Looks for the key already standing in the cursor's entry, so the caller must fill that in first.
// A bad index number or a missing key shows only in the returned code; rdb_status stays 0 for
// both.
rdb_code rdb_ix_find(rdb_index_set* set, int i) {
  rdb_status = 0;
  if (!valid_index(set, i)) return kRdbBadArgument;
  rdb_index_cursor* c = set->cursors[i];
  int r = rdb_bt_find(&c->entry, &c->bt);
  if (bt_code(r) != 0) return rdb_status;
  return r == kBtYes ? kRdbOk : kRdbNotFound;
}

rdb_code rdb_ix_fetch(rdb_index_set* set, int i, void* record) {
  rdb_code rc = rdb_ix_find(set, i);
  // Runs only after a successful find, which has also proved set and i valid.
  if (rc == 0) rc = rdb_read_record(set->rf, set->cursors[i]->entry.recno, record);
  rdb_status = rc;
  return rc;
}

// Places the tree before its first entry and delivers none; the following rdb_ix_next gives the
// first one.
rdb_code rdb_ix_first(rdb_index_set* set, int i) {
  rdb_status = 0;
  if (!valid_index(set, i)) return kRdbBadArgument;
  if (bt_code(rdb_bt_first(&set->cursors[i]->bt)) != 0) return rdb_status;
  return kRdbOk;
}

rdb_code rdb_ix_find_ge(rdb_index_set* set, int i, const char* key) {
  rdb_status = 0;
  if (!valid_index(set, i)) return kRdbBadArgument;
  rdb_index_cursor* c = set->cursors[i];
  set_key(&c->entry, key);
  std::size_t n = std::strlen(c->entry.key);
  char search[kKeyAreaBytes];
  // The search overwrites the entry with the one it found, so the key asked for is kept here for
  // the comparison at the end.
  std::memcpy(search, c->entry.key, n + 1);
  int r = rdb_bt_find_ge(&c->entry, &c->bt);
  if (bt_code(r) != 0) return rdb_status;
  if (r == kBtYes) return kRdbOk;
  if (r == kBtEnd) return kRdbGeNone;
  // Asked for "AB", a found "ABC" gives kRdbGePrefix and a found "AC" gives kRdbGeGreater. An
  // empty key is a prefix of whatever entry is found.
  return std::strncmp(c->entry.key, search, n) == 0 ? kRdbGePrefix : kRdbGeGreater;
}

rdb_code rdb_ix_next(rdb_index_set* set, int i) {
  rdb_status = 0;
  if (!valid_index(set, i)) return kRdbBadArgument;
  rdb_index_cursor* c = set->cursors[i];
  int r = rdb_bt_next(&c->entry, &c->bt);
  if (bt_code(r) != 0) return rdb_status;
  return r == kBtYes ? kRdbOk : kRdbNotFound;
}

rdb_code rdb_ix_prev(rdb_index_set* set, int i) {
  rdb_status = 0;
  if (!valid_index(set, i)) return kRdbBadArgument;
  rdb_index_cursor* c = set->cursors[i];
  int r = rdb_bt_prev(&c->entry, &c->bt);
  if (bt_code(r) != 0) return rdb_status;
  return r == kBtYes ? kRdbOk : kRdbNotFound;
}

// Finds some entry with the prefix, walks back past the first one, then steps forward onto it and
// reads its row. Only a kRdbEqual from the last line leaves the scan open for rdb_prefix_next; the
// other exits end it, including a scan begun earlier.
rdb_code rdb_prefix_first(rdb_table* t, int i, const char* prefix, void* record) {
  if (t == nullptr || i < 0 || i >= t->nindexes || t->index_set == nullptr) return end_scan(kRdbBadArgument);
  int width = rdb_key_width(*t, i);
  int d = static_cast<int>(std::strlen(prefix));
  if (d > width) d = width;
  if (d == 0) return end_scan(kRdbBadArgument);
  g_scan.table = t;
  g_scan.set = t->index_set;
  g_scan.index = i;
  g_scan.length = d;
  std::memcpy(g_scan.prefix, prefix, static_cast<std::size_t>(d));
  g_scan.prefix[d] = 0;
  // Lay the prefix into the key fields; the rest of them is NUL.
  auto* rec = static_cast<std::uint8_t*>(record);
  const rdb_index_entry& x = t->indexes[static_cast<std::size_t>(i)];
  int pos = 0;
  for (int k = 0; k < x.nkeys; ++k) {
    const rdb_field_entry& f = t->fields[static_cast<std::size_t>(x.keys[k])];
    // pos runs on across the fields: "SMITHJ" over fields of 4 and 6 bytes puts "SMIT" in the
    // first and "HJ" with four NULs in the second. The record's key fields are then the search
    // key.
    for (int j = 0; j < f.length; ++j, ++pos) {
      rec[f.offset + j] = pos < d ? static_cast<std::uint8_t>(g_scan.prefix[pos]) : 0;
    }
  }
  rdb_index_set* set = t->index_set;
  bool unique = set->cursors[i]->kind == kIndexUnique;
  rdb_code rc;
  // A full-width key in a unique index matches at most one row, so it is fetched directly and the
  // scan ends at once; a following rdb_prefix_next reports kRdbNotFound.
  if (d == width && unique) {
    rc = rdb_fetch_key(t, i, record);
    return end_scan(rc == 0 ? kRdbEqual : rc);
  }
  if (d == width) {
    rc = rdb_find_key(t, i, record);
    if (rc != 0) return end_scan(rc);
  } else {
    rc = rdb_find_ge(t, i, record, record);
    // No key has the prefix. The caller gets kRdbBelow with the next greater row, and no scan is
    // left open: for prefix "AB" and keys "AA" and "AC", the row of "AC".
    if (rc == kRdbGeGreater) {
      // Read the row of that greater key for the caller.
      rc = rdb_read_record(set->rf, set->cursors[i]->entry.recno, record);
      return end_scan(rc == 0 ? kRdbBelow : rc);
    }
    if (rc == kRdbGeNone) return end_scan(kRdbNotFound);
    if (rc != 0 && rc != kRdbGePrefix) return end_scan(rc);
  }
  // Back to the first key with the prefix, then read its row.
  for (;;) {
    // With keys "AA", "AB1", "AB2" and prefix "AB", the search stands on "AB1", and one step back
    // reaches "AA", which ends the loop. The walk thus stops one entry early, or before the start
    // of the index, and the step forward after it lands on "AB1".
    rc = rdb_index_prev(t, i, record);
    if (rc == kRdbNotFound) break;  // before the first entry
    if (rc != 0) return end_scan(rc);
    if (!has_prefix(t, i, record)) break;
  }
  rc = rdb_next_by_index(set, i, record);
  if (rc != 0) return end_scan(rc);
  return kRdbEqual;
}

rdb_code rdb_prefix_next(rdb_table* t, void* record) {
  if (g_scan.index < 0) return end_scan(kRdbNotFound);
  // Continuing the scan on another table would read that table's index at
  // the scan's position: refuse it and end the scan.
  if (t == nullptr || t != g_scan.table || t->index_set != g_scan.set || g_scan.index >= t->nindexes) {
    return end_scan(kRdbBadArgument);
  }
  int i = g_scan.index;
  rdb_code rc = rdb_index_next(t, i, record);
  if (rc != 0) return end_scan(rc);
  // The step has put the key's fields into the record, so the prefix is tested before the whole
  // row is read. At the end of the scan the record therefore no longer holds the last matching
  // row.
  if (!has_prefix(t, i, record)) return end_scan(kRdbNotFound);
  rdb_index_set* set = t->index_set;
  rc = rdb_read_record(set->rf, set->cursors[i]->entry.recno, record);
  rdb_status = rc;
  if (rc != 0) return end_scan(rc);
  return kRdbEqual;
}

// The result places the field relative to the literal: kRdbBelow means that the field is the
// smaller.
rdb_code rdb_compare_field(const rdb_table* t, int f, const char* literal, const void* record) {
  if (t == nullptr || f < 0 || f >= t->nfields) return kRdbBadArgument;
  const rdb_field_entry& fe = t->fields[static_cast<std::size_t>(f)];
  const auto* field = static_cast<const std::uint8_t*>(record) + fe.offset;
  std::size_t width = static_cast<std::size_t>(fe.length);
  int cmp;
  try {
    if (fe.type == kFieldText) {
      // A field filled to its width has no NUL, so it is copied to get one. A shorter text ends at
      // its first NUL, and bytes after that do not count.
      std::string text(reinterpret_cast<const char*>(field), width);
      text.resize(std::strlen(text.c_str()));
      cmp = std::strcmp(text.c_str(), literal);  // compares as unsigned char
    } else {
      std::string lit(width, '\0');
      // The literal is cut or NUL-padded to the field's width. Against a 4-byte field "ABCD" the
      // literal "ABCDE" therefore compares equal here, while the text branch gives kRdbBelow.
      std::memcpy(lit.data(), literal, std::min(width, std::strlen(literal)));
      cmp = std::memcmp(field, lit.data(), width);
    }
  } catch (const std::bad_alloc&) {
    return kRdbNoMemory;
  }
  return cmp < 0 ? kRdbBelow : cmp == 0 ? kRdbEqual : kRdbAbove;
}

}  // namespace mox
