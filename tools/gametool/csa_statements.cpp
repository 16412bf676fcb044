// CSA statements for the registration verbs.
#include "tools/gametool/csa_statements.h"

#include <cstring>

#include "core/csa_message.h"
#include "core/csa_reader.h"
#include "core/text_helpers.h"
#include "engine/decimal_field.h"

namespace mox {
namespace {

// Turns the text of a CSA file into statements and checks them against the state of the game being
// registered. csa_next_statement supplies the text; csa_game_start must run before the first
// statement of a game, and the header handlers then fill the header record and the start position
// until csa_header_complete holds. Start positions are built by moving pieces between box, board
// and hands with the same move codes that a game's moves use, so csa_move_statement can test a
// move directly against the resulting position code. Handlers answer nullptr for success and a
// message format for a refusal.
constexpr char kCtrlZ = 0x1A;
constexpr const char* kUnknownPlayer = "対局者不詳";
constexpr const char* kNoteKeyword = "注釈:";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_square_digit(char c) { return c >= '1' && c <= '9'; }

bool starts_with(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Reads the next whole line; false at the end of the input.
bool read_line(csa_statement_reader* r) {
  if (r->ended) return false;
  r->line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(r->file)) != EOF) {
    // Text in front of ^Z on the same line is still returned as a last line; the ended flag makes
    // the following call return false.
    if (c == kCtrlZ) {
      r->ended = true;
      break;
    }
    any = true;
    if (c == '\n') break;
    r->line.push_back(static_cast<char>(c));
  }
  if (c == EOF) r->ended = true;
  if (!r->line.empty() && r->line.back() == '\r') r->line.pop_back();
  // A blank line has set any through its newline, so it returns true with an empty line and is not
  // mistaken for the end of the input.
  return any || !r->line.empty();
}

bool lookup_piece(const char* name, int* kind, int* promoted) {
  for (int k = 0; k < 8; ++k) {
    for (int p = 0; p < 2; ++p) {
      const char* n = csa_piece_names[k][p];
      // Empty table entries are skipped, so n[0] is not NUL and a match on it proves that name[1]
      // may be read. On failure kind and promoted stay unset, so callers must test the result
      // before using them.
      if (n[0] != '\0' && name[0] == n[0] && name[1] == n[1] && name[1] != '\0') {
        *kind = k;
        *promoted = p;
        return true;
      }
    }
  }
  return false;
}

// True for exactly n digits. The loop stops at the first character that is no digit, a NUL
// included, so a shorter value is not read past its end.
bool digits_only(const char* value, int n) {
  for (int i = 0; i < n; ++i) {
    if (!is_digit(value[i])) return false;
  }
  return value[n] == '\0';
}

int two_digits(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// Expects six characters already known to be digits: 235959 passes, 240000 does not.
bool clock_ok(const char* p) {
  return two_digits(p) <= 23 && two_digits(p + 2) <= 59 && two_digits(p + 4) <= 59;
}

// Checks upper limits alone, without the length of the month: 19950231 passes, 19951301 fails. The
// eight characters must already be known to be digits.
bool date_ok(const char* p) { return two_digits(p + 4) <= 12 && two_digits(p + 6) <= 31; }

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
      std::size_t n = std::strlen(value);
      return n >= 1 && n <= 4 && digits_only(value, static_cast<int>(n));
    }
    case csa_value::stamp:
      // The first eight digits are the date and the clock starts at offset 8. digits_only has to
      // come first because the other two do arithmetic on the characters.
      return digits_only(value, 14) && date_ok(value) && clock_ok(value + 8);
    case csa_value::digits6:
      return digits_only(value, 6);
  }
  return false;
}

// A square of two digits 1-9; 0 when it is none.
int square_of(const char* p) {
  // Zero can serve as the failure value because the lowest real square is 11; "76" gives 76, while
  // "70" and "00" give 0.
  if (!is_square_digit(p[0]) || !is_square_digit(p[1])) return 0;
  return (p[0] - '0') * 10 + (p[1] - '0');
}

