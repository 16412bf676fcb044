// The solver's CSA reader and writer (see solver_csa.h).
#include "solver/solver_csa.h"

#include <cstring>
#include <deque>
#include <new>

#include "core/board_ops.h"
#include "core/move_notation.h"
#include "core/position_code.h"

namespace mox {
namespace {

// Turns the text of a mate problem into a solver_record and a record back into text. Reading goes
// from bytes to lines to statements in statement_source, then through problem_reader, which
// gathers header fields, a comment and a packed position before it builds the record and plays the
// moves into it. The order matters: the old record is released once the header has ended, and the
// statement that ended it is handed on as the first of the move part. Writing sends its text
// through csa_out, which remembers a failed write.
constexpr std::size_t kLineChars = 2047;
constexpr const char* kPlainNames[8] = {"OU", "HI", "KA", "KI", "GI", "KE", "KY", "FU"};
constexpr const char* kPromotedNames[8] = {nullptr, "RY", "UM", nullptr, "NG", "NK", "NY", "TO"};

bool is_lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Bytes of `text` (n bytes) that fit in `width` without cutting a
// double-byte character.
std::size_t fitting(const char* text, std::size_t n, std::size_t width) {
  // With `width` 5 and three double-byte characters, i goes to 2 and 4 and stops there, because 6
  // would pass the width: the result is 4.
  std::size_t i = 0;
  while (i < n) {
    // A lead byte that is the last byte of the text counts as one, which keeps i from passing n.
    std::size_t step = is_lead(static_cast<unsigned char>(text[i])) && i + 1 < n ? 2 : 1;
    if (i + step > width) break;
    i += step;
  }
  return i;
}

// The kind of a CSA name and whether it is a promoted one; -1 when it is none.
int name_kind(const char* s, int* promoted) {
  // Needs two characters or a terminator at `s`. "HI" gives kind 1 with *promoted 0, "RY" kind 1
  // with *promoted 1. On -1 *promoted keeps its old value, so callers set it beforehand.
  for (int k = 0; k < 8; ++k) {
    if (s[0] == kPlainNames[k][0] && s[1] == kPlainNames[k][1]) {
      *promoted = 0;
      return k;
    }
    if (kPromotedNames[k] != nullptr && s[0] == kPromotedNames[k][0] &&
        s[1] == kPromotedNames[k][1]) {
      *promoted = 1;
      return k;
    }
  }
  return -1;
}

int two_digits(const char* s) {
  // The second character is read only when the first is a digit, so an empty string gives -1
  // without a read behind its terminator.
  if (!is_digit(s[0]) || !is_digit(s[1])) return -1;
  return (s[0] - '0') * 10 + (s[1] - '0');
}

bool in_range(const char* s, int lo, int hi) {
  for (int i = 0; i < 2; ++i) {
    if (!is_digit(s[i])) return false;
  }
  int v = two_digits(s);
  return v >= lo && v <= hi;
}

// Statements of a file, line by line: a comment line is one statement, any
// other line is split at commas with empty pieces skipped.
struct statement_source {
  std::FILE* in = nullptr;
  bool ended = false;
  // Pieces cut from the current line and not yet handed out; the next line is read when this is
  // empty.
  std::deque<std::string> pending;

