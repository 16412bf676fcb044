// The lock file, the change counter and the undo journal of a database
// directory (see db_guard.h).
//
// Journal file, little-endian: the 8 bytes "MOXJNL01" and the 8-byte number
// of the unit (its change counter), then entries
//   1      kind: 'N' file created by the unit, 'L' a file's length before
//          the unit, 'I' old bytes of a file
//   1      length k of the file name (the name within the directory)
//   k      the file name
//   8      'L': the length; 'I': the offset of the bytes; 'N': 0
//   4      'I': the number m of bytes; else 0
//   m      'I': the bytes
//   4      FNV-1a of the unit's number and everything before in the entry
// An entry is complete in the file before the change it protects starts, so
// a torn last entry protects nothing yet and ends the journal. Entries are
// stored into a shared mapping of the file (its blocks reserved when it
// grows): no system call per entry, and a store is in the file for the next
// program as soon as it is made, as a write would be (where the file system
// cannot map it, the entries are written). The file stays between units
// with its first 16 bytes zero (no journal): writing over blocks it already
// has is far cheaper than making and removing a file per unit, and the
// unit's number in every checksum keeps the entries of an earlier unit
// further on in the file from being read as this one's. The last program
// that leaves the directory removes it (and counts, so that a program that
// still has the removed file open looks for the journal again).
//
// The old bytes of a block come from a copy this program keeps of every
// block the journal has read, brought up to date by each change it makes,
// so that a block changed by one unit after another is read only once;
// the copies go with the caches whenever another program may have changed
// the files, and after any change outside a unit.
#include "engine/db_guard.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/btree.h"
#include "engine/record_file.h"
#include "platform/file_io.h"

namespace mox {
namespace {

constexpr char kJournalMagic[8] = {'M', 'O', 'X', 'J', 'N', 'L', '0', '1'};
constexpr int kJournalHead = 16;  // magic and unit number
constexpr std::int64_t kImageBlock = 512;
// The journal file is mapped at least this long, and grows by doubling.
constexpr std::size_t kJournalMapMin = 16 * 1024;
// At most this many block copies are kept for a directory (2 MiB).
constexpr std::size_t kMaxCopyBlocks = 4096;

// A file's block copies: block number -> the bytes of the file from the
// block's start, all kImageBlock of them, or fewer where the file ends.
using block_copies = std::unordered_map<std::int64_t, std::string>;

// What this program knows of one table file of a directory. Kept for as
// long as the directory is attached (so that a descriptor can point at it).
struct file_state {
  std::string name;  // the file name within the directory
  // The length as this program's own writes left it, while no other
  // program can have changed the file (dropped with the caches), so that a
  // unit needs no size query for the files it touches.
  bool length_known = false;
  std::int64_t length = 0;
  // Copies of blocks as they are now, from the old bytes the journal read
  // and every change since, so that the next unit's journal takes a block's
  // old bytes from here instead of reading them. Dropped with the caches
  // (another program changed the files) and after any change outside a unit.
  block_copies copies;
  // Tracking by the running unit: the unit's serial when tracked by it.
  std::uint64_t tracked_in = 0;
  std::int64_t old_length = 0;
  bool created = false;
  bool untouched = false;  // its length journalled ahead, nothing of it changed yet
  std::unordered_set<std::int64_t> saved;  // blocks whose old bytes are in the journal
};

struct guard_dir {
  std::string real;                    // the directory, resolved
  std::vector<std::string> spellings;  // the directory as table paths name it
  int lock_fd = -1;                    // -1: no lock file could be had (read-only medium)
  bool lock_writable = false;
  lock_kind held = lock_kind::unlock;
  int tables = 0;                      // open tables
  bool kept = false;                   // the exclusive lock kept since the last unit
  bool seen_valid = false;
  std::uint64_t seen = 0;              // the change counter when this program last held the lock
  int journal_fd = -1;                 // the journal file (-1: not open yet)
  std::uint8_t* jmap = nullptr;        // the journal file mapped (nullptr: not yet)
  std::size_t jmap_size = 0;
  bool jmap_unsupported = false;       // the journal is written, not mapped
  std::uint8_t* counter_map = nullptr; // the lock file's counter mapped (nullptr: read and written)
  std::uint64_t journal_dev = 0, journal_ino = 0;
  bool journal_live = false;           // the running unit has written its header
  std::uint64_t unit = 0;              // the running unit's number
  std::int64_t journal_end = 0;
  std::string pending;                 // entries not yet written
  // The table files by name (never removed while the directory is attached).
  std::unordered_map<std::string, std::unique_ptr<file_state>> files;
  std::uint64_t unit_serial = 1;       // counts this program's units here (a file's 0: never tracked)
  int tracked = 0;                     // files tracked by the running unit
  std::size_t copy_blocks = 0;         // block copies of all the files
};

std::vector<std::unique_ptr<guard_dir>> g_dirs;
int g_unit_depth = 0;
bool g_refused = false;   // the outermost unit could not lock: table writes fail
bool g_writer = false;    // a unit ran: no lock between units
bool g_replaying = false; // putting a journal back, or writing the lock file or journal: not observed
int g_hold = 0;
bool g_keep = false;      // keep the exclusive lock between units while nobody waits
std::vector<void (*)()> g_hooks;

void split_path(const char* path, std::string& dir, std::string& name) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    dir = ".";
    name = path;
  } else if (slash == path) {
    dir = "/";
    name = slash + 1;
  } else {
    dir.assign(path, static_cast<std::size_t>(slash - path));
    name = slash + 1;
  }
}

