// Compiler and backtracking matcher of the `matches` patterns.
//
// The matcher follows the node lists directly. A group is matched as a unit:
// the first way its own list matches decides where it ends. Repeats are
// unrolled: a * or + collects the positions after each iteration (stopping
// at an iteration that consumed nothing, or failed) and then tries the rest
// of the list from the last position back to the first, which is the greedy
// order with full backtracking; the recursion depth therefore grows with the
// number of repeats in the pattern, never with the length of the text.
// Each repeat's result at a position is remembered for the text under match
// (see matcher::repeat), so no position is worked on twice by the same
// repeat and a pattern runs in time linear in the text, times the pattern's
// size. Only repeats with a back-reference in their rest are tried in full,
// since their result depends on the groups matched before.
#include "engine/regex.h"

#include <cstring>
#include <new>

namespace mox {
namespace {

// ---- Character access over NUL-terminated Shift-JIS text -----------------

// The character at p: 0 at the end (and before the start), a double-byte
// value for a lead byte followed by a trail byte, otherwise the byte. A lead
// byte right before the NUL is a character of its own.
inline unsigned char_at(const unsigned char* t, int p) {
  if (p < 0) return 0;
  unsigned b = t[p];
  if (sjis_lead(static_cast<unsigned char>(b)) && t[p + 1] != 0) return (b << 8) | t[p + 1];
  return b;
}

inline int next_pos(const unsigned char* t, int p) {
  if (p < 0) return 0;
  return (sjis_lead(t[p]) && t[p + 1] != 0) ? p + 2 : p + 1;
}

// The start of the character before p, found by walking from the start so
// that a trail byte is never taken for a character; -1 before position 0.
int prev_pos(const unsigned char* t, int p) {
  int q = 0;
  int last = -1;
  while (q < p) {
    last = q;
    q = next_pos(t, q);
  }
  return last;
}

struct delimiter_table {
  bool flag[256] = {};
  delimiter_table() {
    static const unsigned char set[] = {0x08, '\n', '\t', 0x0C, ' ', '.', ',', '!', '"',
                                        '#',  '$',  '%',  '&',  '\'', '(', ')', '=', '|',
                                        '~',  '[',  ']',  '{',  '}',  '<', '>', '-', '+',
                                        '*',  '/',  '?',  '_',  '`',  '\\', '@'};
    static_assert(sizeof(set) == 34);
    for (unsigned char c : set) flag[c] = true;
    flag[0] = true;
  }
};

const delimiter_table& delimiters() {
  static const delimiter_table table;
  return table;
}

// Word delimiters: the table's bytes, the end of text and every double-byte
// character.
inline bool is_delimiter(unsigned c) { return c > 0xFF || delimiters().flag[c]; }

// ---- Compiler ------------------------------------------------------------

struct compiler {
  const unsigned char* pat;
  int pos = 0;
  int ngroups = 0;
  regex_program& prog;
  const char* error = nullptr;  // an unbalanced group

  // The pattern character at pos, advancing past it.
  unsigned take_char() {
    unsigned c = char_at(pat, pos);
    pos = next_pos(pat, pos);
    return c;
  }

  // An escaped character after a backslash (pos on the character after it).
  unsigned take_escape() {
    unsigned char e = pat[pos];
    if (e == '0') {
      ++pos;
      unsigned v = 0;
      if (pat[pos] == 'x') {
        ++pos;
        for (;;) {
          unsigned char h = pat[pos];
          if (h >= '0' && h <= '9') v = v * 16 + (h - '0');
          else if (h >= 'a' && h <= 'f') v = v * 16 + (h - 'a' + 10);
          else break;
          ++pos;
        }
      } else {
        while (pat[pos] >= '0' && pat[pos] <= '7') v = v * 8 + (pat[pos++] - '0');
      }
      return v & 0xFFFF;
    }
    switch (e) {
      case 'b': ++pos; return 8;
      case 'f': ++pos; return 12;
      case 'n': ++pos; return 10;
      case 't': ++pos; return 9;
      default: return take_char();
    }
  }

  void take_repeat(regex_node& n) {
    switch (pat[pos]) {
      case '*': n.repeat = kRxStar; ++pos; break;
      case '+': n.repeat = kRxPlus; ++pos; break;
      case '?': n.repeat = kRxOptional; ++pos; break;
      default: break;
    }
    if (n.repeat == kRxStar || n.repeat == kRxPlus) n.loop = static_cast<std::uint16_t>(prog.loops++);
  }