bool occupied(const position_code& code, int place) {
  for (int i = 0; i < kPieceSlots; ++i) {
    // Bit 7 of a place byte is the owner and the low seven bits are the place. The box value is
    // compared whole, before the mask could make it look like a square.
    if (code.bytes[i] != kPlaceBox && (code.bytes[i] & 0x7F) == place) return true;
  }
  return false;
}

// Takes one piece of the kind out of the box and puts it on a square, or in a hand when place is
// the side number 0 or 1. False means that no such move could be made; read_p_side relies on this
// to end its 00AL loop.
bool box_to(position_code& code, int place, int kind, int promote, int side) {
  move_code mc = make_move_code(code, kPlaceBox, place, promote, side, kind);
  if (mc == kNoMove) return false;
  return apply_move_code(code, mc) == kCodeOk;
}

bool read_pi(csa_game_state* g, const char* statement) {
  if (g->position_state != kCsaPosNone) return false;
  const char* items = statement + 2;
  std::size_t n = std::strlen(items);
  if (n % 4 != 0) return false;
  position_code code;
  // Starts from the full even position and takes the listed pieces off, so "PI82HI" leaves the
  // board without that piece. The work is done on a local code, and a refused statement leaves the
  // game's position untouched.
  init_position_code(code, 1);
  for (std::size_t i = 0; i < n; i += 4) {
    int square = square_of(items + i);
    int kind, promoted;
    if (square == 0 || !lookup_piece(items + i + 2, &kind, &promoted) || promoted) return false;
    move_code mc = make_move_code(code, square, kPlaceBox, 0, 0, kind);
    // The named piece must be the one on the square.
    if (mc == kNoMove || slot_kind(mc & 0x3F) != kind) return false;
    if (apply_move_code(code, mc) != kCodeOk) return false;
  }
  g->code = code;
  g->position_state = kCsaPosByStart;
  return true;
}

bool read_p_side(csa_game_state* g, const char* statement) {
  if (g->position_state != kCsaPosNone && g->position_state != kCsaPosPlaced) return false;
  int side = statement[1] == '+' ? 0 : 1;
  const char* items = statement + 2;
  std::size_t n = std::strlen(items);
  if (n % 4 != 0) return false;
  // The box is filled only for the first statement; later P+ and P- statements add to what is
  // already placed. Unlike read_pi this writes straight into the game, so pieces placed before a
  // refused item remain.
  if (g->position_state == kCsaPosNone) init_position_code(g->code, 0);
  for (std::size_t i = 0; i < n; i += 4) {
    const char* item = items + i;
    bool hand = item[0] == '0' && item[1] == '0';
    int square = square_of(item);
    if (!hand && square == 0) return false;
    if (item[2] == 'A' && item[3] == 'L') {
      if (!hand) return false;
      // Gives the side everything of these kinds still in the box. Kings lie outside the loop and
      // cannot go to a hand this way.
      for (int kind = kRook; kind <= kPawn; ++kind) {
        while (box_to(g->code, side, kind, 0, side)) {
        }
      }
      g->position_state = kCsaPosByStart;
      continue;
    }
    int kind, promoted;
    if (!lookup_piece(item + 2, &kind, &promoted)) return false;
    if (hand && promoted) return false;
    if (!hand && occupied(g->code, square)) return false;
    // A failed box_to does not refuse the statement here, as it does in read_p_row; it just leaves
    // the state unchanged. If nothing was placed at all, the state is still kCsaPosNone and the
    // header stays incomplete.
    if (box_to(g->code, hand ? side : square, kind, hand ? 0 : promoted, side)) {
      g->position_state = kCsaPosPlaced;
    }
  }
  return true;
}

