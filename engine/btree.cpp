// The B-tree of one index file: searches, steps, inserts with splits, deletes
// with merges and rotations, the free-node list, and the program-wide node
// cache through which every node but the root passes.
//
// Inside this file a file failure or a damaged node unwinds by throwing a
// private bt_error, caught at every public function. Update operations run
// as one unit: the header and the first image of every node they change are
// saved, nothing they change is written before they finish, and a failure
// puts the saved images back, so the tree in memory is the one from before
// the operation. Nodes that the layout writes at once (split-off halves,
// root copies, freed nodes) and the header block, when the root, the
// free-list head or the height changed, are written when the operation
// finishes, so the header never names a node that is no longer what it says;
// other changed nodes wait for a flush, for their slot to be reused, or for
// close.
#include "engine/btree.h"

#include "platform/file_io.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace mox {

// The shared state of one open index file, one per device and inode.
struct bt_file {
  int fd = -1;
  std::uint64_t device = 0, inode = 0;
  bool has_identity = false;
  int refs = 0;
  std::uint8_t root[kBtNodeBytes] = {};
  std::int32_t free_head = -1;
  std::int16_t height = 1;
  bool header_dirty = false;
  std::int64_t end = kBtHeaderBytes;       // where the next new node goes
  std::int64_t disk_end = kBtHeaderBytes;  // length of the file as written
  std::uint64_t change = 1;                // bumped by every applied update
  std::vector<int> dirty;                  // cache slots of this file to write
  int resident = 0;                        // cache slots holding its nodes
};

namespace {

struct bt_error {
  int code;  // 1 open/create, 2 read/damaged, 3 write/close
};

[[noreturn]] void fail(int code) { throw bt_error{code}; }

// ---- Little-endian fields ------------------------------------------------

inline std::int32_t rd32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) |
                                   (static_cast<std::uint32_t>(p[1]) << 8) |
                                   (static_cast<std::uint32_t>(p[2]) << 16) |
                                   (static_cast<std::uint32_t>(p[3]) << 24));
}
inline std::int16_t rd16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}
inline void wr32(std::uint8_t* p, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  p[0] = static_cast<std::uint8_t>(u);
  p[1] = static_cast<std::uint8_t>(u >> 8);
  p[2] = static_cast<std::uint8_t>(u >> 16);
  p[3] = static_cast<std::uint8_t>(u >> 24);
}
inline void wr16(std::uint8_t* p, int v) {
  auto u = static_cast<std::uint16_t>(v);
  p[0] = static_cast<std::uint8_t>(u);
  p[1] = static_cast<std::uint8_t>(u >> 8);
}

// ---- Node fields -----------------------------------------------------------

constexpr int kOffOwn = 0;
constexpr int kOffUsed = 4;
constexpr int kOffLeft = 6;
constexpr int kOffFree = 1024;    // in the header block
constexpr int kOffHeight = 1028;  // in the header block
constexpr std::int32_t kNoChild = -1;
constexpr std::int32_t kFreedMark = -2;
constexpr int kMaxEntry = kBtEntryHead + kBtMaxKey + 1;  // 108
// The most entries a node can hold (each has its head and at least a NUL).
constexpr int kMaxNodeEntries = kBtEntryArea / (kBtEntryHead + 1) + 1;

inline int used_of(const std::uint8_t* n) { return rd16(n + kOffUsed); }
inline std::int32_t left_of(const std::uint8_t* n) { return rd32(n + kOffLeft); }
inline std::uint8_t* ent(std::uint8_t* n, int off) { return n + kBtNodeHead + off; }
inline const std::uint8_t* ent(const std::uint8_t* n, int off) { return n + kBtNodeHead + off; }
inline std::int32_t child_of(const std::uint8_t* e) { return rd32(e); }
inline const char* key_of(const std::uint8_t* e) {
  return reinterpret_cast<const char*>(e + kBtEntryHead);
}
inline int size_of(const std::uint8_t* e) {
  return kBtEntryHead + static_cast<int>(std::strlen(key_of(e))) + 1;
}

// Keys compare as NUL-terminated strings of unsigned bytes.
inline int key_cmp(const char* a, const char* b) { return std::strcmp(a, b); }

// Offset of the entry before the one at pos (-1 when none); pos may be used.
int prev_offset(const std::uint8_t* n, int pos) {
  int used = used_of(n);
  int o = 0, prev = -1;
  while (o < pos && o < used) {
    prev = o;
    o += size_of(ent(n, o));
  }
  return prev;
}

int last_offset(const std::uint8_t* n) { return prev_offset(n, used_of(n)); }

// ---- Validation of nodes read from the file -------------------------------

bool valid_address(const bt_file* f, std::int64_t a) {
  return a >= kBtHeaderBytes && (a - kBtHeaderBytes) % kBtNodeBytes == 0 &&
         a + kBtNodeBytes <= f->end;
}

// A live node at address addr (0 = root) on a level that is a leaf or not.
bool node_ok(const bt_file* f, const std::uint8_t* n, std::int32_t addr, bool leaf) {
  int used = used_of(n);
  if (used < 0 || used > kBtEntryArea) return false;
  if (addr != 0 && rd32(n + kOffOwn) != addr) return false;
  std::int32_t left = left_of(n);
  if (leaf ? left != kNoChild : !valid_address(f, left)) return false;
  int o = 0;
  while (o < used) {
    if (used - o < kBtEntryHead + 1) return false;
    const std::uint8_t* e = ent(n, o);
    const void* nul = std::memchr(e + kBtEntryHead, 0, static_cast<std::size_t>(used - o - kBtEntryHead));
    if (!nul) return false;
    int klen = static_cast<int>(static_cast<const std::uint8_t*>(nul) - (e + kBtEntryHead));
    if (klen > kBtMaxKey) return false;
    std::int32_t c = child_of(e);
    if (leaf ? c != kNoChild : !valid_address(f, c)) return false;
    o += kBtEntryHead + klen + 1;
  }
  return true;
}

// ---- The node cache ------------------------------------------------------

constexpr int kDefaultSlots = 4096;
constexpr int kMinSlots = 64;
int g_slot_count = kDefaultSlots;
int g_bucket_count = 8192;  // a power of two, at least twice the slots

struct cache_slot {
  bt_file* file = nullptr;  // nullptr: empty
  std::int32_t addr = -1;   // the address the node was read from or made at
  bool dirty = false;
  bool write_now = false;   // written when the current operation finishes
  bool referenced = false;  // clock bit
  bool checked = false;     // the node is known to be well formed
  int dirty_pos = -1;
  int hash_next = -1;
  std::uint64_t pin = 0;    // touched by the operation with this number
  std::uint64_t mod = 0;    // changed by the update with this number
  // The offsets of the node's entries, for the search (offs_count -1: not
  // known). Forgotten whenever the node is changed (modify), put back
  // (undo) or dropped, so every slot take_slot hands out has none; checked
  // against `used` too. An entry put into the node without a split brings
  // them up to date.
  std::int16_t offs_count = -1;
  std::int16_t offs_used = 0;
  std::int16_t offs[kMaxNodeEntries];
  std::uint8_t data[kBtNodeBytes];
};

