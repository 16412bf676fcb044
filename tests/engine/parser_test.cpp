// The statement parser as a table: each statement either parses to the shown
// lists or is a syntax error (nullptr).
#include "engine/parser.h"

#include <gtest/gtest.h>

#include <string>

namespace mox {
namespace {

// "from[..] select[..] where[..] order[..]" with items joined by '|' and a
// descending order name followed by " desc".
std::string render(const rdb_parse& p) {
  // The bar goes in front of each item but the first, so one item has no bar and an empty list
  // leaves nothing between its brackets.
  auto join = [](const std::vector<std::string>& v) {
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? "|" : "") + v[i];
    return s;
  };
  std::string order;
  // desc is read at the same index as order, so the parser must keep both lists the same length.
  // The parentheses matter because ?: binds more loosely than +. Names a and b with flags true and
  // false give "a desc|b".
  for (std::size_t i = 0; i < p.order.size(); ++i)
    order += (i ? "|" : "") + p.order[i] + (p.desc[i] ? " desc" : "");
  // A star and a missing select clause both leave columns empty, so "select *" and "" render alike
  // as select[].
  return "from[" + join(p.tables) + "] select[" + join(p.columns) + "] where[" + join(p.where) +
         "] order[" + order + "]";
}

// In expected, literals keep their quotes and operators and connectors keep the statement's
// spelling (OR stays OR), while commas vanish.
struct ParseCase {
  const char* statement;
  const char* expected;  // nullptr: syntax error
};

TEST(Parser, ParsesTheTableOfStatements) {
  // When adding cases, remember that a \x escape swallows every hex digit after it: end the
  // literal, or follow it with a character such as ']', as the \x81 cases do.
  const ParseCase cases[] = {
      {"select * from T where 戦型 = \"四間 飛車\" order by 日付 desc, 番号",
       "from[T] select[] where[戦型|=|\"四間 飛車\"] order[日付 desc|番号]"},
      {"select a b from T", nullptr},  // two names without a comma
      {"select a,, b from T", "from[T] select[a|b] where[] order[]"},
      {"select a , b,c from T,U", "from[T|U] select[a|b|c] where[] order[]"},
      {"select * from T where x = \"1\" and", "from[T] select[] where[x|=|\"1\"|and] order[]"},
      {"select * from T where x =", nullptr},  // ends after an operator
      {"select * from T where x", nullptr},
      {"select * from T where", nullptr},
      {"select * from T where x matches \"^名人\"",
       "from[T] select[] where[x|matches|\"^名人\"] order[]"},
      {"select * from T where x=\"1\"", "from[T] select[] where[x|=|\"1\"] order[]"},
      {"select * from T where x<=y", "from[T] select[] where[x|<=|y] order[]"},
      {"select * from T where x =< \"1\"", "from[T] select[] where[x|=<|\"1\"] order[]"},
      {"select * from T where x = \"open", nullptr},  // no closing quote
      {"select * from T where x = \"\"", "from[T] select[] where[x|=|\"\"] order[]"},
      {"select * from T order by a de", "from[T] select[] where[] order[a desc]"},
      {"select * from T order by a D, b", "from[T] select[] where[] order[a desc|b]"},
      {"select * from T order by a DESC", "from[T] select[] where[] order[a desc]"},
      {"select * from T order by a desk", nullptr},  // desk is a second name
      {"select * from T order by", nullptr},
      {"select * from T order a", nullptr},          // by must follow order
      {"select * from T by a", nullptr},
      {"SELECT a FROM T WHERE a != \"x\" OR a = \"y\" ORDER BY a",
       "from[T] select[a] where[a|!=|\"x\"|OR|a|=|\"y\"] order[a]"},
      {"from T", "from[T] select[] where[] order[]"},
      {"where a = \"1\" order by a", "from[] select[] where[a|=|\"1\"] order[a]"},
      {"order by a desc, b", "from[] select[] where[] order[a desc|b]"},
      {"", "from[] select[] where[] order[]"},
      {"   ", "from[] select[] where[] order[]"},
      {"select *", "from[] select[] where[] order[]"},
      // Mixed-case keywords are errors, never names or silently dropped clauses.
      {"select a from T Where x = \"1\"", nullptr},
      {"Select a from T", nullptr},
      {"select * from T where x = \"1\" Order by a", nullptr},
      {"select * from T order By a", nullptr},
      // Keywords only as whole words outside literals.
      {"select * from /home/border/db/MOXDB_B where 棋戦名 = \"preselected\"",
       "from[/home/border/db/MOXDB_B] select[] where[棋戦名|=|\"preselected\"] order[]"},
      {"select * from /tmp/order/T", "from[/tmp/order/T] select[] where[] order[]"},
      {"select * from T where a = \"x where b = 1 order by c\"",
       "from[T] select[] where[a|=|\"x where b = 1 order by c\"] order[]"},
      {"select fromage from T", "from[T] select[fromage] where[] order[]"},
      {"select from T", nullptr},                  // a keyword cannot be a name
      {"select a from T where x = \"1\" from U", nullptr},  // a clause twice / out of order
      {"where x = \"1\" select a", nullptr},
      {"junk select a from T", nullptr},
      // A lead byte right before the NUL is one byte.
      {"select a from T\x81", "from[T\x81] select[a] where[] order[]"},
      {"select a from T where x = \x81", "from[T] select[a] where[x|=|\x81] order[]"},
  };
  for (const ParseCase& c : cases) {
    rdb_parse* p = rdb_sql_parse(c.statement);
    if (c.expected == nullptr) {
      // The message is built only when the check fails, but p still has to be tested before render
      // dereferences it.
      EXPECT_EQ(p, nullptr) << c.statement << " -> " << (p ? render(*p) : "");
    } else if (p == nullptr) {
      // An unexpected nullptr is recorded without calling render, and the loop goes on to the next
      // case.
      ADD_FAILURE() << c.statement << " gave a syntax error";
    } else {
      EXPECT_EQ(render(*p), c.expected) << c.statement;
    }
    // Every branch ends here, also with p null after a syntax error, so the test relies on
    // rdb_sql_free accepting nullptr.
    rdb_sql_free(p);
  }
}

// A term adds three where tokens (a, =, "1") and a connector one, so n terms make 4n - 1 tokens,
// or 4n with the dangling "and".
std::string terms(int n, bool dangling) {
  std::string s = "select * from T where";
  for (int i = 0; i < n; ++i) {
    s += " a = \"1\"";
    if (i + 1 < n || dangling) s += " and";
  }
  return s;
}

TEST(Parser, AtMostNinetyNineWhereTokens) {
  // The temporary statement text dies at the end of this line; the sizes can be read later because
  // the parse holds its own strings.
  rdb_parse* p = rdb_sql_parse(terms(25, false).c_str());  // 25 terms, 24 connectors
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->where.size(), 99u);
  rdb_sql_free(p);
  // 26 terms and 25 connectors make 103 tokens.
  EXPECT_EQ(rdb_sql_parse(terms(26, false).c_str()), nullptr);
  // A trailing "and" is accepted in the table of statements above, so it is the count that refuses
  // this one.
  EXPECT_EQ(rdb_sql_parse(terms(25, true).c_str()), nullptr);  // the 100th token
}