  // One line of at most kLineChars characters without its line end; false at
  // the end of the file.
  bool read_line(std::string& line) {
    line.clear();
    if (ended) return false;
    // Tells an empty line, which returns true, from the end of the file, which returns false. A
    // last line without a line end also returns true; `ended` then stops the following call.
    bool any = false;
    // A line beyond the limit comes back in pieces: the loop ends without a line end and the next
    // call reads on from there.
    while (line.size() < kLineChars) {
      int c = std::fgetc(in);
      if (c == EOF || c == 0x1A) {
        ended = true;
        break;
      }
      any = true;
      if (c == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
      line.push_back(static_cast<char>(c));
    }
    // A CR right before the end of the file is dropped. In a line cut at the limit it stays, since
    // more of that line may follow.
    if (!line.empty() && line.back() == '\r' && ended) line.pop_back();
    return any;
  }

  bool next(std::string& st) {
    // A line of nothing but commas leaves the queue empty and the loop reads on. A statement
    // handed out thus has at least one character, and callers rely on that when they look at
    // st[0].
    while (pending.empty()) {
      std::string line;
      if (!read_line(line)) return false;
      if (line.empty()) continue;
      if (line[0] == '\'') {
        pending.push_back(line);
        continue;
      }
      std::size_t start = 0;
      // "+7776FU,T12" gives "+7776FU" and "T12". After the last piece start becomes size + 1,
      // which ends the loop.
      while (start <= line.size()) {
        std::size_t comma = line.find(',', start);
        if (comma == std::string::npos) comma = line.size();
        if (comma > start) pending.push_back(line.substr(start, comma - start));
        start = comma + 1;
      }
    }
    st = pending.front();
    pending.pop_front();
    return true;
  }
};

struct problem_reader {
  message_sink sink{};
  statement_source src;
  std::uint8_t header[kSolverHeaderBytes] = {};
  position_code code{};
  std::string pending;  // the pending comment
  // Decides which "P" statements may still come: 1 accepts none, 2 accepts more "P+" and "P-", 3
  // accepts the next rank alone. "PI" sets 1 as well. A move ends the header in states 1 and 2 and
  // is skipped in the others.
  int state = 0;        // 0 none, 1 complete by 00AL, 2 complete by pieces, 3 ranks in progress
  int ranks = 0;

  int error(const char* format, const std::string& st) {
    sink_printf(&sink, format, st.c_str());
    return -1;
  }

  // A header comment: the first keyword that matches fills its field.
  void header_line(const std::string& st) {
    const char* body = st.c_str() + 1;
    // Table order decides when one keyword is the beginning of another, because the comparison
    // stops at the keyword's own length.
    for (int k = 0; k < kProblemKeywords; ++k) {
      const problem_field& f = kProblemFields[k];
      std::size_t klen = std::strlen(f.keyword);
      if (std::strncmp(body, f.keyword, klen) != 0) continue;
      const char* v = body + klen;
      // Width 0 marks text for the comment instead of the header bytes. Several such lines are
      // joined with nothing between them, and leading blanks are kept.
      if (f.width == 0) {
        pending += v;
        return;
      }
      while (*v == ' ' || *v == '\t') ++v;
      std::size_t n = std::strlen(v);
      std::size_t take;
      if (k == kMateLengthField) {
        // "12345" is stored as "1234". A non-digit among the characters taken, as in "7a", leaves
        // the field as it was.
        take = n < 4 ? n : 4;
        for (std::size_t i = 0; i < take; ++i) {
          if (!is_digit(v[i])) return;
        }
      } else if (f.offset == 126) {  // 登録日時
        if (n < 14) return;
        for (int i = 0; i < 14; ++i) {
          if (!is_digit(v[i])) return;
        }
        // Reads two digits at an offset: month at 4, day at 6, hour at 8, minute at 10, second at
        // 12. A value with 25 at offset 8 is dropped and the field keeps its earlier content.
        auto field = [&](int at) { return (v[at] - '0') * 10 + (v[at + 1] - '0'); };
        if (field(4) > 12 || field(6) > 31 || field(8) > 23 || field(10) > 59 || field(12) > 59)
          return;
        take = 14;
      } else if (f.offset == 148) {  // 詰将棋番号
        if (n < 6) return;
        for (int i = 0; i < 6; ++i) {
          if (!is_digit(v[i])) return;
        }
        take = 6;
      } else {
        take = fitting(v, n, static_cast<std::size_t>(f.width));
      }
      // Clearing the whole width first keeps the tail of an earlier, longer value from showing
      // when a keyword is repeated. A value that fills the width has no terminator inside the
      // field.
      std::memset(header + f.offset, 0, static_cast<std::size_t>(f.width));
      std::memcpy(header + f.offset, v, take);
      return;
    }
  }