// The slots are made a group at a time as the clock hand first reaches
// them (a slot not made yet is empty), so a run that touches few nodes never
// sets up the whole cache. A group never moves: node pointers into a slot
// stay valid while other slots are made.
constexpr int kSlotGroup = 64;

struct node_cache {
  std::vector<std::unique_ptr<cache_slot[]>> groups;
  int made = 0;  // slots made: every one below this index exists
  std::vector<int> buckets;
  int hand = 0;

  cache_slot& operator[](int s) { return groups[static_cast<std::size_t>(s / kSlotGroup)][s % kSlotGroup]; }
  // Makes slots up to and including s.
  void make_through(int s) {
    while (made <= s) {
      groups.emplace_back(new cache_slot[kSlotGroup]());
      made += kSlotGroup;
    }
  }
};

node_cache* g_cache = nullptr;
std::uint64_t g_pin = 1;  // number of the running operation
std::vector<bt_file*> g_files;

void cache_ready() {
  if (g_cache) return;
  g_cache = new node_cache;
  g_cache->buckets.assign(g_bucket_count, -1);
}

inline unsigned bucket_of(const bt_file* f, std::int32_t addr) {
  auto h = reinterpret_cast<std::uintptr_t>(f) >> 4;
  h ^= static_cast<std::uintptr_t>(static_cast<std::uint32_t>(addr) / kBtNodeBytes) * 2654435761u;
  return static_cast<unsigned>(h ^ (h >> 13)) & (g_bucket_count - 1);
}

int cache_find(const bt_file* f, std::int32_t addr) {
  for (int s = g_cache->buckets[bucket_of(f, addr)]; s >= 0; s = (*g_cache)[s].hash_next) {
    const cache_slot& c = (*g_cache)[s];
    if (c.file == f && c.addr == addr) return s;
  }
  return -1;
}

void hash_link(int s) {
  cache_slot& c = (*g_cache)[s];
  int& head = g_cache->buckets[bucket_of(c.file, c.addr)];
  c.hash_next = head;
  head = s;
  ++c.file->resident;
}

void hash_unlink(int s) {
  cache_slot& c = (*g_cache)[s];
  int* p = &g_cache->buckets[bucket_of(c.file, c.addr)];
  while (*p != s) p = &(*g_cache)[*p].hash_next;
  *p = c.hash_next;
  c.hash_next = -1;
  --c.file->resident;
}

void set_dirty(int s, bool dirty) {
  cache_slot& c = (*g_cache)[s];
  if (c.dirty == dirty) return;
  std::vector<int>& list = c.file->dirty;
  if (dirty) {
    c.dirty_pos = static_cast<int>(list.size());
    list.push_back(s);
  } else {
    int last = list.back();
    list[c.dirty_pos] = last;
    (*g_cache)[last].dirty_pos = c.dirty_pos;
    list.pop_back();
    c.dirty_pos = -1;
  }
  c.dirty = dirty;
}

// Empties slot s without writing it.
void slot_drop(int s) {
  cache_slot& c = (*g_cache)[s];
  c.offs_count = -1;
  if (!c.file) return;
  set_dirty(s, false);
  hash_unlink(s);
  c.file = nullptr;
  c.addr = -1;
  c.write_now = false;
  c.mod = 0;
  c.checked = false;
}

void note_written(bt_file* f, std::int64_t offset, std::int64_t n) {
  if (offset + n > f->disk_end) f->disk_end = offset + n;
}

void write_block(bt_file* f, std::int64_t offset, const std::uint8_t* p, int n) {
  std::int64_t w = file_write_at(f->fd, offset, p, static_cast<std::size_t>(n));
  if (w > 0) note_written(f, offset, w);
  if (w != n) fail(3);
}

void write_slot(int s) {
  cache_slot& c = (*g_cache)[s];
  write_block(c.file, c.addr, c.data, kBtNodeBytes);
  set_dirty(s, false);
  c.write_now = false;
}

void write_header(bt_file* f) {
  std::uint8_t block[kBtHeaderBytes];
  std::memcpy(block, f->root, kBtNodeBytes);
  wr32(block + kOffFree, f->free_head);
  wr16(block + kOffHeight, f->height);
  write_block(f, 0, block, kBtHeaderBytes);
  f->header_dirty = false;
}

// ---- Update operations as one unit ----------------------------------------

struct saved_node {
  int slot;
  bool dirty;
  bool write_now;
  std::uint8_t data[kBtNodeBytes];
};

struct update_unit {
  bool active = false;
  bt_file* file = nullptr;
  std::uint64_t number = 0;
  std::vector<saved_node> saved;
  std::size_t nsaved = 0;
  std::vector<int> created;  // slots of nodes made at the end of the file
  std::vector<int> written;  // slots written while finishing
  bool header_now = false;
  bool header_written = false;
  std::uint8_t root[kBtNodeBytes];
  std::int32_t free_head = -1;
  std::int16_t height = 1;
  bool header_dirty = false;
  std::int64_t end = 0;
};

update_unit g_unit;

void unit_begin(bt_file* f) {
  g_unit.active = true;
  g_unit.file = f;
  g_unit.number = g_pin;
  g_unit.nsaved = 0;
  g_unit.created.clear();
  g_unit.written.clear();
  g_unit.header_now = false;
  g_unit.header_written = false;
  std::memcpy(g_unit.root, f->root, kBtNodeBytes);
  g_unit.free_head = f->free_head;
  g_unit.height = f->height;
  g_unit.header_dirty = f->header_dirty;
  g_unit.end = f->end;
}

// Saves slot s's image the first time the running update changes it.
void unit_save(int s) {
  cache_slot& c = (*g_cache)[s];
  if (c.mod == g_unit.number) return;
  if (g_unit.nsaved == g_unit.saved.size()) g_unit.saved.emplace_back();
  saved_node& sv = g_unit.saved[g_unit.nsaved++];
  sv.slot = s;
  sv.dirty = c.dirty;
  sv.write_now = c.write_now;
  std::memcpy(sv.data, c.data, kBtNodeBytes);
  c.mod = g_unit.number;
}

void unit_finish() {
  bt_file* f = g_unit.file;
  for (std::size_t i = 0; i < g_unit.nsaved; ++i) {
    int s = g_unit.saved[i].slot;
    if ((*g_cache)[s].write_now) {
      g_unit.written.push_back(s);
      write_slot(s);
    }
  }
  for (int s : g_unit.created) {
    if ((*g_cache)[s].write_now) {
      g_unit.written.push_back(s);
      write_slot(s);
    }
  }
  if (g_unit.header_now) {
    g_unit.header_written = true;
    write_header(f);
  }
  ++f->change;
  g_unit.active = false;
}

