// One index of a table: a B-tree file mapping NUL-terminated keys (at most
// 99 bytes) to record numbers in ascending key order, with duplicate keys
// allowed in an index of kind 1.
//
// Index file (".ix"), little-endian:
//
//   offset  width  field
//   0       1024   root node (node layout below)
//   1024    4      head of the free-node list: address of a freed node, -1 none
//   1028    2      height: number of levels, 1 when the root is the only node
//   1030    ...    further nodes of 1024 bytes, at the addresses the links give
//
// The first 1030 bytes are the header block. A new node goes to the end of
// the file unless the free list offers one.
//
// Node (1024 bytes):
//
//   offset  width  field
//   0       4      the node's own address; in a freed node the next free node
//                  (-1 at the end of the list)
//   4       2      bytes used by entries, 0..1014
//   6       4      leftmost child (keys below the first entry); -1 in a leaf,
//                  -2 in a freed node
//   10      1014   entries, packed in ascending key order
//
// Entry (9 + key length bytes):
//
//   offset  width  field
//   0       4      child: subtree of keys from this key up to the next entry's;
//                  -1 in a leaf
//   4       4      record number (signed)
//   8       n + 1  the key and its NUL
//
// Keys compare as NUL-terminated strings of unsigned bytes. A position in a
// node is the byte offset of an entry in the entry area; -1 is before the
// first entry and the used-byte count is after the last.
//
// Nodes other than the root pass through one program-wide node cache (larger
// than the historical eight slots; nothing observable depends on its size).
// One index file opened twice in a process shares one in-memory tree, so two
// handles never overwrite each other's root. Nodes read from the file are
// checked before use; a damaged node is reported as a read failure.
//
// Results: every operation returns either its result (as stated on it) or an
// index-file failure, kBtFailOpen, kBtFailRead or kBtFailWrite; rdb_bt_fault
// maps a returned value to the failure code 1, 2 or 3 (0 for a result), which
// the index set reports as 101..103. A failed update operation leaves the
// tree in memory as it was before the operation began. No exception leaves
// this interface.
#pragma once

#include <cstdint>

