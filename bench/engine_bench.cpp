// Table store benchmark: rows of the games table's layout in a table with two
// indexes (game date with duplicates, registration time unique), against
// SQLite with the same rows and indexes in the same run.
//
//   bench_engine [rows]     (default 100000)
//
// Table-store lines: a bulk insert (SQLite with journal_mode=OFF,
// synchronous=OFF and the rows inside one transaction, as a user loading
// data writes it; its one-commit-per-row time is shown beside it), point
// lookups by registration time in random order, and a full walk along the
// date index reading every row. Query lines, on the same tables: a full scan
// with a text filter on an unindexed column, "=" through the date index (one
// statement per date), a `matches` scan (SQLite's REGEXP backed by our
// matcher), and sorted selections of every row ordered by one and by two
// columns, written to a file. Each line shows the times (and SQLite also
// holding its file lock for the whole run) and ends with the ratio ours /
// SQLite. Every line's rows are compared with SQLite's, in their order (rows
// that tie on the index key or on every order-by column may come in either
// order). Each side keeps its fastest of several rounds (MOX_BENCH_ROUNDS,
// 3 when unset), the two sides taking turns to go first.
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

#include "bench/bench_clock.h"
#include "engine/index_set.h"
#include "engine/query.h"
#include "engine/record_file.h"
#include "engine/regex.h"
#include "engine/schema.h"
#include "engine/sort_store.h"
#include "engine/table.h"
#include "platform/file_io.h"

namespace {

using namespace mox;
using bench::now_seconds;
using bench::seconds_since;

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
  double insert_per_row = 0;  // ours: one rdb_insert a row, into a table of its own
  long found = 0, walked = 0;
  std::string walk_rows;  // the walk's rows, one after another
};

// A new empty table of the schema at path.
rdb_table* create_table(const std::string& path, const rdb_table& schema) {
  std::vector<std::uint8_t> scm = rdb_schema_bytes(schema);
  int fd = file_open((path + ".scm").c_str(), open_mode::create_trunc);
  if (fd < 0 || file_write_at(fd, 0, scm.data(), scm.size()) != static_cast<std::int64_t>(scm.size()))
    die("cannot write the schema");
  file_close(fd);
  rdb_table* t = rdb_create_table(path.c_str());
  if (!t) die("cannot create the table", rdb_status);
  return t;
}

timings run_ours(const std::string& dir, const rdb_table& schema,
                 const std::vector<std::vector<std::uint8_t>>& rows,
                 const std::vector<int>& order, int f_reg) {
  timings tm;
  // One statement a row, as a program storing rows one at a time does.
  rdb_table* per_row = create_table(dir + "/GAMESR", schema);
  double start = now_seconds();
  for (const auto& row : rows) {
    std::int32_t n;
    rdb_code rc = rdb_insert(per_row, row.data(), &n);
    if (rc != 0) die("insert failed", rc);
  }
  tm.insert_per_row = seconds_since(start);
  if (rdb_close_table(per_row) != 0) die("close failed", rdb_status);

  // Every row in one operation (all or nothing), as SQLite gets them in one
  // transaction: the same slots, record numbers and keys as one by one.
  rdb_table* t = create_table(dir + "/GAMES", schema);
  std::vector<std::uint8_t> all;
  all.reserve(rows.size() * rows[0].size());
  for (const auto& row : rows) all.insert(all.end(), row.begin(), row.end());
  std::vector<std::int32_t> numbers(rows.size());
  start = now_seconds();
  rdb_code rc = rdb_insert_rows(t, all.data(), static_cast<int>(rows.size()), numbers.data());
  tm.insert = seconds_since(start);
  if (rc != 0) die("insert of every row failed", rc);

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
  while (rdb_next_by_index(t->index_set, 0, rec.data()) == 0) {
    tm.walk_rows.append(reinterpret_cast<const char*>(rec.data()), rec.size());
    ++tm.walked;
  }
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

// How SQLite is run: its file, whether it keeps the file locked, and
// whether the bulk insert commits each row on its own (that run stops after
// the insert).
struct sqlite_mode {
  const char* file;
  bool exclusive;
  bool commit_per_row;
};

const sqlite_mode kSqliteAsAsked = {"/games.sqlite", false, false};
const sqlite_mode kSqliteExclusive = {"/games-x.sqlite", true, false};
const sqlite_mode kSqlitePerRow = {"/games-r.sqlite", false, true};

timings run_sqlite(const std::string& dir, const rdb_table& schema,
                   const std::vector<std::vector<std::uint8_t>>& rows,
                   const std::vector<int>& order, int f_date, int f_reg, const sqlite_mode& mode) {
  const bool exclusive = mode.exclusive;
  std::string path = dir + mode.file;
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
  if (!mode.commit_per_row) sql_ok(db, "BEGIN");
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
  if (!mode.commit_per_row) sql_ok(db, "COMMIT");
  tm.insert = seconds_since(start);
  sqlite3_finalize(ins);
  if (mode.commit_per_row) {
    sqlite3_close(db);
    return tm;
  }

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
    tm.walk_rows.append(reinterpret_cast<const char*>(rec.data()), rec.size());
    ++tm.walked;
  }
  tm.walk = seconds_since(start);
  sqlite3_finalize(walk);
  sqlite3_close(db);
  return tm;
}