void unit_undo() {
  bt_file* f = g_unit.file;
  auto was_written = [](int s) {
    return std::find(g_unit.written.begin(), g_unit.written.end(), s) != g_unit.written.end();
  };
  for (std::size_t i = g_unit.nsaved; i-- > 0;) {
    saved_node& sv = g_unit.saved[i];
    cache_slot& c = (*g_cache)[sv.slot];
    std::memcpy(c.data, sv.data, kBtNodeBytes);
    c.offs_count = -1;
    c.write_now = sv.write_now;
    // A node written while finishing no longer matches its old image on disk.
    set_dirty(sv.slot, sv.dirty || was_written(sv.slot));
    c.mod = 0;
    c.checked = false;  // checked again when next reached
  }
  for (int s : g_unit.created) slot_drop(s);
  std::memcpy(f->root, g_unit.root, kBtNodeBytes);
  f->free_head = g_unit.free_head;
  f->height = g_unit.height;
  f->header_dirty = g_unit.header_dirty || g_unit.header_written;
  f->end = g_unit.end;
  // Nodes made at the end may have reached the file: cut them off again (or
  // at the next flush), so that the file's length stays where new nodes go.
  if (f->disk_end > f->end && file_truncate(f->fd, f->end) == 0) f->disk_end = f->end;
  g_unit.active = false;
}

// ---- Node access ---------------------------------------------------------

// A node in memory: the root (slot -1) or a cache slot.
struct node_ref {
  std::int32_t addr;
  int slot;
  std::uint8_t* p;
};

// A slot for a new resident node, writing back a dirty node of an earlier
// operation when its slot is taken. Slots touched by the running operation
// are never taken.
int take_slot() {
  node_cache& nc = *g_cache;
  for (int tries = 0; tries < 2 * g_slot_count; ++tries) {
    int s = nc.hand;
    nc.hand = (nc.hand + 1) % g_slot_count;
    if (s >= nc.made) {
      nc.make_through(s);
      return s;
    }
    cache_slot& c = nc[s];
    if (!c.file) return s;
    if (c.pin == g_pin || (g_unit.active && c.mod == g_unit.number)) continue;
    if (c.referenced) {
      c.referenced = false;
      continue;
    }
    if (c.dirty) write_slot(s);
    slot_drop(s);
    return s;
  }
  fail(2);  // every slot held by one operation: cannot happen with this many
}

// The node at addr on level `level`, checked against the level's kind.
node_ref get_node(bt_file* f, std::int32_t addr, int level) {
  bool leaf = level == f->height - 1;
  if (level >= f->height) fail(2);
  if (addr == 0) {
    if (level != 0) fail(2);
    return {0, -1, f->root};
  }
  int s = cache_find(f, addr);
  if (s < 0) {
    if (!valid_address(f, addr)) fail(2);
    s = take_slot();
    cache_slot& c = (*g_cache)[s];
    std::int64_t r = file_read_at(f->fd, addr, c.data, kBtNodeBytes);
    if (r != kBtNodeBytes || !node_ok(f, c.data, addr, leaf)) fail(2);
    c.file = f;
    c.addr = addr;
    c.dirty = false;
    c.write_now = false;
    c.mod = 0;
    c.checked = true;
    hash_link(s);
  }
  cache_slot& c = (*g_cache)[s];
  if (!c.checked) {
    if (!node_ok(f, c.data, addr, leaf)) fail(2);
    c.checked = true;
  }
  c.pin = g_pin;
  c.referenced = true;
  // A node cached on one level and reached by a link on another is damaged.
  if ((left_of(c.data) == kNoChild) != leaf) fail(2);
  return {addr, s, c.data};
}

// Marks a node as changed by the running update (saving its first image).
void modify(bt_file* f, const node_ref& n) {
  if (n.slot < 0) {
    // The root lives in the header block, which is written whenever root,
    // free-list head or height change.
    f->header_dirty = true;
    g_unit.header_now = true;
    return;
  }
  unit_save(n.slot);
  set_dirty(n.slot, true);
  (*g_cache)[n.slot].offs_count = -1;  // the entries are about to change
}

void write_at_finish(const node_ref& n) {
  if (n.slot >= 0) (*g_cache)[n.slot].write_now = true;
}

// A new node: the head of the free list, else the end of the file. It is
// empty (no entries, no leftmost child) and will be written at the finish.
node_ref new_node(bt_file* f) {
  node_ref n;
  if (f->free_head != -1) {
    std::int32_t addr = f->free_head;
    if (!valid_address(f, addr)) fail(2);
    int s = cache_find(f, addr);
    if (s < 0) {
      s = take_slot();
      cache_slot& c = (*g_cache)[s];
      if (file_read_at(f->fd, addr, c.data, kBtNodeBytes) != kBtNodeBytes) fail(2);
      c.file = f;
      c.addr = addr;
      c.dirty = false;
      c.write_now = false;
      c.mod = 0;
      c.checked = false;
      hash_link(s);
    }
    cache_slot& c = (*g_cache)[s];
    c.pin = g_pin;
    std::int32_t next = rd32(c.data + kOffOwn);
    // Only a freed node may stand on the list; its link must be sound too.
    if (left_of(c.data) != kFreedMark || (next != -1 && (!valid_address(f, next) || next == addr)))
      fail(2);
    n = {addr, s, c.data};
    modify(f, n);
    f->free_head = next;
    g_unit.header_now = true;
  } else {
    if (f->end + kBtNodeBytes > 0x7fffffffLL) fail(3);  // addresses are 32-bit
    auto addr = static_cast<std::int32_t>(f->end);
    int s = take_slot();
    cache_slot& c = (*g_cache)[s];
    c.file = f;
    c.addr = addr;
    c.dirty = false;
    c.write_now = false;
    c.mod = g_unit.number;
    hash_link(s);
    c.pin = g_pin;
    set_dirty(s, true);
    g_unit.created.push_back(s);
    f->end += kBtNodeBytes;
    n = {addr, s, c.data};
  }
  std::memset(n.p, 0, kBtNodeBytes);
  (*g_cache)[n.slot].checked = true;
  wr32(n.p + kOffOwn, n.addr);
  wr16(n.p + kOffUsed, 0);
  wr32(n.p + kOffLeft, kNoChild);
  write_at_finish(n);
  return n;
}

// Puts node n at the head of the free list (written at the finish).
void free_node(bt_file* f, const node_ref& n) {
  modify(f, n);
  wr32(n.p + kOffOwn, f->free_head);
  wr32(n.p + kOffLeft, kFreedMark);
  (*g_cache)[n.slot].checked = false;  // never to be reached as a live node
  f->free_head = n.addr;
  g_unit.header_now = true;
  write_at_finish(n);
}

// Replaces node n's entry area with `bytes` (used bytes), clearing the rest.
void set_entries(std::uint8_t* p, const std::uint8_t* bytes, int used) {
  std::memmove(p + kBtNodeHead, bytes, static_cast<std::size_t>(used));
  std::memset(p + kBtNodeHead + used, 0, static_cast<std::size_t>(kBtEntryArea - used));
  wr16(p + kOffUsed, used);
}