  // Class ranges after '[' or '[^', up to ']' or the end of the pattern.
  void take_class(std::vector<regex_range>& ranges) {
    if (pat[pos] == ']') {  // "[]" and "[^]": an empty class
      ++pos;
      return;
    }
    bool have_first = false;
    bool dash = false;
    unsigned first = 0;
    for (;;) {
      unsigned char c = pat[pos];
      if (c == 0 || c == ']') {
        if (c == ']') ++pos;
        // A range left open by a '-' before the end is dropped.
        if (have_first && !dash) ranges.push_back({static_cast<std::uint16_t>(first),
                                                   static_cast<std::uint16_t>(first)});
        return;
      }
      if (c == '-') {
        ++pos;
        if (have_first && !dash) dash = true;  // otherwise a leading or second '-': ignored
        continue;
      }
      unsigned ch;
      if (c == '\\') {
        ++pos;
        if (pat[pos] == 0) continue;
        ch = take_escape();
        if (ch == 0) continue;
      } else {
        ch = take_char();
      }
      if (dash) {
        unsigned lo = first < ch ? first : ch;
        unsigned hi = first < ch ? ch : first;
        ranges.push_back({static_cast<std::uint16_t>(lo), static_cast<std::uint16_t>(hi)});
        have_first = false;
        dash = false;
      } else {
        if (have_first) ranges.push_back({static_cast<std::uint16_t>(first),
                                          static_cast<std::uint16_t>(first)});
        first = ch;
        have_first = true;
      }
    }
  }

  // Parses one list (the whole pattern for group 0, else a group's contents)
  // up to the end of the pattern or a "\)".
  void take_list(int group) {
    std::vector<regex_node>& list = prog.lists[group];
    for (;;) {
      unsigned char c = pat[pos];
      if (c == 0) {
        if (group > 0 && error == nullptr) error = kRegexUnclosedGroup;
        return;
      }
      regex_node n;
      if (c == '^' && pos == 0) {
        ++pos;
        n.kind = kRxStart;
        prog.anchored = true;
        list.push_back(n);
        continue;
      }
      if (c == '$' && pat[pos + 1] == 0) {
        ++pos;
        n.kind = kRxEnd;
        list.push_back(n);
        continue;
      }
      if (c == '.') {
        ++pos;
        n.kind = kRxAny;
      } else if (c == '[') {
        ++pos;
        n.kind = kRxClass;
        if (pat[pos] == '^') {
          ++pos;
          n.kind = kRxNegClass;
        }
        prog.classes.emplace_back();
        n.value = static_cast<std::uint16_t>(prog.classes.size() - 1);
        take_class(prog.classes.back());
      } else if (c == '\\') {
        unsigned char e = pat[pos + 1];
        if (e == 0) {
          ++pos;
          if (group > 0 && error == nullptr) error = kRegexUnclosedGroup;
          return;
        }
        if (e == ')') {
          pos += 2;
          if (group == 0 && error == nullptr) error = kRegexUnopenedGroup;
          return;
        }
        pos += 2;
        if (e == '(') {
          if (ngroups + 1 > kRegexMaxGroups) return;  // a tenth group ends the list
          int g = ++ngroups;
          take_list(g);
          n.kind = kRxGroup;
          n.value = static_cast<std::uint16_t>(g);
        } else if (e >= '1' && e <= '9') {
          prog.has_backrefs = true;
          n.kind = kRxBackRef;
          n.value = static_cast<std::uint16_t>(e - '0');
        } else if (e == '<' || e == '>' || e == '|') {
          n.kind = e == '<' ? kRxWordStart : e == '>' ? kRxWordEnd : kRxAlternative;
          list.push_back(n);
          continue;
        } else {
          pos -= 1;  // back on the escaped character
          unsigned v = take_escape();
          if (v == 0) continue;  // an escaped value of 0 is dropped
          n.kind = kRxLiteral;
          n.value = static_cast<std::uint16_t>(v);
        }
      } else {
        n.kind = kRxLiteral;
        n.value = static_cast<std::uint16_t>(take_char());
      }
      take_repeat(n);
      list.push_back(n);
    }
  }
};

// ---- Matcher -------------------------------------------------------------

struct group_state {
  std::uint16_t matched;
  int start[kRegexMaxGroups + 1];
  int end[kRegexMaxGroups + 1];
};

// What the matcher remembers about a repeat at a position of the text under
// match: the end of the first way the repeat and the rest of its list match
// from there, or that they fail. A cell counts only when its stamp is the
// current one, so nothing is cleared between texts.
struct memo_cell {
  std::uint32_t stamp = 0;
  std::int32_t value = 0;
};

constexpr int kUnknown = -2;

// Thrown when a text has taken the whole step budget.
struct budget_spent {};
// Cells of the memo at most (repeats x text positions); beyond that the
// matcher runs without it, as a plain backtracking matcher.
constexpr std::size_t kMemoMaxCells = std::size_t{1} << 21;

struct matcher {
  const unsigned char* t;
  regex_program& prog;
  bool keep_groups;                 // the pattern has groups: save their state per iteration
  std::vector<int>& positions;      // shared stack of repeat positions
  std::vector<group_state>& states; // shared stack of group states, parallel to positions
  memo_cell* memo = nullptr;        // repeats x (text length + 1) cells, or none
  std::size_t stride = 0;           // text length + 1
  std::uint32_t stamp = 0;
  // Whether remembered successes are used. A success says where the match
  // ends but not where its groups lie, so the pass that settles the group
  // positions uses only remembered failures, and the successes of repeats
  // that hold no group (which change no group state). With back-references
  // the group positions matter to the match itself: every pass is such a pass.
  bool use_successes = false;
  long steps = 0;  // nodes tried for the text under match