// ---- Query lines -------------------------------------------------------------

// The statements of the query lines, in our dialect and in SQLite's, over the
// fields of the games layout (cN is field N in SQLite).
struct query_plan {
  std::string scan_ours, scan_sqlite;        // full scan, text filter on an unindexed column
  std::vector<std::string> dates;            // "=" through the date index, one statement each
  std::string date_ours, date_sqlite;        // prefixes; the date literal follows
  std::string match_ours, match_sqlite;      // matches / REGEXP scan
  std::string order1_ours, order1_sqlite;    // order by one column
  std::string order2_ours, order2_sqlite;    // order by two columns, the second descending
};

struct query_timings {
  double scan = 0, equal = 0, match = 0, order1 = 0, order2 = 0;
  long scanned = 0, equal_rows = 0, matched = 0, sorted1 = 0, sorted2 = 0;
  // Each line's rows, one after another, in the order delivered.
  std::string scan_rows, equal_all, match_rows, sorted1_rows, sorted2_rows;
};

const char* const kEventLiteral = "Meijin-sen 7";
const char* const kPattern = "sen 1[0-9]$";

query_plan make_plan(const rdb_table& t, const std::vector<std::vector<std::uint8_t>>& rows, int f_date,
                     int f_event, int f_players) {
  query_plan qp;
  auto name = [&](int f) { return std::string(t.fields[static_cast<std::size_t>(f)].name); };
  auto col = [&](int f) { return "c" + std::to_string(f); };
  qp.scan_ours = "where " + name(f_event) + " = \"" + kEventLiteral + "\"";
  qp.scan_sqlite = "SELECT * FROM games WHERE " + col(f_event) + " = '" + kEventLiteral + "'";
  qp.date_ours = "where " + name(f_date) + " = ";
  qp.date_sqlite = "SELECT * FROM games WHERE " + col(f_date) + " = ";
  const rdb_field_entry& d = t.fields[static_cast<std::size_t>(f_date)];
  for (std::size_t i = 0; i < rows.size() && qp.dates.size() < 2000; i += 37)
    qp.dates.emplace_back(reinterpret_cast<const char*>(rows[i].data() + d.offset),
                          strnlen(reinterpret_cast<const char*>(rows[i].data() + d.offset),
                                  static_cast<std::size_t>(d.length)));
  qp.match_ours = "where " + name(f_event) + " matches \"" + kPattern + "\"";
  qp.match_sqlite = "SELECT * FROM games WHERE " + col(f_event) + " REGEXP '" + kPattern + "'";
  qp.order1_ours = "order by " + name(f_players);
  qp.order1_sqlite = "SELECT * FROM games ORDER BY " + col(f_players);
  qp.order2_ours = "order by " + name(f_event) + ", " + name(f_date) + " desc";
  qp.order2_sqlite = "SELECT * FROM games ORDER BY " + col(f_event) + ", " + col(f_date) + " DESC";
  return qp;
}