void remove_entry(bt_file* f, const node_ref& n, int pos) {
  modify(f, n);
  int used = used_of(n.p);
  int sz = size_of(ent(n.p, pos));
  std::memmove(ent(n.p, pos), ent(n.p, pos + sz), static_cast<std::size_t>(used - pos - sz));
  std::memset(ent(n.p, used - sz), 0, static_cast<std::size_t>(sz));
  wr16(n.p + kOffUsed, used - sz);
}

// ---- Handles ---------------------------------------------------------------

enum : std::int16_t { kPlaceNone = 0, kPlaceOn = 1, kPlaceBeforeFirst = 2, kPlaceAfterLast = 3 };

struct search_key {
  char text[kBtKeyArea];
  std::int32_t recno;
};

search_key key_from(const rdb_btree_entry* e) {
  search_key k;
  std::size_t n = strnlen(e->key, kBtMaxKey);
  std::memcpy(k.text, e->key, n);
  k.text[n] = 0;
  k.recno = e->recno;
  return k;
}

void deliver(rdb_btree* bt, const std::uint8_t* e, rdb_btree_entry* out) {
  const char* k = key_of(e);
  std::size_t n = std::strlen(k) + 1;
  bt->current_recno = rd32(e + 4);
  std::memcpy(bt->current_key, k, n);
  bt->place = kPlaceOn;
  if (out) {
    out->child = child_of(e);
    out->recno = bt->current_recno;
    std::memcpy(out->key, k, n);
  }
}

const std::uint8_t* entry_at(rdb_btree* bt, int level) {
  node_ref n = get_node(bt->file, bt->path[level].node, level);
  return ent(n.p, bt->path[level].pos);
}

void position_first(rdb_btree* bt) {
  bt_file* f = bt->file;
  std::int32_t addr = 0;
  for (int l = 0;; ++l) {
    node_ref n = get_node(f, addr, l);
    bt->path[l] = {addr, -1};
    bt->level = static_cast<std::int16_t>(l);
    addr = left_of(n.p);
    if (addr == kNoChild) break;
  }
  bt->place = kPlaceBeforeFirst;
}

void position_last(rdb_btree* bt) {
  bt_file* f = bt->file;
  std::int32_t addr = 0;
  for (int l = 0;; ++l) {
    node_ref n = get_node(f, addr, l);
    bt->level = static_cast<std::int16_t>(l);
    if (left_of(n.p) == kNoChild) {
      bt->path[l] = {addr, static_cast<std::int16_t>(used_of(n.p))};
      break;
    }
    int last = last_offset(n.p);
    bt->path[l] = {addr, static_cast<std::int16_t>(last)};
    addr = last < 0 ? left_of(n.p) : child_of(ent(n.p, last));
  }
  bt->place = kPlaceAfterLast;
}

// The entry after the handle's position (nullptr at the end, then after the
// last entry).
const std::uint8_t* step_next(rdb_btree* bt) {
  bt_file* f = bt->file;
  int l = bt->level;
  node_ref n = get_node(f, bt->path[l].node, l);
  int used = used_of(n.p);
  int pos = std::min<int>(bt->path[l].pos, used);
  bt->path[l].pos = static_cast<std::int16_t>(pos);
  std::int32_t child = kNoChild;
  if (pos == -1) {
    child = left_of(n.p);
  } else if (pos < used) {
    child = child_of(ent(n.p, pos));
  }
  while (child != kNoChild) {
    ++l;
    n = get_node(f, child, l);
    bt->path[l] = {child, -1};
    child = left_of(n.p);
  }
  for (;;) {
    n = get_node(f, bt->path[l].node, l);
    used = used_of(n.p);
    pos = bt->path[l].pos;
    int np = pos < 0 ? 0 : (pos >= used ? used : pos + size_of(ent(n.p, pos)));
    if (np < used) {
      bt->path[l].pos = static_cast<std::int16_t>(np);
      bt->level = static_cast<std::int16_t>(l);
      return ent(n.p, np);
    }
    if (l == 0) {
      position_last(bt);
      return nullptr;
    }
    --l;
  }
}

// The entry before the handle's position (nullptr at the start, then before
// the first entry).
const std::uint8_t* step_prev(rdb_btree* bt) {
  bt_file* f = bt->file;
  int l = bt->level;
  node_ref n = get_node(f, bt->path[l].node, l);
  int pos = std::min<int>(bt->path[l].pos, used_of(n.p));
  int pp = pos <= 0 ? -1 : prev_offset(n.p, pos);
  bt->path[l].pos = static_cast<std::int16_t>(pp);
  std::int32_t child = pp < 0 ? left_of(n.p) : child_of(ent(n.p, pp));
  while (child != kNoChild) {
    ++l;
    n = get_node(f, child, l);
    int last = last_offset(n.p);
    bt->path[l] = {child, static_cast<std::int16_t>(last)};
    if (left_of(n.p) == kNoChild) break;
    child = last < 0 ? left_of(n.p) : child_of(ent(n.p, last));
  }
  while (bt->path[l].pos < 0) {
    if (l == 0) {
      position_first(bt);
      return nullptr;
    }
    --l;
  }
  bt->level = static_cast<std::int16_t>(l);
  return entry_at(bt, l);
}

enum class path_mode {
  stop,   // stop at the first level holding the key (unique exact searches)
  full,   // to a leaf, positioned on an equal key where one is met (inserts)
  lower,  // to a leaf, positioned before every key >= K (first of duplicates)
};

// The search path for key k; true when the key was met (stop, full).
bool search_path(rdb_btree* bt, const char* k, path_mode mode) {
  bt_file* f = bt->file;
  std::int32_t addr = 0;
  bool found = false;
  for (int l = 0;; ++l) {
    node_ref n = get_node(f, addr, l);
    // The first entry >= k, by a binary search over the entries' offsets
    // (the last one first: keys that grow, as record numbers do, go after
    // it, and then one comparison decides).
    const int used = used_of(n.p);
    std::int16_t local[kMaxNodeEntries];
    std::int16_t* offs = local;
    int count = -1;
    cache_slot* slot = n.slot >= 0 ? &(*g_cache)[n.slot] : nullptr;
    if (slot != nullptr && slot->offs_count >= 0 && slot->offs_used == used) {
      offs = slot->offs;
      count = slot->offs_count;
    } else {
      if (slot != nullptr) offs = slot->offs;
      count = 0;
      for (int o = 0; o < used && count < kMaxNodeEntries; o += size_of(ent(n.p, o))) {
        offs[count++] = static_cast<std::int16_t>(o);
      }
      if (slot != nullptr) {
        slot->offs_count = static_cast<std::int16_t>(count);
        slot->offs_used = static_cast<std::int16_t>(used);
      }
    }
    auto key_at = [&](int i) { return key_of(ent(n.p, offs[i])); };
    int lo = 0, hi = count;
    if (count > 0 && key_cmp(key_at(count - 1), k) < 0) lo = count;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (key_cmp(key_at(mid), k) < 0) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    const bool eq = lo < count && key_cmp(key_at(lo), k) == 0;
    const int o = lo < count ? offs[lo] : used;
    const int prev = lo > 0 ? offs[lo - 1] : -1;
    int pos = (eq && mode != path_mode::lower) ? o : prev;
    bt->path[l] = {addr, static_cast<std::int16_t>(pos)};
    bt->level = static_cast<std::int16_t>(l);
    if (eq && mode != path_mode::lower) found = true;
    if (eq && mode == path_mode::stop) break;
    std::int32_t child = pos < 0 ? left_of(n.p) : child_of(ent(n.p, pos));
    if (child == kNoChild) break;
    addr = child;
  }
  bt->place = kPlaceNone;
  return found;
}