  group_state save() const {
    group_state s;
    s.matched = prog.matched;
    for (int g = 0; g <= kRegexMaxGroups; ++g) {
      s.start[g] = prog.start[g];
      s.end[g] = prog.end[g];
    }
    return s;
  }
  void restore(const group_state& s) {
    prog.matched = s.matched;
    for (int g = 0; g <= kRegexMaxGroups; ++g) {
      prog.start[g] = s.start[g];
      prog.end[g] = s.end[g];
    }
  }

  // A repeat's result stands for itself only when no back-reference in it or
  // after it (in its list) looks at the groups matched before.
  bool memo_holds(const regex_node& n) const {
    return memo != nullptr && (!prog.has_backrefs || prog.backref_free_loops[n.loop]);
  }
  bool successes_count(const regex_node& n) const {
    return use_successes || prog.group_free_loops[n.loop];
  }

  // The remembered result of repeat node n from p: an end, -1, or kUnknown.
  int recall(const regex_node& n, int p) const {
    if (!memo_holds(n)) return kUnknown;
    const memo_cell& m = memo[n.loop * stride + static_cast<std::size_t>(p)];
    if (m.stamp != stamp || (m.value >= 0 && !successes_count(n))) return kUnknown;
    return m.value;
  }
  void remember(const regex_node& n, int p, int value) {
    if (!memo_holds(n) || (value >= 0 && !successes_count(n))) return;
    memo[n.loop * stride + static_cast<std::size_t>(p)] = {stamp, value};
  }

  bool in_class(const regex_node& n, unsigned c) const {
    for (const regex_range& r : prog.classes[n.value])
      if (c >= r.low && c <= r.high) return true;
    return false;
  }

  // One node at p: the position after it, or -1.
  int node(const regex_node& n, int p) {
    if (++steps > kRegexStepBudget) throw budget_spent{};
    unsigned c = char_at(t, p);
    switch (n.kind) {
      case kRxLiteral:
        return (c != 0 && c == n.value) ? next_pos(t, p) : -1;
      case kRxAny:
        return (c != 0 && c != '\n') ? next_pos(t, p) : -1;
      case kRxClass:
        return (c != 0 && in_class(n, c)) ? next_pos(t, p) : -1;
      case kRxNegClass:
        return (c != 0 && !in_class(n, c)) ? next_pos(t, p) : -1;
      case kRxGroup: {
        std::uint16_t before = prog.matched;
        int q = list(n.value, p);
        if (q < 0) {
          prog.matched = before;
          return -1;
        }
        prog.start[n.value] = p;
        prog.end[n.value] = q;
        prog.matched |= static_cast<std::uint16_t>(1u << n.value);
        return q;
      }
      case kRxBackRef: {
        if (!(prog.matched & (1u << n.value))) return -1;
        int q = p;
        for (int k = prog.start[n.value]; k < prog.end[n.value]; ++k, ++q) {
          if (t[q] == 0 || t[q] != t[k]) return -1;
        }
        return q;
      }
      case kRxStart:
        return (p == 0 || char_at(t, prev_pos(t, p)) == '\n') ? p : -1;
      case kRxEnd:
        return (c == 0 || c == '\n') ? p : -1;
      case kRxWordStart:
        return (!is_delimiter(c) && (p == 0 || is_delimiter(char_at(t, prev_pos(t, p))))) ? p : -1;
      case kRxWordEnd:
        return (is_delimiter(c) && !is_delimiter(char_at(t, prev_pos(t, p)))) ? p : -1;
      default:
        return -1;
    }
  }