// Fetches every row of where-clause text on q, appending each to into: the
// row count, or -1.
long fetch_all(rdb_query* q, const std::string& text, std::vector<std::uint8_t>& row,
               std::string& into) {
  rdb_where* w = rdb_where_compile(q, text.c_str());
  if (w == nullptr) return -1;
  long n = 0;
  rdb_code rc;
  for (rc = rdb_fetch_first(w, row.data()); rc == 0; rc = rdb_fetch_next(row.data())) {
    into.append(reinterpret_cast<const char*>(row.data()), row.size());
    ++n;
  }
  rdb_where_free(w);
  return rc == kRdbNotFound ? n : -1;
}

// The whole of a scratch file, read back after the timing.
std::string file_bytes(std::FILE* f) {
  std::string bytes;
  std::rewind(f);
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  return bytes;
}

// A sorted selection of every row into a scratch file: the row count; the
// file's rows go to into (read back outside the timed part).
long select_sorted(const std::string& table, const std::string& order, double& seconds,
                   std::string& into) {
  std::FILE* out = std::tmpfile();
  if (out == nullptr) die("cannot make a scratch file");
  double start = now_seconds();
  rdb_result* r = rdb_select_to_file(("select * from " + table + " " + order).c_str(), out);
  seconds = seconds_since(start);
  if (r == nullptr) die("sorted selection failed", rdb_errno);
  long n = r->count;
  rdb_result_free(r);
  into = file_bytes(out);
  std::fclose(out);
  return n;
}

query_timings run_queries_ours(const std::string& dir, const query_plan& qp) {
  const std::string table = dir + "/GAMES";
  query_timings tm;
  rdb_query* q = rdb_query_open(("select * from " + table).c_str(), 0);
  if (q == nullptr) die("cannot open the query");
  std::vector<std::uint8_t> row(static_cast<std::size_t>(rdb_query_row_length(q)));

  double start = now_seconds();
  tm.scanned = fetch_all(q, qp.scan_ours, row, tm.scan_rows);
  tm.scan = seconds_since(start);

  start = now_seconds();
  for (const std::string& date : qp.dates) {
    long n = fetch_all(q, qp.date_ours + "\"" + date + "\"", row, tm.equal_all);
    if (n < 0) die("indexed = failed");
    tm.equal_rows += n;
  }
  tm.equal = seconds_since(start);

  start = now_seconds();
  tm.matched = fetch_all(q, qp.match_ours, row, tm.match_rows);
  tm.match = seconds_since(start);
  rdb_query_close(q);

  tm.sorted1 = select_sorted(table, qp.order1_ours, tm.order1, tm.sorted1_rows);
  tm.sorted2 = select_sorted(table, qp.order2_ours, tm.order2, tm.sorted2_rows);
  return tm;
}

// SQLite's regexp(pattern, text) through our matcher, the pattern compiled
// once as our where-clause does.
void sqlite_regexp(sqlite3_context* ctx, int, sqlite3_value** argv) {
  static regex_program prog;
  static std::string last;
  const char* pattern = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const char* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
  if (pattern == nullptr || text == nullptr) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  if (!prog.compiled || last != pattern) {
    if (regex_program_compile(prog, pattern) != nullptr) {
      sqlite3_result_error(ctx, "bad pattern", -1);
      return;
    }
    last = pattern;
  }
  sqlite3_result_int(ctx, regex_program_test(prog, text));
}

// Steps every row of a statement, copying each into a fixed-width record and
// writing it to out when out is given, else appending it to into.
long sqlite_rows(sqlite3* db, const std::string& sql, const rdb_table& schema, std::vector<std::uint8_t>& rec,
                 std::FILE* out, std::string* into) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) die("prepare");
  long n = 0;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    read_columns(st, schema, rec);
    if (out != nullptr) {
      if (std::fwrite(rec.data(), 1, rec.size(), out) != rec.size()) die("write");
    } else {
      into->append(reinterpret_cast<const char*>(rec.data()), rec.size());
    }
    ++n;
  }
  if (rc != SQLITE_DONE) die("SQLite step failed", rc);
  sqlite3_finalize(st);
  if (out != nullptr && std::fflush(out) != 0) die("flush");
  return n;
}