// Positions on the first entry >= k through the lower path; nullptr at end.
const std::uint8_t* seek_first_ge(rdb_btree* bt, const char* k) {
  search_path(bt, k, path_mode::lower);
  return step_next(bt);
}

enum class seek_result { on_pair, past_it, at_end };

// Finds the pair (k, recno) again; else stands on the first entry after where
// it was, or after the last.
seek_result seek_pair(rdb_btree* bt, const char* k, std::int32_t recno) {
  const std::uint8_t* e = seek_first_ge(bt, k);
  for (;;) {
    if (!e) return seek_result::at_end;
    int c = key_cmp(key_of(e), k);
    if (c > 0) return seek_result::past_it;
    if (rd32(e + 4) == recno) return seek_result::on_pair;
    ++g_pin;  // nothing is held across steps
    e = step_next(bt);
  }
}

// Brings a handle whose file changed through another handle back to its place.
// Returns the entry to deliver at once (next: the one after a vanished entry).
const std::uint8_t* resync(rdb_btree* bt, bool forward) {
  if (bt->seen_change == bt->file->change) return nullptr;
  bt->seen_change = bt->file->change;
  switch (bt->place) {
    case kPlaceAfterLast:
      position_last(bt);
      return nullptr;
    case kPlaceOn: {
      char k[kBtKeyArea];
      std::memcpy(k, bt->current_key, kBtKeyArea);
      std::int32_t recno = bt->current_recno;
      seek_result r = seek_pair(bt, k, recno);
      if (r == seek_result::past_it && forward) return entry_at(bt, bt->level);
      return nullptr;
    }
    default:
      position_first(bt);
      return nullptr;
  }
}

// ---- Insertion with splits --------------------------------------------------

// Points the path from level `from` (holding the separator at its position)
// down to `target` on level `to`: the child left of the separator and then
// the last entries' children, or the separator's child and then the leftmost
// children.
void path_beside(rdb_btree* bt, int from, int to, std::int32_t target, bool left_side) {
  bt_file* f = bt->file;
  node_ref n = get_node(f, bt->path[from].node, from);
  std::int32_t child;
  if (left_side) {
    int pp = prev_offset(n.p, bt->path[from].pos);
    bt->path[from].pos = static_cast<std::int16_t>(pp);
    child = pp < 0 ? left_of(n.p) : child_of(ent(n.p, pp));
  } else {
    child = child_of(ent(n.p, bt->path[from].pos));
  }
  for (int l = from + 1; l < to; ++l) {
    n = get_node(f, child, l);
    if (left_side) {
      int last = last_offset(n.p);
      bt->path[l] = {child, static_cast<std::int16_t>(last)};
      child = last < 0 ? left_of(n.p) : child_of(ent(n.p, last));
    } else {
      bt->path[l] = {child, -1};
      child = left_of(n.p);
    }
  }
  if (child != target) fail(2);
  bt->path[to].node = target;
}

// Inserts entry x (xs bytes) into the node on `level` of the path at byte
// offset `at`, splitting upwards as needed. Returns the level where x ends,
// with the path from the root leading to it and positioned on it.
int insert_at(rdb_btree* bt, int level, int at, const std::uint8_t* x, int xs) {
  bt_file* f = bt->file;
  node_ref n = get_node(f, bt->path[level].node, level);
  int used = used_of(n.p);
  if (used + xs <= kBtEntryArea) {
    const cache_slot* before = n.slot >= 0 ? &(*g_cache)[n.slot] : nullptr;
    const int count = before != nullptr && before->offs_used == used ? before->offs_count : -1;
    modify(f, n);
    std::memmove(ent(n.p, at + xs), ent(n.p, at), static_cast<std::size_t>(used - at));
    std::memcpy(ent(n.p, at), x, static_cast<std::size_t>(xs));
    wr16(n.p + kOffUsed, used + xs);
    if (count >= 0 && count < kMaxNodeEntries) {
      // The search's offsets stay known (modify forgot them): x's offset goes
      // in among them and those after it move on by its size. A node that
      // takes insert after insert is then not walked again for each.
      cache_slot* slot = &(*g_cache)[n.slot];
      std::int16_t* offs = slot->offs;
      const int i = static_cast<int>(std::lower_bound(offs, offs + count, at) - offs);
      for (int j = count; j > i; --j) offs[j] = static_cast<std::int16_t>(offs[j - 1] + xs);
      offs[i] = static_cast<std::int16_t>(at);
      slot->offs_count = static_cast<std::int16_t>(count + 1);
      slot->offs_used = static_cast<std::int16_t>(used + xs);
    }
    bt->path[level].pos = static_cast<std::int16_t>(at);
    return level;
  }

  // Split. The median is the last entry starting before used / 2 + 4.
  int half = used / 2 + 4;
  int m = 0;
  for (int o = 0; o < used && o < half; o += size_of(ent(n.p, o))) m = o;
  int msize = size_of(ent(n.p, m));

  std::uint8_t sep[kMaxEntry];
  int ss;
  std::uint8_t left[kBtEntryArea + kMaxEntry], right[kBtEntryArea + kMaxEntry];
  int lu, ru;
  std::int32_t right_leftmost;
  enum { in_left, in_right, is_sep } where;
  int xpos = 0;
  if (at == m) {
    std::memcpy(sep, x, static_cast<std::size_t>(xs));
    ss = xs;
    std::memcpy(left, ent(n.p, 0), static_cast<std::size_t>(m));
    lu = m;
    std::memcpy(right, ent(n.p, m), static_cast<std::size_t>(used - m));
    ru = used - m;
    right_leftmost = child_of(x);
    where = is_sep;
  } else {
    std::memcpy(sep, ent(n.p, m), static_cast<std::size_t>(msize));
    ss = msize;
    right_leftmost = child_of(sep);
    int mend = m + msize;
    if (at < m) {
      std::memcpy(left, ent(n.p, 0), static_cast<std::size_t>(at));
      std::memcpy(left + at, x, static_cast<std::size_t>(xs));
      std::memcpy(left + at + xs, ent(n.p, at), static_cast<std::size_t>(m - at));
      lu = m + xs;
      std::memcpy(right, ent(n.p, mend), static_cast<std::size_t>(used - mend));
      ru = used - mend;
      where = in_left;
      xpos = at;
    } else {
      std::memcpy(left, ent(n.p, 0), static_cast<std::size_t>(m));
      lu = m;
      int ra = at - mend;
      std::memcpy(right, ent(n.p, mend), static_cast<std::size_t>(ra));
      std::memcpy(right + ra, x, static_cast<std::size_t>(xs));
      std::memcpy(right + ra + xs, ent(n.p, at), static_cast<std::size_t>(used - at));
      ru = used - mend + xs;
      where = in_right;
      xpos = ra;
    }
  }

  node_ref r = new_node(f);
  wr32(r.p + kOffLeft, right_leftmost);
  set_entries(r.p, right, ru);
  wr32(sep, r.addr);

  if (level == 0) {
    // The root splits: its remaining entries go to another new node and the
    // root keeps only the separator. The tree grows by one level.
    if (f->height >= kBtMaxLevels) fail(3);
    node_ref lc = new_node(f);
    wr32(lc.p + kOffLeft, left_of(n.p));
    set_entries(lc.p, left, lu);
    modify(f, n);
    wr32(n.p + kOffOwn, 0);
    wr32(n.p + kOffLeft, lc.addr);
    set_entries(n.p, sep, ss);
    ++f->height;
    g_unit.header_now = true;
    for (int l = f->height - 1; l >= 2; --l) bt->path[l] = bt->path[l - 1];
    if (where == is_sep) {
      bt->path[0] = {0, 0};
      return 0;
    }
    bt->path[0] = {0, static_cast<std::int16_t>(where == in_left ? -1 : 0)};
    bt->path[1] = {where == in_left ? lc.addr : r.addr, static_cast<std::int16_t>(xpos)};
    return 1;
  }

  modify(f, n);
  set_entries(n.p, left, lu);

  // The separator goes into the parent after the entry the path came through.
  int pl = level - 1;
  node_ref pn = get_node(f, bt->path[pl].node, pl);
  int ppos = bt->path[pl].pos;
  int pat = ppos < 0 ? 0 : ppos + size_of(ent(pn.p, ppos));
  int height_before = f->height;
  int lf = insert_at(bt, pl, pat, sep, ss);
  if (where == is_sep) return lf;
  // A split that reached the root moved this node one level down.
  int nl = level + (f->height - height_before);
  path_beside(bt, lf, nl, where == in_left ? n.addr : r.addr, where == in_left);
  bt->path[nl].pos = static_cast<std::int16_t>(xpos);
  return nl;
}

