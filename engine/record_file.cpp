// Record files over the narrow file interface. The bitmap of each open file
// lives in memory; every change is written through at once (the record first,
// then its bitmap byte), and a failed write leaves the memory copy as the file
// is, so a failure never leaves a bit set for a record that was not stored.
#include "engine/record_file.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/file_io.h"

namespace mox {
namespace {

// One open record file, shared by every handle that opened it.
struct recfile_state {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  int bmp = -1;
  int dat = -1;
  int refs = 0;
  int length = 0;                    // record length L
  std::vector<std::uint8_t> bitmap;  // B bytes
  std::int32_t used = 0;             // set bits
  int first_free = 0;                // every byte below this one is 0xFF
  // The last record read or written whole, as the .dat holds it (-1: none),
  // so that reading a row just read or written needs no file read.
  std::int32_t cached_n = -1;
  std::vector<std::uint8_t> cached;
  // The lengths of the .bmp and .dat as this process left them (-1: not
  // known, asked of the file when needed), so that the room check before a
  // growth needs only the free-space query.
  std::int64_t bmp_size = -1;
  std::int64_t dat_size = -1;
  // The free space of the drive at the last query, less what this table's
  // growths took since, and how many more growths may go by on it.
  std::uint64_t space_left = 0;
  int space_reuses = 0;
};

// A growth this far inside the space seen at the last query needs no new
// query (for at most kSpaceReuses growths in a row): nearer a full drive
// every growth asks again.
constexpr std::uint64_t kSpaceMargin = 64ull << 20;
constexpr int kSpaceReuses = 64;

// Takes a copy of record n as the .dat now holds it.
void cache_record(recfile_state& st, std::int32_t n, const void* rec) {
  try {
    st.cached.resize(static_cast<std::size_t>(st.length));
  } catch (const std::bad_alloc&) {
    st.cached_n = -1;
    return;
  }
  std::copy_n(static_cast<const std::uint8_t*>(rec), st.length, st.cached.begin());
  st.cached_n = n;
}

// rdb_disk_check for the state's files, with the lengths it knows.
rdb_code room_for(recfile_state& st, std::int64_t bmp_add, std::int64_t dat_add) {
  const std::uint64_t need = static_cast<std::uint64_t>(std::max<std::int64_t>(bmp_add, 0)) +
                             static_cast<std::uint64_t>(std::max<std::int64_t>(dat_add, 0));
  if (st.space_reuses > 0 && st.space_left > kSpaceMargin + need) {
    st.space_left -= need;
    --st.space_reuses;
    return kRdbOk;
  }
  if (st.bmp_size < 0) st.bmp_size = file_size(st.bmp);
  if (st.dat_size < 0) st.dat_size = file_size(st.dat);
  std::uint64_t free_bytes = 0;
  rdb_code rc = rdb_disk_space_check(st.bmp, st.bmp_size, st.dat_size, bmp_add, dat_add, &free_bytes);
  st.space_reuses = rc == kRdbOk && free_bytes > need ? kSpaceReuses : 0;
  st.space_left = rc == kRdbOk && free_bytes > need ? free_bytes - need : 0;
  return rc;
}

// After a growth was written: the files are at least this long.
void note_lengths(recfile_state& st, std::int64_t bmp_end, std::int64_t dat_end) {
  if (st.bmp_size >= 0) st.bmp_size = std::max(st.bmp_size, bmp_end);
  if (st.dat_size >= 0) st.dat_size = std::max(st.dat_size, dat_end);
}

// After a cut back (or a failed write that may have grown a file).
void forget_lengths(recfile_state& st) {
  st.bmp_size = -1;
  st.dat_size = -1;
  st.space_reuses = 0;  // the drive may have filled: ask at the next growth
}

std::vector<std::unique_ptr<recfile_state>>& open_files() {
  static std::vector<std::unique_ptr<recfile_state>> files;
  return files;
}

recfile_state* find_state(int bmp) {
  if (bmp < 0) return nullptr;
  for (auto& f : open_files()) {
    if (f->bmp == bmp) return f.get();
  }
  return nullptr;
}

void put_u16(std::uint8_t* p, unsigned v) {
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

unsigned get_u16(const std::uint8_t* p) { return p[0] | (static_cast<unsigned>(p[1]) << 8); }

// Writes and truncations of record and bitmap files made by this process
// (rdb_record_changes).
std::uint64_t g_changes = 0;

bool write_all(int fd, std::int64_t offset, const void* buf, std::size_t n) {
  ++g_changes;
  return file_write_at(fd, offset, buf, n) == static_cast<std::int64_t>(n);
}

// write_all into record slots that are not in use (their old bytes matter to
// nobody, so the undo journal need not keep them).
bool write_free_slots(int fd, std::int64_t offset, const void* buf, std::size_t n) {
  ++g_changes;
  return file_write_free_at(fd, offset, buf, n) == static_cast<std::int64_t>(n);
}

// Cuts a record or bitmap file back to length (a change, as a write is).
void cut_file(int fd, std::int64_t length) {
  ++g_changes;
  (void)file_truncate(fd, length);
}

std::int64_t record_offset(const recfile_state& st, std::int32_t n) {
  return static_cast<std::int64_t>(n) * st.length;
}

// Slot n must be in range; true when its bit is set.
bool bit_set(const recfile_state& st, std::int32_t n) {
  return (st.bitmap[static_cast<std::size_t>(n / 8)] & (0x80u >> (n % 8))) != 0;
}

// Writes one bitmap byte through and, on success, takes it into memory.
bool store_bitmap_byte(recfile_state& st, int k, std::uint8_t value) {
  if (!write_all(st.bmp, kBitmapHeaderBytes + k, &value, 1)) return false;
  std::uint8_t old = st.bitmap[static_cast<std::size_t>(k)];
  st.used += std::popcount(static_cast<unsigned>(value)) - std::popcount(static_cast<unsigned>(old));
  st.bitmap[static_cast<std::size_t>(k)] = value;
  return true;
}

// Puts rec into a free bit of byte k (which has one), record first.
rdb_code take_slot(recfile_state& st, int k, const void* rec, std::int32_t* out_n) {
  std::uint8_t byte = st.bitmap[static_cast<std::size_t>(k)];
  int b = 0;
  while (byte & (0x80u >> b)) ++b;
  std::int32_t n = 8 * k + b;
  if (st.cached_n == n) st.cached_n = -1;
  if (!write_free_slots(st.dat, record_offset(st, n), rec, static_cast<std::size_t>(st.length))) {
    return kRdbWriteFailed;
  }
  cache_record(st, n, rec);
  if (!store_bitmap_byte(st, k, static_cast<std::uint8_t>(byte | (0x80u >> b)))) {
    return kRdbWriteFailed;
  }
  *out_n = n;
  return kRdbOk;
}

// Adds one bitmap byte (its first slot taken by rec) and 8 records. On any
// failure the files are cut back to their old lengths.
rdb_code grow(recfile_state& st, const void* rec, std::int32_t* out_n) {
  std::vector<std::uint8_t> group;
  try {
    group.assign(static_cast<std::size_t>(st.length) * 8, 0);
    st.bitmap.reserve(st.bitmap.size() + 1);
  } catch (const std::bad_alloc&) {
    return kRdbNoMemory;
  }
  if (room_for(st, 1, static_cast<std::int64_t>(st.length) * 8) != 0) {
    return kRdbDiskFull;
  }
  int b = static_cast<int>(st.bitmap.size());
  if (b >= kMaxBitmapBytes) return kRdbFileFull;
  std::copy_n(static_cast<const std::uint8_t*>(rec), st.length, group.begin());
  std::int64_t dat_end = static_cast<std::int64_t>(b) * 8 * st.length;
  std::int64_t bmp_end = kBitmapHeaderBytes + b;
  if (!write_all(st.dat, dat_end, group.data(), group.size())) {
    cut_file(st.dat, dat_end);
    forget_lengths(st);
    return kRdbWriteFailed;
  }
  std::uint8_t first = 0x80;
  std::uint8_t header[kBitmapHeaderBytes];
  put_u16(header, static_cast<unsigned>(st.length));
  put_u16(header + 2, static_cast<unsigned>(b + 1));
  if (!write_all(st.bmp, bmp_end, &first, 1) || !write_all(st.bmp, 0, header, sizeof header)) {
    cut_file(st.bmp, bmp_end);
    cut_file(st.dat, dat_end);
    forget_lengths(st);
    return kRdbWriteFailed;
  }
  note_lengths(st, bmp_end + 1, dat_end + static_cast<std::int64_t>(group.size()));
  st.bitmap.push_back(first);
  ++st.used;
  cache_record(st, 8 * b, rec);
  *out_n = 8 * b;
  return kRdbOk;
}

// Reads the header and bitmap of st's files into st (record length, bitmap,
// counts, lengths; no cached record). 0; 2; 7; 9 the header is invalid or
// the .dat shorter than the header says.
rdb_code load_bitmap(recfile_state& st) {
  std::uint8_t header[kBitmapHeaderBytes];
  std::int64_t got = file_read_at(st.bmp, 0, header, sizeof header);
  if (got < 0) return kRdbReadFailed;
  if (got != kBitmapHeaderBytes) return kRdbCorrupt;
  int length = static_cast<int>(get_u16(header));
  int b = static_cast<int>(get_u16(header + 2));
  if (length < 1 || b < 1) return kRdbCorrupt;
  std::vector<std::uint8_t> bitmap;
  try {
    bitmap.resize(static_cast<std::size_t>(b));
  } catch (const std::bad_alloc&) {
    return kRdbNoMemory;
  }
  got = file_read_at(st.bmp, kBitmapHeaderBytes, bitmap.data(), bitmap.size());
  if (got < 0) return kRdbReadFailed;
  if (got != b) return kRdbCorrupt;
  // A .dat longer than 8*B records is tolerated (a growth cut short before
  // its bitmap byte was written); a shorter one would lose rows.
  std::int64_t dat_size = file_size(st.dat);
  if (dat_size < 0) return kRdbReadFailed;
  if (dat_size < static_cast<std::int64_t>(b) * 8 * length) return kRdbCorrupt;
  st.length = length;
  st.bitmap = std::move(bitmap);
  st.bmp_size = -1;
  st.dat_size = dat_size;
  st.cached_n = -1;
  st.used = 0;
  for (std::uint8_t byte : st.bitmap) st.used += std::popcount(static_cast<unsigned>(byte));
  st.first_free = 0;
  while (st.first_free < b && st.bitmap[static_cast<std::size_t>(st.first_free)] == 0xFF) {
    ++st.first_free;
  }
  return kRdbOk;
}

void close_fds(int bmp, int dat) {
  file_close(bmp);
  file_close(dat);
}

}  // namespace

rdb_code rdb_recfile_create(const char* path, int length, rdb_recfile* out) {
  *out = rdb_recfile{};
  std::string bmp_name, dat_name;
  try {
    bmp_name = std::string(path) + ".bmp";
    dat_name = std::string(path) + ".dat";
  } catch (const std::bad_alloc&) {
    return kRdbNoMemory;
  }
  if (length < 1 || length > kMaxRecordLength) return kRdbBadArgument;
  std::vector<std::uint8_t> zeros;
  try {
    zeros.assign(static_cast<std::size_t>(length) * 8, 0);
  } catch (const std::bad_alloc&) {
    return kRdbNoMemory;
  }
  int bmp = file_open(bmp_name.c_str(), open_mode::create_new);
  if (bmp < 0) return kRdbOpenFailed;
  int dat = file_open(dat_name.c_str(), open_mode::create_new);
  if (dat < 0) {
    file_close(bmp);
    file_remove(bmp_name.c_str());
    return kRdbOpenFailed;
  }
  auto fail = [&](rdb_code rc) {
    close_fds(bmp, dat);
    file_remove(bmp_name.c_str());
    file_remove(dat_name.c_str());
    return rc;
  };
  rdb_code rc = rdb_disk_check(bmp, dat, kBitmapHeaderBytes + 1, static_cast<std::int64_t>(length) * 8);
  if (rc != 0) return fail(rc);
  std::uint8_t head[kBitmapHeaderBytes + 1];
  put_u16(head, static_cast<unsigned>(length));
  put_u16(head + 2, 1);
  head[4] = 0;
  if (!write_all(bmp, 0, head, sizeof head) || !write_all(dat, 0, zeros.data(), zeros.size())) {
    return fail(kRdbWriteFailed);
  }
  int c1 = file_close(bmp);
  int c2 = file_close(dat);
  bmp = dat = -1;
  if (c1 != 0 || c2 != 0) return fail(kRdbWriteFailed);
  rc = rdb_recfile_open(path, out);
  if (rc != 0) return fail(rc);
  return kRdbOk;
}

rdb_code rdb_recfile_open(const char* path, rdb_recfile* out) {
  *out = rdb_recfile{};
  std::string bmp_name, dat_name;
  try {
    bmp_name = std::string(path) + ".bmp";
    dat_name = std::string(path) + ".dat";
    open_files().reserve(open_files().size() + 1);
  } catch (const std::bad_alloc&) {
    return kRdbNoMemory;
  }
  int bmp = file_open(bmp_name.c_str(), open_mode::read_write);
  if (bmp < 0) return kRdbOpenFailed;
  std::uint64_t device = 0, inode = 0;
  if (file_identity(bmp, &device, &inode) != 0) {
    file_close(bmp);
    return kRdbOpenFailed;
  }
  for (auto& f : open_files()) {
    if (f->device == device && f->inode == inode) {
      // Already open in this process: share its descriptors and bitmap.
      file_close(bmp);
      ++f->refs;
      *out = rdb_recfile{f->bmp, f->dat};
      return kRdbOk;
    }
  }
  int dat = file_open(dat_name.c_str(), open_mode::read_write);
  if (dat < 0) {
    file_close(bmp);
    return kRdbOpenFailed;
  }
  auto fail = [&](rdb_code rc) {
    close_fds(bmp, dat);
    return rc;
  };
  std::unique_ptr<recfile_state> st;
  try {
    st = std::make_unique<recfile_state>();
  } catch (const std::bad_alloc&) {
    return fail(kRdbNoMemory);
  }
  st->device = device;
  st->inode = inode;
  st->bmp = bmp;
  st->dat = dat;
  st->refs = 1;
  if (rdb_code rc = load_bitmap(*st); rc != kRdbOk) return fail(rc);
  *out = rdb_recfile{bmp, dat};
  open_files().push_back(std::move(st));  // capacity reserved above
  return kRdbOk;
}

rdb_code rdb_recfile_close(rdb_recfile* rf) {
  recfile_state* st = find_state(rf->bmp);
  *rf = rdb_recfile{};
  if (st == nullptr) return kRdbNotOpen;
  if (--st->refs > 0) return kRdbOk;
  int c1 = file_close(st->bmp);
  int c2 = file_close(st->dat);
  auto& files = open_files();
  files.erase(std::find_if(files.begin(), files.end(),
                           [st](const std::unique_ptr<recfile_state>& f) { return f.get() == st; }));
  return (c1 != 0 || c2 != 0) ? kRdbWriteFailed : kRdbOk;
}

rdb_code rdb_read_record(const rdb_recfile& rf, std::int32_t n, void* buf) {
  if (n < 0) return kRdbBadArgument;
  recfile_state* st = find_state(rf.bmp);
  if (st == nullptr || rf.dat < 0) return kRdbNotOpen;
  if (n / 8 >= static_cast<std::int32_t>(st->bitmap.size()) || !bit_set(*st, n)) return kRdbNotFound;
  if (n == st->cached_n) {
    std::copy_n(st->cached.begin(), st->length, static_cast<std::uint8_t*>(buf));
    return kRdbOk;
  }
  std::int64_t got = file_read_at(st->dat, record_offset(*st, n), buf, static_cast<std::size_t>(st->length));
  if (got != st->length) return kRdbReadFailed;
  cache_record(*st, n, buf);
  return kRdbOk;
}

rdb_code rdb_write_record(const rdb_recfile& rf, const void* rec, std::int32_t n) {
  if (n < 0) return kRdbBadArgument;
  recfile_state* st = find_state(rf.bmp);
  if (st == nullptr || rf.dat < 0) return kRdbNotOpen;
  if (n / 8 >= static_cast<std::int32_t>(st->bitmap.size()) || !bit_set(*st, n)) return kRdbNotFound;
  if (st->cached_n == n) st->cached_n = -1;
  if (!write_all(st->dat, record_offset(*st, n), rec, static_cast<std::size_t>(st->length))) {
    return kRdbWriteFailed;
  }
  cache_record(*st, n, rec);
  return kRdbOk;
}

rdb_code rdb_insert_record(const rdb_recfile& rf, const void* rec, std::int32_t* out_n) {
  recfile_state* st = find_state(rf.bmp);
  if (st == nullptr || rf.dat < 0) return kRdbNotOpen;
  int b = static_cast<int>(st->bitmap.size());
  int k = st->first_free;
  while (k < b && st->bitmap[static_cast<std::size_t>(k)] == 0xFF) ++k;
  st->first_free = k;
  if (k < b) return take_slot(*st, k, rec, out_n);
  return grow(*st, rec, out_n);
}

rdb_code rdb_insert_records(const rdb_recfile& rf, const void* recs, int count,
                            std::int32_t* out_n, int* failed_at) {
  if (failed_at != nullptr) *failed_at = 0;
  recfile_state* st = find_state(rf.bmp);
  if (st == nullptr || rf.dat < 0) return kRdbNotOpen;
  if (count <= 0) return kRdbOk;
  const auto* rows = static_cast<const std::uint8_t*>(recs);
  const std::size_t length = static_cast<std::size_t>(st->length);
  const int old_b = static_cast<int>(st->bitmap.size());
  // Choose the slots as single inserts would: the first free bit each time,
  // a new group of 8 when every bit is taken. Nothing is freed in between,
  // so the slots ascend and only the byte being filled can change again.
  std::vector<std::uint8_t> staged;  // new values of bytes first_k .. last_k
  int k = st->first_free;
  while (k < old_b && st->bitmap[static_cast<std::size_t>(k)] == 0xFF) ++k;
  const int first_k = k;
  auto byte_at = [&](int byte) -> std::uint8_t {
    return byte < old_b ? st->bitmap[static_cast<std::size_t>(byte)] : 0;
  };
  try {
    std::uint8_t cur = byte_at(k);
    for (int j = 0; j < count; ++j) {
      while (cur == 0xFF) {
        staged.push_back(cur);
        ++k;
        cur = byte_at(k);
      }
      if (k >= old_b && k >= kMaxBitmapBytes) {
        if (failed_at != nullptr) *failed_at = j;
        return kRdbFileFull;
      }
      int b = 0;
      while (cur & (0x80u >> b)) ++b;
      cur = static_cast<std::uint8_t>(cur | (0x80u >> b));
      out_n[j] = 8 * k + b;
    }
    staged.push_back(cur);
  } catch (const std::bad_alloc&) {
    return kRdbNoMemory;
  }
  const int last_k = k;
  const int new_b = std::max(old_b, last_k + 1);
  const std::int64_t dat_end = static_cast<std::int64_t>(old_b) * 8 * st->length;
  const std::int64_t bmp_end = kBitmapHeaderBytes + old_b;
  if (new_b > old_b) {
    if (room_for(*st, new_b - old_b, static_cast<std::int64_t>(new_b - old_b) * 8 * st->length) != 0) {
      if (failed_at != nullptr) *failed_at = static_cast<int>(std::upper_bound(out_n, out_n + count, 8 * old_b - 1) - out_n);
      return kRdbDiskFull;
    }
  }
  try {
    st->bitmap.reserve(static_cast<std::size_t>(new_b));
  } catch (const std::bad_alloc&) {
    return kRdbNoMemory;
  }
  auto cut_back = [&] {
    if (new_b > old_b) {
      cut_file(st->bmp, bmp_end);
      cut_file(st->dat, dat_end);
      forget_lengths(*st);
    }
  };
  st->cached_n = -1;
  // Records first, one write per run of adjacent slots; the run that reaches
  // the new groups carries their zero slots up to the end of the file.
  std::vector<std::uint8_t> tail;
  for (int j = 0; j < count;) {
    int e = j + 1;
    while (e < count && out_n[e] == out_n[e - 1] + 1) ++e;
    const std::int64_t at = static_cast<std::int64_t>(out_n[j]) * st->length;
    bool ok;
    if (e == count && new_b > old_b) {
      const std::int64_t end = static_cast<std::int64_t>(new_b) * 8 * st->length;
      try {
        tail.assign(static_cast<std::size_t>(end - at), 0);
      } catch (const std::bad_alloc&) {
        return kRdbNoMemory;
      }
      std::copy_n(rows + static_cast<std::size_t>(j) * length, static_cast<std::size_t>(e - j) * length, tail.begin());
      ok = write_free_slots(st->dat, at, tail.data(), tail.size());
    } else {
      ok = write_free_slots(st->dat, at, rows + static_cast<std::size_t>(j) * length,
                            static_cast<std::size_t>(e - j) * length);
    }
    if (!ok) {
      if (new_b > old_b) {
        cut_file(st->dat, dat_end);
        forget_lengths(*st);
      }
      if (failed_at != nullptr) *failed_at = j;
      return kRdbWriteFailed;
    }
    j = e;
  }
  // Then the bitmap bytes in one write, and the header when the file grew.
  // A failure puts the old bytes back and cuts the files to their old lengths.
  auto restore_bits = [&] {
    if (first_k < old_b) {
      const int n = std::min(last_k + 1, old_b) - first_k;
      (void)write_all(st->bmp, kBitmapHeaderBytes + first_k, st->bitmap.data() + first_k,
                      static_cast<std::size_t>(n));
    }
    cut_back();
  };
  if (!write_all(st->bmp, kBitmapHeaderBytes + first_k, staged.data(), staged.size())) {
    restore_bits();
    return kRdbWriteFailed;
  }
  if (new_b > old_b) {
    std::uint8_t header[kBitmapHeaderBytes];
    put_u16(header, static_cast<unsigned>(st->length));
    put_u16(header + 2, static_cast<unsigned>(new_b));
    if (!write_all(st->bmp, 0, header, sizeof header)) {
      restore_bits();
      return kRdbWriteFailed;
    }
  }
  if (new_b > old_b) {
    note_lengths(*st, kBitmapHeaderBytes + new_b, static_cast<std::int64_t>(new_b) * 8 * st->length);
  }
  st->bitmap.resize(static_cast<std::size_t>(new_b), 0);  // capacity reserved above
  for (int i = 0; i < static_cast<int>(staged.size()); ++i) {
    std::uint8_t& byte = st->bitmap[static_cast<std::size_t>(first_k + i)];
    st->used += std::popcount(static_cast<unsigned>(staged[static_cast<std::size_t>(i)])) -
                std::popcount(static_cast<unsigned>(byte));
    byte = staged[static_cast<std::size_t>(i)];
  }
  st->first_free = first_k;
  return kRdbOk;
}

std::int32_t rdb_next_free_slot(const rdb_recfile& rf) {
  recfile_state* st = find_state(rf.bmp);
  if (st == nullptr || rf.dat < 0) return -1;
  const int b = static_cast<int>(st->bitmap.size());
  int k = st->first_free;
  while (k < b && st->bitmap[static_cast<std::size_t>(k)] == 0xFF) ++k;
  if (k == b) return 8 * b;
  const std::uint8_t byte = st->bitmap[static_cast<std::size_t>(k)];
  int bit = 0;
  while (byte & (0x80u >> bit)) ++bit;
  return 8 * k + bit;
}

rdb_code rdb_append_record(const rdb_recfile& rf, const void* rec, std::int32_t* out_n) {
  recfile_state* st = find_state(rf.bmp);
  if (st == nullptr || rf.dat < 0) return kRdbNotOpen;
  int last = static_cast<int>(st->bitmap.size()) - 1;
  if (st->bitmap[static_cast<std::size_t>(last)] != 0xFF) return take_slot(*st, last, rec, out_n);
  return grow(*st, rec, out_n);
}

rdb_code rdb_delete_record(const rdb_recfile& rf, std::int32_t n) {
  if (n < 0) return kRdbBadArgument;
  recfile_state* st = find_state(rf.bmp);
  if (st == nullptr) return kRdbNotOpen;
  if (n / 8 >= static_cast<std::int32_t>(st->bitmap.size()) || !bit_set(*st, n)) return kRdbOk;
  int k = n / 8;
  auto value = static_cast<std::uint8_t>(st->bitmap[static_cast<std::size_t>(k)] & ~(0x80u >> (n % 8)));
  // The slot's bytes still matter to an undo of the deletion, which a later
  // insert into the free slot would overwrite (write_free_slots).
  if (file_note_freed(st->dat, record_offset(*st, n), static_cast<std::size_t>(st->length)) != 0) {
    return kRdbWriteFailed;
  }
  if (!store_bitmap_byte(*st, k, value)) return kRdbWriteFailed;
  if (st->cached_n == n) st->cached_n = -1;
  st->first_free = std::min(st->first_free, k);
  return kRdbOk;
}

rdb_code rdb_read_next_used(const rdb_recfile& rf, std::int32_t n, void* buf, std::int32_t* out_n) {
  if (n < 0) return kRdbBadArgument;
  recfile_state* st = find_state(rf.bmp);
  if (st == nullptr || rf.dat < 0) return kRdbNotOpen;
  std::int32_t end = static_cast<std::int32_t>(st->bitmap.size()) * 8;
  while (n < end) {
    std::uint8_t byte = st->bitmap[static_cast<std::size_t>(n / 8)];
    // The rest of this byte from bit n mod 8 on.
    unsigned rest = static_cast<unsigned>(byte) & (0xFFu >> (n % 8));
    if (rest != 0) {
      std::int32_t found = (n / 8) * 8 + (std::countl_zero(static_cast<std::uint8_t>(rest)));
      rdb_code rc = rdb_read_record(rf, found, buf);
      if (rc == kRdbOk) *out_n = found;
      return rc;
    }
    n = (n / 8 + 1) * 8;
  }
  return kRdbNotFound;
}

int rdb_record_length(const rdb_recfile& rf) {
  recfile_state* st = find_state(rf.bmp);
  return st ? st->length : 0;
}

int rdb_bitmap_bytes(const rdb_recfile& rf) {
  recfile_state* st = find_state(rf.bmp);
  return st ? static_cast<int>(st->bitmap.size()) : 0;
}

std::int32_t rdb_count_records(const rdb_recfile& rf) {
  recfile_state* st = find_state(rf.bmp);
  return st ? st->used : -1;
}

std::uint64_t rdb_record_changes() { return g_changes; }

bool rdb_record_used(const rdb_recfile& rf, std::int32_t n) {
  recfile_state* st = find_state(rf.bmp);
  if (st == nullptr || n < 0 || n / 8 >= static_cast<std::int32_t>(st->bitmap.size())) return false;
  return bit_set(*st, n);
}

rdb_code rdb_disk_check(int bmp_fd, int dat_fd, std::int64_t bmp_add, std::int64_t dat_add) {
  return rdb_disk_space_check(bmp_fd, file_size(bmp_fd), file_size(dat_fd), bmp_add, dat_add);
}

rdb_code rdb_disk_space_check(int bmp_fd, std::int64_t bmp_size, std::int64_t dat_size,
                              std::int64_t bmp_add, std::int64_t dat_add, std::uint64_t* free_bytes) {
  if (bmp_size < 0 || dat_size < 0) return -1;
  std::uint64_t free_clusters = 0, cluster = 0;
  if (file_free_space(bmp_fd, &free_clusters, &cluster) != 0 || cluster == 0) return -1;
  if (free_bytes != nullptr) *free_bytes = free_clusters * cluster;
  auto clusters_needed = [cluster](std::int64_t size, std::int64_t add) -> std::uint64_t {
    if (add <= 0) return 0;
    std::uint64_t rem = static_cast<std::uint64_t>(size) % cluster;
    std::uint64_t slack = rem == 0 ? 0 : cluster - rem;
    std::uint64_t bytes = static_cast<std::uint64_t>(add);
    if (bytes <= slack) return 0;
    return (bytes - slack + cluster - 1) / cluster;
  };
  std::uint64_t need = clusters_needed(bmp_size, bmp_add) + clusters_needed(dat_size, dat_add);
  return free_clusters < need ? kRdbDiskFull : kRdbOk;
}

rdb_code rdb_recfile_reload_all() {
  // Another program changed the files: rows read ahead by a scan are stale
  // just as after a write of this program's own.
  ++g_changes;
  rdb_code first = kRdbOk;
  for (auto& f : open_files()) {
    rdb_code rc = load_bitmap(*f);
    if (rc != kRdbOk && first == kRdbOk) first = rc;
  }
  return first;
}

}  // namespace mox
