// The CSA reader. One call reads one game: the header part (header comments,
// names, position, side), the middle part (more header comments up to the
// first move) and the move part (moves, times, comments) up to "%", "/" or
// the end of the file.
#include "core/csa_reader.h"

#include <cstdlib>
#include <cstring>

#include "core/board_ops.h"
#include "core/csa_statements.h"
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
constexpr const char* kNoteKeyword = "注釈:";

bool starts_with(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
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
  std::size_t length = 0;
  std::size_t cursor = 0;        // next byte of piece to split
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
  src.length = static_cast<std::size_t>(n);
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
    src.whole_comment = csa_whole_line(src.piece);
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
    std::size_t start, end;
    if (csa_split_statement(src.piece, src.length, src.cursor, start, end)) {
      src.piece[end] = '\0';
      statement = src.piece + start;
      return next_kind::statement;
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
  csa_header_state head;
  pending_comment pending;
  int side = 0;
};

bool fail(reader& r, const char* format, const char* statement) {
  sink_printf(r.messages, format, statement);
  return false;
}

// ---- Move part ----------------------------------------------------------------

// csa_move_time: the time text of a 'T' statement appended to the pending
// comment.
bool csa_move_time(reader& r, const char* statement) {
  char text[kCsaTimeTextBytes];
  csa_time_text(statement, text);
  if (text[0] == '\0') return true;
  return csa_append_comment(r.pending, text, std::strlen(text), r.messages);
}

// csa_attach_comment: the pending comment becomes the entry's comment and a
// new empty one is started. False when that cannot be had.
bool csa_attach_comment(reader& r, move_entry& entry) {
  entry.comment = r.pending.release();
  return r.pending.start();
}

// csa_read_move: checks the statement against the position and places the
// move at index with its Japanese text.
bool csa_read_move(reader& r, const char* s, int index, game_record& game) {
  move_code mc = kNoMove;
  if (const char* error = csa_check_move(r.head.code, r.side, s, &mc)) return fail(r, error, s);
  board_array before;
  board_clear(before);
  if (unpack_position(r.head.code, before) != kCodeOk) return fail(r, kCsaMoveError, s);
  before.w[kSideToMoveWord] = static_cast<board_word>(r.side);
  move_entry& entry = game.moves[index];
  move_record record;
  if (unpack_move_code(r.head.code, mc, record) != kCodeOk) return fail(r, kCsaMoveError, s);
  const move_record* previous = index > 0 ? &game.moves[index - 1].move : nullptr;
  (void)move_text(before, record, previous, entry.text, 0, 0);
  if (apply_move_code(r.head.code, mc) != kCodeOk) return fail(r, kCsaMoveError, s);
  entry.move = record;
  return true;
}

// Makes the new record from the header part's results. Null when it cannot
// be made (the allocator reported it); old is released only on success.
game_record* build_game(reader& r, game_record* old) {
  game_record* game = csa_game_alloc(kGameGrowMoves);
  if (!game) return nullptr;
  game_free(old);
  game->header = r.head.header;
  board_clear(game->board);
  (void)unpack_position(r.head.code, game->board);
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
  csa_header_start(r.head);
  if (!r.pending.start()) return old;

  const char* s = nullptr;
  // Header part.
  while (!csa_header_complete(r.head)) {
    const next_kind k = csa_next_statement(r.src, s);
    if (k == next_kind::end) {
      status = kCsaEnd;
      return old;
    }
    if (k == next_kind::note_tail) {
      if (!csa_append_comment(r.pending, s, std::strlen(s), messages)) return old;
      continue;
    }
    const char* note = nullptr;
    if (const char* error = csa_header_statement(r.head, s, kCsaReaderRules, &note)) {
      sink_printf(messages, error, s);
      return old;
    }
    if (note && !csa_append_comment(r.pending, note, std::strlen(note), messages)) return old;
  }
  r.side = r.head.header.side == '1' ? 1 : 0;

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
      const char* note = csa_header_line(r.head, s);
      if (note && !csa_append_comment(r.pending, note, std::strlen(note), messages)) return old;
      continue;
    }
    if (csa_begins_moves(s)) break;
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
      std::string_view text;
      if (csa_move_note(s, &text) &&
          !csa_append_comment(r.pending, text.data(), text.size(), messages)) {
        return game;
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