std::string in_dir(const guard_dir& d, const char* name) { return d.real + "/" + name; }

guard_dir* find_spelling(const std::string& dir) {
  for (auto& d : g_dirs)
    for (const std::string& s : d->spellings)
      if (s == dir) return d.get();
  return nullptr;
}

std::uint64_t get_le(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

long wait_ms() {
  const char* v = std::getenv("MOXDB_WAIT");
  if (v != nullptr && *v != '\0') {
    char* end = nullptr;
    double s = std::strtod(v, &end);
    if (end != v && s >= 0) return static_cast<long>(s * 1000);
  }
  return 30000;
}

// The change counter into *out (0 for a lock file shorter than it). False
// when the read fails.
bool read_counter(const guard_dir& d, std::uint64_t* out) {
  *out = 0;
  if (d.lock_fd < 0) return true;
  if (d.counter_map != nullptr) {
    *out = get_le(d.counter_map, 8);
    return true;
  }
  std::uint8_t b[8] = {};
  std::int64_t got = file_read_at(d.lock_fd, 0, b, 8);
  if (got < 0) return false;
  if (got != 8) return true;
  for (int i = 7; i >= 0; --i) *out = *out << 8 | b[i];
  return true;
}

// Counts one more change of the files (under the exclusive lock). False
// when the lock file cannot be read or written.
bool bump_counter(guard_dir& d) {
  if (d.lock_fd < 0 || !d.lock_writable) return true;
  // Right after settle the counter read there is the file's.
  std::uint64_t v = d.seen;
  if (!d.seen_valid && !read_counter(d, &v)) return false;
  ++v;
  std::uint8_t b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
  bool wrote = true;
  if (d.counter_map != nullptr) {
    std::memcpy(d.counter_map, b, 8);
  } else {
    const bool was = g_replaying;
    g_replaying = true;
    wrote = file_write_at(d.lock_fd, 0, b, 8) == 8;
    g_replaying = was;
  }
  if (!wrote) return false;
  d.seen = v;
  d.seen_valid = true;
  d.unit = v;  // a unit's journal is known by the count it began with
  return true;
}

void drop_copies(guard_dir& d) {
  for (auto& [name, f] : d.files) f->copies.clear();
  d.copy_blocks = 0;
}

// Forgets what this program knew of the files' lengths and bytes: another
// program, or a change outside a unit, may have changed them.
void forget_files(guard_dir& d) {
  for (auto& [name, f] : d.files) f->length_known = false;
  drop_copies(d);
}

// The state of the file name, made when new.
file_state& state_of(guard_dir& d, const std::string& name) {
  auto [it, added] = d.files.try_emplace(name);
  if (added) {
    it->second = std::make_unique<file_state>();
    it->second->name = name;
  }
  return *it->second;
}

// Drops every cache of the engine and of the layers above.
rdb_code reload_caches() {
  for (auto& d : g_dirs) {
    forget_files(*d);
  }
  rdb_code rc = rdb_recfile_reload_all();
  int bt = rdb_bt_reload_all();
  if (rc == kRdbOk && bt != 0) rc = kRdbIndexRead;
  for (auto hook : g_hooks) hook();
  return rc;
}

// ---- journal entries ----

// A checksum of the unit's number and n bytes, eight at a time.
std::uint32_t fnv(std::uint64_t unit, const std::uint8_t* p, std::size_t n) {
  constexpr std::uint64_t kPrime = 0x100000001b3ull;
  std::uint64_t h = (0xcbf29ce484222325ull ^ unit) * kPrime;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * kPrime;
    h ^= h >> 29;
  }
  for (; i < n; ++i) h = (h ^ p[i]) * kPrime;
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

void put_le(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}


void close_journal(guard_dir& d) {
  file_unmap(d.jmap, d.jmap_size);
  d.jmap = nullptr;
  d.jmap_size = 0;
  file_close(d.journal_fd);
  d.journal_fd = -1;
}

// Maps the open journal file at least need bytes long. The entries are
// stored into the mapping: no system call per entry, and what is stored is
// in the file for whoever reads it after this program died, as a write
// would be.
bool map_journal(guard_dir& d, std::size_t need) {
  if (d.jmap != nullptr && need <= d.jmap_size) return true;
  std::size_t size = std::max(kJournalMapMin, 2 * d.jmap_size);
  while (size < need) size *= 2;
  void* p = file_map_shared(d.journal_fd, size);
  if (p == nullptr) return false;
  file_unmap(d.jmap, d.jmap_size);
  d.jmap = static_cast<std::uint8_t*>(p);
  d.jmap_size = size;
  return true;
}

// Opens the journal file when it exists (0), or when create also makes it.
// -1 when it cannot be opened (or does not exist and create is false).
int open_journal(guard_dir& d, bool create) {
  if (d.journal_fd >= 0) return 0;
  std::string path = in_dir(d, kJournalFileName);
  d.journal_fd = file_open(path.c_str(), open_mode::read_write);
  if (d.journal_fd < 0 && create && errno == ENOENT) {
    d.journal_fd = file_open(path.c_str(), open_mode::create_new);
    if (d.journal_fd < 0 && errno == EEXIST) d.journal_fd = file_open(path.c_str(), open_mode::read_write);
  }
  if (d.journal_fd < 0) return -1;
  if (file_identity(d.journal_fd, &d.journal_dev, &d.journal_ino) != 0) {
    close_journal(d);
    return -1;
  }
  return 0;
}

// Adds one entry to the pending ones; the bytes of an 'I' entry are read
// from fd at offset, or taken from `from` when given.
bool add_entry(guard_dir& d, char kind, const std::string& name, std::int64_t a, int fd,
               std::int64_t m, const block_copies* from = nullptr) {
  std::string& e = d.pending;
  const std::size_t start = e.size();
  try {
    e.reserve(start + static_cast<std::size_t>(18 + name.size() + static_cast<std::size_t>(m)));
    e.push_back(kind);
    e.push_back(static_cast<char>(name.size()));
    e += name;
    put_le(e, static_cast<std::uint64_t>(a), 8);
    put_le(e, static_cast<std::uint64_t>(m), 4);
    if (m > 0) {
      std::size_t at = e.size();
      e.resize(at + static_cast<std::size_t>(m));
      if (from != nullptr) {
        for (std::int64_t done = 0; done < m;) {
          const std::string& c = from->at((a + done) / kImageBlock);
          const std::int64_t part = std::min<std::int64_t>(m - done, static_cast<std::int64_t>(c.size()));
          std::memcpy(e.data() + at + done, c.data(), static_cast<std::size_t>(part));
          done += part;
        }
      } else if (file_read_at(fd, a, e.data() + at, static_cast<std::size_t>(m)) != m) {
        return false;
      }
    }
    put_le(e, fnv(d.unit, reinterpret_cast<const std::uint8_t*>(e.data() + start), e.size() - start), 4);
  } catch (...) {
    return false;
  }
  return true;
}

// Puts the pending entries at `at` of the journal file, and the header
// head first when given (the unit's first entries): stored into the
// mapping, the header last (entries without it are no journal yet), or,
// where the file system cannot map the file shared, written with the
// header in one write.
bool store_entries(guard_dir& d, const std::uint8_t* head, std::int64_t at, std::size_t end) {
  if (!d.jmap_unsupported && !map_journal(d, end)) {
    d.jmap_unsupported = errno == ENODEV || errno == EINVAL || errno == EOPNOTSUPP ||
                         errno == EACCES || errno == EPERM;
    if (!d.jmap_unsupported) return false;
  }
  if (d.jmap_unsupported) {
    std::string out;
    try {
      if (head != nullptr) out.assign(reinterpret_cast<const char*>(head), kJournalHead);
      out += d.pending;
    } catch (...) {
      return false;
    }
    const std::int64_t from = head != nullptr ? 0 : at;
    return file_write_at(d.journal_fd, from, out.data(), out.size()) == static_cast<std::int64_t>(out.size());
  }
  std::memcpy(d.jmap + at, d.pending.data(), d.pending.size());
  if (head != nullptr) std::memcpy(d.jmap, head, kJournalHead);
  // Everything stored before the change it protects is made.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return true;
}

// Writes the pending entries (after the header, for the unit's first)
// before the change they protect.
bool write_pending(guard_dir& d) {
  if (d.pending.empty()) return true;
  const bool first = !d.journal_live;
  const std::int64_t at = first ? kJournalHead : d.journal_end;
  const std::size_t end = static_cast<std::size_t>(at) + d.pending.size();
  std::uint8_t head[kJournalHead];
  if (first) {
    std::memcpy(head, kJournalMagic, 8);
    for (int i = 0; i < 8; ++i) head[8 + i] = static_cast<std::uint8_t>(d.unit >> (8 * i));
  }
  const bool ok = (!first || open_journal(d, true) == 0) && store_entries(d, first ? head : nullptr, at, end);
  d.pending.clear();
  if (!ok) return false;
  d.journal_live = true;
  d.journal_end = static_cast<std::int64_t>(end);
  return true;
}

// Ends the journal: its header zero (no journal), or, when that write
// fails, the file removed (which needs no room on the disk).
bool clear_journal(guard_dir& d) {
  static constexpr char kZero[kJournalHead] = {};
  d.journal_live = false;
  d.pending.clear();
  if (d.jmap != nullptr) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memset(d.jmap, 0, kJournalHead);
    return true;
  }
  const bool was = g_replaying;
  g_replaying = true;
  const bool cleared = d.journal_fd < 0 || file_write_at(d.journal_fd, 0, kZero, kJournalHead) == kJournalHead;
  g_replaying = was;
  if (cleared) return true;
  std::string path = in_dir(d, kJournalFileName);
  close_journal(d);
  return file_remove(path.c_str()) == 0;
}