// ---- Deletion with merges and rotations ------------------------------------

void rebalance(rdb_btree* bt, int l) {
  bt_file* f = bt->file;
  for (;;) {
    if (l == 0) {
      // An empty root with a child takes the child's place.
      std::uint8_t* root = f->root;
      if (used_of(root) == 0 && left_of(root) != kNoChild) {
        node_ref c = get_node(f, left_of(root), 1);
        node_ref rn{0, -1, root};
        modify(f, rn);
        std::memcpy(root, c.p, kBtNodeBytes);
        wr32(root + kOffOwn, 0);
        free_node(f, c);
        --f->height;
        g_unit.header_now = true;
      }
      return;
    }
    node_ref n = get_node(f, bt->path[l].node, l);
    int used = used_of(n.p);
    if (used >= kBtHalfNode) return;
    int pl = l - 1;
    node_ref pn = get_node(f, bt->path[pl].node, pl);
    int pused = used_of(pn.p);
    int ppos = bt->path[pl].pos;
    int next = ppos < 0 ? 0 : ppos + size_of(ent(pn.p, ppos));
    bool node_is_left;
    int sep_off;
    std::int32_t sib_addr;
    if (next < pused) {
      node_is_left = true;
      sep_off = next;
      sib_addr = child_of(ent(pn.p, next));
    } else {
      if (ppos < 0) return;  // no sibling at all
      node_is_left = false;
      sep_off = ppos;
      int pp = prev_offset(pn.p, ppos);
      sib_addr = pp < 0 ? left_of(pn.p) : child_of(ent(pn.p, pp));
    }
    std::uint8_t sep[kMaxEntry];
    int ss = size_of(ent(pn.p, sep_off));
    std::memcpy(sep, ent(pn.p, sep_off), static_cast<std::size_t>(ss));
    if (ss + used >= kBtEntryArea) return;
    node_ref sib = get_node(f, sib_addr, l);
    int su = used_of(sib.p);
    if (used + ss + su < kBtEntryArea) {
      // Merge into the left node; the right node goes to the free list.
      const node_ref& L = node_is_left ? n : sib;
      const node_ref& R = node_is_left ? sib : n;
      modify(f, L);
      int lu = used_of(L.p);
      wr32(sep, left_of(R.p));
      std::memcpy(ent(L.p, lu), sep, static_cast<std::size_t>(ss));
      int ru = used_of(R.p);
      std::memcpy(ent(L.p, lu + ss), ent(R.p, 0), static_cast<std::size_t>(ru));
      wr16(L.p + kOffUsed, lu + ss + ru);
      free_node(f, R);
      remove_entry(f, pn, sep_off);
      if (!node_is_left) bt->path[pl].pos = static_cast<std::int16_t>(prev_offset(pn.p, sep_off));
      l = pl;
      continue;
    }
    if (used + ss < su) {
      // Rotate one entry through the parent.
      std::uint8_t up[kMaxEntry];
      int us;
      modify(f, n);
      modify(f, sib);
      if (node_is_left) {
        wr32(sep, left_of(sib.p));
        std::memcpy(ent(n.p, used), sep, static_cast<std::size_t>(ss));
        wr16(n.p + kOffUsed, used + ss);
        us = size_of(ent(sib.p, 0));
        std::memcpy(up, ent(sib.p, 0), static_cast<std::size_t>(us));
        wr32(sib.p + kOffLeft, child_of(up));
        remove_entry(f, sib, 0);
        wr32(up, sib.addr);
      } else {
        wr32(sep, left_of(n.p));
        std::memmove(ent(n.p, ss), ent(n.p, 0), static_cast<std::size_t>(used));
        std::memcpy(ent(n.p, 0), sep, static_cast<std::size_t>(ss));
        wr16(n.p + kOffUsed, used + ss);
        int last = last_offset(sib.p);
        us = size_of(ent(sib.p, last));
        std::memcpy(up, ent(sib.p, last), static_cast<std::size_t>(us));
        wr32(n.p + kOffLeft, child_of(up));
        remove_entry(f, sib, last);
        wr32(up, n.addr);
      }
      remove_entry(f, pn, sep_off);
      insert_at(bt, pl, sep_off, up, us);
    }
    return;
  }
}

// ---- Public operations, each behind the catch ------------------------------

