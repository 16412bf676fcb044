// Table store benchmark: rows of the games table's layout in a table with two
// indexes (game date with duplicates, registration time unique), against
// SQLite with the same rows and indexes in the same run.
//
//   bench_engine [rows]     (default 100000)
//
// Three lines: a bulk insert (one statement per row for SQLite, with
// journal_mode=OFF and synchronous=OFF), point lookups by registration time
// in random order, and a full walk along the date index reading every row.
// Each prints the times and the ratio ours / SQLite, against SQLite as asked
// and against SQLite also holding its file lock for the whole run.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/index_set.h"
#include "engine/record_file.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/file_io.h"

namespace {

using namespace mox;
// Wall-clock seconds (<chrono> cannot be built with the Shift-JIS execution
// character set).
double now_seconds() {
  std::timespec ts;
  std::timespec_get(&ts, TIME_UTC);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double seconds_since(double start) { return now_seconds() - start; }

[[noreturn]] void die(const char* what, long code = 0) {
  std::fprintf(stderr, "bench_engine: %s (%ld)\n", what, code);
  std::exit(1);
}

int field_by_name(const rdb_table& t, const char* name) {
  for (int f = 0; f < t.nfields; ++f)
    if (std::strcmp(t.fields[static_cast<std::size_t>(f)].name, name) == 0) return f;
  die("field missing from the games schema");
}

void put_text(const rdb_table& t, int f, std::vector<std::uint8_t>& row, const std::string& v) {
  const rdb_field_entry& e = t.fields[static_cast<std::size_t>(f)];
  std::size_t n = std::min<std::size_t>(v.size(), static_cast<std::size_t>(e.length));
  std::memset(row.data() + e.offset, 0, static_cast<std::size_t>(e.length));
  std::memcpy(row.data() + e.offset, v.data(), n);
}

// The rows, as fixed-width records of the games layout.
std::vector<std::vector<std::uint8_t>> make_rows(const rdb_table& t, int count, int f_date,
                                                 int f_reg) {
  std::mt19937 rng(1995);
  const char* events[] = {"Meijin-sen", "Ryuo-sen", "Kisei-sen", "Oi-sen", "Oza-sen", "Kio-sen",
                          "Osho-sen", "NHK-hai", "Ginga-sen", "Asahi-cup"};
  const char* openings[] = {"Yagura", "Kakugawari", "Yokofudori", "Shikenbisha", "Nakabisha",
                            "Sankenbisha", "Aigakari", "Ibisha-anaguma"};
  std::vector<std::vector<std::uint8_t>> rows;
  rows.reserve(static_cast<std::size_t>(count));
  int fields = t.nfields;
  for (int i = 0; i < count; ++i) {
    std::vector<std::uint8_t> row(static_cast<std::size_t>(rdb_row_length(t)), 0);
    char buf[64];
    for (int f = 0; f < fields; ++f) {
      const rdb_field_entry& e = t.fields[static_cast<std::size_t>(f)];
      if (e.type != kFieldText) continue;
      std::string v;
      if (f == f_date) {
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", 1950 + static_cast<int>(rng() % 77),
                      1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28));
        v = buf;
      } else if (f == f_reg) {
        // Unique, in random order: i times a constant prime to 10^9.
        long long u = (static_cast<long long>(i) * 7919LL) % 1000000007LL;
        std::snprintf(buf, sizeof buf, "2026%010lld", u);
        v = buf;
      } else if (e.length >= 40) {
        v = std::string(rng() % 2 ? events[rng() % 10] : openings[rng() % 8]) + " " +
            std::to_string(rng() % 100);
      } else if (e.length >= 29) {
        std::snprintf(buf, sizeof buf, "Player%03u Player%03u", static_cast<unsigned>(rng() % 400),
                      static_cast<unsigned>(rng() % 400));
        v = buf;
      } else {
        std::snprintf(buf, sizeof buf, "%0*u", e.length, static_cast<unsigned>(rng()));
        v = std::string(buf).substr(0, static_cast<std::size_t>(e.length));
      }
      put_text(t, f, row, v);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

struct timings {
  double insert = 0, lookup = 0, walk = 0;
  long found = 0, walked = 0;
};

timings run_ours(const std::string& dir, const rdb_table& schema,
                 const std::vector<std::vector<std::uint8_t>>& rows,
                 const std::vector<int>& order, int f_reg) {
  std::string path = dir + "/GAMES";
  std::vector<std::uint8_t> scm = rdb_schema_bytes(schema);
  int fd = file_open((path + ".scm").c_str(), open_mode::create_trunc);
  if (fd < 0 || file_write_at(fd, 0, scm.data(), scm.size()) != static_cast<std::int64_t>(scm.size()))
    die("cannot write the schema");
  file_close(fd);
  timings tm;
  rdb_table* t = rdb_create_table(path.c_str());
  if (!t) die("cannot create the table", rdb_status);

  double start = now_seconds();
  for (const auto& row : rows) {
    std::int32_t n;
    rdb_code rc = rdb_insert(t, row.data(), &n);
    if (rc != 0) die("insert failed", rc);
  }
  tm.insert = seconds_since(start);

  std::vector<std::uint8_t> rec(rows[0].size());
  const rdb_field_entry& reg = schema.fields[static_cast<std::size_t>(f_reg)];
  start = now_seconds();
  for (int i : order) {
    std::memcpy(rec.data() + reg.offset, rows[static_cast<std::size_t>(i)].data() + reg.offset,
                static_cast<std::size_t>(reg.length));
    if (rdb_fetch_key(t, 1, rec.data()) == 0 &&
        std::memcmp(rec.data(), rows[static_cast<std::size_t>(i)].data(), rec.size()) == 0)
      ++tm.found;
  }
  tm.lookup = seconds_since(start);

  start = now_seconds();
  if (rdb_ix_first(t->index_set, 0) != 0) die("index walk failed");
  while (rdb_next_by_index(t->index_set, 0, rec.data()) == 0) ++tm.walked;
  tm.walk = seconds_since(start);

  if (rdb_close_table(t) != 0) die("close failed", rdb_status);
  return tm;
}

void sql_ok(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "bench_engine: %s: %s\n", sql, err ? err : "?");
    std::exit(1);
  }
}

// Copies one result row's columns back into a fixed-width record.
void read_columns(sqlite3_stmt* st, const rdb_table& t, std::vector<std::uint8_t>& rec) {
  for (int f = 0; f < t.nfields; ++f) {
    const rdb_field_entry& e = t.fields[static_cast<std::size_t>(f)];
    const void* p = e.type == kFieldText ? static_cast<const void*>(sqlite3_column_text(st, f))
                                         : sqlite3_column_blob(st, f);
    int n = std::min(sqlite3_column_bytes(st, f), static_cast<int>(e.length));
    std::memset(rec.data() + e.offset, 0, static_cast<std::size_t>(e.length));
    if (p && n > 0) std::memcpy(rec.data() + e.offset, p, static_cast<std::size_t>(n));
  }
}

timings run_sqlite(const std::string& dir, const rdb_table& schema,
                   const std::vector<std::vector<std::uint8_t>>& rows,
                   const std::vector<int>& order, int f_date, int f_reg, bool exclusive) {
  std::string path = dir + (exclusive ? "/games-x.sqlite" : "/games.sqlite");
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) die("cannot open SQLite");
  sql_ok(db, "PRAGMA journal_mode=OFF");
  sql_ok(db, "PRAGMA synchronous=OFF");
  if (exclusive) sql_ok(db, "PRAGMA locking_mode=EXCLUSIVE");
  std::string create = "CREATE TABLE games(";
  std::string insert = "INSERT INTO games VALUES(";
  for (int f = 0; f < schema.nfields; ++f) {
    create += (f ? ", c" : "c") + std::to_string(f) +
              (schema.fields[static_cast<std::size_t>(f)].type == kFieldText ? " TEXT" : " BLOB");
    insert += f ? ", ?" : "?";
  }
  sql_ok(db, (create + ")").c_str());
  sql_ok(db, ("CREATE INDEX games_date ON games(c" + std::to_string(f_date) + ")").c_str());
  sql_ok(db, ("CREATE UNIQUE INDEX games_reg ON games(c" + std::to_string(f_reg) + ")").c_str());

