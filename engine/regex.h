// Regular expressions for the `matches` operator of where-clauses.
//
// A pattern is compiled into node lists (one per group, group 0 being the
// whole pattern) and matched against NUL-terminated Shift-JIS text by a
// backtracking matcher. A double-byte character (lead byte 0x81-0x9F or
// 0xE0-0xFC followed by a trail byte) is always one character; a lead byte
// right before the terminating NUL is a one-byte character, so the matcher
// never reads past the NUL.
//
// Pattern syntax: ^ (only as the first character of the pattern) and $ (only
// as the last) anchor to a line start or end; . any character but line feed;
// [..] and [^..] classes with ranges a-z; \( \) groups (at most 9);
// \1..\9 back-references; \< \> word start and end; \| alternatives; a
// following *, + or ? repeats a literal, any, class, group or back-reference.
// Escapes: \0x<hex>, \0<octal>, \b \f \n \t, any other character itself.
// ? is possessive (never gives its character back); * and + backtrack. A
// repeat whose iteration consumed nothing stops, so \(a*\)* cannot loop.
// A group is matched as a unit: the first way its list matches decides its
// end. The result of a repeat at a position whose rest holds no
// back-reference depends on nothing else, so the matcher remembers it for the
// text under match: patterns such as \(a\|\)*b or .*.*.*b take time linear in
// the text instead of quadratic or worse, with the same results and group
// positions. (Repeats followed by a back-reference, as in .*.*\(a\)\1, are
// tried in full.)
//
// Two interfaces: regex_program values that callers keep per pattern (the
// where-clause compiles each term once), and the program-wide
// regex_compile/regex_match pair that keeps one compiled pattern.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sjis.h"  // sjis_lead, shared with the statement parser

namespace mox {

inline constexpr int kRegexMaxGroups = 9;

// The messages of a failed compile (returned, never printed).
inline constexpr const char* kRegexNoPrevious = "No previous regular expression";
inline constexpr const char* kRegexOutOfMemory = "Out of memory";
inline constexpr const char* kRegexUnclosedGroup = "Unmatched \\(";
inline constexpr const char* kRegexUnopenedGroup = "Unmatched \\)";

// The nodes a match may try for one text before it gives up (-1): far more
// than any pattern needs on a field of a row, far less than a second, so
// that no pattern with back-references can hang a listing.
inline constexpr long kRegexStepBudget = 2'000'000;

enum regex_kind : std::uint8_t {
  kRxLiteral = 0,
  kRxAny = 1,
  kRxClass = 2,
  kRxNegClass = 3,
  kRxStart = 4,
  kRxEnd = 5,
  kRxWordStart = 6,
  kRxWordEnd = 7,
  kRxGroup = 8,
  kRxBackRef = 9,
  kRxAlternative = 10,
};

enum regex_repeat : std::uint8_t { kRxOnce = 0, kRxStar = 1, kRxPlus = 2, kRxOptional = 4 };

struct regex_range {
  std::uint16_t low = 0;
  std::uint16_t high = 0;
};

struct regex_node {
  std::uint8_t kind = kRxLiteral;
  std::uint8_t repeat = kRxOnce;
  std::uint16_t value = 0;  // literal character, class number or group number
  std::uint16_t loop = 0;   // a * or + node: its number among the pattern's repeats
};

// A compiled pattern with the group positions of its last successful match.
struct regex_program {
  bool compiled = false;
  bool anchored = false;  // begins with the start anchor: only position 0 is tried
  bool has_groups = false;  // group positions must be saved while backtracking
  bool has_backrefs = false;  // some results depend on the groups matched before them
  int loops = 0;              // number of * and + nodes
  // Per repeat: neither it nor the rest of its list up to the next separator
  // holds a group (resp. a back-reference, also inside groups).
  std::vector<bool> group_free_loops;
  std::vector<bool> backref_free_loops;
  std::vector<regex_node> lists[kRegexMaxGroups + 1];
  std::vector<std::vector<regex_range>> classes;
  // Set by a successful match: bit n = group n matched (bit 0 the whole
  // pattern); start and end are byte offsets into the text.
  std::uint16_t matched = 0;
  int start[kRegexMaxGroups + 1] = {};
  int end[kRegexMaxGroups + 1] = {};
};

// Compiles pattern into prog. A null or empty pattern keeps prog's previous
// pattern: nullptr when it has one, else kRegexNoPrevious. Otherwise prog is
// replaced; nullptr on success, kRegexUnclosedGroup for a "\(" without its
// "\)", kRegexUnopenedGroup for a "\)" without its "\(", kRegexOutOfMemory
// (prog then holds none).
[[nodiscard]] const char* regex_program_compile(regex_program& prog, const char* pattern);

// 1 when prog matches somewhere in text (NUL-terminated), else 0; 0 also when
// prog holds no pattern or text is empty; -1 when the text took more than
// kRegexStepBudget steps. Updates prog's group positions.
[[nodiscard]] int regex_program_match(regex_program& prog, const char* text);

// The same answer as regex_program_match without settling the group
// positions (they are left unspecified): what the where-clause needs, and
// never slower.
[[nodiscard]] int regex_program_test(regex_program& prog, const char* text);

// The program-wide compiled pattern (single-threaded programs).
[[nodiscard]] const char* regex_compile(const char* pattern);
[[nodiscard]] int regex_match(const char* text);


}  // namespace mox