bool read_p_row(csa_game_state* g, const char* statement) {
  int rank = statement[1] - '0';
  if (g->position_state != kCsaPosNone && g->position_state != kCsaPosRanks) return false;
  // Ranks must come in order from P1 to P9, without gaps or repeats.
  if (rank != g->ranks + 1) return false;
  // Nine cells of three characters follow "P" and the rank digit. The check keeps the fixed
  // offsets below inside the statement.
  if (std::strlen(statement) < 2 + 27) return false;
  if (g->position_state == kCsaPosNone) init_position_code(g->code, 0);
  for (int i = 0; i < 9; ++i) {
    const char* cell = statement + 2 + 3 * i;
    if (cell[0] != '+' && cell[0] != '-') continue;
    int kind, promoted;
    if (!lookup_piece(cell + 1, &kind, &promoted)) return false;
    // Cells run from file 9 down to file 1: in P3 the cell with i = 2 is file 7, square 73.
    int file = 9 - i;
    if (!box_to(g->code, file * 10 + rank, kind, promoted, cell[0] == '+' ? 0 : 1)) return false;
    g->position_state = kCsaPosRanks;
  }
  g->ranks = rank;
  // Only now does the position count as complete, and P+ and P- statements become acceptable for
  // pieces in hand; while ranks are in progress read_p_side refuses them.
  if (rank == 9) g->position_state = kCsaPosPlaced;
  return true;
}

}  // namespace

bool csa_next_statement(csa_statement_reader* r) {
  for (;;) {
    if (!r->whole) {
      // The rest of a split line: the next non-empty piece.
      while (r->next < r->line.size() && r->line[r->next] == ',') ++r->next;
      if (r->next < r->line.size()) {
        std::size_t end = r->line.find(',', r->next);
        if (end == std::string::npos) end = r->line.size();
        r->statement.assign(r->line, r->next, end - r->next);
        r->next = end;
        return true;
      }
    }
    if (!read_line(r)) return false;
    // A comma-separated line is not returned here: the loop goes round and the code above cuts off
    // its first piece. If the line holds nothing but commas, the next line is read.
    r->next = 0;
    r->whole = !r->line.empty() && r->line[0] == '\'';
    if (r->whole) {
      r->statement = r->line;
      // Marks the comment line as used up, so the next call reads a new line instead of splitting
      // this one at its commas.
      r->next = r->line.size();
      r->whole = false;
      return true;
    }
  }
}

void csa_game_start(csa_game_state* g) {
  std::memset(&g->header, 0, sizeof g->header);
  init_position_code(g->code, 0);
  g->first_named = g->second_named = g->side_given = false;
  g->position_state = kCsaPosNone;
  g->ranks = 0;
  g->pending.clear();
}

bool csa_header_complete(const csa_game_state& g) {
  return g.first_named && g.second_named && g.side_given &&
         (g.position_state == kCsaPosByStart || g.position_state == kCsaPosPlaced);
}

void csa_header_comment(csa_game_state* g, const char* statement) {
  const char* body = statement + 1;
  for (const csa_header_keyword& k : csa_header_keywords) {
    if (!starts_with(body, k.keyword)) continue;
    const char* value = body + std::strlen(k.keyword);
    if (k.check == csa_value::comment) {
      // Appended before blanks are skipped, so the text keeps its leading spaces.
      g->pending += value;
      g->pending += '\n';
      return;
    }
    while (*value == ' ' || *value == '\t') ++value;
    // A value that fails its check leaves the field as it was, and no further keyword is tried.
    if (!value_accepted(k.check, value)) return;
    char* field = reinterpret_cast<char*>(&g->header) + k.offset;
    // Cuts to the field width without splitting a double-byte character. A value that fills the
    // field has no NUL after it, so readers must go by the width.
    int n = sjis_cut_length(value, static_cast<int>(std::strlen(value)), k.width);
    std::memset(field, 0, static_cast<std::size_t>(k.width));
    std::memcpy(field, value, static_cast<std::size_t>(n));
    return;
  }
}

const char* csa_player_line(csa_game_state* g, const char* statement) {
  // With no character after "N", statement + 2 would lie beyond the terminator.
  if (statement[1] == '\0') return kCsaNameError;
  bool first = statement[1] == '+';
  bool& given = first ? g->first_named : g->second_named;
  if (given) return kCsaNameError;
  const char* name = statement + 2;
  while (*name == ' ' || *name == '\t') ++name;
  compose_players(g->header, first ? name : nullptr, first ? nullptr : name);
  given = true;
  return nullptr;
}