// 1 when the directory holds a journal of a unit that did not end, 0 when
// not, -1 when that cannot be told (a failed read). The open journal is
// first checked to be the file the name stands for now (another program
// may have removed it).
int journal_found(guard_dir& d) {
  std::string path = in_dir(d, kJournalFileName);
  std::uint64_t dev = 0, ino = 0;
  if (!file_identity_at(path.c_str(), &dev, &ino)) {
    close_journal(d);
    return 0;
  }
  if (d.journal_fd >= 0 && (dev != d.journal_dev || ino != d.journal_ino)) close_journal(d);
  if (d.journal_fd < 0 && open_journal(d, false) != 0) return -1;
  char head[8] = {};
  std::int64_t got = file_read_at(d.journal_fd, 0, head, 8);
  if (got < 0) return -1;
  return got == 8 && std::memcmp(head, kJournalMagic, 8) == 0 ? 1 : 0;
}

// Keeps copies of the blocks of [start, end) of a file, whose bytes the
// last pending entry holds: whole blocks, and the file's last block where
// the file is known to end there.
void keep_copies(guard_dir& d, file_state& f, std::int64_t start, std::int64_t end) {
  const std::int64_t length = f.length_known ? f.length : -1;
  const char* bytes = d.pending.data() + d.pending.size() - 4 - (end - start);
  for (std::int64_t at = start; at < end; at += kImageBlock) {
    const std::int64_t part = std::min(kImageBlock, end - at);
    if (part < kImageBlock && at + part != length) break;
    auto [it, added] = f.copies.try_emplace(at / kImageBlock);
    it->second.assign(bytes + (at - start), static_cast<std::size_t>(part));
    if (added) ++d.copy_blocks;
  }
}

