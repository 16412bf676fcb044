// Opening queries, resolving column names, compiling where-clauses and
// testing terms on rows.
#include "engine/query.h"

#include <memory>
#include <new>

#include "engine/parser.h"
#include "engine/query_eval.h"
#include "engine/table.h"

namespace mox {
namespace {

// Turns statement text into an open query and tests where-terms on its rows. rdb_query_open parses
// the text, opens or creates each table in a slot and resolves the selected columns to (slot,
// field) pairs. rdb_where_compile then parses a second text against that open query, and term_test
// evaluates one compiled term on the current rows. Column references are indexes into the query's
// slots, so a compiled where-clause has meaning only with the query it was compiled for.
struct parse_deleter {
  void operator()(rdb_parse* p) const { rdb_sql_free(p); }
};
using parse_ptr = std::unique_ptr<rdb_parse, parse_deleter>;

// The index is the number stored in rdb_term::op, so the order must agree with kOpMatches and
// op_holds.
const char* const kOperators[7] = {"=", "<", ">", "<=", ">=", "!=", "matches"};

// Only a is folded, so b must be given in lower case.
bool same_any_case(const std::string& a, const char* b) {
  std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(a[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + ('a' - 'A'));
    if (c != static_cast<unsigned char>(b[i])) return false;
  }
  return true;
}

int operator_number(const std::string& word) {
  for (int k = 0; k < 7; ++k)
    if (same_any_case(word, kOperators[k])) return k;
  return -1;
}

// Skips slots without a table, so it also cleans up after an open that failed halfway; clearing
// the pointer makes a second call harmless.
void close_slots(rdb_query* q) {
  for (rdb_query_slot& s : q->slots) {
    if (s.table != nullptr) (void)rdb_close_table(s.table);
    s.table = nullptr;
  }
}

int field_number(const rdb_table* t, const char* name) {
  for (int f = 0; f < t->nfields; ++f) {
    const rdb_field_entry& e = t->fields[static_cast<std::size_t>(f)];
    // strncmp alone would accept a longer name that shares the first kFieldNameBytes bytes; the
    // length test rejects it. Letter case counts.
    if (std::strncmp(e.name, name, kFieldNameBytes) == 0 && std::strlen(name) <= kFieldNameBytes)
      return f;
  }
  return -1;
}

}  // namespace

// Mode 1 creates the tables, any other value opens them. Each failure after the first table is
// opened has to go through close_slots, because the early returns otherwise only destroy the query
// object.
rdb_query* rdb_query_open(const char* text, int mode) {
  parse_ptr parse(rdb_sql_parse(text));
  if (!parse || parse->tables.empty()) return nullptr;
  std::unique_ptr<rdb_query> q;
  try {
    q = std::make_unique<rdb_query>();
    q->slots.resize(parse->tables.size());
    // All names are checked and copied before a table is opened, so this early return has nothing
    // to close.
    for (std::size_t i = 0; i < parse->tables.size(); ++i) {
      if (parse->tables[i].empty()) return nullptr;
      q->slots[i].name = parse->tables[i];
    }
    for (rdb_query_slot& s : q->slots) {
      s.table = mode == 1 ? rdb_create_table(s.name.c_str()) : rdb_open_table(s.name.c_str());
      if (s.table == nullptr) {
        close_slots(q.get());
        return nullptr;
      }
      s.row.assign(static_cast<std::size_t>(rdb_row_length(*s.table)), 0);
    }
    // With no column list, the fields of all tables follow in from order: tables of 2 and 3 fields
    // give (0,0), (0,1), (1,0), (1,1), (1,2).
    if (parse->columns.empty()) {
      for (std::size_t i = 0; i < q->slots.size(); ++i)
        for (int f = 0; f < q->slots[i].table->nfields; ++f)
          q->columns.push_back({static_cast<std::int16_t>(i), static_cast<std::int16_t>(f)});
    } else {
      for (const std::string& name : parse->columns) {
        rdb_column_ref c;
        if (rdb_resolve_column(q.get(), name.c_str(), &c) != 0) {
          close_slots(q.get());
          return nullptr;
        }
        q->columns.push_back(c);
      }
    }
  } catch (const std::bad_alloc&) {
    // q is still null if allocating the query itself failed.
    if (q) close_slots(q.get());
    return nullptr;
  }
  return q.release();
}

void rdb_query_close(rdb_query* q) {
  if (q == nullptr) return;
  // Must come first, while the query and its tables are still valid.
  cursor_forget_query(q);
  close_slots(q);
  delete q;
}

// Splits at the last dot, so a table path may itself contain dots: "v1.2/emp.name" is field name
// of table "v1.2/emp". A name without a dot goes to the first table in from order that has the
// field; duplicates are not reported. *out is written only on success.
rdb_code rdb_resolve_column(const rdb_query* q, const char* name, rdb_column_ref* out) {
  if (q == nullptr || name == nullptr || name[0] == 0) return kRdbSyntax;
  const char* dot = std::strrchr(name, '.');
  if (dot != nullptr) {
    if (dot[1] == 0) return kRdbSyntax;
    std::string table(name, static_cast<std::size_t>(dot - name));
    for (std::size_t i = 0; i < q->slots.size(); ++i) {
      if (q->slots[i].name != table) continue;
      int f = field_number(q->slots[i].table, dot + 1);
      if (f < 0) return kRdbSyntax;
      *out = {static_cast<std::int16_t>(i), static_cast<std::int16_t>(f)};
      return kRdbOk;
    }
    return kRdbSyntax;
  }
  for (std::size_t i = 0; i < q->slots.size(); ++i) {
    int f = field_number(q->slots[i].table, name);
    if (f >= 0) {
      *out = {static_cast<std::int16_t>(i), static_cast<std::int16_t>(f)};
      return kRdbOk;
    }
  }
  return kRdbSyntax;
}

// A null text compiles to a clause with no terms. Each failure returns nullptr and leaves the
// query open.
rdb_where* rdb_where_compile(rdb_query* q, const char* text) {
  if (q == nullptr) return nullptr;
  parse_ptr parse(rdb_sql_parse(text == nullptr ? "" : text));
  if (!parse) return nullptr;
  std::unique_ptr<rdb_where> w;
  try {
    w = std::make_unique<rdb_where>();
    w->query = q;
    const std::vector<std::string>& tok = parse->where;
    // The parser ends the list after a value or a connector, so the size is 0, 4n - 1 or 4n: 7
    // tokens give 2 terms, and so do 8 with a dangling connector. Every term thus has its three
    // tokens.
    std::size_t nterms = (tok.size() + 1) / 4;
    w->terms.resize(nterms);
    for (std::size_t k = 0; k < nterms; ++k) {
      rdb_term& t = w->terms[k];
      if (rdb_resolve_column(q, tok[4 * k].c_str(), &t.column) != 0) return nullptr;
      int op = operator_number(tok[4 * k + 1]);
      if (op < 0) return nullptr;
      t.op = static_cast<std::int16_t>(op);
      const std::string& value = tok[4 * k + 2];
      // An unquoted value on a text column names another column; on other field types it is
      // refused below, so even numbers need quotes there. For a literal, right is left as it was,
      // and term_test takes a negative right.slot as the sign of one.
      if (field_of(*q, t.column).type == kFieldText && value[0] != '"') {
        if (rdb_resolve_column(q, value.c_str(), &t.right) != 0) return nullptr;
        t.literal = value;
      } else {
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') return nullptr;
        t.literal = value.substr(1, value.size() - 2);
      }
      if (k + 1 < nterms) {
        const std::string& conn = tok[4 * k + 3];
        // The connector is kept in the term to its left and joins it to term k + 1.
        if (same_any_case(conn, "and")) t.connector = kConnAnd;
        else if (same_any_case(conn, "or")) t.connector = kConnOr;
        else return nullptr;
      } else if (tok.size() > 4 * k + 3) {
        // A dangling connector is ignored, but it must still be one.
        const std::string& conn = tok[4 * k + 3];
        if (!same_any_case(conn, "and") && !same_any_case(conn, "or")) return nullptr;
      }
    }
    // Sort keys are stored as positions in the query's column list, not as field numbers, so a
    // column that was not selected cannot be ordered by.
    for (std::size_t k = 0; k < parse->order.size(); ++k) {
      rdb_column_ref c;
      if (rdb_resolve_column(q, parse->order[k].c_str(), &c) != 0) return nullptr;
      int pos = -1;
      for (std::size_t i = 0; i < q->columns.size(); ++i)
        if (q->columns[i].slot == c.slot && q->columns[i].field == c.field) {
          pos = static_cast<int>(i);
          break;
        }
      if (pos < 0) return nullptr;
      w->order.push_back(static_cast<std::int16_t>(pos));
      w->desc.push_back(parse->desc[k]);
    }
    compile_patterns(*w);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return w.release();
}

void rdb_where_free(rdb_where* w) {
  if (w == nullptr) return;
  cursor_forget_where(w);
  delete w;
}

// Sums the selected columns, not the table rows; a column selected twice counts twice.
int rdb_query_row_length(const rdb_query* q) {
  if (q == nullptr) return 0;
  int n = 0;
  for (const rdb_column_ref& c : q->columns) n += field_of(*q, c).length;
  return n;
}

// A bad pattern does not fail the compilation; it is recorded here and term_test returns -1 for
// the term. Patterns taken from a column are skipped because their text changes with the row.
void compile_patterns(rdb_where& w) {
  for (rdb_term& t : w.terms) {
    if (t.op != kOpMatches || t.right.slot >= 0) continue;
    // Each term keeps its own compiled pattern, so results never depend on
    // which pattern was compiled last. An empty pattern has nothing to reuse.
    t.pattern_error = regex_program_compile(t.pattern, t.literal.c_str()) != nullptr;
  }
}

// rows holds one raw row per slot, in slot order. t is not const because it caches the pattern of
// a column operand; text_buf is scratch space that the caller can keep between calls.
int term_test(const rdb_query& q, rdb_term& t, const std::uint8_t* const* rows,
              std::vector<char>& text_buf) {
  const rdb_field_entry& lf = field_of(q, t.column);
  const std::uint8_t* left = rows[t.column.slot] + lf.offset;
  const auto lw = static_cast<std::size_t>(lf.length);
  if (t.right.slot < 0) {
    if (t.op == kOpMatches) {
      if (t.pattern_error) return -1;
      // A text field may fill its width without a NUL, so the copy gets one byte more: a field of
      // 8 needs 9.
      text_buf.resize(lw + 1);
      std::memcpy(text_buf.data(), left, lw);
      text_buf[lw] = 0;
      return regex_program_test(t.pattern, text_buf.data());
    }
    const auto* lit = reinterpret_cast<const std::uint8_t*>(t.literal.data());
    // The + 1 takes in the NUL that std::string keeps after its data, so a text literal is passed
    // with its terminator; "ab" goes in as 3 bytes.
    int c = lf.type == kFieldText ? compare_text(left, lw, lit, t.literal.size() + 1)
                                  : compare_bytes(left, lw, lit, t.literal.size());
    return op_holds(t.op, c) ? 1 : 0;
  }
  // Two columns: the left (a text column) against the right field's text.
  const rdb_field_entry& rf = field_of(q, t.right);
  const std::uint8_t* right = rows[t.right.slot] + rf.offset;
  const auto rw = static_cast<std::size_t>(rf.length);
  if (t.op == kOpMatches) {
    std::size_t pn = 0;
    while (pn < rw && right[pn] != 0) ++pn;
    // An empty field is no pattern: compiling it would reuse the pattern of
    // whichever row came before, so the term simply does not hold.
    if (pn == 0) return 0;
    // Recompiles only when the pattern text differs from that of the previous row tested, so runs
    // of equal values cost one compilation.
    if (t.pattern_text.size() != pn || std::memcmp(t.pattern_text.data(), right, pn) != 0 ||
        !t.pattern.compiled) {
      t.pattern_text.assign(reinterpret_cast<const char*>(right), pn);
      if (regex_program_compile(t.pattern, t.pattern_text.c_str()) != nullptr) return -1;
    }
    text_buf.resize(lw + 1);
    std::memcpy(text_buf.data(), left, lw);
    text_buf[lw] = 0;
    return regex_program_test(t.pattern, text_buf.data());
  }
  return op_holds(t.op, compare_text(left, lw, right, rw)) ? 1 : 0;
}

}  // namespace mox
