// Patterns of the `matches` operator: a table of (pattern, text, expected)
// over ASCII and Shift-JIS text, compile messages, group positions, and
// patterns that would loop or overflow a naive matcher.
#include "engine/regex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

namespace mox {
namespace {

struct MatchCase {
  const char* pattern;
  const char* text;
  int expected;
};

TEST(Regex, MatchesTheTableOfCases) {
  // String literals are Shift-JIS in the program, so the Japanese texts
  // below are double-byte text as stored in the tables.
  const MatchCase cases[] = {
      // Anchors
      {"$", "abc", 0},            // '$' alone matches only where a line feed stands
      {"$", "ab\ncd", 1},
      {"abc$", "xxabc", 1},
      {"abc$", "abcx", 0},
      {"abc$", "abc\nx", 1},
      {"^ab", "abx", 1},
      {"^ab", "xab", 0},
      {"^ab", "x\nab", 0},        // only position 0 is tried
      {"x^ab", "x^ab", 1},        // a later '^' is a literal
      {"x^ab", "xab", 0},
      {"a$b", "a$b", 1},          // a '$' that is not last is a literal
      // Repeats
      {"a?ab", "ab", 0},          // '?' never gives its character back
      {"a?ab", "aab", 1},
      {"a*ab", "ab", 1},
      {"a*ab", "aaab", 1},
      {"a+b", "b", 0},
      {"a+b", "xaab", 1},
      {"x*", "abc", 1},           // an empty match at position 0
      {"ab*c", "ac", 1},
      {"a.c", "abc", 1},
      {"a.c", "a\nc", 0},         // any character but line feed
      {".*z", "abcz", 1},
      // Groups and back-references
      {"\\(ab\\)\\1", "abab", 1},
      {"\\(ab\\)\\1", "abac", 0},
      {"\\(ab\\)*c", "ababc", 1},
      {"\\(a\\|b\\)c", "bc", 1},
      {"\\(a\\|b\\)c", "dc", 0},
      {"\\(a*\\)b\\1", "aabaa", 1},
      {"\\2", "a", 0},            // a group that never matched
      {"ab\\)cd", "ab", 1},       // "\)" at the top ends the pattern
      {"\\(ab", "xab", 1},        // an unclosed group ends with the pattern
      // Alternatives
      {"cat\\|dog", "hotdog", 1},
      {"cat\\|dog", "cow", 0},
      {"^a\\|b", "xb", 0},        // the anchor holds position 0 for every alternative
      // Classes
      {"[a-c]", "b", 1},
      {"[a-c]", "d", 0},
      {"[c-a]", "b", 1},          // a range given high first is swapped
      {"[^a-c]", "\n", 1},
      {"[^a-c]", "abc", 0},
      {"[]", "a", 0},
      {"[]", "]", 0},
      {"[a-]", "a", 0},           // a range left open before ']' is dropped
      {"[a-]", "-", 0},
      {"[-a]", "a", 1},           // a leading '-' is ignored
      {"[-a]", "-", 0},
      {"[\\-]", "-", 1},          // an escaped '-' is a literal
      {"[a-c", "b", 1},           // an unclosed class ends with the pattern
      {"[0-9]+", "abc123", 1},
      // Word boundaries
      {"\\<ab\\>", "x ab", 1},
      {"\\<ab\\>", "xab", 0},
      {"\\<ab\\>", "abc", 0},
      {"\\<ab", "x_ab", 1},       // '_' is a delimiter
      {"\\<ab", "漢ab", 1},       // a double-byte character counts as a delimiter
      {"ab\\>", "ab漢", 1},
      // Escapes
      {"\\0x41", "A", 1},
      {"\\0101", "A", 1},
      {"\\t", "a\tb", 1},
      {"\\n", "a\nb", 1},
      {"\\.", "a.b", 1},
      {"\\.", "ab", 0},
      {"a\\0b", "ab", 1},         // an escaped value of 0 is dropped
      // Case-sensitive
      {"abc", "ABC", 0},
      // Shift-JIS text
      {"名人", "第50期名人戦", 1},
      {"名人", "名局", 0},
      {"表", "代表", 1},          // trail byte 0x5C is no escape in a pattern
      {"ソ", "ソフト", 1},        // trail byte 0x5C again
      {"^.$", "名", 1},           // one double-byte character is one character
      {"^..$", "名", 0},
      {"^名*$", "名名名", 1},
      {"A", "ア", 0},             // ア is 0x83 0x41: a trail byte is never a character
      {"[ア-ン]", "カ", 1},
      {"[ア-ン]", "A", 0},
      {"[^ア]", "ア", 0},
      {"\\(矢倉\\|振飛車\\)$", "相振飛車", 1},
      {"四間飛車\\|三間飛車", "三間飛車", 1},
      // A lead byte right before the NUL is one byte of its own
      {"a.", "a\x81", 1},
      {"^a.$", "a\x81", 1},
      {"\\0x81", "\x81", 1},
      {"\x81", "\x81", 1},
      {"\x81", "\x81\x40", 0},    // there it leads a double-byte character
  };
  for (const MatchCase& c : cases) {
    regex_program prog;
    ASSERT_EQ(regex_program_compile(prog, c.pattern), nullptr) << c.pattern;
    EXPECT_EQ(regex_program_match(prog, c.text), c.expected)
        << "pattern \"" << c.pattern << "\" text \"" << c.text << '"';
  }
}

TEST(Regex, EmptyTextNeverMatches) {
  for (const char* pattern : {"x*", "$", "^", "\\(\\)", "[^a]*", "\\<"}) {
    regex_program prog;
    ASSERT_EQ(regex_program_compile(prog, pattern), nullptr);
    EXPECT_EQ(regex_program_match(prog, ""), 0) << pattern;
  }
}

TEST(Regex, EmptyPatternReusesThePreviousOne) {
  regex_program prog;
  EXPECT_STREQ(regex_program_compile(prog, ""), kRegexNoPrevious);
  EXPECT_STREQ(regex_program_compile(prog, nullptr), kRegexNoPrevious);
  EXPECT_EQ(regex_program_match(prog, "abc"), 0);  // nothing compiled
  ASSERT_EQ(regex_program_compile(prog, "b"), nullptr);
  EXPECT_EQ(regex_program_compile(prog, ""), nullptr);
  EXPECT_EQ(regex_program_match(prog, "abc"), 1);
  EXPECT_EQ(regex_program_match(prog, "xyz"), 0);
}

TEST(Regex, ProgramWidePatternKeepsOneAtATime) {
  ASSERT_EQ(regex_compile("on"), nullptr);
  EXPECT_EQ(regex_match("tone"), 1);
  ASSERT_EQ(regex_compile("^x"), nullptr);
  EXPECT_EQ(regex_match("tone"), 0);
  EXPECT_EQ(regex_compile(nullptr), nullptr);
  EXPECT_EQ(regex_match("xa"), 1);
}

TEST(Regex, RecordsGroupPositions) {
  regex_program prog;
  ASSERT_EQ(regex_program_compile(prog, "b\\(a*\\)\\(c\\)"), nullptr);
  ASSERT_EQ(regex_program_match(prog, "xbaac"), 1);
  EXPECT_EQ(prog.matched, 0b111);
  EXPECT_EQ(prog.start[0], 1);
  EXPECT_EQ(prog.end[0], 5);
  EXPECT_EQ(prog.start[1], 2);
  EXPECT_EQ(prog.end[1], 4);
  EXPECT_EQ(prog.start[2], 4);
  EXPECT_EQ(prog.end[2], 5);
  // Positions are byte offsets: a double-byte character counts two.
  ASSERT_EQ(regex_program_compile(prog, "\\(人\\)"), nullptr);
  ASSERT_EQ(regex_program_match(prog, "名人"), 1);
  EXPECT_EQ(prog.start[1], 2);
  EXPECT_EQ(prog.end[1], 4);
}

TEST(Regex, AtMostNineGroups) {
  regex_program prog;
  // The tenth "\(" ends the list: everything from there on is not part of
  // the pattern.
  std::string p;
  for (int i = 0; i < 9; ++i) p += "\\(a\\)";
  p += "\\(zzz\\)";
  ASSERT_EQ(regex_program_compile(prog, p.c_str()), nullptr);
  EXPECT_EQ(regex_program_match(prog, "aaaaaaaaa"), 1);
}

// Patterns whose repeats can match the empty text: each must finish fast on
// a long text instead of looping or overflowing the stack.
TEST(Regex, RepeatsOfEmptyMatchesFinishFast) {
  const std::string as(4000, 'a');
  const std::string asb = as + "b";
  struct Case {
    const char* pattern;
    const std::string* text;
    int expected;
  } cases[] = {
      {"\\(a*\\)*b", &as, 0},
      {"\\(a*\\)*b", &asb, 1},
      {"\\(a*\\)*", &as, 1},
      {"\\(\\(a*\\)*\\)*c", &as, 0},
      {"\\(x?\\)*y", &as, 0},
      {"\\(\\)*a", &as, 1},
      {"\\(a*\\)+b", &as, 0},
      {"\\(a\\|\\)*b", &as, 0},
  };
  for (const Case& c : cases) {
    regex_program prog;
    ASSERT_EQ(regex_program_compile(prog, c.pattern), nullptr);
    std::clock_t t0 = std::clock();
    EXPECT_EQ(regex_program_match(prog, c.text->c_str()), c.expected) << c.pattern;
    double secs = static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC;
    EXPECT_LT(secs, 5.0) << c.pattern;
  }
}

}  // namespace
}  // namespace mox
