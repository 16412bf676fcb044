// The search condition of the game search: the text file sqltext.mox in the
// program directory, turned into the where / order-by clause and the select
// statement that the search runs on MOXDB_B.
//
// sqltext.mox: plain Shift-JIS text; a line whose first character is '#' is
// a comment, every other line is kept with its line end, in file order.
// Leading white space of the joined text is skipped. The clause is "where"
// and the text, or the text alone when it is empty or begins with order by.
// The text has an order-by part when the words "order" (or "ORDER") stand in
// it as the engine reads keywords: whole words outside quoted literals, in
// all lower or all capital letters ("Order By" is not one).
#pragma once

#include <string>

namespace mox {

// The clause and the statement, kept between searches.
struct search_query {
  std::string clause;
  std::string statement;
  bool has_order = false;
};
extern search_query gb_search;

// The condition text of the file bytes: comment lines dropped, CR LF read
// as LF, a ^Z ends the text.
[[nodiscard]] std::string join_condition_lines(const std::string& bytes);

// The clause for a joined condition text; has_order tells whether it has an
// order-by part.
[[nodiscard]] std::string condition_clause(const std::string& joined, bool& has_order);

// The path of sqltext.mox.
[[nodiscard]] std::string sqltext_path();

// Reads sqltext.mox (created empty when missing) and replaces the kept
// clause. 0, or 1 after message 0 (cannot be opened or created) or 1 (read
// error); the kept clause is then left alone and must not be run.
[[nodiscard]] int load_search_condition(bool& has_order);

// The statement: "select * from <MOXDB_B path> <clause>" with the clause,
// "select * from <MOXDB_B path>" without. Returns 0.
int build_select(bool with_clause);

}  // namespace mox
