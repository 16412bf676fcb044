// Patterns of the `matches` operator: a table of (pattern, text, expected)
// over ASCII and Shift-JIS text, compile messages, group positions, and
// patterns that would loop or overflow a naive matcher.
#include "engine/regex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <random>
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
      {"\\(.\\).*\\1", "abcb", 1},   // what follows a repeat depends on the group
      {"\\(.\\).*\\1", "abcd", 0},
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

TEST(Regex, UnbalancedGroupsAreCompileErrors) {
  struct bad {
    const char* pattern;
    const char* error;
  };
  const bad cases[] = {
      {"\\(", kRegexUnclosedGroup},
      {"\\(ab", kRegexUnclosedGroup},
      {"a\\(b\\(c\\)", kRegexUnclosedGroup},
      {"\\(a\\", kRegexUnclosedGroup},
      {"ab\\)cd", kRegexUnopenedGroup},
      {"\\(a\\)\\)", kRegexUnopenedGroup},
  };
  for (const bad& c : cases) {
    regex_program prog;
    ASSERT_EQ(regex_program_compile(prog, "a"), nullptr);
    EXPECT_STREQ(regex_program_compile(prog, c.pattern), c.error) << c.pattern;
    // Nothing of the refused pattern, nor of the one before, is kept.
    EXPECT_EQ(regex_program_match(prog, "ab"), 0) << c.pattern;
    EXPECT_STREQ(regex_program_compile(prog, ""), kRegexNoPrevious) << c.pattern;
  }
}

