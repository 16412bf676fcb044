// TBLINFO: reports the size and use of database tables: for every table
// that a name pattern finds (pattern + ".scm"), the record length, the
// records in use with their share of the most a table can hold, the data
// file's size, each index's key length and file size, and the table's total
// (data and index files); at the end the grand total.
//
//   TBLINFO [table_pattern ...]    (no argument: every table here, "*")
//   TBLINFO -h                     the usage
//
// The files are read directly (schema, bitmap, sizes); no table is opened
// through the engine and nothing is written. Counts and sizes are 64-bit.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/record_file.h"
#include "engine/schema.h"
#include "platform/console_text.h"
#include "platform/file_io.h"
#include "tools/convert_common/file_search.h"
#include "tools/convert_common/run_output.h"

namespace mox {
namespace {

// The bitmap is read in pieces of this many bytes.
constexpr std::size_t kBitmapPiece = 32000;

struct table_stats {
  std::int64_t record_length = 0;
  std::int64_t records_used = 0;
  std::int64_t data_size = 0;
  int nindexes = 0;
  std::int64_t key_length[kMaxIndexes] = {};
  std::int64_t index_size[kMaxIndexes] = {};
  std::int64_t total = 0;
};

void print_tblinfo_usage() {
  console_printf(console_stream::out, "TBLINFO Version 1.0 for ZTDB Version 1.3\n\n");
  console_printf(console_stream::out, "  TBLINFO [table_name1,table_name2,...]\n\n");
  console_printf(console_stream::out, "  table_nameはパス名を含む。ワイルドカードが指定可能。\n");
}

// The value in decimal with a comma before every group of three digits from
// the right.
std::string format_thousands(std::int64_t value) {
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                      : static_cast<std::uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  std::string out = value < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    std::size_t left = digits.size() - i;
    if (i > 0 && left % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// Where the extension of a schema file name begins: the first ".scm", else
// the first ".SCM", else four characters before the end.
std::size_t scm_extension(const std::string& name) {
  std::size_t at = name.find(".scm");
  if (at == std::string::npos) at = name.find(".SCM");
  if (at == std::string::npos) at = name.size() >= 4 ? name.size() - 4 : 0;
  return at;
}

// The number of 1 bits in n bytes.
std::int64_t count_used_records(const std::uint8_t* buf, std::size_t n) {
  std::int64_t used = 0;
  for (std::size_t i = 0; i < n; ++i) used += __builtin_popcount(buf[i]);
  return used;
}

struct fd_holder {
  int fd;
  explicit fd_holder(const std::string& path) : fd(file_open(path.c_str(), open_mode::read_only)) {}
  ~fd_holder() { file_close(fd); }
};

// The lengths from the schema. False when it cannot be read or is not valid.
bool schema_lengths(table_stats* s, const std::string& schema_path) {
  rdb_table* t = rdb_load_schema_file(schema_path.c_str());
  if (t == nullptr) return false;
  for (int i = 0; i < t->nfields; ++i) s->record_length += t->fields[static_cast<std::size_t>(i)].length;
  s->nindexes = t->nindexes;
  for (int i = 0; i < t->nindexes; ++i) s->key_length[i] = rdb_key_width(*t, i);
  rdb_schema_free(t);
  return true;
}

// The sizes of the table's files (base path without extension) and the
// records in use. A missing data file leaves every count 0. "" on success,
// else the file that is damaged.
std::string table_file_sizes(table_stats* s, const std::string& base) {
  fd_holder dat(base + ".dat");
  if (dat.fd < 0) return "";
  s->data_size = file_size(dat.fd);
  if (s->data_size < 0) return base + ".dat";
  s->total = s->data_size;
  std::string bmp_path = base + ".bmp";
  fd_holder bmp(bmp_path);
  std::uint8_t head[kBitmapHeaderBytes];
  if (bmp.fd < 0 || file_read_at(bmp.fd, 0, head, sizeof head) != kBitmapHeaderBytes) {
    return bmp_path;
  }
  std::int64_t length = head[0] | (head[1] << 8);
  std::size_t bytes = static_cast<std::size_t>(head[2] | (head[3] << 8));
  // The header must be one the engine would open: a record length that is
  // the schema's and at least one bitmap byte.
  if (length != s->record_length || bytes == 0) return bmp_path;
  std::vector<std::uint8_t> piece(kBitmapPiece);
  for (std::size_t done = 0; done < bytes;) {
    std::size_t n = std::min(kBitmapPiece, bytes - done);
    std::int64_t got =
        file_read_at(bmp.fd, kBitmapHeaderBytes + static_cast<std::int64_t>(done), piece.data(), n);
    if (got != static_cast<std::int64_t>(n)) return bmp_path;
    s->records_used += count_used_records(piece.data(), n);
    done += n;
  }
  for (int i = 0; i < s->nindexes; ++i) {
    fd_holder ix(base + ".ix" + std::to_string(i));
    std::int64_t size = ix.fd < 0 ? 0 : file_size(ix.fd);
    s->index_size[i] = size < 0 ? 0 : size;
    s->total += s->index_size[i];
  }
  return "";
}

// Reports one table. Its total, or -1 after a message when its files are
// damaged (nothing else is printed for it).
std::int64_t report_table(const std::string& dir, const std::string& file_name) {
  std::string name = file_name.substr(0, scm_extension(file_name));
  std::string schema_path = dir + file_name;
  table_stats s;
  std::string damaged = schema_lengths(&s, schema_path) ? table_file_sizes(&s, dir + name)
                                                        : schema_path;
  if (!damaged.empty()) {
    console_printf(console_stream::err, "表 %s のファイルが壊れています(%s)。\n", name.c_str(),
                   damaged.c_str());
    return -1;
  }
  // The share of the most records a bitmap can count: 65,535 bytes of 8.
  std::uint64_t p = static_cast<std::uint64_t>(s.records_used) * 10000 / 65535 / 8;
  console_printf(console_stream::out, "%-8s%9s%14s (%2llu.%02llu%%)%16s\n", name.c_str(),
                 format_thousands(s.record_length).c_str(),
                 format_thousands(s.records_used).c_str(),
                 static_cast<unsigned long long>(p / 100),
                 static_cast<unsigned long long>(p % 100), format_thousands(s.data_size).c_str());
  for (int i = 0; i < s.nindexes; ++i) {
    console_printf(console_stream::out, "索引 %d%11s%28s%11s\n", i,
                   format_thousands(s.key_length[i]).c_str(), " ",
                   format_thousands(s.index_size[i]).c_str());
  }
  console_printf(console_stream::out, "%59s%11s\n", " ", format_thousands(s.total).c_str());
  return s.total;
}

struct report_totals {
  std::int64_t grand = 0;
  bool damaged = false;
};

// Reports every table that the pattern finds. 0, or the search's DOS code
// after the message when it finds none.
int report_pattern(const std::string& pattern, report_totals* totals) {
  std::string path = pattern + ".scm";
  file_search search;
  std::string name;
  int st = find_first(path.c_str(), &search, &name);
  if (st != 0) {
    console_printf(console_stream::err, "該当する表は見つかりませんでした。\n");
    return st;
  }
  do {
    std::int64_t size = report_table(search.dir, name);
    if (size < 0) {
      totals->damaged = true;
    } else {
      totals->grand += size;
    }
  } while (find_next(&search, &name) == 0);
  return 0;
}

int tblinfo_main(int argc, char** argv) {
  console_setup();
  if (argc > 1 && std::strcmp(argv[1], "-h") == 0) {
    print_tblinfo_usage();
    return finish_output("TBLINFO");
  }
  console_printf(console_stream::out,
                 "表名     レコード長  レコード件数(使用率%%)  ファイルサイズ   表計サイズ\n");
  report_totals totals;
  int rc = 0;
  if (argc <= 1) {
    rc = report_pattern("*", &totals);
  } else {
    for (int i = 1; i < argc && rc == 0; ++i) rc = report_pattern(argv[i], &totals);
  }
  if (rc == 0) {
    console_printf(console_stream::out, "%54s総計 %11s\n", "",
                   format_thousands(totals.grand).c_str());
    // The tables that could not be read were named on standard error.
    if (totals.damaged) rc = 1;
  }
  return finish_output("TBLINFO") != 0 ? 1 : rc;
}

}  // namespace
}  // namespace mox

int main(int argc, char** argv) { return mox::tblinfo_main(argc, argv); }