  // "PI", "P+", "P-", "P1".."P9". 0 or -1.
  int position_line(const std::string& st) {
    const char* kBad = kCsaPositionError;
    static constexpr const char* kTooManyPieces = "駒の数が多すぎます。(%s)\n";
    char what = st.size() > 1 ? st[1] : 0;
    if (what == 'I') {
      if (state != 0) return error(kBad, st);
      init_position_code(code, 1);
      std::size_t n = st.size() - 2;
      // An item is a square and a name, four characters in all; this check lets the loop read
      // item[0] to item[3] without passing the end.
      if (n % 4 != 0) return error(kBad, st);
      // The items name pieces to take off the board: "PI82HI22KA" moves the rook on 82 and the
      // bishop on 22 to the box.
      for (std::size_t i = 2; i < st.size(); i += 4) {
        const char* item = st.c_str() + i;
        int promoted = 0;
        int kind = name_kind(item + 2, &promoted);
        // The test for '0' shuts out 20, 30 and the like, which lie in the range but have no rank.
        // A promoted name is refused too.
        if (!in_range(item, 11, 99) || item[1] == '0' || kind < 0 || promoted)
          return error(kBad, st);
        move_code mc = make_move_code(code, two_digits(item), kPlaceBox, 0, 0, kind);
        if (mc == kNoMove || apply_move_code(code, mc) != kCodeOk) return error(kBad, st);
      }
      state = 1;
      return 0;
    }
    if (what == '+' || what == '-') {
      if (state != 0 && state != 2) return error(kBad, st);
      int side = what == '-' ? 1 : 0;
      std::size_t n = st.size() - 2;
      if (n % 4 != 0) return error(kBad, st);
      for (std::size_t i = 2; i < st.size(); i += 4) {
        const char* item = st.c_str() + i;
        if (item[2] == 'A' && item[3] == 'L') {
          if (item[0] != '0' || item[1] != '0') return error(kBad, st);
          // Deals what is left in the box to this side's hand, one piece at a time until no more
          // of the kind can be taken. The loop starts at the rook, so kings are not dealt.
          for (int kind = kRook; kind <= kPawn; ++kind) {
            for (;;) {
              move_code mc = make_move_code(code, kPlaceBox, side, 0, side, kind);
              if (mc == kNoMove || apply_move_code(code, mc) != kCodeOk) break;
            }
          }
          // Later items of this same line are still tried, but another "P" statement is now
          // refused.
          state = 1;
          continue;
        }
        int promoted = 0;
        int kind = name_kind(item + 2, &promoted);
        bool hand = item[0] == '0' && item[1] == '0';
        if (kind < 0 || (!hand && (!in_range(item, 11, 99) || item[1] == '0')))
          return error(kBad, st);
        // A hand is given as a place by its side's number, 0 or 1, a square by its two digits. A
        // piece put in a hand is entered unpromoted even under a promoted name.
        int to = hand ? side : two_digits(item);
        move_code mc = make_move_code(code, kPlaceBox, to, hand ? 0 : promoted, side, kind);
        // No piece of the kind left in the box: more than the game has.
        if (mc == kNoMove) return error(kTooManyPieces, st);
        if (apply_move_code(code, mc) != kCodeOk) return error(kBad, st);
        if (state != 1) state = 2;
      }
      return 0;
    }
    if (what >= '1' && what <= '9') {
      int rank = what - '0';
      // Ranks must run from 1 to 9 without a gap and come before "P+" and "P-", since those set
      // state 2, which is refused here.
      if ((state != 0 && state != 3) || rank != ranks + 1) return error(kBad, st);
      if (st.size() < 2 + 27) return error(kBad, st);
      for (int cell = 0; cell < 9; ++cell) {
        const char* c = st.c_str() + 2 + cell * 3;
        if (c[0] != '+' && c[0] != '-') continue;
        int promoted = 0;
        int kind = name_kind(c + 1, &promoted);
        if (kind < 0) return error(kBad, st);
        int side = c[0] == '-' ? 1 : 0;
        // Cells run from file 9 down to file 1: in "P3" the first cell is 93 and the last 13.
        int square = (9 - cell) * 10 + rank;
        move_code mc = make_move_code(code, kPlaceBox, square, promoted, side, kind);
        if (mc == kNoMove || apply_move_code(code, mc) != kCodeOk) return error(kBad, st);
      }
      ranks = rank;
      state = rank == 9 ? 2 : 3;
      return 0;
    }
    return error(kBad, st);
  }

