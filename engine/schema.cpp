// Schema loading and checks, decoded field by field from the .scm bytes, and
// the building and read-back of index keys.
#include "engine/schema.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/file_io.h"

namespace mox {
namespace {

// Turns the bytes of a schema file into an rdb_table and back, checks such a table, and converts
// between records and index keys. Loading reads the header, requires the file size that its counts
// imply, decodes the entries into a fresh handle and hands it out only once rdb_check_schema
// accepts it. The width and key functions test nothing themselves: they use the field numbers and
// offsets the table holds, so they rely on that check having passed. Numbers are put together byte
// by byte, low byte first, so the format does not depend on the host's byte order or struct
// padding.
std::int16_t get_i16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(p[0] | (static_cast<unsigned>(p[1]) << 8));
}

void put_i16(std::vector<std::uint8_t>& out, std::int16_t v) {
  auto u = static_cast<std::uint16_t>(v);
  out.push_back(static_cast<std::uint8_t>(u & 0xFF));
  out.push_back(static_cast<std::uint8_t>(u >> 8));
}

// The name is copied as raw bytes; whether it ends in a NUL is settled later by rdb_check_schema.
void decode_field(const std::uint8_t* p, rdb_field_entry* f) {
  std::memcpy(f->name, p, kFieldNameBytes);
  f->type = get_i16(p + 40);
  f->offset = get_i16(p + 42);
  f->length = get_i16(p + 44);
}

// All ten key slots are decoded, also those past nkeys, which the check and the key functions do
// not look at.
void decode_index(const std::uint8_t* p, rdb_index_entry* x) {
  x->kind = get_i16(p);
  x->nkeys = get_i16(p + 2);
  for (int k = 0; k < kMaxKeyFields; ++k) x->keys[k] = get_i16(p + 4 + 2 * k);
}

// Closes the descriptor on every return path of the loader, so the early returns need no cleanup
// of their own.
struct fd_guard {
  int fd;
  ~fd_guard() { file_close(fd); }
};

}  // namespace

rdb_table* rdb_schema_alloc(int nfields, int nindexes) {
  if (nfields < 0 || nindexes < 0) return nullptr;
  auto* t = new (std::nothrow) rdb_table;
  if (t == nullptr) return nullptr;
  // Sizing the vectors can throw when the handle already exists, so it is deleted before nullptr
  // is returned.
  try {
    t->fields.resize(static_cast<std::size_t>(nfields));
    t->indexes.resize(static_cast<std::size_t>(nindexes));
  } catch (const std::bad_alloc&) {
    delete t;
    return nullptr;
  }
  return t;
}

void rdb_schema_free(rdb_table* t) { delete t; }

rdb_table* rdb_load_schema(const char* path) {
  std::string name;
  try {
    name = std::string(path) + ".scm";
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return rdb_load_schema_file(name.c_str());
}

rdb_table* rdb_load_schema_file(const char* file_name) {
  fd_guard file{file_open(file_name, open_mode::read_only)};
  if (file.fd < 0) return nullptr;
  std::uint8_t head[kSchemaHeaderBytes];
  if (file_read_at(file.fd, 0, head, sizeof head) != kSchemaHeaderBytes) return nullptr;
  int nfields = get_i16(head);
  int nindexes = get_i16(head + 2);
  if (nfields < 1 || nindexes < 0 || nindexes > kMaxIndexes) return nullptr;
  // With 2 fields and 1 index the body is 2 * 46 + 24 = 116 bytes, so the file must be exactly
  // 120. A shorter or longer file is refused before memory is allocated from its counts.
  std::int64_t body = static_cast<std::int64_t>(nfields) * kFieldEntryBytes +
                      static_cast<std::int64_t>(nindexes) * kIndexEntryBytes;
  if (file_size(file.fd) != kSchemaHeaderBytes + body) return nullptr;
  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(body));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (file_read_at(file.fd, kSchemaHeaderBytes, bytes.data(), bytes.size()) != body) return nullptr;
  rdb_table* t = rdb_schema_alloc(nfields, nindexes);
  if (t == nullptr) return nullptr;
  // rdb_schema_alloc leaves the counts at 0; they must be set before the check, which loops by
  // them.
  t->nfields = static_cast<std::int16_t>(nfields);
  t->nindexes = static_cast<std::int16_t>(nindexes);
  for (int i = 0; i < nfields; ++i) {
    decode_field(bytes.data() + i * kFieldEntryBytes, &t->fields[static_cast<std::size_t>(i)]);
  }
  const std::uint8_t* ix = bytes.data() + nfields * kFieldEntryBytes;
  for (int i = 0; i < nindexes; ++i) {
    decode_index(ix + i * kIndexEntryBytes, &t->indexes[static_cast<std::size_t>(i)]);
  }
  if (rdb_check_schema(*t) != kSchemaOk) {
    rdb_schema_free(t);
    return nullptr;
  }
  return t;
}

