// Table schemas: the .scm file that names a table's fields and indexes, its
// checks, and the keys that a row has for each index.
//
// .scm file (table path + ".scm"), little-endian, written by the tables'
// makers and only read by the engine:
//   offset              width           field
//   0                   2               nfields, signed, at least 1
//   2                   2               nindexes, signed, 0..10
//   4                   46 * nfields    field entries, in record order
//   4 + 46 * nfields    24 * nindexes   index entries, index 0 first
// The file is exactly 4 + 46 * nfields + 24 * nindexes bytes long.
//
// Field entry (46 bytes):
//   0   40  name, NUL-terminated inside the 40 bytes
//   40  2   type, signed: 0 text (ends at a NUL inside its width); 1, 2, 3
//           byte fields, compared and copied over their full width
//   42  2   offset in the record, signed: the sum of the lengths before it
//   44  2   length in bytes, signed, at least 1
//
// Index entry (24 bytes):
//   0   2   kind: 0 unique keys, 1 duplicate keys allowed
//   2   2   nkeys, 1..10
//   4   20  ten signed 16-bit field numbers, the first nkeys used; key
//           fields are of type 0, 1 or 2 and their widths total at most 99
//
// Key of a record for an index: the key fields in index order, each copied up
// to its first NUL or its width and padded with 0x01 to its width; the key
// ends (NUL) right after the last byte copied from a field, so trailing
// padding and empty trailing fields are not part of it. Keys compare as
// NUL-terminated unsigned byte strings.
#pragma once

#include <cstdint>
#include <vector>

namespace mox {

inline constexpr int kSchemaHeaderBytes = 4;
inline constexpr int kFieldEntryBytes = 46;
inline constexpr int kIndexEntryBytes = 24;
inline constexpr int kFieldNameBytes = 40;
inline constexpr int kMaxIndexes = 10;
inline constexpr int kMaxKeyFields = 10;
inline constexpr int kMaxKeyBytes = 99;     // key bytes without the NUL
inline constexpr int kKeyAreaBytes = 100;   // a key and its NUL

static_assert(kFieldEntryBytes == kFieldNameBytes + 3 * 2, "name, type, offset, length");
static_assert(kIndexEntryBytes == 2 + 2 + 2 * kMaxKeyFields, "kind, nkeys, key field numbers");
static_assert(kKeyAreaBytes == kMaxKeyBytes + 1);

enum rdb_field_type : std::int16_t { kFieldText = 0, kFieldBytes1 = 1, kFieldBytes2 = 2, kFieldBytes3 = 3 };
enum rdb_index_kind : std::int16_t { kIndexUnique = 0, kIndexDuplicates = 1 };

struct rdb_field_entry {
  char name[kFieldNameBytes] = {};
  std::int16_t type = 0;
  std::int16_t offset = 0;
  std::int16_t length = 0;
};

struct rdb_index_entry {
  std::int16_t kind = 0;
  std::int16_t nkeys = 0;
  std::int16_t keys[kMaxKeyFields] = {};
};

struct rdb_index_set;

// An open table (or a loaded schema when index_set is null).
struct rdb_table {
  std::int16_t nfields = 0;
  std::int16_t nindexes = 0;
  std::vector<rdb_field_entry> fields;   // nfields entries
  std::vector<rdb_index_entry> indexes;  // nindexes entries
  rdb_index_set* index_set = nullptr;
};

// Results of rdb_check_schema: the first fault found.
inline constexpr int kSchemaOk = 0;
inline constexpr int kSchemaBadCounts = 1;     // nfields < 1 or nindexes outside 0..10
inline constexpr int kSchemaBadField = 2;      // name, type, offset or length
inline constexpr int kSchemaBadKind = 3;       // index kind other than 0 or 1
inline constexpr int kSchemaBadKeyCount = 4;   // nkeys outside 1..10
inline constexpr int kSchemaBadKeyType = 5;    // key field of type 3
inline constexpr int kSchemaBadKeyField = 6;   // key field number out of range
inline constexpr int kSchemaKeyTooWide = 7;    // key fields wider than 99 bytes together

// Reads "<path>.scm" (opened read-only) and checks it. A new handle without
// index set, or nullptr on any fault. No status word changes.
[[nodiscard]] rdb_table* rdb_load_schema(const char* path);

// The same for a schema file named in full (its extension included).
[[nodiscard]] rdb_table* rdb_load_schema_file(const char* file_name);

// 0 when the schema is valid, else the code of the first fault (above).
[[nodiscard]] int rdb_check_schema(const rdb_table& t);

// A handle with room for the given counts (counts themselves 0), or nullptr
// when the counts are negative or memory is short.
[[nodiscard]] rdb_table* rdb_schema_alloc(int nfields, int nindexes);

// Releases a handle from rdb_schema_alloc or rdb_load_schema (not its index
// set). nullptr is ignored.
void rdb_schema_free(rdb_table* t);

// The serialized schema file of t (used by the schema generator and tests).
[[nodiscard]] std::vector<std::uint8_t> rdb_schema_bytes(const rdb_table& t);

// Sum of the field lengths: the record length of a new table.
[[nodiscard]] int rdb_row_length(const rdb_table& t);

// Sum of the widths of index i's key fields.
[[nodiscard]] int rdb_key_width(const rdb_table& t, int index);

// Builds index i's key of record into key (kKeyAreaBytes bytes, NUL
// terminated); returns the key's length. The schema must have passed the check.
int rdb_build_key(const rdb_table& t, int index, const void* record, std::uint8_t* key);

// Key read-back: writes index i's key fields of record from key, turning
// 0x01 into NUL and filling positions at or after the key's end with NUL.
// Only the key fields are written.
void rdb_read_back_key(const rdb_table& t, int index, const std::uint8_t* key, void* record);

}  // namespace mox