template <class Fn>
int guarded(rdb_btree* bt, bool update, Fn&& fn) {
  if (!bt || !bt->file) return kBtFailRead;
  ++g_pin;
  bt_file* f = bt->file;
  if (update) unit_begin(f);
  try {
    int r = fn();
    if (update) unit_finish();
    bt->seen_change = f->change;
    return r;
  } catch (const bt_error& e) {
    if (update && g_unit.active) unit_undo();
    bt->seen_change = f->change - 1;  // find the place again on the next step
    return kBtFailOpen - (e.code - 1);
  } catch (const std::bad_alloc&) {
    if (update && g_unit.active) unit_undo();
    bt->seen_change = f->change - 1;
    return kBtFailRead;
  }
}

// Reads and checks the header block of f's file into f. False when it is
// short or damaged.
bool read_header(bt_file* f) {
  std::uint8_t block[kBtHeaderBytes];
  std::int64_t size = file_size(f->fd);
  bool ok = size >= kBtHeaderBytes && file_read_at(f->fd, 0, block, kBtHeaderBytes) == kBtHeaderBytes;
  if (!ok) return false;
  // A partly written last node still occupies its place.
  std::int64_t over = size - kBtHeaderBytes;
  f->end = kBtHeaderBytes + (over + kBtNodeBytes - 1) / kBtNodeBytes * kBtNodeBytes;
  f->disk_end = size;
  f->height = rd16(block + kOffHeight);
  f->free_head = rd32(block + kOffFree);
  std::memcpy(f->root, block, kBtNodeBytes);
  ok = f->height >= 1 && f->height <= kBtMaxLevels &&
       (f->free_head == -1 || valid_address(f, f->free_head)) &&
       node_ok(f, f->root, 0, f->height == 1);
  // The root's own-address word means nothing; files written after a
  // collapse may carry the old child's address there.
  wr32(f->root + kOffOwn, 0);
  return ok;
}

bt_file* registry_find(std::uint64_t dev, std::uint64_t ino) {
  for (bt_file* f : g_files)
    if (f->has_identity && f->device == dev && f->inode == ino) return f;
  return nullptr;
}

// Empties every slot holding a node of f (the scan ends with its last one).
void drop_slots_of(bt_file* f) {
  for (int s = 0; s < g_cache->made && f->resident > 0; ++s)
    if ((*g_cache)[s].file == f) slot_drop(s);
}

void registry_drop(bt_file* f) {
  drop_slots_of(f);
  g_files.erase(std::find(g_files.begin(), g_files.end(), f));
  delete f;
}

void handle_attach(rdb_btree* bt, bt_file* f, std::int16_t kind) {
  *bt = rdb_btree{};
  bt->fd = f->fd;
  bt->kind = kind;
  bt->file = f;
  bt->path[0] = {0, -1};
  bt->seen_change = f->change;
  bt->place = kPlaceBeforeFirst;
  ++f->refs;
}

// A new shared state for an open descriptor (the caller fills the tree).
bt_file* state_new(int fd) {
  auto* f = new (std::nothrow) bt_file;
  if (!f) return nullptr;
  f->fd = fd;
  std::uint64_t dev, ino;
  if (file_identity(fd, &dev, &ino) == 0) {
    f->has_identity = true;
    f->device = dev;
    f->inode = ino;
  }
  try {
    g_files.push_back(f);
  } catch (const std::bad_alloc&) {
    delete f;
    return nullptr;
  }
  return f;
}

}  // namespace

int rdb_bt_create(const char* path, rdb_btree* bt, std::int16_t kind) {
  cache_ready();
  *bt = rdb_btree{};
  int fd = file_open(path, open_mode::create_trunc);
  if (fd < 0) return kBtFailOpen;
  std::uint64_t dev, ino;
  bt_file* f = nullptr;
  if (file_identity(fd, &dev, &ino) == 0) f = registry_find(dev, ino);
  bool shared = f != nullptr;
  if (shared) {
    // Emptied under another handle: that handle sees the empty tree too.
    file_close(fd);
    drop_slots_of(f);
  } else {
    f = state_new(fd);
    if (!f) {
      file_close(fd);
      file_remove(path);
      return kBtFailOpen;
    }
  }
  std::memset(f->root, 0, kBtNodeBytes);
  wr32(f->root + kOffLeft, kNoChild);
  f->free_head = -1;
  f->height = 1;
  f->end = kBtHeaderBytes;
  f->disk_end = 0;
  ++f->change;
  try {
    write_header(f);
  } catch (const bt_error&) {
    if (!shared) {
      file_close(f->fd);
      registry_drop(f);
    }
    return kBtFailWrite;
  }
  handle_attach(bt, f, kind);
  return 0;
}

int rdb_bt_open(const char* path, rdb_btree* bt, std::int16_t kind) {
  cache_ready();
  *bt = rdb_btree{};
  int fd = file_open(path, open_mode::read_write);
  if (fd < 0) return kBtFailOpen;
  std::uint64_t dev, ino;
  if (file_identity(fd, &dev, &ino) == 0) {
    if (bt_file* f = registry_find(dev, ino)) {
      file_close(fd);
      handle_attach(bt, f, kind);
      return 0;
    }
  }
  bt_file* f = state_new(fd);
  if (!f) {
    file_close(fd);
    return kBtFailOpen;
  }
  if (!read_header(f)) {
    file_close(fd);
    registry_drop(f);
    return kBtFailRead;
  }
  handle_attach(bt, f, kind);
  return 0;
}

namespace {

// Writes the dirty nodes in address order, then the header when it changed.
int flush_file(bt_file* f) {
  try {
    std::vector<int> list = f->dirty;
    std::sort(list.begin(), list.end(), [](int a, int b) {
      return (*g_cache)[a].addr < (*g_cache)[b].addr;
    });
    for (int s : list) write_slot(s);
    if (f->header_dirty) write_header(f);
    if (f->disk_end > f->end) {
      if (file_truncate(f->fd, f->end) != 0) fail(3);
      f->disk_end = f->end;
    }
  } catch (const bt_error& e) {
    return kBtFailOpen - (e.code - 1);
  } catch (const std::bad_alloc&) {
    return kBtFailWrite;
  }
  return 0;
}

}  // namespace

int rdb_bt_flush(rdb_btree* bt) {
  if (!bt || !bt->file) return kBtFailRead;
  bt_file* f = bt->file;
  return flush_file(f);
}

int rdb_bt_close(rdb_btree* bt) {
  if (!bt || !bt->file) return kBtFailWrite;
  bt_file* f = bt->file;
  // Only what changed is written: a program that only read writes nothing.
  int rc = flush_file(f);
  if (--f->refs == 0) {
    if (file_close(f->fd) != 0 && rc == 0) rc = kBtFailWrite;
    registry_drop(f);
  }
  *bt = rdb_btree{};
  return rc;
}

int rdb_bt_first(rdb_btree* bt) {
  return guarded(bt, false, [&] {
    position_first(bt);
    return 0;
  });
}

int rdb_bt_last(rdb_btree* bt) {
  return guarded(bt, false, [&] {
    position_last(bt);
    return 0;
  });
}