// Brings the copies of a file up to date with n bytes about to be written
// at offset. Only blocks the journal has read get copies: those are the
// ones that change again (index nodes, bitmaps, headers), not rows appended
// once.
void patch_copies(guard_dir& d, file_state& f, std::int64_t offset, std::int64_t n,
                  const void* bytes) {
  if (f.copies.empty()) return;
  const auto* src = static_cast<const char*>(bytes);
  for (std::int64_t b = offset / kImageBlock; b * kImageBlock < offset + n; ++b) {
    auto it = f.copies.find(b);
    if (it == f.copies.end()) continue;
    const std::int64_t start = b * kImageBlock;
    const std::size_t lo = static_cast<std::size_t>(std::max(offset, start) - start);
    const std::size_t hi = static_cast<std::size_t>(std::min(offset + n, start + kImageBlock) - start);
    std::string& c = it->second;
    if (lo > c.size()) {  // a gap: the bytes between are not known
      f.copies.erase(it);
      --d.copy_blocks;
      continue;
    }
    if (hi > c.size()) c.resize(hi);
    std::memcpy(c.data() + lo, src + (start + static_cast<std::int64_t>(lo) - offset), hi - lo);
  }
}

// Forgets the copies of a file (all of them, or those past a new length).
void forget_copies(guard_dir& d, file_state& f, std::int64_t from_length = 0) {
  for (auto it = f.copies.begin(); it != f.copies.end();) {
    const std::int64_t start = it->first * kImageBlock;
    if (start >= from_length) {
      it = f.copies.erase(it);
      --d.copy_blocks;
      continue;
    }
    if (start + static_cast<std::int64_t>(it->second.size()) > from_length) {
      it->second.resize(static_cast<std::size_t>(from_length - start));
    }
    ++it;
  }
}

// Saves the old bytes of [from, to) of a tracked file that are not saved
// yet: from the block copies where they have them, else read from the file.
bool save_range(guard_dir& d, file_state& f, int fd, std::int64_t from, std::int64_t to) {
  to = std::min(to, f.old_length);
  if (from >= to) return true;
  auto copied = [&](std::int64_t b) {
    auto it = f.copies.find(b);
    return it != f.copies.end() &&
           static_cast<std::int64_t>(it->second.size()) >= std::min(kImageBlock, f.old_length - b * kImageBlock);
  };
  std::int64_t run = -1;  // first block of the run being collected
  bool run_copied = false;
  const std::int64_t last = (to - 1) / kImageBlock;
  for (std::int64_t b = from / kImageBlock; b <= last + 1; ++b) {
    const bool want = b <= last && f.saved.count(b) == 0;
    const bool c = want && copied(b);
    if (run >= 0 && (!want || c != run_copied)) {
      std::int64_t start = run * kImageBlock;
      std::int64_t end = std::min(b * kImageBlock, f.old_length);
      if (!add_entry(d, 'I', f.name, start, fd, end - start, run_copied ? &f.copies : nullptr)) return false;
      if (!run_copied) keep_copies(d, f, start, end);
      for (std::int64_t k = run; k < b; ++k) f.saved.insert(k);
      run = -1;
    }
    if (want && run < 0) {
      run = b;
      run_copied = c;
    }
  }
  return true;
}

// Makes f tracked by the running unit with its old length.
void track(guard_dir& d, file_state& f, std::int64_t old_length, bool created, bool untouched) {
  if (f.tracked_in != d.unit_serial) ++d.tracked;
  f.tracked_in = d.unit_serial;
  f.old_length = old_length;
  f.created = created;
  f.untouched = untouched;
  f.saved.clear();
}