query_timings run_queries_sqlite(const std::string& dir, const rdb_table& schema, const query_plan& qp,
                                 const sqlite_mode& mode) {
  const bool exclusive = mode.exclusive;
  std::string path = dir + mode.file;
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) die("cannot open SQLite");
  sql_ok(db, "PRAGMA journal_mode=OFF");
  sql_ok(db, "PRAGMA synchronous=OFF");
  if (exclusive) sql_ok(db, "PRAGMA locking_mode=EXCLUSIVE");
  if (sqlite3_create_function_v2(db, "regexp", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sqlite_regexp,
                                 nullptr, nullptr, nullptr) != SQLITE_OK)
    die("cannot install regexp");
  std::vector<std::uint8_t> rec(static_cast<std::size_t>(rdb_row_length(schema)));
  query_timings tm;

  double start = now_seconds();
  tm.scanned = sqlite_rows(db, qp.scan_sqlite, schema, rec, nullptr, &tm.scan_rows);
  tm.scan = seconds_since(start);

  // One statement per date, parsed each time as ours is.
  start = now_seconds();
  for (const std::string& date : qp.dates)
    tm.equal_rows +=
        sqlite_rows(db, qp.date_sqlite + "'" + date + "'", schema, rec, nullptr, &tm.equal_all);
  tm.equal = seconds_since(start);

  start = now_seconds();
  tm.matched = sqlite_rows(db, qp.match_sqlite, schema, rec, nullptr, &tm.match_rows);
  tm.match = seconds_since(start);

  for (int k = 0; k < 2; ++k) {
    std::FILE* out = std::tmpfile();
    if (out == nullptr) die("cannot make a scratch file");
    start = now_seconds();
    long n = sqlite_rows(db, k == 0 ? qp.order1_sqlite : qp.order2_sqlite, schema, rec, out, nullptr);
    (k == 0 ? tm.order1 : tm.order2) = seconds_since(start);
    (k == 0 ? tm.sorted1 : tm.sorted2) = n;
    (k == 0 ? tm.sorted1_rows : tm.sorted2_rows) = file_bytes(out);
    std::fclose(out);
  }
  sqlite3_close(db);
  return tm;
}

// One timed line: the times, then the ratio ours / SQLite (as asked) last.
void line(const char* what, double ours, double theirs, double exclusive) {
  std::printf("%-20s %9.3f %11.3f %11.3f %10.2f   ratio %.2f\n", what, ours, theirs, exclusive,
              ours / exclusive, ours / theirs);
}

// Rows of `width` bytes whose runs of rows equal on the key bytes (offset,
// length pairs) are each put in byte order: two results then compare equal
// exactly when they hold the same rows in the same order of keys.
std::string ties_in_byte_order(const std::string& rows, std::size_t width,
                               const std::vector<std::pair<int, int>>& keys) {
  std::vector<std::string> all;
  for (std::size_t at = 0; at + width <= rows.size(); at += width) all.push_back(rows.substr(at, width));
  auto same_key = [&](const std::string& a, const std::string& b) {
    for (const auto& [offset, length] : keys)
      if (a.compare(static_cast<std::size_t>(offset), static_cast<std::size_t>(length), b,
                    static_cast<std::size_t>(offset), static_cast<std::size_t>(length)) != 0)
        return false;
    return true;
  };
  for (std::size_t i = 0; i < all.size();) {
    std::size_t j = i + 1;
    while (j < all.size() && same_key(all[i], all[j])) ++j;
    std::sort(all.begin() + static_cast<std::ptrdiff_t>(i), all.begin() + static_cast<std::ptrdiff_t>(j));
    i = j;
  }
  std::string out;
  out.reserve(rows.size());
  for (const std::string& r : all) out += r;
  return out;
}

// Prints a mismatch line for each result whose rows differ from ours.
int compare_rows(const char* what, const std::string& ours, const std::string& theirs) {
  if (ours == theirs) return 0;
  std::printf("MISMATCH: %s: our rows (%zu bytes) differ from SQLite's (%zu bytes)\n", what,
              ours.size(), theirs.size());
  return 1;
}

