// The standard-text and CSA writers, from the game tables and from memory.
// A stored game is first loaded into a game record of its own (start board,
// moves with their texts replayed from the start, comments), so that both
// sources go through one layout routine per form.
#include "core/record_writers.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/board_ops.h"
#include "core/csa_reader.h"
#include "core/game_tables.h"
#include "core/move_notation.h"
#include "core/text_helpers.h"
#include "engine/decimal_field.h"

namespace mox {

namespace {

// The longest time searched for, "%3d分%2d秒。", takes 3 + 2 + 2 + 2 + 2 = 11 bytes in Shift JIS, so
// this window just holds it.
constexpr int kTimeWindow = 11;
constexpr int kNoRecord = -2;  // load_stored: out of memory, reported already
constexpr int kNoMemoryStatus = 2;
constexpr const char* kNoteLine = "'注釈:";
// As wide as the nine bytes of the "%3d手目: " heading, so that continued comment lines stand under
// the text of the first one.
constexpr const char* kNineBlanks = "         ";

// Indexed by kind, then 0 for unpromoted or 1 for promoted. King and gold have no promoted form;
// their name is repeated so that both indexes are filled.
const char* const kDiagramNames[8][2] = {
    {"玉", "玉"}, {"飛", "龍"}, {"角", "馬"}, {"金", "金"},
    {"銀", "全"}, {"桂", "圭"}, {"香", "杏"}, {"歩", "と"},
};
const char* const kRankNames[9] = {"一", "二", "三", "四", "五", "六", "七", "八", "九"};

// The line counter of the standard form; -1 turns counting off (CSA).
struct page_out {
  std::FILE* out;
  int counter;
  // With 0 or less here lines are still counted, but no form feed is written between pages.
  int lines;
};

void end_line(page_out& p) {
  std::fputc('\n', p.out);
  if (p.counter < 0) return;
  // The count is raised before the test: with 3 lines a page, the third newline brings the counter
  // to 3, the form feed follows it and the next line starts at 0.
  if (++p.counter >= p.lines && p.lines > 0) {
    std::fputc('\f', p.out);
    p.counter = 0;
  }
}

// A line of formatted text ended and counted.
void line(page_out& p, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Game texts have to come in as %s arguments and not as the format, or a percent sign in them
// would be read as a conversion. A call counts as one line whatever its length.
void line(page_out& p, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vfprintf(p.out, format, ap);
  va_end(ap);
  end_line(p);
}

void wrapped(page_out& p, const char* text, int width, const char* prefix) {
  // write_wrapped counts on any counter it is given, so the -1 of the CSA form must be passed as
  // null; otherwise the first line would raise it to 0 and switch counting on.
  write_wrapped(text, width, prefix, p.out, p.counter < 0 ? nullptr : &p.counter, p.lines);
}

// The byte position of the first occurrence of mark (a whole-character text)
// in the first n bytes of text, characters judged from the start; -1.
int find_mark(const char* text, int n, const char* mark) {
  const int m = static_cast<int>(std::strlen(mark));
  for (int i = 0; i + m <= n;) {
    if (std::memcmp(text + i, mark, static_cast<std::size_t>(m)) == 0) return i;
    // Stepping by whole characters keeps the search from matching the second byte of one character
    // together with the first byte of the next.
    i += is_sjis_lead(static_cast<unsigned char>(text[i])) ? 2 : 1;
  }
  return -1;
}

bool board_equal_even(const position_code& code) {
  position_code even;
  init_position_code(even, 1);
  // A plain byte comparison is enough because equal placements have equal codes, the count word
  // included.
  return std::memcmp(even.bytes, code.bytes, kPositionCodeBytes) == 0;
}

// The hand of one side as "name " or "nameN " items, pawns last.
void write_hand(const board_array& board, int side, std::FILE* out) {
  int pawns = 0;
  for (int s = 1; s <= kHandSlots; ++s) {
    const board_word e = board.w[kHandBase[side] + s];
    if (e < 0) continue;
    // An entry holds the kind in its tens and the number of pieces in its units: 73 is three
    // pawns. One entry thus holds at most nine, so pawns may be spread over several and are added
    // up: 79 and 72 print as one item of 11.
    const int kind = e / 10 % 10, count = e % 10;
    if (kind == kPawn) {
      pawns += count;
      continue;
    }
    if (count == 1) {
      std::fprintf(out, "%s ", kDiagramNames[kind][0]);
    } else {
      std::fprintf(out, "%s%d ", kDiagramNames[kind][0], count);
    }
  }
  if (pawns == 1) std::fprintf(out, "%s ", kDiagramNames[kPawn][0]);
  if (pawns > 1) std::fprintf(out, "%s%d ", kDiagramNames[kPawn][0], pawns);
}

void diagram(page_out& p, const position_code& code) {
  board_array board;
  // unpack_position leaves the board untouched when it refuses a code, so the board is cleared
  // first and the drawing below does not read unset words.
  board_clear(board);
  (void)unpack_position(code, board);
  std::fputs("後手持駒:", p.out);
  write_hand(board, 1, p.out);
  end_line(p);
  line(p, " 9  8  7  6  5  4  3  2  1");
  for (int rank = 1; rank <= 9; ++rank) {
    // File 9 stands at the left, as in the heading. A square takes three bytes, a side mark and a
    // double-byte name, which matches the three columns a heading digit has.
    for (int file = 9; file >= 1; --file) {
      const board_word piece = board.w[file * 10 + rank];
      if (piece < 0) {
        std::fputs(" ・", p.out);
      } else {
        std::fprintf(p.out, "%c%s", piece_side(piece) == 0 ? ' ' : 'v',
                     kDiagramNames[piece_kind_of(piece)][piece_promoted(piece)]);
      }
    }
    line(p, " %s", kRankNames[rank - 1]);
  }
  std::fputs("先手持駒:", p.out);
  write_hand(board, 0, p.out);
  end_line(p);
}

// Writes each newline-separated piece of text: the first with first_prefix,
// the others with other_prefix in front, all wrapped with wrap_prefix.
void pieces(page_out& p, const char* text, const char* first_prefix, const char* other_prefix,
            int width, const char* wrap_prefix) {
  const char* at = text;
  bool first = true;
  for (;;) {
    const char* nl = std::strchr(at, '\n');
    const std::size_t n = nl ? static_cast<std::size_t>(nl - at) : std::strlen(at);
    // The prefix becomes part of the wrapped text and so uses up some of the first line's width.
    // An empty piece, such as the one after a trailing newline, still gives a line with the prefix
    // alone.
    std::string piece = (first ? first_prefix : other_prefix);
    piece.append(at, n);
    wrapped(p, piece.c_str(), width, wrap_prefix);
    first = false;
    if (!nl) break;
    at = nl + 1;
  }
}

int finish(std::FILE* out) {
  // The writes before this are not checked one by one. The stream keeps its error flag, so
  // flushing the buffer and then asking ferror finds an earlier failure as well as one in the
  // flush itself.
  if (std::fflush(out) != 0 || std::ferror(out)) return kWriteFailed;
  return 0;
}

// ---- the two layouts --------------------------------------------------------

int kifu_layout(const game_record& game, const char* game_comment, std::FILE* out,
                page_settings page) {
  page_out p{out, 0, page.lines};
  header_view v;
  make_header_view(game.header, v);
  line(p, "------ 対局番号: %s   登録日時: %17s -----", v.number, v.registered);
  line(p, "対局日: %8s   棋戦名: %s", v.date, v.event);
  line(p, "先手: %s %s", v.first, v.first_rank);
  line(p, "後手: %s %s", v.second, v.second_rank);
  line(p, "手合: %-6s   持時間: %8s   秒読: %2s", v.handicap, v.time_limit, v.byoyomi);
  line(p, "手数: %s手  %s", v.moves[0] ? v.moves : "?", v.result);
  line(p, "先手残時間: %8s   後手残時間 %8s", v.first_left, v.second_left);
  line(p, "戦型: %s", v.opening);
  line(p, "対局場所: %s", v.place);
  if (game_comment && game_comment[0]) {
    wrapped(p, game_comment, page.chars, "");
    end_line(p);
  }
  position_code start;
  int side = 0;
  (void)start_position_code(game, start, side);
  // The diagram is left out only for the even start without the 指定 handicap mark; that mark brings
  // it out even when the placement equals the even start. Four bytes are the two characters of the
  // mark.
  if (std::strncmp(game.header.handicap, "指定", 4) == 0 || !board_equal_even(start)) {
    line(p, "開始局面");
    diagram(p, start);
    end_line(p);
  }
  if (game.count > 0) {
    // A start with pieces in the box gets the handicap names for the players. labels[0] heads the
    // left column, which holds the odd moves, so it names whoever moves first.
    const bool boxed = has_boxed_piece(start) != 0;
    const bool second_first = game.header.side == '1';
    const char* labels[2];
    if (boxed) {
      labels[0] = second_first ? "上手" : "下手";
      labels[1] = second_first ? "下手" : "上手";
    } else {
      labels[0] = second_first ? "後手" : "先手";
      labels[1] = second_first ? "先手" : "後手";
    }
    line(p, "%4s%-15s %-5s %4s%s", " ", labels[0], " ", " ", labels[1]);
  }
  for (int i = 0; i < game.count; ++i) {
    const move_entry& e = game.moves[i];
    const comment_time t = split_comment_time(e.comment);
    // The first four bytes of the move text are not shown; a shorter text gives an empty cell
    // instead of a pointer past its end.
    const char* text = std::strlen(e.text) >= 4 ? e.text + 4 : "";
    char cell[64];
    // The precision cuts the comment after its minutes text. A null comment has minutes length 0,
    // but is still replaced by "" because %s must not be given a null pointer.
    std::snprintf(cell, sizeof cell, "%-8s  %.*s", text, t.minutes_length,
                  e.comment ? e.comment : "");
    const int number = i + 1;
    if (number % 2 == 1) {
      // The left half of a row goes out without end_line, so the two moves of a row count as one
      // line on the page.
      std::fprintf(out, "%3d %-21s ", number, cell);
    } else {
      line(p, "%3d %s", number, cell);
    }
    // A blank line after twenty moves, that is, after ten rows.
    if (number % 20 == 0) end_line(p);
  }
  // An odd number of moves leaves the last row open. This call closes it, and the next one gives
  // the blank line before the comments.
  if (game.count % 2 == 1) end_line(p);
  end_line(p);
  for (int i = 0; i < game.count; ++i) {
    const comment_time t = split_comment_time(game.moves[i].comment);
    if (!t.rest) continue;
    char head[16];
    std::snprintf(head, sizeof head, "%3d手目: ", i + 1);
    pieces(p, t.rest, head, kNineBlanks, page.chars, kNineBlanks);
  }
  // At counter 0 the last line has just filled a page and its form feed is already out; another
  // would give an empty page.
  if (p.counter > 0) std::fputc('\f', out);
  return finish(out);
}

int csa_layout(const game_record& game, std::FILE* out, page_settings page) {
  page_out p{out, -1, page.lines};
  line(p, "'----------------------------------------");
  // The table's last keyword is left out of this loop. Values are read from the header by byte
  // offset and width, so the table has to agree with the layout of game_header.
  for (int k = 0; k < kCsaHeaderKeywords - 1; ++k) {
    const csa_header_keyword& kw = csa_header_keywords[k];
    const std::string value =
        header_text(reinterpret_cast<const char*>(&game.header) + kw.offset, kw.width);
    if (!value.empty()) line(p, "'%s%s", kw.keyword, value.c_str());
  }
  if (game.comment && game.comment[0]) {
    pieces(p, game.comment, kNoteLine, kNoteLine, page.chars, kNoteLine);
  }
  const std::string players = header_text(game.header.players, 29);
  // The players field is split at its first dash. Without a dash, substr up to npos takes the
  // whole field as the first player and the N- line is omitted.
  const std::size_t dash = players.find('-');
  const std::string first = players.substr(0, dash);
  const std::string second = dash == std::string::npos ? "" : players.substr(dash + 1);
  if (!first.empty()) line(p, "N+%s", first.c_str());
  if (!second.empty()) line(p, "N-%s", second.c_str());
  board_array start_board;
  (void)get_start_board(start_board, game);
  position_code start;
  int side = 0;
  (void)start_position_code(game, start, side);
  if (board_equal_even(start)) {
    line(p, "PI");
  } else {
    write_csa_position(start_board, out);
  }
  line(p, "%s", game.header.side == '0' ? "+" : "-");
  for (int i = 0; i < game.count; ++i) {
    const move_entry& e = game.moves[i];
    const move_record& m = e.move;
    int a, b, where;
    split_place(m.from, a, b, where);
    // A source that is not a board square is written as 00, the CSA form of a drop; a board source
    // such as file 7, rank 7 gives 77.
    const int from = where == 0 ? a * 10 + b : 0;
    split_place(m.to, a, b, where);
    const int to = a * 10 + b;
    // CSA names the piece as it stands after the move, so a promotion shows through the promoted
    // name and needs no mark of its own.
    const board_word piece = m.piece_after;
    std::fprintf(out, "%c%02d%02d%s", piece_side(piece) == 0 ? '+' : '-', from, to,
                 csa_piece_names[piece_kind_of(piece)][piece_promoted(piece)]);
    const comment_time t = split_comment_time(e.comment);
    // has_time is tested and not the value, since a time read from the comment may be 0 or
    // negative. Either branch ends the move's line, so the note lines start on a new one.
    if (t.has_time) {
      line(p, ",T%d", t.seconds);
    } else {
      end_line(p);
    }
    if (t.rest) pieces(p, t.rest, kNoteLine, kNoteLine, page.chars, kNoteLine);
  }
  return finish(out);
}

// Loads a stored game into a record of its own: header, start board, moves
// with texts replayed from the start, move comments. The status of reading
// the start position, or kNoRecord when the record cannot be had (the
// allocator has said so).
int load_stored(rdb_table* a, rdb_table* d, rdb_table* f, const game_header& row,
                game_record*& game) {
  game = nullptr;
  position_row prow;
  const position_id id = digits_to_long(row.start_id, 8);
  const rdb_code status = DBA_Read(a, id, prow);
  if (status != 0) return status;
  position_code code;
  position_row_code(prow, code);
  const std::int32_t number = digits_to_long(row.number, 6);
  std::vector<move_code> codes;
  // The codes are collected first because game_alloc needs their number. A negative code ends the
  // list.
  for (move_code c = DBD_First(d, 1, number, 1); c >= 0; c = DBD_Next()) codes.push_back(c);
  game = game_alloc(static_cast<int>(codes.size()));
  if (!game) return kNoRecord;
  game->header = row;
  board_clear(game->board);
  (void)unpack_position(code, game->board);
  // unpack_position sets squares and hands only, so the side to move is put in from the header
  // row.
  game->board.w[kSideToMoveWord] = row.side == '1' ? 1 : 0;
  // The replay runs on a copy, so that game->board stays the start position.
  board_array board = game->board;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    move_entry& e = game->moves[game->count];
    // The code and the board both have to stand before the move here: the slot is looked up in the
    // code and the text is made from the board. Only then are both moved on. The count rises last,
    // so a refused code ends the game with the moves before it.
    if (unpack_move_code(code, codes[i], e.move) != kCodeOk) break;
    const move_record* previous = i > 0 ? &game->moves[i - 1].move : nullptr;
    (void)move_text(board, e.move, previous, e.text, 0, 0);
    if (apply_move_code(code, codes[i]) != kCodeOk) break;
    (void)board_apply_move(board, e.move);
    char key[16];
    // Six digits of game number and three of move number: move 7 of game 123 has the key
    // "000123007". Moves count from 1, which leaves 000 for the comment on the whole game.
    std::snprintf(key, sizeof key, "%06ld%03d", static_cast<long>(number), static_cast<int>(i + 1));
    e.comment = DBF_Read(f, 3, key);
    ++game->count;
  }
  return 0;
}

char* stored_game_comment(rdb_table* f, const game_header& row, bool flat) {
  char key[16];
  std::snprintf(key, sizeof key, "%06ld%03d", static_cast<long>(digits_to_long(row.number, 6)), 0);
  return flat ? DBF_ReadFlat(f, 3, key) : DBF_Read(f, 3, key);
}

int stored_start_failed(const message_sink* messages, int status) {
  // This failure has been reported by the allocator, so no second message is written; other
  // statuses are printed and passed on.
  if (status == kNoRecord) return kNoMemoryStatus;
  sink_printf(messages, kStartPositionError, status);
  return status;
}

}  // namespace

comment_time split_comment_time(const char* comment) {
  comment_time t{0, false, -1, nullptr};
  if (!comment) return t;
  const int length = static_cast<int>(std::strlen(comment));
  const int window = sjis_cut_length(comment, length, kTimeWindow);
  const int fun_end = find_mark(comment, window, "分。");
  const int byo_end = fun_end < 0 ? find_mark(comment, window, "秒。") : -1;
  // Minutes text of the standard form.
  if (fun_end >= 0) {
    // The 分 stays in the minutes text and the full stop after it is dropped.
    t.minutes_length = fun_end + 2;
  } else {
    for (int i = 0; i + 8 <= window;) {
      // Looks for 分, two bytes of seconds, then 秒。. In "  3分20秒。" the 分 is at 3 and 秒。 at 7, so
      // the minutes text is the first 5 bytes.
      if (std::memcmp(comment + i, "分", 2) == 0 && std::memcmp(comment + i + 4, "秒。", 4) == 0) {
        t.minutes_length = i + 2;
        break;
      }
      i += is_sjis_lead(static_cast<unsigned char>(comment[i])) ? 2 : 1;
    }
  }
  // Seconds of the CSA form, and the rest.
  const char* rest = comment;
  if (fun_end >= 0) {
    t.seconds = digits_to_int(comment, fun_end) * 60;
    rest = comment + fun_end + 4;
  } else if (byo_end >= 0) {
    // "%3d分%2d秒。" or "%2d秒。": the seconds are the text between the
    // minutes mark (or the start) and "秒", with its sign.
    const int fun = find_mark(comment, byo_end, "分");
    // In "  3分20秒。" byo_end is 7 and fun is 3, so the seconds are bytes 5 and 6: 3 * 60 + 20 =
    // 200, and the rest starts at byte 11. Without 分 the seconds start at byte 0.
    const int from = fun >= 0 ? fun + 2 : 0;
    const int seconds = digits_to_int(comment + from, byo_end - from);
    const int minutes = fun >= 0 ? digits_to_int(comment, fun) : 0;
    t.seconds = minutes * 60 + seconds;
    rest = comment + byo_end + 4;
  }
  t.has_time = fun_end >= 0 || byo_end >= 0;
  t.rest = rest[0] ? rest : nullptr;
  return t;
}

void write_wrapped(const char* text, int width, const char* prefix, std::FILE* out, int* counter,
                   int lines_per_page) {
  if (!text) return;
  const int prefix_length = static_cast<int>(std::strlen(prefix));
  int at = 0;
  const int length = static_cast<int>(std::strlen(text));
  bool first = true;
  while (at < length) {
    // The first line has no prefix added here and gets the full width: with width 60 and a prefix
    // of 9, later lines hold 51 bytes of text.
    const int room = first ? width : width - prefix_length;
    int n = sjis_cut_length(text + at, length - at, room);
    if (n <= 0) {
      // A width at or below the prefix: one whole character still goes out.
      const bool lead = is_sjis_lead(static_cast<unsigned char>(text[at]));
      n = lead && at + 1 < length ? 2 : 1;
    }
    if (!first) std::fputs(prefix, out);
    std::fwrite(text + at, 1, static_cast<std::size_t>(n), out);
    std::fputc('\n', out);
    if (counter && ++*counter >= lines_per_page && lines_per_page > 0) {
      std::fputc('\f', out);
      *counter = 0;
    }
    at += n;
    first = false;
  }
}

int has_boxed_piece(const position_code& code) {
  for (int i = 0; i < kPieceSlots; ++i) {
    if (code.bytes[i] == kPlaceBox) return 1;
  }
  return 0;
}

void write_diagram(const position_code& code, std::FILE* out) {
  // Counter -1 and 0 lines: the diagram goes out without page breaks.
  page_out p{out, -1, 0};
  diagram(p, code);
}

void write_csa_position(const board_array& board, std::FILE* out) {
  for (int rank = 1; rank <= 9; ++rank) {
    std::fprintf(out, "P%d", rank);
    for (int file = 9; file >= 1; --file) {
      const board_word piece = board.w[file * 10 + rank];
      if (piece < 0 || !piece_code_valid(piece)) {
        std::fputs(" * ", out);
      } else {
        std::fprintf(out, "%c%s", piece_side(piece) == 0 ? '+' : '-',
                     csa_piece_names[piece_kind_of(piece)][piece_promoted(piece)]);
      }
    }
    std::fputc('\n', out);
  }
  for (int side = 0; side < 2; ++side) {
    for (int s = 1; s <= kHandSlots; ++s) {
      const board_word e = board.w[kHandBase[side] + s];
      if (e < 0) continue;
      std::fputs(side == 0 ? "P+" : "P-", out);
      // Square 00 stands for the hand, and the piece is repeated as often as the entry counts: an
      // entry 73 of the first player gives "P+00FU00FU00FU".
      for (int n = e % 10; n > 0; --n) std::fprintf(out, "00%s", csa_piece_names[e / 10 % 10][0]);
      std::fputc('\n', out);
    }
  }
}

int write_kifu_buffer(const game_record& game, std::FILE* out, page_settings page) {
  return kifu_layout(game, game.comment, out, page);
}

int write_csa_buffer(const game_record& game, std::FILE* out, page_settings page) {
  return csa_layout(game, out, page);
}

int write_kifu(const message_sink* messages, rdb_table* a, rdb_table* d, rdb_table* f,
               const game_header& row, std::FILE* out, page_settings page) {
  game_record* game = nullptr;
  const int status = load_stored(a, d, f, row, game);
  if (status != 0) return stored_start_failed(messages, status);
  char* comment = stored_game_comment(f, row, true);
  int result = kifu_layout(*game, comment, out, page);
  // The comment was passed beside the record, not stored in it, so it is released on its own. In
  // write_csa it is placed in the record instead and no separate release follows.
  DBF_Free(comment);
  game_free(game);
  if (result != 0) sink_printf(messages, "%s", kWriteErrorMessage);
  return result;
}

int write_csa(const message_sink* messages, rdb_table* a, rdb_table* d, rdb_table* f,
              const game_header& row, std::FILE* out, page_settings page) {
  game_record* game = nullptr;
  const int status = load_stored(a, d, f, row, game);
  if (status != 0) return stored_start_failed(messages, status);
  game->comment = stored_game_comment(f, row, false);
  int result = csa_layout(*game, out, page);
  game_free(game);
  if (result != 0) sink_printf(messages, "%s", kWriteErrorMessage);
  return result;
}

}  // namespace mox
