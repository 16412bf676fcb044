// Record files: one table's rows as fixed-length records in a .dat file,
// with a .bmp file that holds the record length, the bitmap byte count and
// one allocation bit per record slot.
//
// .dat file (table path + ".dat"), no header:
//   record n occupies bytes n*L .. n*L+L-1 (64-bit offsets); the file holds
//   8*B records, growing by groups of 8; free slots hold stale or zero bytes.
//
// .bmp file (table path + ".bmp"), little-endian:
//   offset  width  field
//   0       2      record length L, unsigned, 1..65535
//   2       2      bitmap byte count B, unsigned, 1..65535
//   4       B      allocation bitmap: byte k covers records 8k..8k+7, bit 0x80
//                  is record 8k and bit 0x01 record 8k+7; 1 = slot in use
//   A new file is L, B = 1 and one byte 0x00. At most 65535 bitmap bytes, so
//   a table holds at most 524,280 records.
//
// The bitmap of every open record file is held whole in memory (at most
// 64 KB), with a first-free hint; every change reaches the .bmp before the
// operation returns, so the files are consistent between operations. A record
// is always written before its bit is set. One table opened twice in a
// process shares one in-memory state (found by device and inode), so two
// handles cannot overwrite each other's bitmap.
#pragma once

#include <cstdint>

#include "engine/rdb_code.h"

namespace mox {

inline constexpr int kBitmapHeaderBytes = 4;
inline constexpr int kMaxBitmapBytes = 65535;
inline constexpr std::int32_t kMaxRecords = 8 * kMaxBitmapBytes;  // 524,280
inline constexpr int kMaxRecordLength = 65535;

static_assert(kBitmapHeaderBytes == 2 + 2, "record length, bitmap byte count");
static_assert(kMaxRecords == 524280);

// A record-file handle: the descriptors of the open .bmp and .dat files, both
// -1 when closed. Handles of one file opened twice hold the same descriptors.
struct rdb_recfile {
  int bmp = -1;
  int dat = -1;
};

// Creates "<path>.bmp" and "<path>.dat" for records of `length` bytes and
// opens them into *out. Refuses (1) when either file exists already, so an
// existing table is never wiped. 0; 1 a file cannot be created; 2 no memory;
// 3 not enough disk space; 4 length outside 1..65535; 8 a write failed; -1
// the free space cannot be queried. On failure *out is closed and the files
// this call created are removed again.
[[nodiscard]] rdb_code rdb_recfile_create(const char* path, int length, rdb_recfile* out);

// Opens an existing record file. 0; 1 a file cannot be opened; 2 no memory;
// 7 the .bmp cannot be read; 9 the header is invalid or the files are shorter
// than the header says. On failure *out is closed.
[[nodiscard]] rdb_code rdb_recfile_open(const char* path, rdb_recfile* out);

// Closes the handle (the files themselves when it was the last handle of
// them). 0, 5 when not open, 8 when a close failed. The handle becomes -1,-1.
rdb_code rdb_recfile_close(rdb_recfile* rf);

// Reads record n into buf (L bytes). 0; 4 n negative; 5 not open; 10 slot
// free or beyond the file; 7 read failed or short.
[[nodiscard]] rdb_code rdb_read_record(const rdb_recfile& rf, std::int32_t n, void* buf);

// Overwrites the used record n; never changes the bitmap. 0, 4, 5, 10; 8 the
// write failed or was short.
[[nodiscard]] rdb_code rdb_write_record(const rdb_recfile& rf, const void* rec, std::int32_t n);

// Stores rec in the first free slot, growing the file by 8 slots when none is
// free; *out_n receives its number. 0; 2; 3 disk full; 5; 6 file full; 8
// write failed. On failure the bitmap and the record count are unchanged.
[[nodiscard]] rdb_code rdb_insert_record(const rdb_recfile& rf, const void* rec,
                                         std::int32_t* out_n);

// Stores count records (each L bytes, one after another at recs) as count
// rdb_insert_record calls in a row would place them (same slots, same
// growth, out_n[j] the number of record j), but with one write per run of
// adjacent slots and one bitmap write (plus the header when the file grew).
// All or nothing: on failure no slot is taken, and *failed_at (when given)
// is the index of the first record the failure concerns. 0; 2; 3; 5; 6; 8.
[[nodiscard]] rdb_code rdb_insert_records(const rdb_recfile& rf, const void* recs, int count,
                                          std::int32_t* out_n, int* failed_at = nullptr);

// The number rdb_insert_record would give the next record (the first free
// slot, or the first slot of the group a growth would add); -1 when closed.
[[nodiscard]] std::int32_t rdb_next_free_slot(const rdb_recfile& rf);

// As rdb_insert_record, but only the last bitmap byte is considered.
[[nodiscard]] rdb_code rdb_append_record(const rdb_recfile& rf, const void* rec,
                                         std::int32_t* out_n);

// Frees slot n (its bytes stay in the .dat). A slot beyond the file or
// already free changes nothing (0). 0; 4 n negative; 5; 8 write failed (the
// slot stays in use).
[[nodiscard]] rdb_code rdb_delete_record(const rdb_recfile& rf, std::int32_t n);

// Reads the first used record at or after slot n into buf and gives its
// number. 0; 4 n negative; 5; 10 no used slot left; 7.
[[nodiscard]] rdb_code rdb_read_next_used(const rdb_recfile& rf, std::int32_t n, void* buf,
                                          std::int32_t* out_n);

// Reads the header and bitmap of every open record file again and forgets
// the cached record (the files were changed by another program, or put back
// from the journal). 0, or the first failure (7, 9, 2).
[[nodiscard]] rdb_code rdb_recfile_reload_all();

// Record length L of the open file; 0 when closed.
[[nodiscard]] int rdb_record_length(const rdb_recfile& rf);

// Bitmap byte count B of the open file; 0 when closed.
[[nodiscard]] int rdb_bitmap_bytes(const rdb_recfile& rf);

// Number of slots in use; -1 when closed.
[[nodiscard]] std::int32_t rdb_count_records(const rdb_recfile& rf);

// True when slot n is in use (false for closed handles and slots out of range).
[[nodiscard]] bool rdb_record_used(const rdb_recfile& rf, std::int32_t n);

// A count that moves with every write to a record or bitmap file (and every
// truncation of one) made through this layer: rows read earlier are still
// as stored while it stays the same.
[[nodiscard]] std::uint64_t rdb_record_changes();

// Room for growth: 0 when bmp_add bytes can be added to the .bmp and dat_add
// bytes to the .dat (counted in whole clusters of the drive holding the .bmp);
// 3 when the drive is too full; -1 when a size or free-space query fails.
[[nodiscard]] rdb_code rdb_disk_check(int bmp_fd, int dat_fd, std::int64_t bmp_add,
                                      std::int64_t dat_add);
// The same with the two lengths given (-1 when a size query failed); the
// drive's free bytes into *free_bytes when given and the query succeeded.
[[nodiscard]] rdb_code rdb_disk_space_check(int bmp_fd, std::int64_t bmp_size,
                                            std::int64_t dat_size, std::int64_t bmp_add,
                                            std::int64_t dat_add,
                                            std::uint64_t* free_bytes = nullptr);

}  // namespace mox