// A new scratch directory for one round's files.
std::string make_scratch_dir() {
  char tmpl[] = "/tmp/moxbenchXXXXXX";
  if (!mkdtemp(tmpl)) die("cannot make a scratch directory");
  return tmpl;
}

void remove_scratch_dir(const std::string& dir) {
  for (const char* f : {"/GAMES.scm", "/GAMES.dat", "/GAMES.bmp", "/GAMES.ix0", "/GAMES.ix1",
                        "/GAMESR.scm", "/GAMESR.dat", "/GAMESR.bmp", "/GAMESR.ix0", "/GAMESR.ix1",
                        "/games.sqlite", "/games-x.sqlite", "/games-r.sqlite"})
    file_remove((dir + f).c_str());
  rmdir(dir.c_str());
}

// A side's fastest time for each line over the rounds; its rows and counts
// stay those of the first round.
void keep_fastest(timings& best, const timings& t, int round) {
  if (round == 0) {
    best = t;
    return;
  }
  bench::keep_fastest(best.insert, t.insert, round);
  bench::keep_fastest(best.lookup, t.lookup, round);
  bench::keep_fastest(best.walk, t.walk, round);
  bench::keep_fastest(best.insert_per_row, t.insert_per_row, round);
}

void keep_fastest(query_timings& best, const query_timings& t, int round) {
  if (round == 0) {
    best = t;
    return;
  }
  bench::keep_fastest(best.scan, t.scan, round);
  bench::keep_fastest(best.equal, t.equal, round);
  bench::keep_fastest(best.match, t.match, round);
  bench::keep_fastest(best.order1, t.order1, round);
  bench::keep_fastest(best.order2, t.order2, round);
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

  std::vector<std::vector<std::uint8_t>> rows = make_rows(schema, count, f_date, f_reg);
  std::vector<int> order(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) order[static_cast<std::size_t>(i)] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(42));

  const query_plan qp = make_plan(schema, rows, f_date, field_by_name(schema, "棋戦名"),
                                  field_by_name(schema, "対局者"));
  if (std::getenv("MOX_BENCH_OURS_ONLY")) {  // for profiling our side alone
    const std::string dir = make_scratch_dir();
    timings ours = run_ours(dir, schema, rows, order, f_reg);
    query_timings qours = run_queries_ours(dir, qp);
    std::printf("ours: insert %.3f s, lookups %.3f s, walk %.3f s\n", ours.insert, ours.lookup,
                ours.walk);
    std::printf("ours: scan %.3f s, indexed = %.3f s, matches %.3f s, order by %.3f s / %.3f s\n",
                qours.scan, qours.equal, qours.match, qours.order1, qours.order2);
    remove_scratch_dir(dir);
    return 0;
  }
  // Every round on new files; the rows compared below are the first round's.
  timings ours, lite, lite_x, lite_r;
  query_timings qours, qlite, qlite_x;
  const int rounds = bench::rounds();
  for (int round = 0; round < rounds; ++round) {
    const std::string dir = make_scratch_dir();
    auto our_side = [&] {
      keep_fastest(ours, run_ours(dir, schema, rows, order, f_reg), round);
      keep_fastest(qours, run_queries_ours(dir, qp), round);
    };
    auto their_side = [&] {
      keep_fastest(lite, run_sqlite(dir, schema, rows, order, f_date, f_reg, kSqliteAsAsked), round);
      keep_fastest(lite_x, run_sqlite(dir, schema, rows, order, f_date, f_reg, kSqliteExclusive),
                   round);
      keep_fastest(lite_r, run_sqlite(dir, schema, rows, order, f_date, f_reg, kSqlitePerRow), round);
      keep_fastest(qlite, run_queries_sqlite(dir, schema, qp, kSqliteAsAsked), round);
      keep_fastest(qlite_x, run_queries_sqlite(dir, schema, qp, kSqliteExclusive), round);
    };
    bench::in_turn(round, our_side, their_side);
    remove_scratch_dir(dir);
  }

  std::printf("%d rows of the games layout (%d bytes), indexes: date (duplicates), "
              "registration time (unique)\n",
              count, rdb_row_length(schema));
  std::printf("SQLite: journal_mode=OFF, synchronous=OFF, the bulk insert in one transaction\n"
              "(ours: every row in one rdb_insert_rows); \"excl.\" also keeps the file locked\n"
              "(locking_mode=EXCLUSIVE). ratio = ours / SQLite; each time the fastest of %d rounds\n",
              rounds);
  std::printf("%-20s %9s %11s %11s %10s\n", "", "ours (s)", "SQLite (s)", "excl. (s)", "ours/excl.");
  line("bulk insert", ours.insert, lite.insert, lite_x.insert);
  line("point lookups", ours.lookup, lite.lookup, lite_x.lookup);
  line("full index walk", ours.walk, lite.walk, lite_x.walk);
  line("scan, text filter", qours.scan, qlite.scan, qlite_x.scan);
  line("indexed =", qours.equal, qlite.equal, qlite_x.equal);
  line("matches scan", qours.match, qlite.match, qlite_x.match);
  line("order by 1 column", qours.order1, qlite.order1, qlite_x.order1);
  line("order by 2 columns", qours.order2, qlite.order2, qlite_x.order2);
  std::printf("%-20s %9.3f %11.3f %23s   ratio %.2f\n", "insert, row by row", ours.insert_per_row,
              lite_r.insert, "(one commit a row)", ours.insert_per_row / lite_r.insert);
  std::printf("rows: text filter %ld, indexed = %ld over %zu dates, matches %ld, sorted %ld and %ld\n",
              qours.scanned, qours.equal_rows, qp.dates.size(), qours.matched, qours.sorted1,
              qours.sorted2);
  int mismatches = 0;
  for (const timings* x : {&ours, &lite, &lite_x}) {
    if (x->found != count || x->walked != count) {
      std::printf("MISMATCH: found %ld, walked %ld of %d\n", x->found, x->walked, count);
      ++mismatches;
    }
  }
  // The rows themselves, in order; rows tied on the date index's key (the
  // walk, "=") or on every order-by column may come in either order.
  const std::size_t width = static_cast<std::size_t>(rdb_row_length(schema));
  auto key_of = [&](int f) {
    const rdb_field_entry& e = schema.fields[static_cast<std::size_t>(f)];
    return std::pair<int, int>(e.offset, e.length);
  };
  const std::vector<std::pair<int, int>> keys1 = {key_of(field_by_name(schema, "対局者"))};
  const std::vector<std::pair<int, int>> keys2 = {key_of(field_by_name(schema, "棋戦名")), key_of(f_date)};
  const std::vector<std::pair<int, int>> date_key = {key_of(f_date)};
  for (const timings* x : {&lite, &lite_x})
    mismatches += compare_rows("index walk", ties_in_byte_order(ours.walk_rows, width, date_key),
                               ties_in_byte_order(x->walk_rows, width, date_key));
  for (const query_timings* x : {&qlite, &qlite_x}) {
    mismatches += compare_rows("text filter", qours.scan_rows, x->scan_rows);
    mismatches += compare_rows("indexed =", ties_in_byte_order(qours.equal_all, width, date_key),
                               ties_in_byte_order(x->equal_all, width, date_key));
    mismatches += compare_rows("matches", qours.match_rows, x->match_rows);
    mismatches += compare_rows("order by 1 column", ties_in_byte_order(qours.sorted1_rows, width, keys1),
                               ties_in_byte_order(x->sorted1_rows, width, keys1));
    mismatches += compare_rows("order by 2 columns", ties_in_byte_order(qours.sorted2_rows, width, keys2),
                               ties_in_byte_order(x->sorted2_rows, width, keys2));
  }
  if (qours.scanned <= 0 || qours.equal_rows <= 0 || qours.matched <= 0 || qours.sorted1 != count)
    std::printf("MISMATCH: a query line selected no rows\n"), ++mismatches;

  return mismatches == 0 ? 0 : 1;
}
