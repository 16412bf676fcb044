// Differential test of the query layer against SQLite: the same rows in two
// of our tables and in SQLite, a table of clauses (every operator on a text
// and a byte column, indexed and not, with literals shorter than, as long as,
// longer than the field and empty; and/or; joins in both table orders; order
// by one and two columns with desc). The row multisets must agree, and the
// sequences where the order is defined (order by, or). Each clause runs with
// indexes, with the index switch off, and on tables without indexes.
// SQLite's REGEXP is backed by our matcher, so `matches` is compared too.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/query.h"
#include "engine/regex.h"
#include "engine/sort_store.h"
#include "query_fixture.h"

namespace mox {
namespace {

using query_tables::create_table;
using query_tables::field_spec;
using query_tables::make_row;
using query_tables::table_spec;
using query_tables::temp_dir;

// A: k text 4, t text 8, b bytes 4, j text 3.  B: j2 text 3, u text 8, c bytes 4.
table_spec spec_a(bool indexed) {
  table_spec s{"A", {{"k", 0, 4}, {"t", 0, 8}, {"b", 1, 4}, {"j", 0, 3}}, {}};
  // The leading number is 1 where keys may repeat. k holds the row's own number, so its index can
  // be unique, while t, b and j draw from small pools and repeat heavily.
  if (indexed) s.indexes = {{0, {0}}, {1, {1}}, {1, {2}}, {1, {3}}};
  return s;
}
table_spec spec_b(bool indexed) {
  table_spec s{"B", {{"j2", 0, 3}, {"u", 0, 8}, {"c", 1, 4}}, {}};
  // No column of B is unique, so all three of its indexes allow repeated keys.
  if (indexed) s.indexes = {{1, {0}}, {1, {1}}, {1, {2}}};
  return s;
}

// The length has to be passed because the values hold NULs: built from the pointer alone, "ab\0x"
// would end after "ab".
std::string bytes(const char* s, std::size_t n) { return std::string(s, n); }

// SQLite's regexp(pattern, text) through our matcher; both end at a NUL as
// the engine's field texts do.
void sqlite_regexp(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // SQLite calls this once for each row it tests, so the compiled program and its pattern are kept
  // between calls and compiled again only when the pattern changes.
  static regex_program prog;
  static std::string last;
  // The value is read as a blob so that text and byte columns go the same way. SQLite may return a
  // null pointer for an empty value, hence the fallback to "".
  auto text_of = [](sqlite3_value* v) {
    const char* p = static_cast<const char*>(sqlite3_value_blob(v));
    std::string s(p ? p : "", static_cast<std::size_t>(sqlite3_value_bytes(v)));
    return s.substr(0, s.find('\0'));
  };
  // SQLite turns `x REGEXP y` into regexp(y, x), so the pattern is the first argument and the
  // column the second.
  std::string pattern = text_of(argv[0]);
  std::string text = text_of(argv[1]);
  if (!prog.compiled || pattern != last) {
    if (regex_program_compile(prog, pattern.c_str()) != nullptr) {
      sqlite3_result_error(ctx, "bad pattern", -1);
      return;
    }
    last = pattern;
  }
  sqlite3_result_int(ctx, regex_program_match(prog, text.c_str()));
}

// A canonical form of one row: each column's bytes (a text up to its NUL, a
// byte field whole) with its length in front.
using canon_row = std::string;

// The length keeps column borders apart: ("a", "bc") becomes "1:a2:bc" and ("ab", "c") becomes
// "2:ab1:c", where plain joining would give "abc" for both. key_of relies on it to split a row
// again.
void add_column(canon_row& r, const std::string& v) {
  r += std::to_string(v.size()) + ":" + v;
}

// The flag matters because SQLite orders every text before every blob: a byte literal bound as
// text would never equal a BLOB column, whatever its bytes.
struct bind {
  bool blob;
  std::string value;
};

// The clause table fills this by position, so the order of the members is part of its use. The
// n-th entry of binds belongs to the n-th ? in the SQLite text.
struct Clause {
  std::string ours;     // our where / order by text (names as written below)
  std::string sqlite;   // SQLite's WHERE / ORDER BY text, with ? for the binds
  std::vector<bind> binds;
  bool two_tables = false;
  bool b_first = false;        // from B, A instead of A, B
};

class QueryVsSqlite : public ::testing::Test {
 protected:
  // The rows come from a fixed seed, so each test and each mode starts from the same data and a
  // failing clause can be run again.
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    ASSERT_EQ(sqlite3_create_function_v2(db_, "regexp", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                         sqlite_regexp, nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The explicit rowid takes the row's index in rows_a_, which is also its record number in our
    // table. Ordering by rowid therefore reproduces record order, even across deleted rows.
    exec("CREATE TABLE A(rowid INTEGER PRIMARY KEY, k TEXT, t TEXT, b BLOB, j TEXT)");
    exec("CREATE TABLE B(rowid INTEGER PRIMARY KEY, j2 TEXT, u TEXT, c BLOB)");
    // Many values share a prefix, so a comparison that stops too early shows up. "abcdefgh" fills
    // the field and leaves no room for a NUL, and in UTF-8 the three-character value needs nine
    // bytes, so it is cut inside its last character.
    const char* t_pool[] = {"", "a", "ab", "abc", "abd", "ab\x01", "b", "ba", "abcdefgh", "名人", "名人戦", "zzzzzzzz"};
    // "ab\0\0" and "ab\0x" differ only behind a NUL: a byte column compared like a text would take
    // them for equal.
    const std::string b_pool[] = {bytes("\0\0\0\0", 4), bytes("ab\0\0", 4), bytes("ab\0x", 4), "abcd",
                                  bytes("\x01\x02\0\0", 4), bytes("ab\x01\0", 4), bytes("zz\0\0", 4), "abce"};
    const char* j_pool[] = {"1", "2", "3", "10", ""};
    const char* u_pool[] = {"x", "y", "ab", "", "b", "名人"};
    const std::string c_pool[] = {bytes("ab\0\0", 4), "abcd", bytes("\0\0\0\0", 4), bytes("zz\0\0", 4)};
    unsigned x = 2024;
    auto rnd = [&](unsigned n) {
      // The unsigned product wraps, as intended. The lowest bits of such a generator repeat after
      // a short period, so they are dropped before the remainder is taken.
      x = x * 1664525u + 1013904223u;
      return (x >> 10) % n;
    };
    // Braced lists are evaluated from left to right, so the draws have a fixed order. Each
    // argument of rnd is the size of its pool and has to change with it.
    for (int i = 0; i < 240; ++i)
      rows_a_.push_back({std::to_string(i), t_pool[rnd(12)], b_pool[rnd(8)], j_pool[rnd(5)]});
    for (int i = 0; i < 40; ++i) rows_b_.push_back({j_pool[rnd(5)], u_pool[rnd(6)], c_pool[rnd(4)]});
    // Rows deleted later leave free slots inside the tables.
    for (int i = 0; i < 240; i += 17) deleted_a_.push_back(i);
    // A loses rows 0, 17 and so on up to 238, fifteen in all, and keeps 225. B loses 3, 14, 25 and
    // 36 and keeps 36.
    for (int i = 3; i < 40; i += 11) deleted_b_.push_back(i);
    load_sqlite();
  }
  void TearDown() override {
    // The switch lives outside the fixture and outlasts the test, so it is put back for whatever
    // runs next in the process.
    rdb_cursor_use_indexes();
    // SQLite refuses to close a connection that still has open statements, so each prepared
    // statement must be finalized before this point.
    sqlite3_close(db_);
  }

  void exec(const std::string& sql) {
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << sql;
  }

  static std::string text_value(const std::string& v, int width) {
    // The width is applied first, then the NUL, which gives what a text field of that width can
    // hold: "abcdefghz" at width 8 becomes "abcdefgh".
    std::string s = v.substr(0, static_cast<std::size_t>(width));
    return s.substr(0, s.find('\0'));
  }

  void load_sqlite() {
    auto load = [&](const char* sql, const table_spec& spec, const std::vector<std::vector<std::string>>& rows,
                    const std::vector<int>& deleted) {
      sqlite3_stmt* st = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db_, sql, -1, &st, nullptr), SQLITE_OK);
      for (std::size_t i = 0; i < rows.size(); ++i) {
        // A skipped row still uses up its index, so the rows behind it keep rowids equal to their
        // record numbers.
        if (std::find(deleted.begin(), deleted.end(), static_cast<int>(i)) != deleted.end()) continue;
        sqlite3_bind_int(st, 1, static_cast<int>(i));
        // Parameter 1 is the rowid, so field f goes to parameter f + 2.
        for (std::size_t f = 0; f < spec.fields.size(); ++f) {
          const field_spec& fs = spec.fields[f];
          std::string v = rows[i][f];
          if (fs.type == 0) {
            v = text_value(v, fs.length);
            // SQLITE_TRANSIENT makes SQLite copy the bytes at once. v is gone at the end of this
            // pass, before the statement is stepped.
            sqlite3_bind_text(st, static_cast<int>(f) + 2, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
          } else {
            // A byte field is compared over its full width, so SQLite has to hold the padding too.
            v.resize(static_cast<std::size_t>(fs.length), '\0');
            sqlite3_bind_blob(st, static_cast<int>(f) + 2, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
          }
        }
        ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_reset(st);
      }
      sqlite3_finalize(st);
    };
    load("INSERT INTO A VALUES(?,?,?,?,?)", spec_a(false), rows_a_, deleted_a_);
    load("INSERT INTO B VALUES(?,?,?,?)", spec_b(false), rows_b_, deleted_b_);
  }

  // Our tables A and B in a fresh directory, with or without indexes.
  void make_ours(bool indexed) {
    // A new directory for each call lets the tables be created again under the same names, with
    // another set of indexes.
    tables_ = std::make_unique<temp_dir>();
    auto make = [&](const table_spec& spec, const std::vector<std::vector<std::string>>& rows,
                    const std::vector<int>& deleted) {
      // All rows are inserted first, the ones to be deleted included, so that row n becomes record
      // n and the deletes below can use n as the record number.
      rdb_table* t = create_table(tables_->path(), spec, rows);
      ASSERT_NE(t, nullptr);
      for (int n : deleted) {
        std::vector<std::uint8_t> row = make_row(spec, rows[static_cast<std::size_t>(n)]);
        ASSERT_EQ(rdb_delete(t, row.data(), n), 0);
      }
      // The queries open the tables themselves by path, so this handle is closed first.
      ASSERT_EQ(rdb_close_table(t), 0);
    };
    make(spec_a(indexed), rows_a_, deleted_a_);
    make(spec_b(indexed), rows_b_, deleted_b_);
  }

  // tables_ is null until make_ours has run, so this and the run functions that use it need that
  // call first.
  std::string path(const char* name) const { return tables_->path() + "/" + name; }

  // The list follows the from order, since that is how select * lays out its row. Both canonical
  // forms are built from it, and only the fields of the specs are used, hence the unindexed
  // variants.
  std::vector<field_spec> columns(const Clause& c) const {
    std::vector<field_spec> cols;
    std::vector<table_spec> order = {spec_a(false)};
    if (c.two_tables) order = c.b_first ? std::vector<table_spec>{spec_b(false), spec_a(false)}
                                       : std::vector<table_spec>{spec_a(false), spec_b(false)};
    for (const table_spec& s : order)
      for (const field_spec& f : s.fields) cols.push_back(f);
    return cols;
  }

  std::string from_ours(const Clause& c) const {
    if (!c.two_tables) return path("A");
    return c.b_first ? path("B") + ", " + path("A") : path("A") + ", " + path("B");
  }

  canon_row canon_ours(const std::uint8_t* row, const std::vector<field_spec>& cols) const {
    canon_row r;
    int off = 0;
    for (const field_spec& f : cols) {
      // The fields lie next to each other in the row without gaps, so the offset simply grows by
      // each length. A text that fills its field has no NUL, and find then returns npos, which
      // keeps it whole.
      std::string v(reinterpret_cast<const char*>(row + off), static_cast<std::size_t>(f.length));
      add_column(r, f.type == 0 ? v.substr(0, v.find('\0')) : v);
      off += f.length;
    }
    return r;
  }

  // Rows of our fetch cursor, in delivery order.
  std::vector<canon_row> run_ours(const Clause& c, std::string* error) {
    std::vector<canon_row> out;
    std::vector<field_spec> cols = columns(c);
    rdb_query* q = rdb_query_open(("select * from " + from_ours(c)).c_str(), 0);
    if (q == nullptr) {
      *error = "query does not open";
      return out;
    }
    // A qualified column must name the table exactly as the from list does, which here is a full
    // path known only at run time. The loop below replaces just the "@A" of "@A." and leaves the
    // dot.
    std::string text = c.ours;
    std::size_t p;
    while ((p = text.find("@A.")) != std::string::npos) text.replace(p, 2, path("A"));
    rdb_where* w = rdb_where_compile(q, text.c_str());
    if (w == nullptr) {
      *error = "clause does not compile";
      rdb_query_close(q);
      return out;
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(rdb_query_row_length(q)));
    rdb_code rc;
    // rdb_fetch_next takes no handle: it continues the one running cursor. No other fetch may be
    // started inside this loop, or the first would end.
    for (rc = rdb_fetch_first(w, row.data()); rc == 0; rc = rdb_fetch_next(row.data()))
      out.push_back(canon_ours(row.data(), cols));
    // kRdbNotFound is the regular end of the rows. Any other code has to be reported, or a fetch
    // that broke off would look like a short result.
    if (rc != kRdbNotFound) *error = "fetch failed with " + std::to_string(rc);
    rdb_where_free(w);
    rdb_query_close(q);
    return out;
  }

  // Rows of our sorted selection, in file order.
  std::vector<canon_row> run_sorted(const Clause& c, std::string* error) {
    std::vector<canon_row> out;
    std::vector<field_spec> cols = columns(c);
    // Here the clause is part of the statement text, so its order by is carried out by the
    // selection itself and not by a fetch cursor.
    std::string stmt = "select * from " + from_ours(c) + " " + c.ours;
    std::FILE* f = std::tmpfile();
    rdb_result* r = rdb_select_to_file(stmt.c_str(), f);
    if (r == nullptr) {
      *error = "selection failed with " + std::to_string(rdb_errno);
      std::fclose(f);
      return out;
    }
    // The file position is behind the rows just written, and C also requires a repositioning
    // between writing and reading a stream.
    std::rewind(f);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(r->row_length));
    while (std::fread(row.data(), 1, row.size(), f) == row.size()) out.push_back(canon_ours(row.data(), cols));
    // The read loop ends silently at a short row, so the count the engine reports is checked
    // against the rows actually found.
    if (out.size() != static_cast<std::size_t>(r->count)) *error = "row count differs from the file";
    rdb_result_free(r);
    std::fclose(f);
    return out;
  }