  // The repeat node nodes[i] (a * or +) from p on, zero or more further
  // iterations, then the rest of the list: the end of the first way they
  // match, or -1.
  //
  // The iterations from p form a chain p, p1, p2, ... (a group matches as a
  // unit, so each step has one result), and the chain from any pk is the
  // tail of the chain from p. The rest is tried from the chain's end back to
  // p, so the result from pk is known once the result from p is: the same
  // end when the rest matched at pk or later, a failure when it matched only
  // before pk or nowhere. Every position of the chain is remembered, and a
  // later chain stops where it meets a remembered position.
  int repeat(const std::vector<regex_node>& nodes, std::size_t i, int p) {
    const regex_node& n = nodes[i];
    int known = recall(n, p);
    if (known != kUnknown) return known;
    // Only a group changes the group state, so only its iterations save it.
    const bool save_groups = keep_groups && n.kind == kRxGroup;
    // This repeat's part of the two stacks: positions from base, and (for a
    // group) the state after each of them from state_base. Repeats of other
    // nodes push no states, so the two bases differ.
    const std::size_t base = positions.size();
    const std::size_t state_base = states.size();
    positions.push_back(p);
    if (save_groups) states.push_back(save());
    int beyond = kUnknown;  // the result from the first remembered chain position met
    for (int cur = p;;) {
      int q = node(n, cur);
      if (q < 0 || q == cur) break;  // failed, or consumed nothing: stop repeating
      beyond = recall(n, q);
      if (beyond != kUnknown) break;
      positions.push_back(q);
      if (save_groups) states.push_back(save());
      cur = q;
    }
    int result = -1;
    std::size_t hit = positions.size();  // chain index where the rest matched
    if (beyond >= 0) {
      result = beyond;  // the rest matched further along the chain
      hit = positions.size() - 1;
    } else {
      for (std::size_t j = positions.size(); j-- > base;) {
        if (save_groups) restore(states[state_base + (j - base)]);
        result = sequence(nodes, i + 1, positions[j]);
        if (result >= 0) {
          hit = j;
          break;
        }
      }
    }
    for (std::size_t j = base; j < positions.size(); ++j) {
      remember(n, positions[j], (hit < positions.size() && j <= hit) ? result : -1);
    }
    if (save_groups) {
      if (result < 0) restore(states[state_base]);
      states.resize(state_base);
    }
    positions.resize(base);
    return result;
  }

  // The nodes of list from i up to the next separator or the end, at p: the
  // end position of the first way they match, or -1. A failure leaves the
  // group state as it was (a failed branch leaves no trace), which is also
  // what makes a remembered failure stand for the work it skips.
  int sequence(const std::vector<regex_node>& nodes, std::size_t i, int p) {
    if (!keep_groups) return sequence_from(nodes, i, p);
    const group_state entry = save();
    int r = sequence_from(nodes, i, p);
    if (r < 0) restore(entry);
    return r;
  }

  int sequence_from(const std::vector<regex_node>& nodes, std::size_t i, int p) {
    for (;;) {
      if (i == nodes.size() || nodes[i].kind == kRxAlternative) return p;
      const regex_node& n = nodes[i];
      switch (n.repeat) {
        case kRxOnce:
          p = node(n, p);
          if (p < 0) return -1;
          ++i;
          continue;
        case kRxOptional: {
          // A node that fails leaves the group state as it was.
          int q = node(n, p);
          if (q >= 0) p = q;
          ++i;
          continue;
        }
        case kRxPlus:
          p = node(n, p);
          if (p < 0) return -1;
          return repeat(nodes, i, p);
        default:
          return repeat(nodes, i, p);
      }
    }
  }

  // Group g's list with its alternatives at p.
  int list(int g, int p) {
    const std::vector<regex_node>& nodes = prog.lists[g];
    std::size_t i = 0;
    for (;;) {
      std::uint16_t before = prog.matched;
      int r = sequence(nodes, i, p);
      if (r >= 0) return r;
      prog.matched = before;
      while (i < nodes.size() && nodes[i].kind != kRxAlternative) ++i;
      if (i == nodes.size()) return -1;
      ++i;  // after the separator
    }
  }