  // Builds the record: the one passed in goes. Null when none can be made.
  solver_record* build(solver_record* old) {
    // The old record goes before the new one exists, so after a failure the caller must take the
    // null returned and drop its own pointer.
    record_free(old);
    auto* r = new (std::nothrow) solver_record;
    if (r != nullptr) {
      // The nothrow form covers the record itself, but resize can still throw; both failures end
      // as the same null.
      try {
        r->moves.resize(kSolverMoves);
      } catch (const std::bad_alloc&) {
        delete r;
        r = nullptr;
      }
    }
    if (r == nullptr) {
      solver_msg_show("メモリが足りません");
      return nullptr;
    }
    std::memcpy(r->header, header, sizeof header);
    board_clear(r->board);
    (void)unpack_position(code, r->board);
    r->board.w[kSideToMoveWord] = 0;
    // Text gathered in the header belongs to the record. The clearing that follows makes later
    // text count for the moves.
    r->comment = pending;
    pending.clear();
    return r;
  }

  // The moves, starting with the statement that ended the header. 0 or -1.
  int move_part(solver_record* r, std::string st, bool have) {
    int side = 0;
    bool moved = false;
    bool full = false;
    // The moves are played in `code`, while r->board keeps the start position. This board is
    // filled from `code` again before each move to make its text.
    board_array board{};
    for (; have; have = src.next(st)) {
      if (st[0] == '\'') {
        if (st.compare(1, std::strlen("注釈:"), "注釈:") == 0)
          pending += st.substr(1 + std::strlen("注釈:"));
        continue;
      }
      if (st[0] == 'T') {
        time_text(st);
        continue;
      }
      if (st[0] == '%' || st == "/") break;
      if (st[0] != '+' && st[0] != '-') continue;
      // Comments and times follow their move in the file, so they are stored when the next move
      // arrives. Text ahead of the first move stays pending and ends up with that move. This
      // stands before the capacity check, or the last move held would lose its comment.
      if (moved && !pending.empty()) {
        r->moves[static_cast<std::size_t>(r->count - 1)].comment = pending;
        pending.clear();
      }
      if (r->count >= static_cast<int>(r->moves.size())) {
        // A record holds kSolverMoves moves; the rest are not read.
        full = true;
        break;
      }
      if ((st[0] == '-') != (side == 1)) return error(kCsaMoveSideError, st);
      if (st.size() != 7) return error(kCsaMoveFormError, st);
      int from = two_digits(st.c_str() + 1);
      // "00" becomes the mover's own hand, whose place is the side's number, and "01" the second
      // player's hand. Numbers from 2 to 10 and the -1 for non-digits are refused.
      if (from == 0) {
        from = side;
      } else if (from == 1) {
        from = kPlaceSecondHand;
      } else if (!(from > 10 && from < 100)) {
        return error(kCsaMoveFromError, st);
      }
      int to = two_digits(st.c_str() + 3);
      if (to < 11 || to > 99) return error(kCsaMoveToError, st);
      int promoted = 0;
      int kind = name_kind(st.c_str() + 5, &promoted);
      if (kind < 0) return error(kCsaMovePieceError, st);
      move_code mc = make_move_code(code, from, to, promoted, side, kind);
      // The entry is filled before count goes up, so a move that fails is not counted and the
      // moves before it remain in the record.
      solver_entry& e = r->moves[static_cast<std::size_t>(r->count)];
      if (mc == kNoMove || unpack_move_code(code, mc, e.move) != kCodeOk) {
        return error(kCsaMoveError, st);
      }
      // The text needs the position before the move, so this comes ahead of apply_move_code.
      board_clear(board);
      (void)unpack_position(code, board);
      const move_record* previous =
          r->count > 0 ? &r->moves[static_cast<std::size_t>(r->count - 1)].move : nullptr;
      (void)move_text(board, e.move, previous, e.text, 0, 0);
      if (apply_move_code(code, mc) != kCodeOk) return error(kCsaMoveError, st);
      ++r->count;
      moved = true;
      side = 1 - side;
    }
    if (!full && moved && !pending.empty())
      r->moves[static_cast<std::size_t>(r->count - 1)].comment = pending;
    pending.clear();
    return 0;
  }