TEST(Regex, BackReferencesGiveUpWithinTheStepBudget) {
  // Eight stacked repeats before a back-reference: without a bound this
  // takes seconds on one field of 45 bytes.
  const std::string field(45, 'a');
  regex_program prog;
  ASSERT_EQ(regex_program_compile(prog, ".*.*.*.*.*.*.*.*\\(.*\\)\\1*b"), nullptr);
  const std::clock_t t0 = std::clock();
  EXPECT_EQ(regex_program_test(prog, field.c_str()), -1);
  EXPECT_EQ(regex_program_match(prog, field.c_str()), -1);
  const double cpu = static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC;
  EXPECT_LT(cpu, 1.0);
  // The same pattern still answers where an answer is quick (the group,
  // matched as a unit, takes the rest of the line, so no "b" is left).
  EXPECT_EQ(regex_program_match(prog, "ab"), 0);
  ASSERT_EQ(regex_program_compile(prog, "\\(a*\\)\\1b"), nullptr);
  EXPECT_EQ(regex_program_match(prog, (field + "b").c_str()), 1);  // at the end: an empty group
  EXPECT_EQ(regex_program_match(prog, "aab"), 1);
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

// A plain recursive matcher over the compiled node lists, written straight
// from the rules (a group matches as a unit; * tries one more iteration, then
// the rest; ? never gives its character back; a failed branch leaves the
// group state as it was). The engine's matcher, which remembers results of
// repeats, must agree with it on the answer and on every group position.
struct reference_matcher {
  const regex_program& prog;
  const unsigned char* t;
  std::uint16_t matched = 0;
  int start[kRegexMaxGroups + 1] = {};
  int end[kRegexMaxGroups + 1] = {};

  struct state {
    std::uint16_t matched;
    int start[kRegexMaxGroups + 1];
    int end[kRegexMaxGroups + 1];
  };
  state save() const {
    state s{matched, {}, {}};
    std::memcpy(s.start, start, sizeof start);
    std::memcpy(s.end, end, sizeof end);
    return s;
  }
  void restore(const state& s) {
    matched = s.matched;
    std::memcpy(start, s.start, sizeof start);
    std::memcpy(end, s.end, sizeof end);
  }

  bool lead(int p) const { return sjis_lead(t[p]) && t[p + 1] != 0; }
  unsigned ch(int p) const { return p < 0 ? 0 : lead(p) ? (t[p] << 8) | t[p + 1] : t[p]; }
  int next(int p) const { return lead(p) ? p + 2 : p + 1; }
  int prev(int p) const {
    int last = -1;
    for (int q = 0; q < p; q = next(q)) last = q;
    return last;
  }
  static bool delim(unsigned c) {
    return c == 0 || c > 0xFF || std::strchr("\b\n\t\f .,!\"#$%&'()=|~[]{}<>-+*/?_`\\@", static_cast<int>(c));
  }
  bool in(const regex_node& n, unsigned c) const {
    for (const regex_range& r : prog.classes[n.value])
      if (c >= r.low && c <= r.high) return true;
    return false;
  }

  int node(const regex_node& n, int p) {
    unsigned c = ch(p);
    switch (n.kind) {
      case kRxLiteral: return c != 0 && c == n.value ? next(p) : -1;
      case kRxAny: return c != 0 && c != '\n' ? next(p) : -1;
      case kRxClass: return c != 0 && in(n, c) ? next(p) : -1;
      case kRxNegClass: return c != 0 && !in(n, c) ? next(p) : -1;
      case kRxStart: return p == 0 || ch(prev(p)) == '\n' ? p : -1;
      case kRxEnd: return c == 0 || c == '\n' ? p : -1;
      case kRxWordStart: return !delim(c) && (p == 0 || delim(ch(prev(p)))) ? p : -1;
      case kRxWordEnd: return delim(c) && !delim(ch(prev(p))) ? p : -1;
      case kRxBackRef: {
        if (!(matched & (1u << n.value))) return -1;
        int q = p;
        for (int k = start[n.value]; k < end[n.value]; ++k, ++q)
          if (t[q] == 0 || t[q] != t[k]) return -1;
        return q;
      }
      case kRxGroup: {
        int q = list(n.value, p);
        if (q < 0) return -1;
        start[n.value] = p;
        end[n.value] = q;
        matched = static_cast<std::uint16_t>(matched | (1u << n.value));
        return q;
      }
      default: return -1;
    }
  }
  // The repeat node at i from p: one more iteration and the whole repeat
  // again, else the rest here.
  int star(const std::vector<regex_node>& nodes, std::size_t i, int p) {
    state s = save();
    int q = node(nodes[i], p);
    if (q >= 0 && q != p) {
      int r = star(nodes, i, q);
      if (r >= 0) return r;
    }
    restore(s);
    return seq(nodes, i + 1, p);
  }
  int seq(const std::vector<regex_node>& nodes, std::size_t i, int p) {
    state s = save();
    int r = seq_from(nodes, i, p);
    if (r < 0) restore(s);
    return r;
  }
  int seq_from(const std::vector<regex_node>& nodes, std::size_t i, int p) {
    if (i == nodes.size() || nodes[i].kind == kRxAlternative) return p;
    const regex_node& n = nodes[i];
    int q;
    switch (n.repeat) {
      case kRxOnce:
        q = node(n, p);
        return q < 0 ? -1 : seq(nodes, i + 1, q);
      case kRxOptional:
        q = node(n, p);
        return seq(nodes, i + 1, q < 0 ? p : q);
      case kRxPlus:
        q = node(n, p);
        return q < 0 ? -1 : star(nodes, i, q);
      default:
        return star(nodes, i, p);
    }
  }
  int list(int g, int p) {
    const std::vector<regex_node>& nodes = prog.lists[g];
    for (std::size_t i = 0;;) {
      int r = seq(nodes, i, p);
      if (r >= 0) return r;
      while (i < nodes.size() && nodes[i].kind != kRxAlternative) ++i;
      if (i == nodes.size()) return -1;
      ++i;
    }
  }
  int match(const char* text) {
    t = reinterpret_cast<const unsigned char*>(text);
    for (int p = 0; t[p] != 0; p = next(p)) {
      matched = 0;
      int r = list(0, p);
      if (r >= 0) {
        start[0] = p;
        end[0] = r;
        matched |= 1;
        return 1;
      }
      if (prog.anchored) break;
    }
    return 0;
  }
};

// A random pattern over a few characters, with groups, back-references,
// alternatives, classes, anchors, word boundaries and every repeat.
std::string random_pattern(std::mt19937& rng, int depth, int* groups) {
  std::string p;
  int atoms = 1 + static_cast<int>(rng() % 4);
  for (int k = 0; k < atoms; ++k) {
    switch (rng() % 13) {
      case 0: case 1: p += 'a'; break;
      case 12: p += rng() % 2 ? "\\1" : "\\2"; break;  // a back-reference: no memo
      case 2: p += 'b'; break;
      case 3: p += '.'; break;
      case 4: p += "[ab]"; break;
      case 5: p += "[^a]"; break;
      case 6: p += rng() % 2 ? "\\<" : "\\>"; continue;  // no repeat after these
      case 7: p += "\\|"; continue;
      default:
        if (depth < 3 && *groups < kRegexMaxGroups) {
          ++*groups;
          p += "\\(" + random_pattern(rng, depth + 1, groups) + "\\)";
        } else {
          p += 'a';
        }
        break;
    }
    switch (rng() % 6) {
      case 0: p += '*'; break;
      case 1: p += '+'; break;
      case 2: p += '?'; break;
      default: break;
    }
  }
  return p;
}

TEST(Regex, AgreesWithAPlainRecursiveMatcher) {
  std::mt19937 rng(20260101);
  const char alphabet[] = {'a', 'a', 'b', ' ', '\n'};
  for (int round = 0; round < 5000; ++round) {
    int groups = 0;
    std::string pattern = random_pattern(rng, 0, &groups);
    if (rng() % 8 == 0) pattern = "^" + pattern;
    if (rng() % 8 == 0) pattern += "$";
    regex_program prog;
    ASSERT_EQ(regex_program_compile(prog, pattern.c_str()), nullptr) << pattern;
    for (int k = 0; k < 6; ++k) {
      std::string text;
      int len = static_cast<int>(rng() % 14);
      for (int i = 0; i < len; ++i) text += alphabet[rng() % sizeof alphabet];
      if (rng() % 10 == 0) text += "名a";
      reference_matcher ref{prog, nullptr};
      int want = ref.match(text.c_str());
      ASSERT_EQ(regex_program_test(prog, text.c_str()), want) << pattern << " / " << text;
      ASSERT_EQ(regex_program_match(prog, text.c_str()), want) << pattern << " / " << text;
      if (!want) continue;
      ASSERT_EQ(prog.matched, ref.matched) << pattern << " / " << text;
      for (int g = 0; g <= kRegexMaxGroups; ++g) {
        if (!(ref.matched & (1u << g))) continue;
        EXPECT_EQ(prog.start[g], ref.start[g]) << pattern << " / " << text << " group " << g;
        EXPECT_EQ(prog.end[g], ref.end[g]) << pattern << " / " << text << " group " << g;
      }
    }
  }
}

// Patterns whose repeats can match the empty text, or that backtrack over
// every split of the text: each must finish fast on a long text instead of
// looping, overflowing the stack, or taking time quadratic (or worse) in the
// text. On 50,000 characters a quadratic matcher needs minutes; the bound is
// far above what a linear one needs even under the sanitizers on a loaded
// machine.
TEST(Regex, PathologicalPatternsFinishFast) {
  const std::string as(50000, 'a');
  const std::string asb = as + "b";
  const std::string ab_as = "ab" + as;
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
      {"a*b", &as, 0},
      {"\\(a\\)*b", &as, 0},
      {".*.*.*b", &as, 0},
      {"a*a*a*a*a*c", &as, 0},
      {"\\(.*\\)*\\(.*\\)*b", &as, 0},
      {".*\\(a*\\)b", &ab_as, 1},
      {"\\(\\(a\\)*\\)*c", &as, 0},
      {"\\(a\\|aa\\)*c", &as, 0},
      {"\\(a\\)\\1.*.*.*b", &as, 0},  // a back-reference before the repeats
  };
  // Processor time, so that other work on the machine does not count.
  auto seconds_since = [](std::clock_t t) {
    return static_cast<double>(std::clock() - t) / CLOCKS_PER_SEC;
  };
  const std::clock_t t0 = std::clock();
  for (const Case& c : cases) {
    regex_program prog;
    ASSERT_EQ(regex_program_compile(prog, c.pattern), nullptr);
    const std::clock_t t1 = std::clock();
    EXPECT_EQ(regex_program_match(prog, c.text->c_str()), c.expected) << c.pattern;
    EXPECT_EQ(regex_program_test(prog, c.text->c_str()), c.expected) << c.pattern;
    EXPECT_LT(seconds_since(t1), 5.0) << c.pattern;
  }
  EXPECT_LT(seconds_since(t0), 20.0);
}

}  // namespace
}  // namespace mox