int rdb_check_schema(const rdb_table& t) {
  if (t.nfields < 1 || t.nindexes > kMaxIndexes || t.nindexes < 0 ||
      t.fields.size() < static_cast<std::size_t>(t.nfields) ||
      t.indexes.size() < static_cast<std::size_t>(t.nindexes)) {
    return kSchemaBadCounts;
  }
  // Fields must follow each other without gap or overlap: lengths 10 and 20 need offsets 0 and 10,
  // and a third field would have to start at 30.
  int offset = 0;
  for (int i = 0; i < t.nfields; ++i) {
    const rdb_field_entry& f = t.fields[static_cast<std::size_t>(i)];
    // The name must end with a NUL inside its 40 bytes.
    const void* nul = std::memchr(f.name, 0, kFieldNameBytes);
    if (nul == nullptr || nul == f.name) return kSchemaBadField;
    if (f.type < kFieldText || f.type > kFieldBytes3) return kSchemaBadField;
    if (f.offset != offset || f.length < 1) return kSchemaBadField;
    offset += f.length;
  }
  for (int i = 0; i < t.nindexes; ++i) {
    const rdb_index_entry& x = t.indexes[static_cast<std::size_t>(i)];
    if (x.kind != kIndexUnique && x.kind != kIndexDuplicates) return kSchemaBadKind;
    if (x.nkeys < 1 || x.nkeys > kMaxKeyFields) return kSchemaBadKeyCount;
    int width = 0;
    for (int k = 0; k < x.nkeys; ++k) {
      int fn = x.keys[k];
      if (fn < 0 || fn >= t.nfields) return kSchemaBadKeyField;
      const rdb_field_entry& f = t.fields[static_cast<std::size_t>(fn)];
      if (f.type > kFieldBytes2) return kSchemaBadKeyType;
      width += f.length;
    }
    // Keeps a key at full width, plus its NUL, inside the kKeyAreaBytes that callers of
    // rdb_build_key provide.
    if (width > kMaxKeyBytes) return kSchemaKeyTooWide;
  }
  return kSchemaOk;
}

// Mirrors decode_field and decode_index; unused key slots are written too, so that each index
// entry keeps its fixed size.
std::vector<std::uint8_t> rdb_schema_bytes(const rdb_table& t) {
  std::vector<std::uint8_t> out;
  put_i16(out, t.nfields);
  put_i16(out, t.nindexes);
  for (int i = 0; i < t.nfields; ++i) {
    const rdb_field_entry& f = t.fields[static_cast<std::size_t>(i)];
    out.insert(out.end(), f.name, f.name + kFieldNameBytes);
    put_i16(out, f.type);
    put_i16(out, f.offset);
    put_i16(out, f.length);
  }
  for (int i = 0; i < t.nindexes; ++i) {
    const rdb_index_entry& x = t.indexes[static_cast<std::size_t>(i)];
    put_i16(out, x.kind);
    put_i16(out, x.nkeys);
    for (int k = 0; k < kMaxKeyFields; ++k) put_i16(out, x.keys[k]);
  }
  return out;
}

int rdb_row_length(const rdb_table& t) {
  int sum = 0;
  for (int i = 0; i < t.nfields; ++i) sum += t.fields[static_cast<std::size_t>(i)].length;
  return sum;
}

int rdb_key_width(const rdb_table& t, int index) {
  const rdb_index_entry& x = t.indexes[static_cast<std::size_t>(index)];
  int width = 0;
  for (int k = 0; k < x.nkeys; ++k) width += t.fields[static_cast<std::size_t>(x.keys[k])].length;
  return width;
}

int rdb_build_key(const rdb_table& t, int index, const void* record, std::uint8_t* key) {
  const auto* rec = static_cast<const std::uint8_t*>(record);
  const rdb_index_entry& x = t.indexes[static_cast<std::size_t>(index)];
  int pos = 0;
  int end = 0;  // just after the last byte copied from a field
  for (int k = 0; k < x.nkeys; ++k) {
    const rdb_field_entry& f = t.fields[static_cast<std::size_t>(x.keys[k])];
    const std::uint8_t* src = rec + f.offset;
    int j = 0;
    for (; j < f.length && src[j] != 0; ++j) key[pos + j] = src[j];
    if (j > 0) end = pos + j;
    // Padding with 0x01 rather than NUL keeps the next field at its fixed position without ending
    // the key early: an empty field of width 4 before "c" gives 01 01 01 01 63.
    for (; j < f.length; ++j) key[pos + j] = 0x01;
    pos += f.length;
  }
  // Cuts off the padding after the last field that had bytes. For widths 4 and 3 holding "ab" and
  // "c", the bytes are 61 62 01 01 63 01 01; end is 5, so the sixth byte becomes the NUL and 5 is
  // returned. If all key fields are empty, the key is the empty string.
  key[end] = 0;
  return end;
}

void rdb_read_back_key(const rdb_table& t, int index, const std::uint8_t* key, void* record) {
  auto* rec = static_cast<std::uint8_t*>(record);
  const rdb_index_entry& x = t.indexes[static_cast<std::size_t>(index)];
  int len = static_cast<int>(std::strlen(reinterpret_cast<const char*>(key)));
  int pos = 0;
  for (int k = 0; k < x.nkeys; ++k) {
    const rdb_field_entry& f = t.fields[static_cast<std::size_t>(x.keys[k])];
    std::uint8_t* dst = rec + f.offset;
    // pos runs on across the fields because each takes its full width in the key; once it reaches
    // len, the rest of the record's key fields are filled with NUL.
    for (int j = 0; j < f.length; ++j, ++pos) {
      std::uint8_t b = pos < len ? key[pos] : 0;
      dst[j] = b == 0x01 ? 0 : b;
    }
  }
}

}  // namespace mox