int rdb_bt_next(rdb_btree_entry* e, rdb_btree* bt) {
  return guarded(bt, false, [&] {
    const std::uint8_t* x = resync(bt, true);
    if (!x) x = step_next(bt);
    if (!x) return kBtEnd;
    deliver(bt, x, e);
    return kBtYes;
  });
}

int rdb_bt_prev(rdb_btree_entry* e, rdb_btree* bt) {
  return guarded(bt, false, [&] {
    resync(bt, false);
    const std::uint8_t* x = step_prev(bt);
    if (!x) return kBtEnd;
    deliver(bt, x, e);
    return kBtYes;
  });
}

namespace {

// Exact search: the entry (first of duplicates), positioned on it, or null.
const std::uint8_t* find_exact(rdb_btree* bt, const char* k, const std::uint8_t** greater) {
  *greater = nullptr;
  if (bt->kind == kBtUnique) {
    if (search_path(bt, k, path_mode::stop)) return entry_at(bt, bt->level);
    return nullptr;
  }
  const std::uint8_t* x = seek_first_ge(bt, k);
  if (x && key_cmp(key_of(x), k) == 0) return x;
  *greater = x;
  return nullptr;
}

}  // namespace

int rdb_bt_find(rdb_btree_entry* e, rdb_btree* bt) {
  return guarded(bt, false, [&] {
    search_key k = key_from(e);
    const std::uint8_t* greater;
    const std::uint8_t* x = find_exact(bt, k.text, &greater);
    if (!x) return kBtNo;
    deliver(bt, x, e);
    return kBtYes;
  });
}

int rdb_bt_find_ge(rdb_btree_entry* e, rdb_btree* bt) {
  return guarded(bt, false, [&] {
    search_key k = key_from(e);
    const std::uint8_t* greater;
    const std::uint8_t* x = find_exact(bt, k.text, &greater);
    if (x) {
      deliver(bt, x, e);
      return kBtYes;
    }
    if (bt->kind == kBtUnique) greater = step_next(bt);
    if (!greater) return kBtEnd;
    deliver(bt, greater, e);
    return kBtNo;
  });
}

namespace {

// Positions on the pair (k, recno); false when it is absent.
bool locate_pair(rdb_btree* bt, const search_key& k) {
  if (bt->kind == kBtUnique) {
    // The record number must match too: a stale key must never remove or
    // report the entry of another record.
    if (!search_path(bt, k.text, path_mode::stop)) return false;
    return rd32(entry_at(bt, bt->level) + 4) == k.recno;
  }
  return seek_pair(bt, k.text, k.recno) == seek_result::on_pair;
}

}  // namespace

int rdb_bt_locate(rdb_btree_entry* e, rdb_btree* bt) {
  return guarded(bt, false, [&] {
    search_key k = key_from(e);
    if (!locate_pair(bt, k)) return kBtNo;
    deliver(bt, entry_at(bt, bt->level), e);
    return kBtYes;
  });
}

int rdb_bt_insert(rdb_btree_entry* e, rdb_btree* bt) {
  return guarded(bt, true, [&] {
    search_key k = key_from(e);
    bool found = search_path(bt, k.text, path_mode::full);
    if (found && bt->kind == kBtUnique) return kBtNo;
    int l = bt->level;
    node_ref n = get_node(bt->file, bt->path[l].node, l);
    int pos = bt->path[l].pos;
    int at = pos < 0 ? 0 : pos + size_of(ent(n.p, pos));
    std::uint8_t x[kMaxEntry];
    int klen = static_cast<int>(std::strlen(k.text));
    wr32(x, kNoChild);
    wr32(x + 4, k.recno);
    std::memcpy(x + kBtEntryHead, k.text, static_cast<std::size_t>(klen) + 1);
    int xs = kBtEntryHead + klen + 1;
    int lf = insert_at(bt, l, at, x, xs);
    bt->level = static_cast<std::int16_t>(lf);
    deliver(bt, entry_at(bt, lf), nullptr);
    return kBtYes;
  });
}

int rdb_bt_delete(rdb_btree_entry* e, rdb_btree* bt) {
  return guarded(bt, true, [&] {
    search_key k = key_from(e);
    if (!locate_pair(bt, k)) return kBtNo;
    bt_file* f = bt->file;
    int l = bt->level;
    int pos = bt->path[l].pos;
    node_ref n = get_node(f, bt->path[l].node, l);
    if (left_of(n.p) != kNoChild) {
      // An inner entry is replaced by its successor, the first entry of the
      // leftmost leaf under its child.
      std::int32_t dchild = child_of(ent(n.p, pos));
      std::int32_t addr = dchild;
      int lev = l + 1;
      node_ref c = get_node(f, addr, lev);
      while (left_of(c.p) != kNoChild) {
        addr = left_of(c.p);
        c = get_node(f, addr, ++lev);
      }
      if (used_of(c.p) == 0) fail(2);
      std::int32_t leaf_addr = addr;
      std::uint8_t s[kMaxEntry];
      int ss = size_of(ent(c.p, 0));
      std::memcpy(s, ent(c.p, 0), static_cast<std::size_t>(ss));
      wr32(s, dchild);
      remove_entry(f, n, pos);
      int lf = insert_at(bt, l, pos, s, ss);
      // Down from the successor's copy, which a split may have moved, to the
      // leaf: the copy's child and then the leftmost children.
      std::int32_t child = dchild;
      int ll = lf + 1;
      for (;; ++ll) {
        node_ref d = get_node(f, child, ll);
        bt->path[ll] = {child, -1};
        if (left_of(d.p) == kNoChild) break;
        child = left_of(d.p);
      }
      if (child != leaf_addr) fail(2);
      bt->path[ll].pos = 0;
      l = ll;
      pos = 0;
      n = get_node(f, leaf_addr, l);
    }
    remove_entry(f, n, pos);
    rebalance(bt, l);
    search_path(bt, k.text, path_mode::full);
    return kBtYes;
  });
}

bool rdb_bt_set_cache_slots(int slots) {
  if (!g_files.empty() || slots < kMinSlots) return false;
  delete g_cache;
  g_cache = nullptr;
  g_slot_count = slots;
  g_bucket_count = 1;
  while (g_bucket_count < 2 * slots) g_bucket_count *= 2;
  return true;
}

int rdb_bt_height(const rdb_btree* bt) { return bt && bt->file ? bt->file->height : 0; }

std::int32_t rdb_bt_free_head(const rdb_btree* bt) {
  return bt && bt->file ? bt->file->free_head : -1;
}

int rdb_bt_reload_all() {
  int rc = 0;
  for (bt_file* f : g_files) {
    const int made = g_cache != nullptr ? g_cache->made : 0;
    for (int s = 0; s < made; ++s) {
      if ((*g_cache)[s].file == f) slot_drop(s);
    }
    f->dirty.clear();
    f->header_dirty = false;
    ++f->change;  // every handle finds its place again by its key
    if (!read_header(f) && rc == 0) rc = kBtFailRead;
  }
  return rc;
}

}  // namespace mox