  // The whole pattern at p, with the group state of a fresh try.
  int at(int p) {
    prog.matched = 0;
    return list(0, p);
  }
};

void clear(regex_program& prog) {
  prog.compiled = false;
  prog.anchored = false;
  prog.has_groups = false;
  prog.has_backrefs = false;
  prog.loops = 0;
  prog.group_free_loops.clear();
  prog.backref_free_loops.clear();
  for (auto& l : prog.lists) l.clear();
  prog.classes.clear();
  prog.matched = 0;
}

regex_program& shared_program() {
  static regex_program prog;
  return prog;
}

}  // namespace

const char* regex_program_compile(regex_program& prog, const char* pattern) {
  if (pattern == nullptr || pattern[0] == 0) return prog.compiled ? nullptr : kRegexNoPrevious;
  clear(prog);
  try {
    compiler c{reinterpret_cast<const unsigned char*>(pattern), 0, 0, prog};
    c.take_list(0);
    if (c.error != nullptr) {
      clear(prog);
      return c.error;
    }
    prog.has_groups = c.ngroups > 0;
    // A repeat whose node and the rest of its list up to the next separator
    // hold no group changes no group state when it matches.
    prog.group_free_loops.assign(static_cast<std::size_t>(prog.loops), false);
    // Likewise a back-reference, looked for inside groups too (a group's
    // list holds only groups numbered above it).
    prog.backref_free_loops.assign(static_cast<std::size_t>(prog.loops), false);
    bool list_has_backref[kRegexMaxGroups + 1] = {};
    for (int g = kRegexMaxGroups; g >= 0; --g) {
      for (const regex_node& n : prog.lists[g]) {
        if (n.kind == kRxBackRef || (n.kind == kRxGroup && list_has_backref[n.value])) list_has_backref[g] = true;
      }
    }
    for (const std::vector<regex_node>& list : prog.lists) {
      bool group_after = false;
      bool backref_after = false;
      for (std::size_t i = list.size(); i-- > 0;) {
        const regex_node& n = list[i];
        if (n.kind == kRxAlternative) group_after = backref_after = false;
        if (n.kind == kRxGroup) group_after = true;
        if (n.kind == kRxBackRef || (n.kind == kRxGroup && list_has_backref[n.value])) backref_after = true;
        if (n.repeat == kRxStar || n.repeat == kRxPlus) {
          prog.group_free_loops[n.loop] = !group_after;
          prog.backref_free_loops[n.loop] = !backref_after;
        }
      }
    }
  } catch (const std::bad_alloc&) {
    clear(prog);
    return kRegexOutOfMemory;
  }
  prog.compiled = true;
  return nullptr;
}

namespace {

int run(regex_program& prog, const char* text, bool settle_groups) {
  if (!prog.compiled || text == nullptr) return 0;
  // The repeat stacks and the memo are kept between calls so that a scan
  // over many rows allocates nothing per row.
  static std::vector<int> positions;
  static std::vector<group_state> states;
  static std::vector<memo_cell> memo;
  static std::uint32_t stamp = 0;
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  matcher m{t, prog, prog.has_groups, positions, states};
  const std::size_t stride = std::strlen(text) + 1;
  const auto loops = static_cast<std::size_t>(prog.loops);
  if (loops > 0 && loops <= kMemoMaxCells / stride) {
    bool room = true;
    try {
      if (memo.size() < loops * stride) memo.resize(loops * stride);
    } catch (const std::bad_alloc&) {
      room = false;  // match without the memo
    }
    if (room) {
      if (++stamp == 0) {  // the stamps wrapped: every old cell must go
        for (memo_cell& c : memo) c.stamp = 0;
        stamp = 1;
      }
      m.memo = memo.data();
      m.stride = stride;
      m.stamp = stamp;
      m.use_successes = !prog.has_backrefs;
    }
  }
  try {
    for (int p = 0;; p = next_pos(t, p)) {
      if (t[p] == 0) return 0;
      int r = m.at(p);
      if (r >= 0) {
        if (settle_groups && prog.has_groups && m.use_successes) {
          // Remembered successes skipped the groups' own work: match again
          // at p with the failures only, which settles the group positions
          // exactly as a plain backtracking matcher leaves them.
          m.use_successes = false;
          r = m.at(p);
        }
        prog.start[0] = p;
        prog.end[0] = r;
        prog.matched |= 1;
        return 1;
      }
      if (prog.anchored) return 0;
    }
  } catch (const std::bad_alloc&) {
    positions.clear();
    states.clear();
    return 0;
  } catch (const budget_spent&) {
    positions.clear();
    states.clear();
    return -1;
  }
}

}  // namespace

int regex_program_match(regex_program& prog, const char* text) { return run(prog, text, true); }

int regex_program_test(regex_program& prog, const char* text) { return run(prog, text, false); }

const char* regex_compile(const char* pattern) { return regex_program_compile(shared_program(), pattern); }

int regex_match(const char* text) { return regex_program_match(shared_program(), text); }

}  // namespace mox