int journal_change(guard_dir& d, file_state& f, int fd, const char* path, file_change kind,
                   std::int64_t offset, std::int64_t n) {
  try {
    bool tracked = f.tracked_in == d.unit_serial;
    if (kind == file_change::create) {
      if (tracked && !f.untouched) return 0;
      if (!file_exists(path)) {
        if (!add_entry(d, 'N', f.name, 0, -1, 0) || !write_pending(d)) return -1;
        track(d, f, 0, true, false);
        return 0;
      }
      // Emptied by its creation: all of it is old bytes.
      int rfd = file_open(path, open_mode::read_only);
      if (rfd < 0) return -1;
      const std::int64_t old_length = file_size(rfd);
      bool ok = old_length >= 0 && add_entry(d, 'L', f.name, old_length, -1, 0);
      if (ok) {
        track(d, f, old_length, false, false);
        ok = save_range(d, f, rfd, 0, old_length) && write_pending(d);
      }
      file_close(rfd);
      return ok ? 0 : -1;
    }
    if (!tracked && d.tracked == 0) {
      // The unit's first change: the old lengths of all the files whose
      // lengths are known go into its first journal write, so that the
      // first change of each of them later needs no write of its own.
      for (auto& [name, other] : d.files) {
        if (other.get() == &f || !other->length_known) continue;
        if (!add_entry(d, 'L', name, other->length, -1, 0)) return -1;
        track(d, *other, other->length, false, true);
      }
    }
    if (!tracked) {
      const std::int64_t old_length = f.length_known ? f.length : file_size(fd);
      if (old_length < 0 || !add_entry(d, 'L', f.name, old_length, -1, 0)) return -1;
      if (!f.length_known) {
        f.length_known = true;
        f.length = old_length;
      }
      track(d, f, old_length, false, false);
    }
    f.untouched = false;
    if (f.created) return 0;
    bool ok = true;
    if (kind == file_change::write) {
      ok = save_range(d, f, fd, offset, offset + n);
    } else if (kind == file_change::truncate) {
      ok = save_range(d, f, fd, offset, f.old_length);
    }  // write_free: the old bytes matter to nobody
    return ok && write_pending(d) ? 0 : -1;
  } catch (...) {
    return -1;
  }
}

// Where an observed descriptor's file belongs, kept per descriptor so that
// a write needs no string work (checked against the name it is given, as
// descriptors are used again after a close).
struct observed_file {
  std::string path;
  guard_dir* dir = nullptr;  // null: not a table file of an attached directory
  file_state* file = nullptr;
};
std::vector<observed_file> g_observed;
bool g_lengths_stale = false;  // a table was written outside a unit

const observed_file* observed(int fd, const char* path) {
  static observed_file scratch;
  observed_file* o = &scratch;
  if (fd >= 0) {
    if (static_cast<std::size_t>(fd) >= g_observed.size()) g_observed.resize(static_cast<std::size_t>(fd) + 1);
    o = &g_observed[static_cast<std::size_t>(fd)];
    if (o->path == path) return o;
  }
  std::string dir, name;
  o->path = path;
  split_path(path, dir, name);
  o->dir = find_spelling(dir);
  if (name == kLockFileName || name == kJournalFileName) o->dir = nullptr;
  o->file = o->dir != nullptr ? &state_of(*o->dir, name) : nullptr;
  return o;
}

int observe(int fd, const char* path, file_change kind, std::int64_t offset, std::int64_t n,
            const void* bytes) {
  if (g_dirs.empty() || g_replaying) return 0;
  if (g_unit_depth == 0 && !g_refused) {
    // Outside a unit nothing is journalled; the lengths known are dropped
    // before the next unit.
    g_lengths_stale = true;
    return 0;
  }
  const observed_file* o = nullptr;
  try {
    o = observed(fd, path);
  } catch (...) {
    return -1;
  }
  guard_dir* d = o->dir;
  if (d == nullptr) return 0;
  file_state& f = *o->file;
  if (kind == file_change::failed) {
    f.length_known = false;  // the length nor the bytes are known any more
    forget_copies(*d, f);
    return 0;
  }
  if (g_refused) return -1;
  if (journal_change(*d, f, fd, path, kind, offset, n) != 0) return -1;
  try {
    switch (kind) {
      case file_change::create:
        f.length_known = true;
        f.length = 0;
        forget_copies(*d, f);
        break;
      case file_change::truncate:
        f.length_known = true;
        f.length = offset;
        forget_copies(*d, f, offset);
        break;
      case file_change::write:
      case file_change::write_free:
        if (f.length_known) f.length = std::max(f.length, offset + n);
        if (bytes != nullptr) patch_copies(*d, f, offset, n, bytes);
        break;
      case file_change::failed: break;
    }
  } catch (...) {
    f.length_known = false;
    drop_copies(*d);
  }
  if (d->copy_blocks > kMaxCopyBlocks) drop_copies(*d);
  return 0;
}