  // Turns the digits at the end of a time statement into text for the pending comment. "T125" adds
  // "  2分 5秒。", "T60" adds "  1分。", and zero or no digits add nothing. Hours are not split off:
  // 3600 gives 60 minutes.
  void time_text(const std::string& st) {
    std::size_t end = st.size();
    std::size_t start = end;
    while (start > 1 && is_digit(st[start - 1])) --start;
    long seconds = 0;
    for (std::size_t i = start; i < end; ++i) seconds = seconds * 10 + (st[i] - '0');
    // Division truncates toward zero, so both parts carry the sign: -125 gives -2 minutes and -5
    // seconds.
    if (start > 1 && st[start - 1] == '-') seconds = -seconds;
    if (seconds == 0) return;
    char text[64];
    std::string t;
    long minutes = seconds / 60;
    long rest = seconds % 60;
    if (minutes != 0) {
      std::snprintf(text, sizeof text, "%3ld分", minutes);
      t += text;
    }
    if (rest != 0) {
      std::snprintf(text, sizeof text, "%2ld秒", rest);
      t += text;
    }
    t += "。";
    pending += t;
  }
};

}  // namespace

void csa_out::put(const char* text, std::size_t n) {
  // Without a file the text is dropped and `failed` stays as it is.
  if (file == nullptr) return;
  std::size_t start = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Runs between line ends are written whole: "a\nb" goes out as "a", CR LF, "b". A failure does
    // not stop the loop, and the flag is not reset here.
    if (text[i] != '\n') continue;
    if (i > start && std::fwrite(text + start, 1, i - start, file) != i - start) failed = true;
    if (std::fwrite("\r\n", 1, 2, file) != 2) failed = true;
    start = i + 1;
  }
  if (n > start && std::fwrite(text + start, 1, n - start, file) != n - start) failed = true;
}

void csa_out::put(const char* text) { put(text, std::strlen(text)); }

const char* csa_piece_name(int kind, int promoted) {
  if (kind < 0 || kind > 7) return "  ";
  // King and gold have no promoted name, so they get their plain one even with `promoted` set.
  if (promoted && kPromotedNames[kind] != nullptr) return kPromotedNames[kind];
  return kPlainNames[kind];
}

std::string csa_move_text(const move_record& m) {
  int fa, fb, fw, ta, tb, tw;
  split_place(m.from, fa, fb, fw);
  split_place(m.to, ta, tb, tw);
  // An origin that is not on the board prints as "00", which the reader takes as the mover's hand.
  int from = fw == 0 ? fa * 10 + fb : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%c%02d%02d%s", piece_side(m.piece_after) == 1 ? '-' : '+', from,
                ta * 10 + tb,
                csa_piece_name(piece_kind_of(m.piece_after), piece_promoted(m.piece_after)));
  return text;
}

solver_record* read_problem_csa(const message_sink* messages, std::FILE* in, solver_record* record,
                                int* status) {
  problem_reader rd;
  rd.sink = messages != nullptr ? *messages : console_sink();
  rd.src.in = in;
  // The "P+", "P-" and rank statements draw their pieces from the box of this code; "PI" sets it
  // up anew.
  init_position_code(rd.code, 0);
  std::string st;
  bool have = false;
  bool ends_header = false;  // a move or "/" ended the header
  // `have` and `st` outlive the loop, because move_part starts with the statement that broke it.
  while ((have = rd.src.next(st))) {
    if (st[0] == '\'') {
      rd.header_line(st);
      continue;
    }
    if (st.size() >= 2 && st[0] == 'N' && (st[1] == '+' || st[1] == '-')) continue;
    if (st[0] == 'P') {
      if (rd.position_line(st) != 0) {
        *status = -1;
        return record;
      }
      continue;
    }
    if (st == "+") continue;
    if (st == "-") {
      *status = rd.error(kCsaSideError, st);
      return record;
    }
    if (st == "/") {
      ends_header = true;
      break;
    }
    if ((st[0] == '+' || st[0] == '-') && st.size() > 1) {
      if (rd.state == 1 || rd.state == 2) {
        ends_header = true;
        break;
      }
      continue;  // a move before the position is complete is skipped
    }
    *status = rd.error(kCsaGrammarError, st);
    return record;
  }
  // "/" is accepted in whatever state the position is; the test concerns a file that ran out
  // first.
  if (!ends_header && rd.state != 1 && rd.state != 2) {
    *status = 1;
    return record;
  }
  // The record passed in is gone from here on, so the returns below hand back the new one or null.
  solver_record* r = rd.build(record);
  if (r == nullptr) {
    *status = -1;
    return nullptr;
  }
  *status = ends_header ? rd.move_part(r, st, have) : 0;
  return r;
}

