// The table checker: file sizes against the bitmap, the bitmap on disk
// against the one in memory, every index entry against its record, and every
// used record against every index.
#include "engine/table_check.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/index_set.h"
#include "engine/record_file.h"
#include "platform/file_io.h"

namespace mox {
namespace {

// A key for a message: printable ASCII as it is, other bytes as \xNN.
std::string shown(const char* key) {
  std::string out = "\"";
  for (const char* p = key; *p; ++p) {
    // Going through unsigned char keeps bytes from 0x80 up positive; where char is signed they
    // would be sign-extended and print as more than two hex digits.
    auto c = static_cast<unsigned char>(*p);
    // Quote and backslash are escaped as well, so the closing quote and each \x sequence stay
    // unambiguous: a quote inside a key appears as \x22.
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out + "\"";
}

// Returns the kind it is given, so a check can store its sentence and leave with one return
// statement. A null message drops the text only.
struct reporter {
  std::string* message;
  int operator()(int kind, const std::string& text) const {
    if (message) *message = text;
    return kind;
  }
};

// The arguments reach snprintf as long long, so fmt may hold only %lld conversions, three at most;
// unused trailing arguments are ignored. Text beyond 199 characters is cut.
std::string format(const char* fmt, long long a, long long b = 0, long long c = 0) {
  char buf[200];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

}  // namespace

int rdb_check_table(rdb_table* t, std::string* message) {
  reporter fault{message};
  if (message) message->clear();
  if (t == nullptr || t->index_set == nullptr) return fault(kCheckNotOpen, "no open table");
  rdb_index_set* set = t->index_set;
  const rdb_recfile& rf = set->rf;
  const long long length = rdb_record_length(rf);
  const long long bytes = rdb_bitmap_bytes(rf);
  if (length <= 0 || bytes <= 0) return fault(kCheckNotOpen, "the record file is not open");

  // 1. Sizes, and the bitmap on disk against the one in memory.
  std::int64_t bmp_size = file_size(rf.bmp);
  std::int64_t dat_size = file_size(rf.dat);
  if (bmp_size < 0 || dat_size < 0) return fault(kCheckUnreadable, "the size of a record file cannot be read");
  if (bmp_size != kBitmapHeaderBytes + bytes)
    return fault(kCheckSizes, format("the .bmp holds %lld bytes, its header says %lld bitmap bytes",
                                     static_cast<long long>(bmp_size), bytes));
  // One bitmap bit stands for one record slot, free slots included: 2 bitmap bytes and 50-byte
  // records require 2 * 8 * 50 = 800 bytes.
  if (dat_size != bytes * 8 * length)
    return fault(kCheckSizes,
                 format("the .dat holds %lld bytes, the bitmap covers %lld records of %lld bytes",
                        static_cast<long long>(dat_size), bytes * 8, length));
  std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(bytes));
  if (file_read_at(rf.bmp, kBitmapHeaderBytes, bitmap.data(), bitmap.size()) !=
      static_cast<std::int64_t>(bitmap.size()))
    return fault(kCheckUnreadable, "the bitmap cannot be read");
  const std::int32_t slots = static_cast<std::int32_t>(bytes * 8);
  for (std::int32_t n = 0; n < slots; ++n) {
    // The highest bit of a byte is its lowest record: record 10 is in byte 1 under mask 0x80 >> 2
    // = 0x20.
    bool on_disk = (bitmap[static_cast<std::size_t>(n / 8)] & (0x80u >> (n % 8))) != 0;
    if (on_disk != rdb_record_used(rf, n))
      return fault(kCheckSizes, format("record %lld is ", n) + (on_disk ? "used" : "free") +
                                    " in the .bmp but not in memory");
  }

  // 2. Every index entry against its record; 3. every record against every index.
  std::vector<std::uint8_t> record(static_cast<std::size_t>(length));
  for (int i = 0; i < t->nindexes; ++i) {
    const bool unique = t->indexes[static_cast<std::size_t>(i)].kind == kIndexUnique;
    // Starts afresh for each index, because a record needs one entry in every index.
    std::vector<bool> seen(static_cast<std::size_t>(slots), false);
    std::string last;
    bool have_last = false;
    long long ordinal = 0;
    // No entry is examined before the first rdb_ix_next, so ordinal 0 in a message means the entry
    // which that step delivers.
    rdb_code rc = rdb_ix_first(set, i);
    if (rc != 0) return fault(kCheckUnreadable, format("index %lld cannot be read (code %lld)", i, rc));
    while ((rc = rdb_ix_next(set, i)) == kRdbOk) {
      const rdb_btree_entry& e = set->cursors[i]->entry;
      std::int32_t n = e.recno;
      // The range test must come first: n is read from the index and later subscripts seen.
      if (n < 0 || n >= slots || !rdb_record_used(rf, n))
        return fault(kCheckFreeRecord,
                     format("index %lld, entry %lld: record %lld is not in use", i, ordinal, n) +
                         ", key " + shown(e.key));
      rdb_code read = rdb_read_record(rf, n, record.data());
      if (read != 0)
        return fault(kCheckUnreadable, format("record %lld cannot be read (code %lld)", n, read));
      std::uint8_t key[kKeyAreaBytes];
      rdb_build_key(*t, i, record.data(), key);
      const char* built = reinterpret_cast<const char*>(key);
      // Both keys are compared as C strings, so bytes after the first NUL do not count.
      if (std::strcmp(built, e.key) != 0)
        return fault(kCheckKeyMismatch,
                     format("index %lld, entry %lld: key ", i, ordinal) + shown(e.key) +
                         format(" but record %lld has key ", n) + shown(built));
      // The first entry has no predecessor. Equal neighbours pass in an index with duplicates and
      // fail in a unique one.
      if (have_last) {
        int c = std::strcmp(last.c_str(), e.key);
        if (c > 0 || (unique && c == 0))
          return fault(kCheckOrder, format("index %lld, entry %lld: key ", i, ordinal) + shown(e.key) +
                                        (c > 0 ? " comes after the greater key " : " repeats the unique key ") +
                                        shown(last.c_str()));
      }
      // Two entries of one record both match its key here, so a unique index already fails the
      // order test above; this catches them among duplicates.
      if (seen[static_cast<std::size_t>(n)])
        return fault(kCheckDoubleEntry,
                     format("index %lld, entry %lld: record %lld has a second entry", i, ordinal, n));
      seen[static_cast<std::size_t>(n)] = true;
      // A copy is needed because e refers to the cursor's own entry, which the next step moves on.
      last = e.key;
      have_last = true;
      ++ordinal;
    }
    // Any nonzero code ends the loop, but only kRdbNotFound means the end of the index was
    // reached.
    if (rc != kRdbNotFound)
      return fault(kCheckUnreadable, format("index %lld cannot be read (code %lld)", i, rc));
    // Only after the complete walk does an unset flag prove a missing entry.
    for (std::int32_t n = 0; n < slots; ++n) {
      if (rdb_record_used(rf, n) && !seen[static_cast<std::size_t>(n)])
        return fault(kCheckMissingKey, format("record %lld has no entry in index %lld", n, i));
    }
  }
  return kCheckOk;
}

}  // namespace mox