  std::vector<canon_row> run_sqlite(const Clause& c, const std::string& order_sql) {
    std::vector<canon_row> out;
    std::vector<field_spec> cols = columns(c);
    std::string names;
    std::string from;
    // The columns are listed by name because SELECT * would also return the declared rowid, which
    // our rows do not have.
    auto add = [&](const char* table, const table_spec& s) {
      for (const field_spec& f : s.fields) names += (names.empty() ? "" : ", ") + std::string(table) + "." + f.name;
      from += (from.empty() ? "" : ", ") + std::string(table);
    };
    if (!c.two_tables) add("A", spec_a(false));
    else if (c.b_first) add("B", spec_b(false)), add("A", spec_a(false));
    else add("A", spec_a(false)), add("B", spec_b(false));
    std::string sql = "SELECT " + names + " FROM " + from;
    if (!c.sqlite.empty()) sql += " WHERE " + c.sqlite;
    if (!order_sql.empty()) sql += " ORDER BY " + order_sql;
    sqlite3_stmt* st = nullptr;
    // This function returns a value, so a fatal assertion cannot be used in it. The null check
    // below ends it instead when the statement does not prepare.
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql << sqlite3_errmsg(db_);
    if (st == nullptr) return out;
    for (std::size_t i = 0; i < c.binds.size(); ++i) {
      const bind& b = c.binds[i];
      if (b.blob) sqlite3_bind_blob(st, static_cast<int>(i) + 1, b.value.data(), static_cast<int>(b.value.size()), SQLITE_TRANSIENT);
      else sqlite3_bind_text(st, static_cast<int>(i) + 1, b.value.data(), static_cast<int>(b.value.size()), SQLITE_TRANSIENT);
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      canon_row r;
      for (std::size_t k = 0; k < cols.size(); ++k) {
        // An empty value may come back as a null pointer. It is counted as an empty string, the
        // same as an empty text on our side.
        const char* p = static_cast<const char*>(sqlite3_column_blob(st, static_cast<int>(k)));
        add_column(r, std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, static_cast<int>(k)))));
      }
      out.push_back(r);
    }
    sqlite3_finalize(st);
    return out;
  }

  // The order-by key columns of a canonical row (by column number).
  static std::vector<std::string> key_of(const canon_row& r, const std::vector<int>& key_columns) {
    // For "1:02:ab" the first pass reads length 1, takes "0" and moves to position 3. The second
    // reads length 2, takes "ab" and ends at 7, the size of the row. As values are skipped by
    // length, a colon inside one does no harm.
    std::vector<std::string> parts;
    std::size_t p = 0;
    while (p < r.size()) {
      std::size_t colon = r.find(':', p);
      std::size_t n = std::stoul(r.substr(p, colon - p));
      parts.push_back(r.substr(colon + 1, n));
      p = colon + 1 + n;
    }
    std::vector<std::string> key;
    // The parts are taken in the order of key_columns, main key first, so they need not be in
    // table order.
    for (int k : key_columns) key.push_back(parts[static_cast<std::size_t>(k)]);
    return key;
  }

  temp_dir dir_;
  std::unique_ptr<temp_dir> tables_;
  sqlite3* db_ = nullptr;
  // These hold the values as drawn, neither cut nor padded, and keep the deleted rows. The index
  // of a row is its record number.
  std::vector<std::vector<std::string>> rows_a_, rows_b_;
  std::vector<int> deleted_a_, deleted_b_;
};