  timings tm;
  sqlite3_stmt* ins = nullptr;
  if (sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &ins, nullptr) != SQLITE_OK) die("prepare");
  double start = now_seconds();
  for (const auto& row : rows) {
    for (int f = 0; f < schema.nfields; ++f) {
      const rdb_field_entry& e = schema.fields[static_cast<std::size_t>(f)];
      const char* p = reinterpret_cast<const char*>(row.data() + e.offset);
      if (e.type == kFieldText) {
        sqlite3_bind_text(ins, f + 1, p, static_cast<int>(strnlen(p, static_cast<std::size_t>(e.length))),
                          SQLITE_STATIC);
      } else {
        sqlite3_bind_blob(ins, f + 1, p, e.length, SQLITE_STATIC);
      }
    }
    if (sqlite3_step(ins) != SQLITE_DONE) die("SQLite insert failed");
    sqlite3_reset(ins);
  }
  tm.insert = seconds_since(start);
  sqlite3_finalize(ins);

  std::vector<std::uint8_t> rec(rows[0].size());
  const rdb_field_entry& reg = schema.fields[static_cast<std::size_t>(f_reg)];
  sqlite3_stmt* get = nullptr;
  if (sqlite3_prepare_v2(db, ("SELECT * FROM games WHERE c" + std::to_string(f_reg) + " = ?").c_str(),
                         -1, &get, nullptr) != SQLITE_OK)
    die("prepare");
  start = now_seconds();
  for (int i : order) {
    const char* key = reinterpret_cast<const char*>(rows[static_cast<std::size_t>(i)].data() + reg.offset);
    sqlite3_bind_text(get, 1, key, static_cast<int>(strnlen(key, static_cast<std::size_t>(reg.length))),
                      SQLITE_STATIC);
    if (sqlite3_step(get) == SQLITE_ROW) {
      read_columns(get, schema, rec);
      if (std::memcmp(rec.data(), rows[static_cast<std::size_t>(i)].data(), rec.size()) == 0) ++tm.found;
    }
    sqlite3_reset(get);
  }
  tm.lookup = seconds_since(start);
  sqlite3_finalize(get);

  sqlite3_stmt* walk = nullptr;
  if (sqlite3_prepare_v2(db, ("SELECT * FROM games INDEXED BY games_date ORDER BY c" +
                              std::to_string(f_date)).c_str(),
                         -1, &walk, nullptr) != SQLITE_OK)
    die("prepare");
  start = now_seconds();
  while (sqlite3_step(walk) == SQLITE_ROW) {
    read_columns(walk, schema, rec);
    ++tm.walked;
  }
  tm.walk = seconds_since(start);
  sqlite3_finalize(walk);
  sqlite3_close(db);
  return tm;
}