// Puts the old bytes of a journal back: images newest first, then the old
// lengths, then the created files removed; the journal is removed last.
rdb_code replay(guard_dir& d) {
  std::string jpath = in_dir(d, kJournalFileName);
  if (open_journal(d, false) != 0) return file_exists(jpath.c_str()) ? kRdbOpenFailed : kRdbOk;
  const int jfd = d.journal_fd;
  std::vector<std::uint8_t> buf;
  std::int64_t size = file_size(jfd);
  bool read_ok = size >= 0;
  if (read_ok) {
    try {
      buf.resize(static_cast<std::size_t>(size));
    } catch (...) {
      return kRdbNoMemory;
    }
    read_ok = file_read_at(jfd, 0, buf.data(), buf.size()) == size;
  }
  if (!read_ok) return kRdbReadFailed;
  struct entry {
    char kind;
    std::string name;
    std::int64_t a;
    std::size_t data;
    std::size_t m;
  };
  std::vector<entry> entries;
  std::size_t at = kJournalHead;
  const std::uint64_t unit = buf.size() >= kJournalHead ? get_le(&buf[8], 8) : 0;
  if (buf.size() >= kJournalHead && std::memcmp(buf.data(), kJournalMagic, 8) == 0) {
    while (at + 2 <= buf.size()) {
      std::size_t k = buf[at + 1];
      std::size_t head = 2 + k + 12;
      if (at + head > buf.size()) break;
      std::size_t m = static_cast<std::size_t>(get_le(&buf[at + 2 + k + 8], 4));
      if (at + head + m + 4 > buf.size()) break;
      if (fnv(unit, &buf[at], head + m) != get_le(&buf[at + head + m], 4)) break;
      entry e{static_cast<char>(buf[at]),
              std::string(reinterpret_cast<const char*>(&buf[at + 2]), k),
              static_cast<std::int64_t>(get_le(&buf[at + 2 + k], 8)), at + head, m};
      if (e.name.find('/') != std::string::npos || e.name == kLockFileName ||
          e.name == kJournalFileName) {
        break;  // not a journal of ours
      }
      entries.push_back(std::move(e));
      at += head + m + 4;
    }
  }
  g_replaying = true;
  forget_files(d);
  rdb_code rc = kRdbOk;
  std::unordered_map<std::string, int> fds;
  auto open_named = [&](const std::string& name) {
    auto it = fds.find(name);
    if (it != fds.end()) return it->second;
    std::string p = in_dir(d, name.c_str());
    int fd = file_open(p.c_str(), open_mode::read_write);
    fds.emplace(name, fd);
    return fd;
  };
  for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
    if (e->kind != 'I') continue;
    int fd = open_named(e->name);
    if (fd < 0) continue;  // a file gone since is not brought back
    if (file_write_at(fd, e->a, &buf[e->data], e->m) != static_cast<std::int64_t>(e->m)) {
      rc = kRdbWriteFailed;
    }
  }
  for (const entry& e : entries) {
    if (e.kind != 'L') continue;
    int fd = open_named(e.name);
    if (fd >= 0 && file_truncate(fd, e.a) != 0) rc = kRdbWriteFailed;
  }
  for (auto& [name, fd] : fds) file_close(fd);
  for (const entry& e : entries) {
    if (e.kind != 'N') continue;
    std::string p = in_dir(d, e.name.c_str());
    if (file_exists(p.c_str()) && file_remove(p.c_str()) != 0) rc = kRdbWriteFailed;
  }
  g_replaying = false;
  d.seen_valid = false;  // the counter must be read: a dead program may have counted last
  if (rc == kRdbOk && !bump_counter(d)) rc = kRdbWriteFailed;
  if (rc == kRdbOk && !clear_journal(d)) rc = kRdbWriteFailed;
  return rc;
}

// ---- locks ----

void unlock(guard_dir& d) {
  if (d.lock_fd >= 0 && d.held != lock_kind::unlock) (void)file_lock(d.lock_fd, lock_kind::unlock, 0);
  d.held = lock_kind::unlock;
  d.kept = false;
}

// True when another program waits for the database (it holds the turnstile).
bool someone_waits(const guard_dir& d) { return d.lock_fd >= 0 && file_lock_taken(d.lock_fd, 1); }

// Takes the lock of kind through the turnstile. 0 or kRdbBusy.
rdb_code take(guard_dir& d, lock_kind kind) {
  if (d.lock_fd < 0) {
    d.held = kind;
    return kRdbOk;
  }
  if (d.held != lock_kind::unlock) unlock(d);
  // Nobody in the turnstile: nobody waits to be let in before this
  // program, so the lock is taken at once when it is free.
  if (!someone_waits(d) && file_lock(d.lock_fd, kind, 0, 0) == 0) {
    d.held = kind;
    return kRdbOk;
  }
  const long wait = wait_ms();
  if (file_lock(d.lock_fd, lock_kind::exclusive, wait, 1) != 0) return kRdbBusy;
  int r = file_lock(d.lock_fd, kind, wait, 0);
  (void)file_lock(d.lock_fd, lock_kind::unlock, 0, 1);
  if (r != 0) return kRdbBusy;
  d.held = kind;
  return kRdbOk;
}

// After a lock was taken: a dead unit's journal rolled back (under the
// exclusive lock), the caches dropped when another program changed the
// files. 0, kRdbBusy, or the roll-back's failure (the lock is then let go).
rdb_code settle(guard_dir& d) {
  std::uint64_t now = 0;
  if (!read_counter(d, &now)) {
    unlock(d);
    return kRdbReadFailed;
  }
  // With the counter as this program last saw it under a lock, no unit
  // has begun since, so none can have left a journal (every unit counts
  // before its first write; whoever removes the journal file counts too),
  // and the probe of the journal file is spared.
  const bool unchanged = d.seen_valid && now == d.seen;
  int found = d.lock_fd >= 0 && !unchanged ? journal_found(d) : 0;
  if (found < 0) {
    unlock(d);
    return kRdbReadFailed;
  }
  if (found > 0) {
    const lock_kind want = d.held;
    if (want != lock_kind::exclusive) {
      if (rdb_code rc = take(d, lock_kind::exclusive); rc != kRdbOk) return rc;
    }
    found = journal_found(d);
    if (found < 0) {
      unlock(d);
      return kRdbReadFailed;
    }
    if (found > 0) {
      rdb_code rc = replay(d);
      if (rc != kRdbOk) {
        unlock(d);
        return rc;
      }
      d.seen_valid = false;  // the files changed under every cache
    }
    if (want == lock_kind::shared && file_lock(d.lock_fd, lock_kind::shared, 0) == 0) {
      d.held = lock_kind::shared;
    }
    if (!read_counter(d, &now)) {
      unlock(d);
      return kRdbReadFailed;
    }
  }
  if (!d.seen_valid || now != d.seen) {
    if (d.seen_valid || d.tables > 0) {
      rdb_code rc = reload_caches();
      if (rc != kRdbOk) {
        unlock(d);
        return rc;
      }
    }
    d.seen = now;
    d.seen_valid = true;
  }
  return kRdbOk;
}