// The literal as SQLite must see it: a text as its bytes, a byte field's
// literal NUL-padded or cut to the field's width.
bind literal_bind(bool byte_field, int width, const std::string& lit) {
  // A text literal stays uncut: "abcdefghz" is longer than t can hold, so it must equal no row and
  // sort after "abcdefgh".
  if (!byte_field) return {false, lit};
  // A byte literal is brought to the field's width: at width 4, "abcde" becomes "abcd" and does
  // find rows, "ab" gets two NULs, and the empty literal becomes four NULs.
  std::string v = lit.substr(0, static_cast<std::size_t>(width));
  v.resize(static_cast<std::size_t>(width), '\0');
  return {true, v};
}

std::vector<Clause> clause_table() {
  std::vector<Clause> cs;
  const char* ops[] = {"=", "<", ">", "<=", ">=", "!="};
  struct col {
    const char* name;
    bool bytes;
    int width;
    std::vector<std::string> literals;
  } cols[] = {
      {"t", false, 8, {"ab", "abcdefgh", "abcdefghz", "", "名人", "ab\x01"}},
      {"b", true, 4, {"ab", "abcd", "abcde", "", "zz"}},
      {"j", false, 3, {"1", "10", "1000", ""}},
      {"u", false, 8, {"ab", "x", ""}},
      {"c", true, 4, {"ab", "abcd", ""}},
  };
  for (const col& c : cols) {
    // SQLite's text needs the table's name, and u and c exist only in B.
    bool in_b = std::string(c.name) == "u" || std::string(c.name) == "c";
    for (const char* op : ops)
      for (const std::string& lit : c.literals) {
        Clause cl;
        // Our side gets the literal in double quotes inside the clause. SQLite gets it as a bind,
        // since it reads double quotes as a name and the padded byte values contain NULs.
        cl.ours = std::string("where ") + c.name + " " + op + " \"" + lit + "\"";
        cl.sqlite = std::string(in_b ? "B." : "A.") + c.name + " " + op + " ?";
        cl.binds = {literal_bind(c.bytes, c.width, lit)};
        // There is no join condition, so each matching row of B is paired with all 225 rows of A,
        // and the walk of A has to start over for each of them.
        if (in_b) cl.two_tables = true;
        cs.push_back(cl);
      }
  }
  // The empty pattern has no place here: the engine ends such a fetch with an error, which
  // run_ours would report as a failure. "^$" covers empty texts, and on b it also finds fields
  // that begin with a NUL.
  for (const char* pattern : {"^ab", "b$", "名", "a.c", "\\(ab\\)*c", "[a-b]+$", "^$"}) {
    cs.push_back({std::string("where t matches \"") + pattern + "\"", "A.t REGEXP ?", {{false, pattern}}});
    cs.push_back({std::string("where b matches \"") + pattern + "\"", "A.b REGEXP ?", {{false, pattern}}});
  }
  // and / or on one table
  cs.push_back({"where t = \"ab\" and b = \"ab\"", "A.t = ? AND A.b = ?", {{false, "ab"}, literal_bind(true, 4, "ab")}});
  cs.push_back({"where t = \"ab\" or b = \"abcd\"", "A.t = ? OR A.b = ?", {{false, "ab"}, literal_bind(true, 4, "abcd")}});
  // Our clause has no parentheses: `and` has to bind tighter than `or`, and the SQLite text spells
  // that grouping out.
  cs.push_back({"where t > \"a\" and t < \"b\" or j = \"1\"", "(A.t > 'a' AND A.t < 'b') OR A.j = '1'", {}});
  // A row with t = "ab" satisfies two of the terms and still has to come only once, which is what
  // IN gives.
  cs.push_back({"where t = \"ab\" or t = \"b\" or t = \"ab\"", "A.t IN ('ab', 'b')", {}});
  cs.push_back({"where j = \"1\" and t matches \"^a\" or b > \"ab\" and j != \"2\"",
                "(A.j = '1' AND A.t REGEXP '^a') OR (A.b > ? AND A.j != '2')", {literal_bind(true, 4, "ab")}});
  // The pools of t and j share only the empty string, so the rows found are those where both
  // fields are empty.
  cs.push_back({"where t = j", "A.t = A.j", {}});
  // Bytes must compare as unsigned here: the UTF-8 bytes of the Japanese values are above 0x7f and
  // would sort before the digits of j if taken as signed.
  cs.push_back({"where t > j and b < \"zz\"", "A.t > A.j AND A.b < ?", {literal_bind(true, 4, "zz")}});
  // joins, both table orders
  for (bool b_first : {false, true}) {
    // Called once per table order for each join, so the same condition is tried with either table
    // as the outer one.
    auto join = [&](std::string ours, std::string sq, std::vector<bind> binds = {}) {
      Clause c{std::move(ours), std::move(sq), std::move(binds), true, b_first};
      cs.push_back(c);
    };
    // An empty j joins an empty j2, because both sides store empty strings and not NULLs.
    join("where j = j2", "A.j = B.j2");
    join("where j2 = j", "B.j2 = A.j");
    join("where j < j2", "A.j < B.j2");
    join("where j2 >= j and u = \"x\"", "B.j2 >= A.j AND B.u = 'x'");
    join("where j = j2 and u = \"x\"", "A.j = B.j2 AND B.u = 'x'");
    join("where t = \"ab\" and j = j2", "A.t = 'ab' AND A.j = B.j2");
    join("where j = j2 and b = \"ab\" and c = \"abcd\"", "A.j = B.j2 AND A.b = ? AND B.c = ?",
         {literal_bind(true, 4, "ab"), literal_bind(true, 4, "abcd")});
    join("where @A.j = j2 and t != u", "A.j = B.j2 AND A.t != B.u");
    join("where t = \"ab\" or u = \"x\"", "A.t = 'ab' OR B.u = 'x'");
    // A pair with t = "ab" and u = "b" satisfies both halves, each with its own join term, and may
    // be delivered only once.
    join("where j = j2 and t = \"ab\" or j = j2 and u = \"b\"", "(A.j = B.j2 AND A.t = 'ab') OR (A.j = B.j2 AND B.u = 'b')");
    join("where u matches \"^名\" and t = u", "B.u REGEXP '^名' AND A.t = B.u");
  }
  return cs;
}