void line(const char* what, double ours, double theirs, double exclusive) {
  std::printf("%-20s %9.3f %11.3f %12.2f %11.3f %12.2f\n", what, ours, theirs, ours / theirs,
              exclusive, ours / exclusive);
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  if (count < 1) die("row count must be positive");
  rdb_table* games = rdb_load_schema(MOX_BIN_DIR "/MOXDB_B");
  if (!games) die("cannot load " MOX_BIN_DIR "/MOXDB_B.scm");
  rdb_table schema = *games;
  rdb_schema_free(games);
  int f_date = field_by_name(schema, "対局日");
  int f_reg = field_by_name(schema, "登録日時");
  rdb_index_entry by_date, by_reg;
  by_date.kind = kIndexDuplicates;
  by_date.nkeys = 1;
  by_date.keys[0] = static_cast<std::int16_t>(f_date);
  by_reg.kind = kIndexUnique;
  by_reg.nkeys = 1;
  by_reg.keys[0] = static_cast<std::int16_t>(f_reg);
  schema.indexes = {by_date, by_reg};
  schema.nindexes = 2;
  schema.index_set = nullptr;

  char tmpl[] = "/tmp/moxbenchXXXXXX";
  if (!mkdtemp(tmpl)) die("cannot make a scratch directory");
  std::string dir = tmpl;

  std::vector<std::vector<std::uint8_t>> rows = make_rows(schema, count, f_date, f_reg);
  std::vector<int> order(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(42));

  timings ours = run_ours(dir, schema, rows, order, f_reg);
  if (std::getenv("MOX_BENCH_OURS_ONLY")) {  // for profiling our side alone
    std::printf("ours: insert %.3f s, lookups %.3f s, walk %.3f s\n", ours.insert, ours.lookup,
                ours.walk);
    return 0;
  }
  timings lite = run_sqlite(dir, schema, rows, order, f_date, f_reg, false);
  timings lite_x = run_sqlite(dir, schema, rows, order, f_date, f_reg, true);

  std::printf("%d rows of the games layout (%d bytes), indexes: date (duplicates), "
              "registration time (unique)\n",
              count, rdb_row_length(schema));
  std::printf("SQLite: journal_mode=OFF, synchronous=OFF, one statement per row; the last two\n"
              "columns also keep the file locked (locking_mode=EXCLUSIVE), as ours never locks\n");
  std::printf("%-20s %9s %11s %12s %11s %12s\n", "", "ours (s)", "SQLite (s)", "ours/SQLite",
              "excl. (s)", "ours/excl.");
  line("bulk insert", ours.insert, lite.insert, lite_x.insert);
  line("point lookups", ours.lookup, lite.lookup, lite_x.lookup);
  line("full index walk", ours.walk, lite.walk, lite_x.walk);
  for (const timings* x : {&ours, &lite, &lite_x}) {
    if (x->found != count || x->walked != count)
      std::printf("MISMATCH: found %ld, walked %ld of %d\n", x->found, x->walked, count);
  }

  for (const char* f : {"/GAMES.scm", "/GAMES.dat", "/GAMES.bmp", "/GAMES.ix0", "/GAMES.ix1",
                        "/games.sqlite", "/games-x.sqlite"})
    file_remove((dir + f).c_str());
  rmdir(dir.c_str());
  return 0;
}