const char* csa_position_line(csa_game_state* g, const char* statement) {
  // A position closes the naming of players: unnamed ones get the placeholder and count as named,
  // so a later N statement is refused.
  if (!g->first_named) {
    compose_players(g->header, kUnknownPlayer, nullptr);
    g->first_named = true;
  }
  if (!g->second_named) {
    compose_players(g->header, nullptr, kUnknownPlayer);
    g->second_named = true;
  }
  bool ok = false;
  char c = statement[1];
  if (c == 'I') {
    ok = read_pi(g, statement);
  } else if (c == '+' || c == '-') {
    ok = read_p_side(g, statement);
  } else if (c >= '1' && c <= '9') {
    ok = read_p_row(g, statement);
  }
  return ok ? nullptr : kCsaPositionError;
}

const char* csa_side_line(csa_game_state* g, const char* statement) {
  if (g->side_given) return kCsaSideError;
  g->header.side = statement[0] == '+' ? '0' : '1';
  g->side_given = true;
  return nullptr;
}

void csa_time_text(const char* statement, std::string* text) {
  int seconds = digits_to_int(statement + 1, static_cast<int>(std::strlen(statement + 1)));
  if (seconds == 0) return;
  // T75 gives "  1分15秒。", T60 gives "  1分。" and T5 gives " 5秒。". The closing mark is what
  // split_comment_time searches for when the comment is read back.
  char buf[48];
  int n = 0;
  if (seconds / 60 != 0) n += std::snprintf(buf + n, sizeof buf - n, "%3d分", seconds / 60);
  if (seconds % 60 != 0) n += std::snprintf(buf + n, sizeof buf - n, "%2d秒", seconds % 60);
  std::snprintf(buf + n, sizeof buf - n, "。");
  *text += buf;
}

const char* csa_move_statement(const position_code& code, int side, const char* s,
                               move_code* out) {
  int mover = s[0] == '+' ? 0 : 1;
  if (mover != side) return kCsaMoveSideError;
  // All later checks read fixed offsets, as in "+7776FU", so the length must be settled first.
  if (std::strlen(s) != 7) return kCsaMoveFormError;
  bool drop = s[1] == '0' && s[2] == '0';
  int from = square_of(s + 1);
  if (!drop && from == 0) return kCsaMoveFromError;
  int to = square_of(s + 3);
  if (to == 0) return kCsaMoveToError;
  int kind, promoted;
  if (!lookup_piece(s + 5, &kind, &promoted)) return kCsaMovePieceError;
  move_code mc;
  if (drop) {
    // A piece from the hand is unpromoted and a drop does not promote.
    if (promoted) return kCsaMoveError;
    // The side number doubles as the place code of that side's hand, hence mover as the origin.
    mc = make_move_code(code, mover, to, 0, mover, kind);
  } else {
    // The named piece must be the mover's piece on the origin, or its
    // promotion. The piece there is found in the code itself (no board is
    // unpacked for every move).
    int slot = -1;
    for (int i = 0; i < kPieceSlots; ++i) {
      if (code.bytes[i] != kPlaceBox && (code.bytes[i] & 0x7F) == from) {
        slot = i;
        break;
      }
    }
    if (slot < 0) return kCsaMoveError;
    int side_there = code.bytes[slot] >> 7;
    int promoted_there = slot_promoted(code, slot);
    // CSA names the piece as it is after the move. A promoted piece named as unpromoted is
    // refused, since promotion cannot be undone on the board.
    if (side_there != mover || slot_kind(slot) != kind || promoted_there > promoted) {
      return kCsaMoveError;
    }
    // Promotes only when the name is promoted and the piece is not yet: "+8822UM" promotes an
    // unpromoted piece on 88, but merely moves one already promoted.
    mc = make_move_code(code, from, to, promoted && !promoted_there, mover, kind);
  }
  if (mc == kNoMove) return kCsaMoveError;
  *out = mc;
  return nullptr;
}

}  // namespace mox