// One run per way of reaching the rows: 0 indexes, 1 the index switch off,
// 2 tables without indexes.
class QueryVsSqliteModes : public QueryVsSqlite, public ::testing::WithParamInterface<int> {};

TEST_P(QueryVsSqliteModes, ClausesAgree) {
  const std::vector<Clause> clauses = clause_table();
  int total_rows = 0;
  {
    const int mode = GetParam();
    const char* mode_name = mode == 0 ? "indexes" : mode == 1 ? "index switch off" : "no indexes";
    // Modes 0 and 1 both get indexed tables, so mode 1 shows that the switch alone changes the way
    // to the rows and not the result.
    make_ours(mode != 2);
    if (mode == 1) rdb_cursor_no_indexes();
    else rdb_cursor_use_indexes();
    for (const Clause& c : clauses) {
      std::string error;
      std::vector<canon_row> ours = run_ours(c, &error);
      ASSERT_TRUE(error.empty()) << error << ": " << c.ours << " (" << mode_name << ")";
      // The connector is looked for in the clause text. This holds as long as no literal in the
      // table contains " or " itself.
      bool has_or = c.ours.find(" or ") != std::string::npos;
      // The first table in the from list is the outer one, so record order means its rowid first
      // and then that of the second table.
      std::string rowid_order = !c.two_tables ? "A.rowid" : c.b_first ? "B.rowid, A.rowid" : "A.rowid, B.rowid";
      std::vector<canon_row> theirs = run_sqlite(c, has_or ? rowid_order : "");
      if (has_or) {
        // or delivers each combination once, in record order.
        EXPECT_EQ(ours, theirs) << c.ours << " (" << mode_name << ")";
      } else {
        // Without or, the order depends on the path: an index delivers in key order, a scan in
        // record order. Sorting both sides leaves a comparison that still counts duplicates.
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        EXPECT_EQ(ours, theirs) << c.ours << " (" << mode_name << ")";
      }
      // The rows are counted on SQLite's side and per mode, since each parameter value runs this
      // test anew.
      total_rows += static_cast<int>(theirs.size());
    }
  }
  // The table of clauses is not vacuous.
  EXPECT_GT(total_rows, 3000);
}