void write_wrapped(const std::string& text, int width, const char* prefix, csa_out& out) {
  std::size_t plen = std::strlen(prefix);
  std::size_t at = 0;
  bool first = true;
  do {
    std::size_t room =
        first ? static_cast<std::size_t>(width) : static_cast<std::size_t>(width) - plen;
    // A prefix longer than `width` makes the unsigned subtraction wrap to a huge value, which the
    // second test catches. Two bytes are the least that hold a double-byte character.
    if (static_cast<int>(room) <= 1 || room > static_cast<std::size_t>(width)) room = 2;
    std::size_t n = fitting(text.data() + at, text.size() - at, room);
    if (n == 0 && at < text.size()) n = 1;  // never stall on a character wider than the room
    // The first line gets no prefix because callers have it in `text` already. With width 60 and a
    // prefix of 6 bytes, later lines take 54 bytes of text. An empty text still gives one empty
    // line.
    if (!first) out.put(prefix, plen);
    out.put(text.data() + at, n);
    out.put("\n", 1);
    at += n;
    first = false;
  } while (at < text.size());
}

void write_csa_position(const board_array& board, csa_out& out) {
  for (int rank = 1; rank <= 9; ++rank) {
    std::string line = "P" + std::to_string(rank);
    for (int file = 9; file >= 1; --file) {
      board_word p = board.w[file * 10 + rank];
      if (p < 0) {
        line += " * ";
      } else {
        line += piece_side(p) == 1 ? '-' : '+';
        line += csa_piece_name(piece_kind_of(p), piece_promoted(p));
      }
    }
    line += "\n";
    out.put(line);
  }
  for (int side = 0; side < 2; ++side) {
    for (int slot = 1; slot <= 9; ++slot) {
      board_word entry = board.w[kHandBase[side] + slot];
      if (entry < 0) continue;
      // The last digit of an entry is its count and the digit before it the kind: 12 is two rooks,
      // written as "P+00HI00HI" for the first player.
      int count = entry % 10;
      if (count <= 0) continue;
      std::string line = side == 0 ? "P+" : "P-";
      for (int i = 0; i < count; ++i) {
        line += "00";
        line += csa_piece_name(entry / 10 % 10, 0);
      }
      line += "\n";
      out.put(line);
    }
  }
}

int write_record_csa(const solver_record* record, csa_out& out, int width) {
  out.put("'----------------------------------------\n");
  for (int k = 0; k < kProblemKeywords; ++k) {
    // The keyword of width 0 is the comment, which is written from record->comment below.
    if (kProblemFields[k].width == 0) continue;
    std::string v = header_text(record, k);
    if (v.empty()) continue;
    out.put("'");
    out.put(kProblemFields[k].keyword);
    out.put(v);
    out.put("\n");
  }
  const std::string& c = record->comment;
  std::size_t start = 0;
  while (start < c.size()) {
    std::size_t nl = c.find('\n', start);
    if (nl == std::string::npos) nl = c.size();
    // Each line of the comment gets its own keyword, and empty lines are left out.
    if (nl > start) write_wrapped("'注釈:" + c.substr(start, nl - start), width, "'注釈:", out);
    start = nl + 1;
  }
  board_array start_board;
  (void)get_start_board(start_board, record);
  // Works on a local copy, so the record keeps its kings. One king is taken per turn until
  // hand_take reports none.
  while (hand_take(start_board, make_piece(1, kKing, 0), 0, 1) >= 0) {
  }
  write_csa_position(start_board, out);
  out.put("+\n");
  for (int i = 0; i < record->count; ++i) {
    const solver_entry& e = record->moves[static_cast<std::size_t>(i)];
    out.put(csa_move_text(e.move));
    out.put("\n");
    // Written behind its move, where move_part expects it when it attaches comments.
    if (!e.comment.empty()) write_wrapped("'注釈:" + e.comment, width, "'注釈:", out);
  }
  return 0;
}

}  // namespace mox