namespace mox {

inline constexpr int kBtNodeBytes = 1024;
inline constexpr int kBtNodeHead = 10;        // own address, used bytes, leftmost child
inline constexpr int kBtEntryArea = 1014;     // kBtNodeBytes - kBtNodeHead
inline constexpr int kBtHeaderBytes = 1030;   // root node, free-list head, height
inline constexpr int kBtMaxLevels = 8;
inline constexpr int kBtKeyArea = 100;        // key bytes plus NUL in an entry buffer
inline constexpr int kBtMaxKey = 99;
inline constexpr int kBtEntryHead = 8;        // child, record number
inline constexpr int kBtHalfNode = 507;       // a node below this is rebalanced

static_assert(kBtNodeHead + kBtEntryArea == kBtNodeBytes);
static_assert(kBtNodeBytes + 4 + 2 == kBtHeaderBytes);

// Index kinds.
inline constexpr std::int16_t kBtUnique = 0;
inline constexpr std::int16_t kBtDuplicates = 1;

// Results of the operations.
inline constexpr int kBtYes = 1;   // found, inserted, deleted, stepped
inline constexpr int kBtNo = 0;    // not found, refused, absent
inline constexpr int kBtEnd = -2;  // no further entry in that direction

// Index-file failures (rdb_bt_fault gives 1, 2, 3 for them).
inline constexpr int kBtFailOpen = -11;   // cannot be opened or created
inline constexpr int kBtFailRead = -12;   // cannot be read or positioned for reading; damaged
inline constexpr int kBtFailWrite = -13;  // cannot be written, positioned for writing or closed

// 1, 2 or 3 when r is an index-file failure, else 0.
[[nodiscard]] constexpr int rdb_bt_fault(int r) {
  return (r <= kBtFailOpen && r >= kBtFailWrite) ? kBtFailOpen - r + 1 : 0;
}

// A caller's entry buffer: it holds the key (and record number) to search,
// insert or delete, and receives the entry found or stepped onto. Only the
// bytes of key up to its NUL count; at most kBtMaxKey of them are used.
struct rdb_btree_entry {
  std::int32_t child = -1;
  std::int32_t recno = 0;
  char key[kBtKeyArea] = {};
};

// One level of a handle's path: the node's address and the position in it.
struct rdb_bt_level {
  std::int32_t node = 0;
  std::int16_t pos = -1;
};

struct bt_file;  // the shared in-memory state of one open index file

// A B-tree handle (one per index cursor). It is valid from a successful
// create or open to close; do not copy an open handle.
struct rdb_btree {
  int fd = -1;                          // descriptor of the open file (shared)
  std::int16_t level = 0;               // current level, 0 = root
  std::int16_t kind = kBtUnique;        // 0 unique, 1 duplicates allowed
  rdb_bt_level path[kBtMaxLevels] = {}; // level 0 is the root
  bt_file* file = nullptr;              // shared state: root, free head, height
  // The entry last delivered, so that a handle whose tree was changed through
  // another handle of the same file can find its place again.
  std::uint64_t seen_change = 0;
  std::int16_t place = 0;               // internal: where the handle stands
  std::int32_t current_recno = 0;
  char current_key[kBtKeyArea] = {};
};

// Creates (or empties) the file with an empty root and writes the header
// block; the handle is positioned before the first entry. 0 or a failure.
[[nodiscard]] int rdb_bt_create(const char* path, rdb_btree* bt, std::int16_t kind);
// Opens an existing file and reads and checks its header block; positioned
// before the first entry. 0 or a failure (kBtFailOpen when it cannot be
// opened, kBtFailRead when the header is short or damaged).
[[nodiscard]] int rdb_bt_open(const char* path, rdb_btree* bt, std::int16_t kind);
// Writes the file's dirty nodes and, when it changed, the header block (a
// tree that was only read writes nothing), forgets its cached
// nodes (when no other handle has the file open) and closes. The handle is
// released even when a write fails. 0 or a failure.
[[nodiscard]] int rdb_bt_close(rdb_btree* bt);
// Writes the file's dirty cached nodes and, when it changed, the header
// block, so that the file on disk is the tree in memory. 0 or a failure.
[[nodiscard]] int rdb_bt_flush(rdb_btree* bt);

// Positions before the first entry / after the last. 0 or a failure.
[[nodiscard]] int rdb_bt_first(rdb_btree* bt);
[[nodiscard]] int rdb_bt_last(rdb_btree* bt);
// kBtYes and the next (previous) entry in *e; kBtEnd at the end (start),
// then positioned after the last (before the first) entry. Or a failure.
[[nodiscard]] int rdb_bt_next(rdb_btree_entry* e, rdb_btree* bt);
[[nodiscard]] int rdb_bt_prev(rdb_btree_entry* e, rdb_btree* bt);
// Exact search for e->key: kBtYes and the entry (the first of equal keys in
// an index with duplicates), positioned on it; else kBtNo. Or a failure.
[[nodiscard]] int rdb_bt_find(rdb_btree_entry* e, rdb_btree* bt);
// Search for the first key at or after e->key: kBtYes and the entry when the
// key is present (the first of equal keys); else kBtNo and the first greater
// entry; kBtEnd when no greater entry exists. Or a failure.
[[nodiscard]] int rdb_bt_find_ge(rdb_btree_entry* e, rdb_btree* bt);
// kBtYes when the pair (e->key, e->recno) is present, positioned on it; else
// kBtNo. Or a failure.
[[nodiscard]] int rdb_bt_locate(rdb_btree_entry* e, rdb_btree* bt);
// Inserts (e->key, e->recno): kBtYes, or kBtNo when the index is unique and
// the key exists (nothing changes). Or a failure.
[[nodiscard]] int rdb_bt_insert(rdb_btree_entry* e, rdb_btree* bt);
// Deletes the pair (e->key, e->recno): kBtYes, or kBtNo when it is absent.
// Or a failure.
[[nodiscard]] int rdb_bt_delete(rdb_btree_entry* e, rdb_btree* bt);

// The tree's height and free-list head as held in memory (for reports).
[[nodiscard]] int rdb_bt_height(const rdb_btree* bt);
[[nodiscard]] std::int32_t rdb_bt_free_head(const rdb_btree* bt);

// Forgets every cached node of every open index file and reads each
// header block again (the files were changed by another program, or put
// back from the journal); handles find their place again by their key.
// 0, or kBtFailRead when a header is short or damaged.
[[nodiscard]] int rdb_bt_reload_all();

// Sets the number of node-cache slots (at least 64; the default is 4096).
// Only while no index file is open; false otherwise. For tests that need
// slots to be reused, and for tuning.
[[nodiscard]] bool rdb_bt_set_cache_slots(int slots);

}  // namespace mox