// These names become part of the test names, which may not contain spaces, so they differ from
// mode_name above.
INSTANTIATE_TEST_SUITE_P(Access, QueryVsSqliteModes, ::testing::Values(0, 1, 2), [](const auto& info) {
  return std::string(info.param == 0 ? "indexes" : info.param == 1 ? "index_switch_off" : "no_indexes");
});

TEST_F(QueryVsSqlite, SortedSelectionsAgree) {
  struct Order {
    std::string ours;
    std::string sqlite_where;
    std::string sqlite_order;
    // The numbers depend on the table order. With A first, u is column 5 and k is 0; with B first,
    // u is 1 and k is 3.
    std::vector<int> key_columns;  // column numbers in the select * row
    bool two_tables;
    bool b_first;
  } orders[] = {
      {"order by t", "", "A.t", {1}, false, false},
      {"order by t desc", "", "A.t DESC", {1}, false, false},
      {"order by b", "", "A.b", {2}, false, false},
      {"order by j, t desc", "", "A.j, A.t DESC", {3, 1}, false, false},
      {"order by b desc, k", "", "A.b DESC, A.k", {2, 0}, false, false},
      {"where t >= \"ab\" order by j desc, b", "A.t >= 'ab'", "A.j DESC, A.b", {3, 2}, false, false},
      {"where j = j2 order by u, t desc", "A.j = B.j2", "B.u, A.t DESC", {5, 1}, true, false},
      {"where j = j2 order by u desc, k", "A.j = B.j2", "B.u DESC, A.k", {1, 3}, true, true},
      {"where t = \"ab\" or u = \"x\" order by c, j", "A.t = 'ab' OR B.u = 'x'", "B.c, A.j", {6, 3}, true, false},
  };
  for (int mode = 0; mode < 3; ++mode) {
    make_ours(mode != 2);
    if (mode == 1) rdb_cursor_no_indexes();
    else rdb_cursor_use_indexes();
    for (const Order& o : orders) {
      // The SQLite part of the clause holds only the condition. Its order goes to run_sqlite
      // separately, while our text carries both.
      Clause c{o.ours, o.sqlite_where, {}, o.two_tables, o.b_first};
      std::string error;
      std::vector<canon_row> ours = run_sorted(c, &error);
      ASSERT_TRUE(error.empty()) << error << ": " << o.ours;
      std::vector<canon_row> theirs = run_sqlite(c, o.sqlite_order);
      // The sizes must be equal before the loop below uses one index for both lists.
      ASSERT_EQ(ours.size(), theirs.size()) << o.ours;
      // With fewer than two rows any order would pass.
      ASSERT_GT(ours.size(), 1u) << o.ours;
      // The same sequence of order-by keys (rows equal in them may come in
      // any order), and the same rows.
      for (std::size_t i = 0; i < ours.size(); ++i)
        ASSERT_EQ(key_of(ours[i], o.key_columns), key_of(theirs[i], o.key_columns)) << o.ours << " row " << i;
      // This has to come after the key comparison, because sorting destroys the delivered order.
      std::sort(ours.begin(), ours.end());
      std::sort(theirs.begin(), theirs.end());
      EXPECT_EQ(ours, theirs) << o.ours;
    }
  }
}

}  // namespace
}  // namespace mox