rdb_code take_settled(guard_dir& d, lock_kind kind) {
  rdb_code rc = take(d, kind);
  if (rc == kRdbOk) rc = settle(d);
  return rc;
}

bool locked_for_writing() { return g_unit_depth > 0 || g_hold > 0; }

void drop_unused_dirs() {
  for (std::size_t i = g_dirs.size(); i-- > 0;) {
    guard_dir& d = *g_dirs[i];
    if (d.tables > 0) continue;
    // The last program to leave removes the (ended) journal file: when no
    // other program holds the database, none has it open.
    if (d.journal_fd >= 0 && d.lock_fd >= 0 &&
        file_lock(d.lock_fd, lock_kind::exclusive, 0) == 0) {
      d.held = lock_kind::exclusive;
      // Counted first (from the file's counter: this program's may be
      // old), so that a program that still has the removed file open
      // looks for the journal again before its next unit.
      d.seen_valid = false;
      if (journal_found(d) == 0 && bump_counter(d)) {
        std::string jpath = in_dir(d, kJournalFileName);
        (void)file_remove(jpath.c_str());
      }
    }
    close_journal(d);
    unlock(d);
    file_unmap(d.counter_map, 8);
    d.counter_map = nullptr;
    file_close(d.lock_fd);
    for (observed_file& o : g_observed) {
      if (o.dir == &d) o = observed_file{};
    }
    g_dirs.erase(g_dirs.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (g_dirs.empty()) file_set_change_observer(nullptr);
}

// The directory of table_path, attached (lock file open) when new.
guard_dir* attach(const char* table_path, rdb_code* rc) {
  *rc = kRdbOk;
  std::string dir, name;
  split_path(table_path, dir, name);
  if (guard_dir* d = find_spelling(dir)) return d;
  std::string real;
  if (!file_real_path(dir.c_str(), &real)) return nullptr;  // no directory: the open fails
  for (auto& d : g_dirs) {
    if (d->real == real) {
      d->spellings.push_back(dir);
      return d.get();
    }
  }
  auto d = std::make_unique<guard_dir>();
  d->real = real;
  d->spellings.push_back(dir);
  std::string lock = in_dir(*d, kLockFileName);
  d->lock_fd = file_open(lock.c_str(), open_mode::read_write);
  if (d->lock_fd < 0 && errno == ENOENT) {
    d->lock_fd = file_open(lock.c_str(), open_mode::create_new);
    if (d->lock_fd < 0 && errno == EEXIST) d->lock_fd = file_open(lock.c_str(), open_mode::read_write);
  }
  d->lock_writable = d->lock_fd >= 0;
  if (d->lock_writable) {
    // The counter is read and counted at every unit: through a mapping, no
    // system call. Without one, through reads and writes.
    d->counter_map = static_cast<std::uint8_t*>(file_map_shared(d->lock_fd, 8));
  }
  if (d->lock_fd < 0) {
    if (errno != EACCES && errno != EROFS && errno != EPERM) {
      *rc = kRdbOpenFailed;
      return nullptr;
    }
    // A directory nobody can write: readers go without a lock.
    d->lock_fd = file_open(lock.c_str(), open_mode::read_only);
  }
  g_dirs.push_back(std::move(d));
  // Files seen before as outside every attached directory may be in this one.
  for (observed_file& o : g_observed) {
    if (o.dir == nullptr) o = observed_file{};
  }
  file_set_change_observer(observe);
  return g_dirs.back().get();
}

}  // namespace

rdb_code rdb_guard_enter(const char* table_path) {
  rdb_code rc = kRdbOk;
  guard_dir* d = nullptr;
  try {
    d = attach(table_path, &rc);
  } catch (...) {
    return kRdbNoMemory;
  }
  if (d == nullptr) return rc;
  if (locked_for_writing()) {
    if (g_refused || d->held == lock_kind::exclusive) return kRdbOk;
    rc = take_settled(*d, lock_kind::exclusive);
    if (rc == kRdbOk && !bump_counter(*d)) rc = kRdbWriteFailed;
  } else if (d->held == lock_kind::unlock) {
    rc = take_settled(*d, lock_kind::shared);
  }
  if (rc != kRdbOk && d->tables == 0) drop_unused_dirs();
  return rc;
}

void rdb_guard_leave(const char* table_path, bool opened) {
  std::string dir, name;
  split_path(table_path, dir, name);
  guard_dir* d = find_spelling(dir);
  if (d == nullptr) return;
  if (opened) ++d->tables;
  if (locked_for_writing()) return;
  if (d->tables == 0) {
    drop_unused_dirs();
  } else if (g_writer) {
    unlock(*d);
  }
}

void rdb_guard_closed(const char* table_path) {
  std::string dir, name;
  split_path(table_path, dir, name);
  guard_dir* d = find_spelling(dir);
  if (d == nullptr) return;
  if (d->tables > 0) --d->tables;
  if (d->tables == 0 && !locked_for_writing()) drop_unused_dirs();
}

rdb_code rdb_unit_begin() {
  if (g_unit_depth++ > 0) return g_refused ? kRdbBusy : kRdbOk;
  g_writer = true;
  for (auto& d : g_dirs) {
    ++d->unit_serial;  // no file is tracked by the new unit yet
    d->tracked = 0;
  }
  if (g_lengths_stale) {
    for (auto& d : g_dirs) {
      forget_files(*d);
    }
    g_lengths_stale = false;
  }
  if (g_hold > 0) {
    // The exclusive lock is held already; the unit still gets a count of
    // its own (see below).
    for (auto& d : g_dirs) {
      if (!bump_counter(*d)) {
        g_refused = true;
        return kRdbWriteFailed;
      }
    }
    return kRdbOk;
  }
  // Directories in a fixed order, so that two programs never wait on each other.
  std::vector<guard_dir*> order;
  for (auto& d : g_dirs) order.push_back(d.get());
  std::sort(order.begin(), order.end(), [](const guard_dir* x, const guard_dir* y) { return x->real < y->real; });
  for (guard_dir* d : order) {
    // Kept since the last unit, and nobody came: nobody can have changed
    // anything, and the counter already tells the others of this program's
    // changes.
    if (d->kept && d->held == lock_kind::exclusive && !someone_waits(*d)) {
      // Still counted: the count names the unit in its journal, so that
      // the entries of an earlier unit further on in the file never pass
      // for this one's.
      if (!bump_counter(*d)) {
        for (guard_dir* u : order) unlock(*u);
        g_refused = true;
        return kRdbWriteFailed;
      }
      continue;
    }
    // The counter counts every unit from its start: nothing of the unit
    // can then be written without every other program seeing a change.
    rdb_code rc = take_settled(*d, lock_kind::exclusive);
    if (rc == kRdbOk && !bump_counter(*d)) rc = kRdbWriteFailed;
    if (rc != kRdbOk) {
      for (guard_dir* u : order) unlock(*u);
      g_refused = true;
      return rc;
    }
  }
  return kRdbOk;
}

rdb_code rdb_unit_end(bool restore) {
  if (g_unit_depth == 0) return kRdbOk;
  if (--g_unit_depth > 0) return kRdbOk;
  if (g_refused) {
    g_refused = false;
    drop_unused_dirs();
    return kRdbOk;
  }
  rdb_code first = kRdbOk;
  bool restored = false;
  for (auto& dp : g_dirs) {
    guard_dir& d = *dp;
    d.tracked = 0;
    if (!d.journal_live) continue;
    rdb_code rc = kRdbOk;
    if (restore) {
      rc = replay(d);
      restored = true;
    } else if (!clear_journal(d)) {
      rc = kRdbWriteFailed;
    }
    d.journal_live = false;
    if (rc != kRdbOk) {
      d.seen_valid = false;  // the journal may still be there: look at the next lock
      if (first == kRdbOk) first = rc;
    }
  }
  if (restored) {
    rdb_code rc = reload_caches();
    if (first == kRdbOk) first = rc;
  }
  if (g_hold == 0) {
    for (auto& d : g_dirs) {
      if (g_keep && first == kRdbOk && d->tables > 0 && d->held == lock_kind::exclusive &&
          !someone_waits(*d)) {
        d->kept = true;
      } else {
        unlock(*d);
      }
    }
    drop_unused_dirs();
  }
  return first;
}

bool rdb_unit_active() { return g_unit_depth > 0; }

void rdb_guard_keep_between_units(bool keep) {
  g_keep = keep;
  if (!keep && g_unit_depth == 0 && g_hold == 0) {
    for (auto& d : g_dirs)
      if (d->kept) unlock(*d);
  }
}

void rdb_guard_on_reload(void (*hook)()) {
  if (std::find(g_hooks.begin(), g_hooks.end(), hook) == g_hooks.end()) g_hooks.push_back(hook);
}

rdb_code rdb_guard_hold_begin() {
  if (g_hold > 0 || g_unit_depth > 0) {
    ++g_hold;
    return kRdbOk;
  }
  g_writer = true;
  for (auto& d : g_dirs) {
    rdb_code rc = take_settled(*d, lock_kind::exclusive);
    if (rc == kRdbOk && !bump_counter(*d)) rc = kRdbWriteFailed;
    if (rc != kRdbOk) {
      for (auto& u : g_dirs) unlock(*u);
      return rc;
    }
  }
  ++g_hold;
  return kRdbOk;
}

void rdb_guard_hold_end() {
  if (g_hold == 0 || --g_hold > 0 || g_unit_depth > 0) return;
  for (auto& d : g_dirs) unlock(*d);
  drop_unused_dirs();
}

}  // namespace mox
