// Compiler and backtracking matcher of the `matches` patterns.
//
// The matcher follows the node lists directly. A group is matched as a unit:
// the first way its own list matches decides where it ends. Repeats are
// unrolled: a * or + collects the positions after each iteration (stopping
// at an iteration that consumed nothing, or failed) and then tries the rest
// of the list from the last position back to the first, which is the greedy
// order with full backtracking; the recursion depth therefore grows with the
// number of repeats in the pattern, never with the length of the text.
#include "engine/regex.h"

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
      if (c == 0) return;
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
          return;
        }
        if (e == ')') {
          pos += 2;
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

struct matcher {
  const unsigned char* t;
  regex_program& prog;
  bool keep_groups;                 // the pattern has groups: save their state per iteration
  std::vector<int>& positions;      // shared stack of repeat positions
  std::vector<group_state>& states; // shared stack of group states, parallel to positions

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

  bool in_class(const regex_node& n, unsigned c) const {
    for (const regex_range& r : prog.classes[n.value])
      if (c >= r.low && c <= r.high) return true;
    return false;
  }

  // One node at p: the position after it, or -1.
  int node(const regex_node& n, int p) {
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

  // The nodes of list from i up to the next separator or the end, at p: the
  // end position of the first way they match, or -1.
  int sequence(const std::vector<regex_node>& nodes, std::size_t i, int p) {
    for (;;) {
      if (i == nodes.size() || nodes[i].kind == kRxAlternative) return p;
      const regex_node& n = nodes[i];
      if (n.repeat == kRxOnce) {
        p = node(n, p);
        if (p < 0) return -1;
        ++i;
        continue;
      }
      // Only a group changes the group state, so only its repeats save it.
      const bool save_groups = keep_groups && n.kind == kRxGroup;
      if (n.repeat == kRxOptional) {
        group_state before{};
        if (save_groups) before = save();
        int q = node(n, p);
        if (q >= 0) p = q;
        else if (save_groups) restore(before);
        ++i;
        continue;
      }
      // * and +: collect every position the repeat can reach, then try the
      // rest from the longest run back to the shortest.
      group_state entry{};
      if (save_groups) entry = save();
      if (n.repeat == kRxPlus) {
        int q = node(n, p);
        if (q < 0) {
          if (save_groups) restore(entry);
          return -1;
        }
        p = q;
      }
      std::size_t base = positions.size();
      positions.push_back(p);
      if (save_groups) states.push_back(save());
      for (int cur = p;;) {
        int q = node(n, cur);
        if (q < 0 || q == cur) break;  // failed, or consumed nothing: stop repeating
        positions.push_back(q);
        if (save_groups) states.push_back(save());
        cur = q;
      }
      int result = -1;
      for (std::size_t j = positions.size(); j-- > base;) {
        if (save_groups) restore(states[j]);
        result = sequence(nodes, i + 1, positions[j]);
        if (result >= 0) break;
      }
      positions.resize(base);
      if (save_groups) {
        states.resize(base);
        if (result < 0) restore(entry);
      }
      return result;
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
};

void clear(regex_program& prog) {
  prog.compiled = false;
  prog.anchored = false;
  prog.has_groups = false;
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
    prog.has_groups = c.ngroups > 0;
  } catch (const std::bad_alloc&) {
    clear(prog);
    return kRegexOutOfMemory;
  }
  prog.compiled = true;
  return nullptr;
}

int regex_program_match(regex_program& prog, const char* text) {
  if (!prog.compiled || text == nullptr) return 0;
  // The repeat stacks are kept between calls so that a scan over many rows
  // allocates nothing per row.
  static std::vector<int> positions;
  static std::vector<group_state> states;
  const auto* t = reinterpret_cast<const unsigned char*>(text);
  matcher m{t, prog, prog.has_groups, positions, states};
  try {
    for (int p = 0;; p = next_pos(t, p)) {
      if (t[p] == 0) return 0;
      prog.matched = 0;
      int r = m.list(0, p);
      if (r >= 0) {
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
  }
}

const char* regex_compile(const char* pattern) { return regex_program_compile(shared_program(), pattern); }

int regex_match(const char* text) { return regex_program_match(shared_program(), text); }

}  // namespace mox
