// Statement parser of the engine's select dialect.
//
//   select <columns> from <tables> where <terms> order by <names> [desc]
//
// The parser cuts a statement into name lists and raw where-tokens; it does
// not look names up nor interpret operators and literals (the query layer
// does). It reads the text from left to right as words: a keyword counts only
// as a whole word outside double-quoted literals, so neither a literal such
// as "preselected" nor a table path such as /home/border/db can change what a
// statement does. Keywords are written in all lower or all capital letters; a
// keyword in mixed letter case (Where, Order) is a syntax error rather than a
// name. Every clause is optional and appears at most once; select and from
// come before where, and order by comes last.
//
// Name lists hold names separated by commas (blanks around them and repeated
// commas are skipped); in the order-by list a name may be followed by desc or
// a beginning of it (d, de, des) in any letter case. Where-tokens follow the
// cycle column, operator, value, connector: a column runs up to a blank or one
// of = < > !; an operator is a run of = < > ! or else a word (matches); a
// value runs to the next blank, or, when it begins with a double quote, up to
// and including the closing one (blanks kept); a connector runs to the next
// blank. The where list may end after a value or a connector.
//
// Text is Shift-JIS: a double-byte character is kept whole, and a lead byte
// right before the terminating NUL is a single byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mox {

inline constexpr int kParseMaxItems = 99;  // names per list, where-tokens

enum rdb_keyword : int { kKwSelect = 0, kKwFrom = 1, kKwWhere = 2, kKwOrder = 3, kKwBy = 4 };

// A parsed statement. An empty column list means all columns (select *).
struct rdb_parse {
  std::vector<std::string> tables;
  std::vector<std::string> columns;
  std::vector<std::string> where;  // raw tokens; a quoted value keeps its quotes
  std::vector<std::string> order;
  std::vector<std::int16_t> desc;  // one per order name: 1 = descending
};

// Parses a NUL-terminated statement: a new record, or nullptr on a syntax
// error or a shortage of memory. A statement without from parses with no
// tables; without select, with all columns.
[[nodiscard]] rdb_parse* rdb_sql_parse(const char* text);

// Releases a record from rdb_sql_parse; nullptr is ignored.
void rdb_sql_free(rdb_parse* parse);

// The number of the keyword that the n bytes at text spell in any letter
// case (whole keyword), or -1.
[[nodiscard]] int rdb_keyword_index(const char* text, int n);

// The first occurrence of keyword kw (0..4) in text as a whole word outside
// double-quoted literals, in its lower-case or capital form; nullptr when
// there is none. Words are separated by blanks, commas and = < > !.
[[nodiscard]] const char* rdb_keyword_find(const char* text, int kw);

}  // namespace mox
