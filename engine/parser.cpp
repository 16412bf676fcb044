// Left-to-right tokenising parser of select statements (see parser.h).
#include "engine/parser.h"

#include "engine/regex.h"

#include <cstring>
#include <memory>
#include <new>

namespace mox {
namespace {

// Cuts a select statement into name lists and where-tokens in one forward pass. rdb_sql_parse
// builds a reader over the text; its statement() reads a clause keyword, checks the clause order
// and hands over to name_list or where_list, which append to the shared rdb_parse and leave pos at
// the next keyword or the end. Errors travel as a syntax_error exception, caught only in
// rdb_sql_parse, so callers see nullptr. The two keyword lookups at the end share the word helpers
// but need no reader.
const char* const kLower[5] = {"select", "from", "where", "order", "by"};
// Both tables are indexed by rdb_keyword (where = 2), so their order must follow that enum.
const char* const kUpper[5] = {"SELECT", "FROM", "WHERE", "ORDER", "BY"};

inline bool is_blank(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
inline bool is_op_char(unsigned char c) { return c == '=' || c == '<' || c == '>' || c == '!'; }

// Bytes of the character at p: 2 for a lead byte followed by a byte, else 1.
inline int char_len(const unsigned char* t, std::size_t p) {
  // Counting a lead byte before the NUL as 2 would carry a scan past the terminator.
  return (sjis_lead(t[p]) && t[p + 1] != 0) ? 2 : 1;
}

inline char lower_ascii(unsigned char c) {
  return static_cast<char>((c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c);
}

// How a word spells a keyword.
enum class form { none, exact, mixed };

// Stores the keyword number even for a mixed spelling: "Where" gives mixed with *kw = 2, "wher"
// gives none with -1. The clause readers stop at either spelling, while statement() accepts only
// exact; that is how a mixed keyword becomes an error.
form keyword_form(const unsigned char* w, std::size_t n, int* kw) {
  for (int k = 0; k < 5; ++k) {
    if (std::strlen(kLower[k]) != n) continue;
    bool any_case = true;
    for (std::size_t i = 0; i < n && any_case; ++i) any_case = lower_ascii(w[i]) == kLower[k][i];
    if (!any_case) continue;
    *kw = k;
    if (std::memcmp(w, kLower[k], n) == 0 || std::memcmp(w, kUpper[k], n) == 0) return form::exact;
    return form::mixed;
  }
  *kw = -1;
  return form::none;
}

struct syntax_error {};

// pos is the only cursor. word_end looks ahead without moving it; the caller commits by assigning
// the returned offset.
struct reader {
  const unsigned char* t;
  std::size_t pos = 0;
  rdb_parse& out;

  void skip_blanks() {
    while (is_blank(t[pos])) ++pos;
  }

  // End of a word from pos: up to a blank, or a comma when commas end it.
  std::size_t word_end(bool comma_ends) const {
    std::size_t p = pos;
    while (t[p] != 0 && !is_blank(t[p]) && !(comma_ends && t[p] == ',')) p += char_len(t, p);
    return p;
  }

  static void store(std::vector<std::string>& list, const unsigned char* w, std::size_t n) {
    // With 99 items a where clause can hold 25 terms: 75 tokens plus 24 connectors. The next token
    // is an error.
    if (list.size() >= kParseMaxItems) throw syntax_error{};
    list.emplace_back(reinterpret_cast<const char*>(w), n);
  }

  // A word that must be empty (end of text) or a keyword; another name there
  // is a syntax error.
  void expect_end_or_keyword() const {
    std::size_t e = word_end(true);
    int kw;
    if (e != pos && keyword_form(t + pos, e - pos, &kw) == form::none) throw syntax_error{};
  }

  static bool is_desc_word(const unsigned char* w, std::size_t n) {
    // The upper bound also keeps the index inside "desc".
    if (n < 1 || n > 4) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (lower_ascii(w[i]) != "desc"[i]) return false;
    return true;
  }

  // A name list (pos right after its keyword).
  void name_list(std::vector<std::string>& list, bool order) {
    skip_blanks();
    for (;;) {
      std::size_t e = word_end(true);
      int kw;
      if (e == pos || keyword_form(t + pos, e - pos, &kw) != form::none) throw syntax_error{};
      store(list, t + pos, e - pos);
      // Pushed together with the name so that desc and order stay the same length.
      if (order) out.desc.push_back(0);
      pos = e;
      skip_blanks();
      if (order) {
        std::size_t d = word_end(true);
        // Only a word straight after a name is taken as desc: in "order by a d" the d is the
        // direction, in "order by a, d" it is a second column.
        if (is_desc_word(t + pos, d - pos)) {
          out.desc.back() = 1;
          pos = d;
          skip_blanks();
        }
      }
      if (t[pos] != ',') {
        expect_end_or_keyword();
        return;
      }
      while (t[pos] == ',' || is_blank(t[pos])) ++pos;
    }
  }

  // Where-tokens (pos right after where).
  void where_list() {
    skip_blanks();
    int kind = 0;  // 0 column, 1 operator, 2 value, 3 connector
    for (;;) {
      std::size_t start = pos;
      std::size_t e = pos;
      bool quoted = false;
      switch (kind) {
        case 0:
          while (t[e] != 0 && !is_blank(t[e]) && !is_op_char(t[e])) e += char_len(t, e);
          break;
        case 1:
          while (is_op_char(t[e])) ++e;
          // No operator characters here, so the operator is a word such as matches.
          if (e == start)
            while (t[e] != 0 && !is_blank(t[e])) e += char_len(t, e);
          break;
        case 2:
          if (t[e] == '"') {
            quoted = true;
            ++e;
            while (t[e] != 0 && t[e] != '"') e += char_len(t, e);
            if (t[e] != '"') throw syntax_error{};  // no closing quote
            ++e;
          } else {
            while (t[e] != 0 && !is_blank(t[e])) e += char_len(t, e);
          }
          break;
        default:
          while (t[e] != 0 && !is_blank(t[e])) e += char_len(t, e);
          break;
      }
      int kw;
      // A quoted value is exempt from the keyword test, so "order" in quotes stays a value.
      bool ends = e == start || (!quoted && keyword_form(t + start, e - start, &kw) != form::none);
      if (ends) {
        // Accepted right after a value or right after a connector.
        bool after_value = kind == 3;
        // Kind 0 with tokens already stored means that a connector was just read; with none
        // stored, the where clause is empty and fails.
        bool after_connector = kind == 0 && !out.where.empty();
        if (!after_value && !after_connector) throw syntax_error{};
        return;
      }
      store(out.where, t + start, e - start);
      pos = e;
      skip_blanks();
      kind = (kind + 1) % 4;
    }
  }

  void statement() {
    bool seen[5] = {};
    for (;;) {
      skip_blanks();
      if (t[pos] == 0) return;
      std::size_t e = word_end(true);
      int kw;
      if (keyword_form(t + pos, e - pos, &kw) != form::exact) throw syntax_error{};
      // by is consumed together with order below, so on its own it cannot start a clause.
      if (kw == kKwBy || seen[kw]) throw syntax_error{};
      // select and from (either order) come before where; order by is last.
      if ((kw == kKwSelect || kw == kKwFrom) && (seen[kKwWhere] || seen[kKwOrder]))
        throw syntax_error{};
      if (kw == kKwWhere && seen[kKwOrder]) throw syntax_error{};
      seen[kw] = true;
      pos = e;
      switch (kw) {
        case kKwSelect:
          name_list(out.columns, false);
          break;
        case kKwFrom:
          name_list(out.tables, false);
          break;
        case kKwWhere:
          where_list();
          break;
        default: {  // order: by must follow as the next word
          skip_blanks();
          std::size_t b = word_end(true);
          int by;
          if (keyword_form(t + pos, b - pos, &by) != form::exact || by != kKwBy)
            throw syntax_error{};
          pos = b;
          name_list(out.order, true);
          break;
        }
      }
    }
  }
};

}  // namespace

rdb_parse* rdb_sql_parse(const char* text) {
  if (text == nullptr) return nullptr;
  std::unique_ptr<rdb_parse> parse;
  // The unique_ptr releases a half-filled record on either exception; release() hands it over only
  // after success.
  try {
    parse = std::make_unique<rdb_parse>();
    reader r{reinterpret_cast<const unsigned char*>(text), 0, *parse};
    r.statement();
  } catch (const syntax_error&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // A column list of exactly "*" means all columns.
  if (parse->columns.size() == 1 && parse->columns[0] == "*") parse->columns.clear();
  return parse.release();
}

void rdb_sql_free(rdb_parse* parse) { delete parse; }

int rdb_keyword_index(const char* text, int n) {
  // Rejecting n <= 0 also keeps a negative count from becoming a huge size_t.
  if (text == nullptr || n <= 0) return -1;
  int kw;
  keyword_form(reinterpret_cast<const unsigned char*>(text), static_cast<std::size_t>(n), &kw);
  return kw;
}

// A lower-case match returns at once, while a capital one is only remembered and returned if the
// scan ends without a lower-case one. In "FROM a from b" the result is therefore offset 7.
const char* rdb_keyword_find(const char* text, int kw) {
  if (text == nullptr || kw < 0 || kw > 4) return nullptr;
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  const char* found_upper = nullptr;
  std::size_t p = 0;
  while (t[p] != 0) {
    if (is_blank(t[p]) || t[p] == ',' || is_op_char(t[p])) {
      ++p;
      continue;
    }
    if (t[p] == '"') {  // a literal is skipped whole
      ++p;
      while (t[p] != 0 && t[p] != '"') p += char_len(t, p);
      if (t[p] == '"') ++p;
      continue;
    }
    std::size_t e = p;
    while (t[e] != 0 && !is_blank(t[e]) && t[e] != ',' && !is_op_char(t[e]) && t[e] != '"')
      e += char_len(t, e);
    std::size_t n = e - p;
    if (n == std::strlen(kLower[kw])) {
      if (std::memcmp(t + p, kLower[kw], n) == 0) return text + p;
      if (found_upper == nullptr && std::memcmp(t + p, kUpper[kw], n) == 0) found_upper = text + p;
    }
    p = e;
  }
  return found_upper;
}

}  // namespace mox