TEST(Parser, AtMostNinetyNineNames) {
  std::string s = "select c0";
  // Names run from c0 to c98, which is 99. The from clause stays out of s so that c99 can be
  // appended below as the hundredth name.
  for (int i = 1; i < 99; ++i) s += ",c" + std::to_string(i);
  rdb_parse* p = rdb_sql_parse((s + " from T").c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->columns.size(), 99u);
  rdb_sql_free(p);
  EXPECT_EQ(rdb_sql_parse((s + ",c99 from T").c_str()), nullptr);
}

TEST(Parser, KeywordIndexAndFind) {
  // The index lookup takes a mixed-case spelling that rdb_keyword_find passes over in the last
  // check of this test.
  EXPECT_EQ(rdb_keyword_index("Order", 5), kKwOrder);
  EXPECT_EQ(rdb_keyword_index("BY", 2), kKwBy);
  // The length decides, not the NUL: two bytes of "byte" are the keyword, all four are not.
  EXPECT_EQ(rdb_keyword_index("byte", 2), kKwBy);
  EXPECT_EQ(rdb_keyword_index("byte", 4), -1);
  EXPECT_EQ(rdb_keyword_index("sel", 3), -1);

  const char* s = "select * from /x/border where a = \"order\" order by a";
  const char* f = rdb_keyword_find(s, kKwOrder);
  ASSERT_NE(f, nullptr);
  // The search must pass "order" inside the path at offset 18 and inside the literal at 35 before
  // it stops at 42.
  EXPECT_EQ(f - s, std::string(s).rfind("order by"));
  EXPECT_EQ(rdb_keyword_find("where a = \"order by\"", kKwOrder), nullptr);
  const char* u = "WHERE x = \"1\" ORDER BY x";
  // The clause before it, with its trailing blank, takes 14 bytes, so the result points at the O
  // of ORDER.
  EXPECT_EQ(rdb_keyword_find(u, kKwOrder), u + 14);
  EXPECT_EQ(rdb_keyword_find("where x = \"1\" Order by x", kKwOrder), nullptr);
}

}  // namespace
}  // namespace mox
