// Build-time generator of the table schemas: reads the declaration in
// schemas.def (compiled in, so its names become Shift-JIS like every other
// text of the suite), checks each table as the engine will, and writes
// MOXDB_A.scm ... MOXDB_F.scm into the directory given as its argument.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/schema.h"

namespace {

// Turns table declarations into binary schema files, one per table. declared_tables expands the
// included declarations through macros into plain structs, build converts each struct into an
// rdb_table and checks it, and main writes the serialized bytes. The first failure ends the run
// with code 1, so tables written before it stay on disk while later ones are not produced.
enum field_type { TEXT = 0, BYTES = 1, WORDS = 2, LONGS = 3 };
enum index_kind { UNIQUE = 0, DUPLICATES = 1 };

struct field_decl {
  const char* name;
  int type;
  int width;
};

struct index_decl {
  int kind;
  std::vector<const char*> keys;
};

struct table_decl {
  const char* name;
  // Not derived from the fields: build compares it with the length they make, so changing a
  // field's width means changing this too.
  int row_length;
  std::vector<field_decl> fields;
  std::vector<index_decl> indexes;
};

std::vector<table_decl> declared_tables() {
  std::vector<table_decl> tables;
// FIELD and INDEX add to tables.back(), so they have to follow the TABLE they belong to.
#define TABLE(name, row) tables.push_back({#name, row, {}, {}});
#define FIELD(name, type, width) tables.back().fields.push_back({name, type, width});
#define INDEX(kind, ...) tables.back().indexes.push_back({kind, {__VA_ARGS__}});
#define END_TABLE()
#include "data/schemas.def"
#undef TABLE
#undef FIELD
#undef INDEX
#undef END_TABLE
  return tables;
}

bool build(const table_decl& d, mox::rdb_table* t) {
  // Fields lie one after another without gaps: widths 8, 2 and 4 give offsets 0, 8 and 10.
  int offset = 0;
  for (const field_decl& f : d.fields) {
    mox::rdb_field_entry e;
    std::size_t n = std::strlen(f.name);
    // A name must leave at least one byte of e.name over, so one as long as the array is refused.
    if (n == 0 || n >= sizeof e.name) {
      std::fprintf(stderr, "%s: field name of %zu bytes\n", d.name, n);
      return false;
    }
    std::memcpy(e.name, f.name, n);
    e.type = static_cast<std::int16_t>(f.type);
    e.offset = static_cast<std::int16_t>(offset);
    e.length = static_cast<std::int16_t>(f.width);
    offset += f.width;
    t->fields.push_back(e);
  }
  for (const index_decl& x : d.indexes) {
    mox::rdb_index_entry e;
    e.kind = static_cast<std::int16_t>(x.kind);
    e.nkeys = static_cast<std::int16_t>(x.keys.size());
    for (std::size_t k = 0; k < x.keys.size() && k < mox::kMaxKeyFields; ++k) {
      // A key name that matches no field leaves -1 here when the schema check runs.
      e.keys[k] = -1;
      for (std::size_t f = 0; f < d.fields.size(); ++f) {
        if (std::strcmp(d.fields[f].name, x.keys[k]) == 0) e.keys[k] = static_cast<std::int16_t>(f);
      }
    }
    t->indexes.push_back(e);
  }
  t->nfields = static_cast<std::int16_t>(t->fields.size());
  t->nindexes = static_cast<std::int16_t>(t->indexes.size());
  int fault = mox::rdb_check_schema(*t);
  if (fault != 0) {
    std::fprintf(stderr, "%s: schema check fails with %d\n", d.name, fault);
    return false;
  }
  if (mox::rdb_row_length(*t) != d.row_length) {
    std::fprintf(stderr, "%s: fields make %d bytes, the row is %d\n", d.name, mox::rdb_row_length(*t),
                 d.row_length);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_schemas OUTPUT_DIR\n");
    return 2;
  }
  for (const table_decl& d : declared_tables()) {
    mox::rdb_table t;
    if (!build(d, &t)) return 1;
    std::vector<std::uint8_t> bytes = mox::rdb_schema_bytes(t);
    std::string path = std::string(argv[1]) + "/" + d.name + ".scm";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // Closing is part of the test because buffered bytes may fail to reach the file only then.
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
