// The CSA reader. One call reads one game: the header part (header comments,
// names, position, side), the middle part (more header comments up to the
// first move) and the move part (moves, times, comments) up to "%", "/" or
// the end of the file.
#include "core/csa_reader.h"

#include <cstdlib>
#include <cstring>

#include "core/board_ops.h"
#include "core/text_helpers.h"
#include "engine/decimal_field.h"

namespace mox {

const csa_header_keyword csa_header_keywords[kCsaHeaderKeywords] = {
    {"対局日:", 29, 8, csa_value::date},       {"先手段位:", 37, 10, csa_value::text},
    {"後手段位:", 47, 10, csa_value::text},    {"手合:", 57, 6, csa_value::text},
    {"持時間:", 63, 6, csa_value::hhmmss},     {"秒読:", 69, 2, csa_value::digits2},
    {"試合結果:", 71, 6, csa_value::text},     {"手数:", 77, 4, csa_value::moves},
    {"先手残時間:", 81, 6, csa_value::hhmmss}, {"後手残時間:", 87, 6, csa_value::hhmmss},
    {"戦型:", 93, 40, csa_value::text},        {"棋戦名:", 133, 40, csa_value::text},
    {"対局場所:", 173, 40, csa_value::text},   {"登録日時:", 213, 14, csa_value::stamp},
    {"対局番号:", 236, 6, csa_value::digits6}, {"注釈:", 0, 0, csa_value::comment},
};

const char* const csa_piece_names[8][2] = {
    {"OU", ""},   {"HI", "RY"}, {"KA", "UM"}, {"KI", ""},
    {"GI", "NG"}, {"KE", "NK"}, {"KY", "NY"}, {"FU", "TO"},
};

csa_alloc_fn csa_game_alloc = game_alloc;

namespace {

constexpr int kPlayersBytes = 29;
constexpr int kNameBytes = 28;
constexpr int kCommentStep = 256;
constexpr const char* kUnknownPlayer = "対局者不詳";
constexpr const char* kNoteKeyword = "注釈:";

// Position states of the header part.
constexpr int kPosNone = 0;
constexpr int kPosByStart = 1;  // complete by "PI" or "00AL"
constexpr int kPosPlaced = 2;   // complete by placed pieces or nine ranks
constexpr int kPosRanks = 3;    // ranks in progress

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_square_digit(char c) { return c >= '1' && c <= '9'; }

bool starts_with(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The kind and promotion of a two-letter CSA name; false when it is none.
bool lookup_piece(const char* name, int& kind, int& promoted) {
  for (int k = 0; k < 8; ++k) {
    for (int p = 0; p < 2; ++p) {
      const char* n = csa_piece_names[k][p];
      if (n[0] != '\0' && name[0] == n[0] && name[1] == n[1]) {
        kind = k;
        promoted = p;
        return true;
      }
    }
  }
  return false;
}

// ---- Pending comment --------------------------------------------------------

// A growing text, std::malloc'd so that a game record can own it.
struct pending_comment {
  char* text = nullptr;
  std::size_t length = 0;
  std::size_t capacity = 0;

  ~pending_comment() { std::free(text); }

  // A fresh empty text of kCommentStep bytes; false when memory is out.
  bool start() {
    std::free(text);
    text = static_cast<char*>(std::malloc(kCommentStep));
    length = 0;
    capacity = text ? kCommentStep : 0;
    if (text) text[0] = '\0';
    return text != nullptr;
  }

  // Hands the text over to its new owner.
  char* release() {
    char* t = text;
    text = nullptr;
    length = capacity = 0;
    return t;
  }
};

// csa_append_comment: appends n bytes of text, cut at the comment limit on a
// character boundary. False (after the message) when memory runs out.
bool csa_append_comment(pending_comment& pending, const char* text, std::size_t n,
                        const message_sink* messages) {
  if (!pending.text) return false;
  const std::size_t room = kCsaCommentLimit - pending.length;
  if (n > room)
    n = static_cast<std::size_t>(
        sjis_cut_length(text, static_cast<int>(n), static_cast<int>(room)));
  if (n == 0) return true;
  if (pending.length + n + 2 > pending.capacity) {
    std::size_t capacity = pending.capacity;
    while (pending.length + n + 2 > capacity) capacity += kCommentStep;
    char* grown = static_cast<char*>(std::realloc(pending.text, capacity));
    if (!grown) {
      sink_printf(messages, "%s", kCsaNoMemory);
      return false;
    }
    pending.text = grown;
    pending.capacity = capacity;
  }
  std::memcpy(pending.text + pending.length, text, n);
  pending.length += n;
  pending.text[pending.length] = '\0';
  return true;
}

// ---- Lines and statements ---------------------------------------------------

enum class next_kind { statement, note_tail, end };

struct statement_source {
  std::FILE* file;
  char piece[kCsaPieceBytes + 1];
  int length = 0;
  int cursor = 0;                // next byte of piece to split
  bool have_piece = false;       // piece holds statements still to hand out
  bool line_open = false;        // the last piece read did not end its line
  bool in_comment_line = false;  // the line being read began with "'"
  bool in_note_line = false;     // ... and with "'注釈:"
  bool note_tail = false;        // the current piece continues a note line
  bool drop_piece = false;       // the current piece continues another comment line
  bool whole_comment = false;    // the current piece is one comment statement
};

// Reads the next piece of at most kCsaPieceBytes bytes. A CR just before the
// newline is dropped; a ^Z byte is left in the stream and ends the file for
// this and every later read. False at the end of the file.
bool read_piece(statement_source& src) {
  const bool continues = src.line_open;
  int n = 0;
  bool ended = false;
  bool at_end = false;
  for (;;) {
    int c = std::getc(src.file);
    if (c == EOF) {
      at_end = true;
      break;
    }
    if (c == 0x1A) {
      std::ungetc(c, src.file);
      at_end = true;
      break;
    }
    if (c == '\n') {
      ended = true;
      break;
    }
    if (n == kCsaPieceBytes) {
      std::ungetc(c, src.file);
      break;
    }
    src.piece[n++] = static_cast<char>(c);
  }
  if (n == kCsaPieceBytes && !ended && !at_end) {
    // A line of exactly the piece size still ends here.
    int c = std::getc(src.file);
    if (c == '\n') {
      ended = true;
    } else if (c != EOF) {
      std::ungetc(c, src.file);
    }
  }
  if (at_end && n == 0 && !continues) return false;
  if (at_end && n == 0) {
    src.line_open = false;
    return false;
  }
  if (ended && n > 0 && src.piece[n - 1] == '\r') --n;
  src.piece[n] = '\0';
  src.length = n;
  src.cursor = 0;
  src.have_piece = true;
  src.line_open = !ended && !at_end;
  if (continues) {
    src.note_tail = src.in_note_line;
    src.drop_piece = src.in_comment_line && !src.in_note_line;
    src.whole_comment = false;
  } else {
    src.note_tail = false;
    src.drop_piece = false;
    src.whole_comment = n > 0 && src.piece[0] == '\'';
    src.in_comment_line = src.whole_comment;
    src.in_note_line = src.whole_comment && starts_with(src.piece + 1, kNoteKeyword);
  }
  return true;
}

// csa_next_statement: the next statement (NUL-terminated inside the piece),
// or the continuation of a comment line, or the end of the file. Empty
// statements and empty lines are skipped. The continuation of a long comment
// line stays comment text (a note line's tail) or is dropped: it never turns
// into statements.
next_kind csa_next_statement(statement_source& src, const char*& statement) {
  for (;;) {
    if (!src.have_piece) {
      if (!read_piece(src)) return next_kind::end;
    }
    if (src.note_tail) {
      src.have_piece = false;
      if (src.length == 0) continue;
      statement = src.piece;
      return next_kind::note_tail;
    }
    if (src.whole_comment) {
      src.have_piece = false;
      statement = src.piece;
      return next_kind::statement;
    }
    if (src.drop_piece) {
      src.have_piece = false;
      continue;
    }
    while (src.cursor < src.length) {
      int start = src.cursor;
      int end = start;
      while (end < src.length && src.piece[end] != ',') ++end;
      src.piece[end] = '\0';
      src.cursor = end + 1;
      if (end > start) {
        statement = src.piece + start;
        return next_kind::statement;
      }
    }
    src.have_piece = false;
  }
}

// After a statement that ends the game: the rest of the line is dropped, so
// that the next call starts at the next line.
void drop_rest_of_line(statement_source& src) {
  src.have_piece = false;
  while (src.line_open) {
    int c = std::getc(src.file);
    if (c == EOF) break;
    if (c == 0x1A) {
      std::ungetc(c, src.file);
      break;
    }
    if (c == '\n') break;
  }
  src.line_open = false;
}

// ---- The work state of one call ---------------------------------------------

struct reader {
  const message_sink* messages;
  statement_source src;
  game_header header;
  position_code code;
  pending_comment pending;
  bool first_named = false;
  bool second_named = false;
  bool side_given = false;
  int position_state = kPosNone;
  int ranks = 0;
  int side = 0;
};

bool fail(reader& r, const char* format, const char* statement) {
  sink_printf(r.messages, format, statement);
  return false;
}

// ---- Header part --------------------------------------------------------------

bool digits_only(const char* value, int n) {
  for (int i = 0; i < n; ++i) {
    if (!is_digit(value[i])) return false;
  }
  return value[n] == '\0';
}

int two_digits(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

bool clock_ok(const char* p) {  // hhmmss
  return two_digits(p) <= 23 && two_digits(p + 2) <= 59 && two_digits(p + 4) <= 59;
}

bool date_ok(const char* p) {  // yyyymmdd
  return two_digits(p + 4) <= 12 && two_digits(p + 6) <= 31;
}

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
      return digits_only(value, 14) && date_ok(value) && clock_ok(value + 8);
    case csa_value::digits6:
      return digits_only(value, 6);
  }
  return false;
}

// csa_header_line: a header comment fills the field of the first keyword it
// begins with; a comment text goes to the pending comment; anything else is
// ignored. False only when memory runs out.
bool csa_header_line(reader& r, const char* statement) {
  const char* body = statement + 1;
  for (const csa_header_keyword& k : csa_header_keywords) {
    if (!starts_with(body, k.keyword)) continue;
    const char* value = body + std::strlen(k.keyword);
    if (k.check == csa_value::comment) {
      return csa_append_comment(r.pending, value, std::strlen(value), r.messages);
    }
    while (*value == ' ' || *value == '\t') ++value;
    if (!value_accepted(k.check, value)) return true;
    char* field = reinterpret_cast<char*>(&r.header) + k.offset;
    const int n = sjis_cut_length(value, static_cast<int>(std::strlen(value)), k.width);
    std::memset(field, 0, static_cast<std::size_t>(k.width));
    std::memcpy(field, value, static_cast<std::size_t>(n));
    return true;
  }
  return true;
}

// csa_read_names: "N+" or "N-" (any second character but '+').
bool csa_read_names(reader& r, const char* statement) {
  if (statement[1] == '\0') return fail(r, kCsaNameError, statement);
  const bool first = statement[1] == '+';
  bool& given = first ? r.first_named : r.second_named;
  if (given) return fail(r, kCsaNameError, statement);
  const char* name = statement + 2;
  while (*name == ' ' || *name == '\t') ++name;
  compose_players(r.header, first ? name : nullptr, first ? nullptr : name);
  given = true;
  return true;
}

bool occupied(const position_code& code, int place) {
  for (int i = 0; i < kPieceSlots; ++i) {
    if (code.bytes[i] != kPlaceBox && (code.bytes[i] & 0x7F) == place) return true;
  }
  return false;
}

// A square of two digits 1-9; 0 when it is none.
int square_of(const char* p) {
  if (!is_square_digit(p[0]) || !is_square_digit(p[1])) return 0;
  return (p[0] - '0') * 10 + (p[1] - '0');
}

bool box_to(position_code& code, int place, int kind, int promote, int side) {
  const move_code mc = make_move_code(code, kPlaceBox, place, promote, side, kind);
  if (mc == kNoMove) return false;
  return apply_move_code(code, mc) == kCodeOk;
}

// csa_read_pi: the even-game start with the items' pieces sent to the box.
bool csa_read_pi(reader& r, const char* statement) {
  if (r.position_state != kPosNone) return false;
  const char* items = statement + 2;
  const std::size_t n = std::strlen(items);
  if (n % 4 != 0) return false;
  position_code code;
  init_position_code(code, 1);
  for (std::size_t i = 0; i < n; i += 4) {
    const int square = square_of(items + i);
    int kind, promoted;
    if (square == 0 || !lookup_piece(items + i + 2, kind, promoted) || promoted) return false;
    const move_code mc = make_move_code(code, square, kPlaceBox, 0, 0, kind);
    if (mc == kNoMove || apply_move_code(code, mc) != kCodeOk) return false;
  }
  r.code = code;
  r.position_state = kPosByStart;
  return true;
}

// csa_read_p_side: pieces from the box onto squares or into the line's
// side's hand; "00AL" sends the rest (kings excepted) to that hand.
bool csa_read_p_side(reader& r, const char* statement) {
  if (r.position_state != kPosNone && r.position_state != kPosPlaced) return false;
  const int side = statement[1] == '+' ? 0 : 1;
  const char* items = statement + 2;
  const std::size_t n = std::strlen(items);
  if (n % 4 != 0) return false;
  if (r.position_state == kPosNone) init_position_code(r.code, 0);
  for (std::size_t i = 0; i < n; i += 4) {
    const char* item = items + i;
    const bool hand = item[0] == '0' && item[1] == '0';
    const int square = square_of(item);
    if (!hand && square == 0) return false;
    if (item[2] == 'A' && item[3] == 'L') {
      if (!hand) return false;
      for (int kind = kRook; kind <= kPawn; ++kind) {
        while (box_to(r.code, side, kind, 0, side)) {
        }
      }
      r.position_state = kPosByStart;
      continue;
    }
    int kind, promoted;
    if (!lookup_piece(item + 2, kind, promoted)) return false;
    if (!hand && occupied(r.code, square)) return false;
    if (box_to(r.code, hand ? side : square, kind, hand ? 0 : promoted, side)) {
      r.position_state = kPosPlaced;
    }
  }
  return true;
}

// csa_read_p_row: rank k of nine 3-character cells, files 9 to 1.
bool csa_read_p_row(reader& r, const char* statement) {
  const int rank = statement[1] - '0';
  if (r.position_state != kPosNone && r.position_state != kPosRanks) return false;
  if (rank != r.ranks + 1) return false;
  if (std::strlen(statement) < 2 + 27) return false;
  if (r.position_state == kPosNone) init_position_code(r.code, 0);
  for (int i = 0; i < 9; ++i) {
    const char* cell = statement + 2 + 3 * i;
    if (cell[0] != '+' && cell[0] != '-') continue;
    int kind, promoted;
    if (!lookup_piece(cell + 1, kind, promoted)) return false;
    const int file = 9 - i;
    if (!box_to(r.code, file * 10 + rank, kind, promoted, cell[0] == '+' ? 0 : 1)) return false;
    r.position_state = kPosRanks;
  }
  r.ranks = rank;
  if (rank == 9) r.position_state = kPosPlaced;
  return true;
}

bool csa_read_position(reader& r, const char* statement) {
  if (!r.first_named) {
    compose_players(r.header, kUnknownPlayer, nullptr);
    r.first_named = true;
  }
  if (!r.second_named) {
    compose_players(r.header, nullptr, kUnknownPlayer);
    r.second_named = true;
  }
  bool ok = false;
  const char c = statement[1];
  if (c == 'I') {
    ok = csa_read_pi(r, statement);
  } else if (c == '+' || c == '-') {
    ok = csa_read_p_side(r, statement);
  } else if (c >= '1' && c <= '9') {
    ok = csa_read_p_row(r, statement);
  }
  return ok ? true : fail(r, kCsaPositionError, statement);
}

bool side_statement(const char* s) { return (s[0] == '+' || s[0] == '-') && s[1] == '\0'; }

bool header_complete(const reader& r) {
  return r.first_named && r.second_named && r.side_given &&
         (r.position_state == kPosByStart || r.position_state == kPosPlaced);
}

// ---- Move part ----------------------------------------------------------------

// csa_move_time: the seconds after 'T' as a time text appended to the pending
// comment ("%3d分" of the minutes, "%2d秒" of the rest, then "。").
bool csa_move_time(reader& r, const char* statement) {
  const int seconds = digits_to_int(statement + 1, static_cast<int>(std::strlen(statement + 1)));
  if (seconds == 0) return true;
  char text[32] = "";
  std::size_t n = 0;
  if (seconds / 60 != 0) n += std::snprintf(text + n, sizeof text - n, "%3d分", seconds / 60);
  if (seconds % 60 != 0) n += std::snprintf(text + n, sizeof text - n, "%2d秒", seconds % 60);
  std::snprintf(text + n, sizeof text - n, "。");
  return csa_append_comment(r.pending, text, std::strlen(text), r.messages);
}

// csa_attach_comment: the pending comment becomes the entry's comment and a
// new empty one is started. False when that cannot be had.
bool csa_attach_comment(reader& r, move_entry& entry) {
  entry.comment = r.pending.release();
  return r.pending.start();
}

// csa_read_move: checks the statement and places the move at index.
bool csa_read_move(reader& r, const char* s, int index, game_record& game) {
  const int mover = s[0] == '+' ? 0 : 1;
  if (mover != r.side) return fail(r, kCsaMoveSideError, s);
  if (std::strlen(s) != 7) return fail(r, kCsaMoveFormError, s);
  const bool drop = s[1] == '0' && s[2] == '0';
  const int from = square_of(s + 1);
  if (!drop && from == 0) return fail(r, kCsaMoveFromError, s);
  const int to = square_of(s + 3);
  if (to == 0) return fail(r, kCsaMoveToError, s);
  int kind, promoted;
  if (!lookup_piece(s + 5, kind, promoted)) return fail(r, kCsaMovePieceError, s);
  board_array before;
  board_clear(before);
  if (unpack_position(r.code, before) != kCodeOk) return fail(r, kCsaMoveError, s);
  before.w[kSideToMoveWord] = static_cast<board_word>(r.side);
  move_code mc;
  if (drop) {
    // A piece from the hand is unpromoted and a drop does not promote.
    if (promoted) return fail(r, kCsaMoveError, s);
    mc = make_move_code(r.code, mover, to, 0, mover, kind);
  } else {
    // The named piece must be the mover's piece on the origin, or its
    // promotion.
    const board_word there = before.w[from];
    if (there < 0 || piece_side(there) != mover || piece_kind_of(there) != kind ||
        piece_promoted(there) > promoted) {
      return fail(r, kCsaMoveError, s);
    }
    mc = make_move_code(r.code, from, to, promoted && !piece_promoted(there), mover, kind);
  }
  if (mc == kNoMove) return fail(r, kCsaMoveError, s);
  move_entry& entry = game.moves[index];
  move_record record;
  if (unpack_move_code(r.code, mc, record) != kCodeOk) return fail(r, kCsaMoveError, s);
  const move_record* previous = index > 0 ? &game.moves[index - 1].move : nullptr;
  (void)move_text(before, record, previous, entry.text, 0, 0);
  if (apply_move_code(r.code, mc) != kCodeOk) return fail(r, kCsaMoveError, s);
  entry.move = record;
  return true;
}

// Makes the new record from the header part's results. Null when it cannot
// be made (the allocator reported it); old is released only on success.
game_record* build_game(reader& r, game_record* old) {
  game_record* game = csa_game_alloc(kGameGrowMoves);
  if (!game) return nullptr;
  game_free(old);
  game->header = r.header;
  board_clear(game->board);
  (void)unpack_position(r.code, game->board);
  game->board.w[kSideToMoveWord] = static_cast<board_word>(r.side);
  game->current = 0;
  game->count = 0;
  return game;
}

}  // namespace

void compose_players(game_header& header, const char* first, const char* second) {
  char field[kPlayersBytes + 1];
  std::memcpy(field, header.players, kPlayersBytes);
  field[kPlayersBytes] = '\0';
  char names[2][kPlayersBytes + 1] = {"", ""};
  char* dash = std::strchr(field, '-');
  if (dash) {
    *dash = '\0';
    std::strcpy(names[1], dash + 1);
  }
  std::strcpy(names[0], field);
  const char* given[2] = {first, second};
  for (int s = 0; s < 2; ++s) {
    if (!given[s]) continue;
    const int n = sjis_cut_length(given[s], static_cast<int>(std::strlen(given[s])), kNameBytes);
    std::memcpy(names[s], given[s], static_cast<std::size_t>(n));
    names[s][n] = '\0';
  }
  // The field is split at its first "-": the first name cannot hold one.
  // (0x2D is never the second byte of a double-byte character.)
  for (char* p = names[0]; *p; ++p) {
    if (*p == '-') *p = '_';
  }
  int l1 = static_cast<int>(std::strlen(names[0]));
  int l2 = static_cast<int>(std::strlen(names[1]));
  if (l1 + l2 > kNameBytes) {
    if (l1 < 15 || l2 < 15) {
      if (l1 >= l2) {
        l1 = sjis_cut_length(names[0], l1, kNameBytes - l2);
      } else {
        l2 = sjis_cut_length(names[1], l2, kNameBytes - l1);
      }
    } else {
      l1 = sjis_cut_length(names[0], l1, 14);
      l2 = sjis_cut_length(names[1], l2, 14);
    }
    names[0][l1] = '\0';
    names[1][l2] = '\0';
  }
  char out[kPlayersBytes + 2];
  if (l2 == 0) {
    std::snprintf(out, sizeof out, "%s", names[0]);
  } else {
    std::snprintf(out, sizeof out, "%s-%s", names[0], names[1]);
  }
  std::memset(header.players, 0, kPlayersBytes);
  std::memcpy(header.players, out, std::strlen(out));
}

game_record* read_csa(const message_sink* messages, std::FILE* file, game_record* old,
                      int& status) {
  status = kCsaError;
  reader r;
  r.messages = messages;
  r.src.file = file;
  std::memset(&r.header, 0, sizeof r.header);
  init_position_code(r.code, 0);
  if (!r.pending.start()) return old;

  const char* s = nullptr;
  // Header part.
  while (!header_complete(r)) {
    const next_kind k = csa_next_statement(r.src, s);
    if (k == next_kind::end) {
      status = kCsaEnd;
      return old;
    }
    if (k == next_kind::note_tail) {
      if (!csa_append_comment(r.pending, s, std::strlen(s), messages)) return old;
      continue;
    }
    bool ok = true;
    if (s[0] == '\'') {
      ok = csa_header_line(r, s);
    } else if (s[0] == 'N') {
      ok = csa_read_names(r, s);
    } else if (s[0] == 'P') {
      ok = csa_read_position(r, s);
    } else if (side_statement(s)) {
      if (r.side_given) {
        ok = fail(r, kCsaSideError, s);
      } else {
        r.side = s[0] == '+' ? 0 : 1;
        r.header.side = s[0] == '+' ? '0' : '1';
        r.side_given = true;
      }
    } else if (std::strcmp(s, "/") == 0) {
      // a separator between games
    } else {
      ok = fail(r, kCsaGrammarError, s);
    }
    if (!ok) return old;
  }

  // Middle part: more header comments until the first move.
  bool at_end = false;
  for (;;) {
    const next_kind k = csa_next_statement(r.src, s);
    if (k == next_kind::end) {
      at_end = true;
      break;
    }
    if (k == next_kind::note_tail) {
      if (!csa_append_comment(r.pending, s, std::strlen(s), messages)) return old;
      continue;
    }
    if (s[0] == '\'') {
      if (!csa_header_line(r, s)) return old;
      continue;
    }
    if (s[0] == '+' || s[0] == '-' || std::strcmp(s, "/") == 0) break;
    sink_printf(messages, kCsaGrammarError, s);
    return old;
  }

  game_record* game = build_game(r, old);
  if (!game) return old;
  if (r.pending.length > 0) {
    game->comment = r.pending.release();
    if (!r.pending.start()) return game;
  }
  if (at_end) {
    status = kCsaGame;
    return game;
  }

  // Move part; s holds its first statement.
  bool have_statement = true;
  for (;;) {
    if (!have_statement) {
      const next_kind k = csa_next_statement(r.src, s);
      if (k == next_kind::end) break;
      if (k == next_kind::note_tail) {
        if (!csa_append_comment(r.pending, s, std::strlen(s), messages)) return game;
        continue;
      }
    }
    have_statement = false;
    if (s[0] == '\'') {
      // csa_move_comment: only comment texts count here.
      if (starts_with(s + 1, kNoteKeyword)) {
        const char* text = s + 1 + std::strlen(kNoteKeyword);
        if (!csa_append_comment(r.pending, text, std::strlen(text), messages)) return game;
      }
    } else if (s[0] == 'T') {
      if (!csa_move_time(r, s)) return game;
    } else if (s[0] == '+' || s[0] == '-') {
      if (game->count > 0 && r.pending.length > 0) {
        if (!csa_attach_comment(r, game->moves[game->count - 1])) return game;
      }
      if (game->count >= kGameGrowMoves) {
        sink_printf(messages, kCsaTooManyMoves, s);
        return game;
      }
      if (!csa_read_move(r, s, game->count, *game)) return game;
      ++game->count;
      r.side ^= 1;
    } else if (s[0] == '%' || std::strcmp(s, "/") == 0) {
      drop_rest_of_line(r.src);
      break;
    }
    // anything else is skipped
  }
  if (r.pending.length > 0 && game->count > 0) {
    game->moves[game->count - 1].comment = r.pending.release();
  }
  status = kCsaGame;
  return game;
}

}  // namespace mox
