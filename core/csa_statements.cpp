// The statements of a CSA game, shared by the CSA reader and the
// registration tool.
#include "core/csa_statements.h"

#include <cstdio>
#include <cstring>

#include "core/csa_message.h"
#include "core/csa_reader.h"
#include "core/text_helpers.h"
#include "engine/decimal_field.h"

namespace mox {
namespace {

// Takes the place of a player who has no "N" line by the time the first "P" statement arrives; see
// read_position.
constexpr const char* kUnknownPlayer = "対局者不詳";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_square_digit(char c) { return c >= '1' && c <= '9'; }

// strncmp stops at a NUL in text, so a text shorter than the prefix simply compares unequal.
bool starts_with(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The kind and promotion of a two-letter CSA name; false when it is none.
bool lookup_piece(const char* name, int& kind, int& promoted) {
  for (int k = 0; k < 8; ++k) {
    for (int p = 0; p < 2; ++p) {
      const char* n = csa_piece_names[k][p];
      // The empty-name test comes first, so an unused table entry cannot match a name that is
      // itself empty. name[1] is read only once name[0] has matched a non-NUL letter, which keeps
      // a name cut short from being read past its NUL.
      if (n[0] != '\0' && name[0] == n[0] && name[1] == n[1]) {
        kind = k;
        promoted = p;
        return true;
      }
    }
  }
  return false;
}

// ---- Header comments ------------------------------------------------------------

bool digits_only(const char* value, int n) {
  // A value shorter than n fails at its own NUL, which is no digit, and a longer one fails at
  // value[n]. With n = 8, "2024" stops at i = 4.
  for (int i = 0; i < n; ++i) {
    if (!is_digit(value[i])) return false;
  }
  return value[n] == '\0';
}

int two_digits(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

bool clock_ok(const char* p) {  // hhmmss
  return two_digits(p) <= 23 && two_digits(p + 2) <= 59 && two_digits(p + 4) <= 59;
}

// Expects eight characters already known to be digits. Only the upper limits of month and day are
// tested, so 00 is accepted for either.
bool date_ok(const char* p) {  // yyyymmdd
  return two_digits(p + 4) <= 12 && two_digits(p + 6) <= 31;
}

// In the date and time cases digits_only has to stay on the left of &&: two_digits does plain
// arithmetic on characters and relies on both being digits.
bool value_accepted(csa_value check, const char* value) {
  switch (check) {
    case csa_value::text:
    case csa_value::comment:
      return true;
    case csa_value::date:
      return digits_only(value, 8) && date_ok(value);
    case csa_value::hhmmss:
      return digits_only(value, 6) && clock_ok(value);
    case csa_value::digits2:
      return digits_only(value, 2);
    case csa_value::moves: {
      const std::size_t n = std::strlen(value);
      return n >= 1 && n <= 4 && digits_only(value, static_cast<int>(n));
    }
    case csa_value::stamp:
      // The 14 digits are a date in the first 8 and a clock time in the last 6, hence value + 8.
      return digits_only(value, 14) && date_ok(value) && clock_ok(value + 8);
    case csa_value::digits6:
      return digits_only(value, 6);
  }
  return false;
}

// ---- Player lines ---------------------------------------------------------------

const char* read_names(csa_header_state& st, const char* statement) {
  // A lone "N" must be turned away here, because statement + 2 would already lie past its NUL.
  if (statement[1] == '\0') return kCsaNameError;
  const bool first = statement[1] == '+';
  bool& given = first ? st.first_named : st.second_named;
  // A side can be named once. read_position sets both flags, so a player line that follows any
  // position line is refused here too.
  if (given) return kCsaNameError;
  const char* name = statement + 2;
  while (*name == ' ' || *name == '\t') ++name;
  compose_players(st.header, first ? name : nullptr, first ? nullptr : name);
  given = true;
  return nullptr;
}

// ---- Position lines -------------------------------------------------------------

// The slot of the piece on a square, found in the code itself (no board is
// unpacked); -1 when the square is empty.
int slot_on(const position_code& code, int square) {
  // Each byte holds the place in its low seven bits and the side in the top one, so a second
  // player's piece on 77 is stored as 128 + 77 = 205 and masks back to 77. The box is compared as
  // a whole byte first.
  for (int i = 0; i < kPieceSlots; ++i) {
    if (code.bytes[i] != kPlaceBox && (code.bytes[i] & 0x7F) == square) return i;
  }
  return -1;
}

// A square of two digits 1-9; 0 when it is none.
int square_of(const char* p) {
  // The second character is read only if the first is a digit. The smallest real square is 11, so
  // 0 is free to mean "none"; "00" therefore gives 0 as well, and callers must test for a hand or
  // drop separately.
  if (!is_square_digit(p[0]) || !is_square_digit(p[1])) return 0;
  return (p[0] - '0') * 10 + (p[1] - '0');
}

// Takes one piece of the kind out of the box. A false result also serves as the end condition of
// the "AL" loop in read_p_side, which calls this until no more pieces can be moved.
bool box_to(position_code& code, int place, int kind, int promote, int side) {
  const move_code mc = make_move_code(code, kPlaceBox, place, promote, side, kind);
  if (mc == kNoMove) return false;
  return apply_move_code(code, mc) == kCodeOk;
}

// "PI": the even-game start with the items' pieces sent to the box.
bool read_pi(csa_header_state& st, const char* statement, const csa_rules& rules) {
  if (st.position_state != kCsaPosNone) return false;
  const char* items = statement + 2;
  const std::size_t n = std::strlen(items);
  // An item is two square digits and a two-letter name, so "82HI22KA" is 8 characters and two
  // items.
  if (n % 4 != 0) return false;
  // The work is done on a local code and copied to the state at the end, so a refused item leaves
  // st.code as it was.
  position_code code;
  init_position_code(code, 1);
  for (std::size_t i = 0; i < n; i += 4) {
    const int square = square_of(items + i);
    int kind, promoted;
    if (square == 0 || !lookup_piece(items + i + 2, kind, promoted) || promoted) return false;
    const move_code mc = make_move_code(code, square, kPlaceBox, 0, 0, kind);
    if (mc == kNoMove) return false;
    // The low six bits of the move code are the slot of the piece that moves, so this compares the
    // piece really standing on the square with the one named.
    if (rules.pi_names_checked && slot_kind(mc & 0x3F) != kind) return false;
    if (apply_move_code(code, mc) != kCodeOk) return false;
  }
  st.code = code;
  // In this state no further position statement is taken: read_pi, read_p_side and read_p_row all
  // refuse it.
  st.position_state = kCsaPosByStart;
  return true;
}

// "P+", "P-": pieces from the box onto squares or into the line's side's
// hand; "00AL" sends the rest (kings excepted) to that hand.
bool read_p_side(csa_header_state& st, const char* statement, const csa_rules& rules) {
  // Side lines may follow one another or a full set of nine ranks, but may not interrupt ranks in
  // progress.
  if (st.position_state != kCsaPosNone && st.position_state != kCsaPosPlaced) return false;
  const int side = statement[1] == '+' ? 0 : 1;
  const char* items = statement + 2;
  const std::size_t n = std::strlen(items);
  if (n % 4 != 0) return false;
  // Only the first side line resets the code; later ones add to the pieces already placed.
  if (st.position_state == kCsaPosNone) init_position_code(st.code, 0);
  for (std::size_t i = 0; i < n; i += 4) {
    const char* item = items + i;
    const bool hand = item[0] == '0' && item[1] == '0';
    const int square = square_of(item);
    if (!hand && square == 0) return false;
    if (item[2] == 'A' && item[3] == 'L') {
      if (!hand) return false;
      // The loop relies on the kinds from kRook to kPawn being consecutive, with the king outside
      // that range.
      for (int kind = kRook; kind <= kPawn; ++kind) {
        while (box_to(st.code, side, kind, 0, side)) {
        }
      }
      // Later "P" statements are refused from here on, but the remaining items of this same line
      // are still read.
      st.position_state = kCsaPosByStart;
      continue;
    }
    int kind, promoted;
    if (!lookup_piece(item + 2, kind, promoted)) return false;
    if (hand && promoted && rules.hand_promoted_refused) return false;
    if (!hand && slot_on(st.code, square) >= 0) return false;
    // A piece that cannot be taken from the box is passed over without an error, unlike in
    // read_p_row. The state changes only when a piece is really placed, so a line that places
    // nothing leaves it as it was.
    if (box_to(st.code, hand ? side : square, kind, hand ? 0 : promoted, side)) {
      st.position_state = kCsaPosPlaced;
    }
  }
  return true;
}

// "P1" .. "P9": rank k of nine 3-character cells, files 9 to 1.
bool read_p_row(csa_header_state& st, const char* statement) {
  const int rank = statement[1] - '0';
  if (st.position_state != kCsaPosNone && st.position_state != kCsaPosRanks) return false;
  // Ranks must come in order from 1 without gaps or repeats: after "P3", st.ranks is 3 and only
  // "P4" is accepted.
  if (rank != st.ranks + 1) return false;
  // Nine cells of 3 characters make 27, after the "P" and the digit. The check covers the fixed
  // offsets read below; text beyond them is ignored.
  if (std::strlen(statement) < 2 + 27) return false;
  // The state leaves kCsaPosNone only when a cell holds a piece, so after empty first ranks this
  // runs again, while every piece is still in the box.
  if (st.position_state == kCsaPosNone) init_position_code(st.code, 0);
  for (int i = 0; i < 9; ++i) {
    const char* cell = statement + 2 + 3 * i;
    if (cell[0] != '+' && cell[0] != '-') continue;
    int kind, promoted;
    if (!lookup_piece(cell + 1, kind, promoted)) return false;
    // Cells run from file 9 down to 1: in "P7" the third cell has i = 2, file 7, and so square 77.
    const int file = 9 - i;
    if (!box_to(st.code, file * 10 + rank, kind, promoted, cell[0] == '+' ? 0 : 1)) return false;
    st.position_state = kCsaPosRanks;
  }
  st.ranks = rank;
  // The ninth rank completes the position even if it is empty, and lets "P+" and "P-" lines add
  // the hands.
  if (rank == 9) st.position_state = kCsaPosPlaced;
  return true;
}

// The missing names are filled in before the statement is examined, so they stay even when the
// position line is then refused.
const char* read_position(csa_header_state& st, const char* statement, const csa_rules& rules) {
  if (!st.first_named) {
    compose_players(st.header, kUnknownPlayer, nullptr);
    st.first_named = true;
  }
  if (!st.second_named) {
    compose_players(st.header, nullptr, kUnknownPlayer);
    st.second_named = true;
  }
  return csa_position_statement(st, statement, rules);
}

}  // namespace

// The second character picks the handler. For a lone "P" it is the NUL, which matches no branch,
// so ok stays false.
const char* csa_position_statement(csa_header_state& st, const char* statement,
                                   const csa_rules& rules) {
  bool ok = false;
  const char c = statement[1];
  if (c == 'I') {
    ok = read_pi(st, statement, rules);
  } else if (c == '+' || c == '-') {
    ok = read_p_side(st, statement, rules);
  } else if (c >= '1' && c <= '9') {
    ok = read_p_row(st, statement);
  }
  return ok ? nullptr : kCsaPositionError;
}

// ---- Lines into statements ------------------------------------------------------

bool csa_whole_line(const char* line) { return line[0] == '\''; }

bool csa_split_statement(const char* line, std::size_t length, std::size_t& cursor,
                         std::size_t& start, std::size_t& end) {
  while (cursor < length) {
    // For "+7776FU,,T12" the calls give [0,7) with the cursor at 8, then skip the empty piece at 8
    // and give [9,12).
    start = cursor;
    end = start;
    while (end < length && line[end] != ',') ++end;
    cursor = end < length ? end + 1 : end;
    if (end > start) return true;
  }
  return false;
}

// ---- Header part ----------------------------------------------------------------

void csa_header_start(csa_header_state& state) {
  // The flags and counters decide what the handlers accept, so this has to run before the first
  // statement of every game, not just the first.
  std::memset(&state.header, 0, sizeof state.header);
  init_position_code(state.code, 0);
  state.first_named = state.second_named = state.side_given = false;
  state.position_state = kCsaPosNone;
  state.ranks = 0;
}

bool csa_header_complete(const csa_header_state& state) {
  return state.first_named && state.second_named && state.side_given &&
         (state.position_state == kCsaPosByStart || state.position_state == kCsaPosPlaced);
}

const char* csa_header_line(csa_header_state& state, const char* statement) {
  const char* body = statement + 1;
  // The first matching keyword wins, so where one keyword begins with another, the longer must
  // stand earlier in the table.
  for (const csa_header_keyword& k : csa_header_keywords) {
    if (!starts_with(body, k.keyword)) continue;
    const char* value = body + std::strlen(k.keyword);
    if (k.check == csa_value::comment) return value;
    while (*value == ' ' || *value == '\t') ++value;
    // A bad value ends the search and leaves the field with what it held before.
    if (!value_accepted(k.check, value)) return nullptr;
    char* field = reinterpret_cast<char*>(&state.header) + k.offset;
    // The offset and width come from the keyword table and must describe a field of game_header. n
    // must not exceed k.width, as memcpy writes it straight into the field; clearing first pads a
    // shorter value with NULs, and a full one has no terminator.
    const int n = sjis_cut_length(value, static_cast<int>(std::strlen(value)), k.width);
    std::memset(field, 0, static_cast<std::size_t>(k.width));
    std::memcpy(field, value, static_cast<std::size_t>(n));
    return nullptr;
  }
  return nullptr;
}

const char* csa_header_statement(csa_header_state& state, std::string_view statement,
                                 const csa_rules& rules, const char** note) {
  *note = nullptr;
  const char* s = statement.data();
  if (s[0] == '\'') {
    *note = csa_header_line(state, s);
    return nullptr;
  }
  if (s[0] == 'N') return read_names(state, s);
  if (s[0] == 'P') return read_position(state, s, rules);
  // The whole statement is compared, so a move such as "+7776FU" is not taken for the side and
  // ends as a grammar error.
  if (statement == "+" || statement == "-") {
    if (state.side_given) return kCsaSideError;
    state.header.side = s[0] == '+' ? '0' : '1';
    state.side_given = true;
    return nullptr;
  }
  if (rules.skip_separator && statement == "/") return nullptr;
  return kCsaGrammarError;
}

// The statement must not be empty, since its first character is read unchecked;
// csa_split_statement never returns an empty one.
bool csa_begins_moves(std::string_view statement) {
  return statement[0] == '+' || statement[0] == '-' || statement == "/";
}

// ---- Move part ------------------------------------------------------------------

bool csa_move_note(std::string_view statement, std::string_view* text) {
  constexpr std::string_view kNoteStatement = "'注釈:";
  // The text handed back is a view into the caller's statement, so it is valid only as long as
  // that buffer is unchanged.
  if (!statement.starts_with(kNoteStatement)) return false;
  *text = statement.substr(kNoteStatement.size());
  return true;
}

// "T75" gives "  1分15秒。" and "T120" gives "  2分。", since a part that is zero is left out. n
// carries the length written so far from one part to the next.
void csa_time_text(const char* statement, char (&text)[kCsaTimeTextBytes]) {
  const int seconds = digits_to_int(statement + 1, static_cast<int>(std::strlen(statement + 1)));
  text[0] = '\0';
  if (seconds == 0) return;
  std::size_t n = 0;
  if (seconds / 60 != 0) n += std::snprintf(text + n, sizeof text - n, "%3d分", seconds / 60);
  if (seconds % 60 != 0) n += std::snprintf(text + n, sizeof text - n, "%2d秒", seconds % 60);
  std::snprintf(text + n, sizeof text - n, "。");
}

const char* csa_check_move(const position_code& code, int side, const char* s, move_code* out) {
  const int mover = s[0] == '+' ? 0 : 1;
  if (mover != side) return kCsaMoveSideError;
  // Sign, origin, destination and name take 1 + 2 + 2 + 2 = 7 characters; the fixed offsets below
  // depend on this check.
  if (std::strlen(s) != 7) return kCsaMoveFormError;
  const bool drop = s[1] == '0' && s[2] == '0';
  const int from = square_of(s + 1);
  if (!drop && from == 0) return kCsaMoveFromError;
  const int to = square_of(s + 3);
  if (to == 0) return kCsaMoveToError;
  int kind, promoted;
  if (!lookup_piece(s + 5, kind, promoted)) return kCsaMovePieceError;
  move_code mc;
  if (drop) {
    // A piece from the hand is unpromoted and a drop does not promote.
    if (promoted) return kCsaMoveError;
    mc = make_move_code(code, mover, to, 0, mover, kind);
  } else {
    // The named piece must be the mover's piece on the origin, or its
    // promotion.
    const int slot = slot_on(code, from);
    if (slot < 0) return kCsaMoveError;
    const int side_there = code.bytes[slot] >> 7;
    const int promoted_there = slot_promoted(code, slot);
    // lookup_piece gives the same kind for a piece and its promotion, so a pawn moving as "TO"
    // passes. A piece already promoted may not be named by its unpromoted name.
    if (side_there != mover || slot_kind(slot) != kind || promoted_there > promoted) {
      return kCsaMoveError;
    }
    // The promotion flag is set only when the piece turns over on this move; one that was promoted
    // before moves with it clear.
    mc = make_move_code(code, from, to, promoted && !promoted_there, mover, kind);
  }
  if (mc == kNoMove) return kCsaMoveError;
  *out = mc;
  return nullptr;
}

}  // namespace mox
