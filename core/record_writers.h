// The game-record writers: a game out of the system as the standard game
// text (a Japanese listing for the pager and the printer: header block,
// optional start diagram, the moves two a line with their minutes, the move
// comments, page breaks) or as a CSA file that the CSA reader reads back.
// Each form has a writer for a game stored in the game tables and one for
// the game in memory; both lay the game out the same way.
//
// The output stream is opened by the caller; the writers add nothing before
// or after a game but what their form holds. Every line ends with "\n".
// The standard form counts its lines per game and writes a form feed each
// time a page is full and after the game's last line; the CSA form does not
// count. A move's time is read from the start of its comment, where the CSA
// reader put it ("%3d分" of the minutes, "%2d秒" of the seconds, "。").
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/csa_message.h"
#include "core/game_record.h"
#include "core/position_code.h"
#include "engine/table.h"

namespace mox {

// Lines per page and characters per line of the output settings.
struct page_settings {
  std::int16_t lines;
  std::int16_t chars;
};

// Result of a writer when the stream refused a write (full disk, closed
// pipe): the output is incomplete and must not be reported as written.
inline constexpr int kWriteFailed = -1;
inline constexpr const char* kStartPositionError = "盤面DB 検索エラー(%d)\n";
inline constexpr const char* kWriteErrorMessage = "棋譜の出力に失敗しました。\n";

// A stored game in the standard form: 0, the status of reading its start
// position (after kStartPositionError in the sink, null: standard error;
// nothing of the game written), 2 when memory runs out (reported by the
// game layer), or kWriteFailed (after kWriteErrorMessage).
[[nodiscard]] int write_kifu(const message_sink* messages, rdb_table* a, rdb_table* d, rdb_table* f,
                             const game_header& row, std::FILE* out, page_settings page);

// The game in memory in the standard form: 0 or kWriteFailed.
[[nodiscard]] int write_kifu_buffer(const game_record& game, std::FILE* out, page_settings page);

// A stored game as CSA; results as write_kifu.
[[nodiscard]] int write_csa(const message_sink* messages, rdb_table* a, rdb_table* d, rdb_table* f,
                            const game_header& row, std::FILE* out, page_settings page);

// The game in memory as CSA: 0 or kWriteFailed.
[[nodiscard]] int write_csa_buffer(const game_record& game, std::FILE* out, page_settings page);

// The position lines of a CSA file: nine ranks, then one "P+" line per hand
// entry of the first player and one "P-" line per entry of the second.
// Pieces in the box are not written.
void write_csa_position(const board_array& board, std::FILE* out);

// The start diagram of the standard form (hands, ranks 一 to 九). Lines are
// not counted here; see write_kifu.
void write_diagram(const position_code& code, std::FILE* out);

// 1 when any of the 40 pieces is in the box (a handicap start), else 0.
[[nodiscard]] int has_boxed_piece(const position_code& code);

// Writes text in lines: the first holds the first `width` bytes, later lines
// the prefix and the next width - strlen(prefix) bytes; a line never ends
// inside a double-byte character. Every line holds at least one character,
// so a width at or below the prefix's length still makes progress. counter
// (or null) counts the lines for the page breaks of the standard form:
// when it reaches lines_per_page a form feed is written and it restarts at 0.
void write_wrapped(const char* text, int width, const char* prefix, std::FILE* out, int* counter,
                   int lines_per_page);

// The parts of a move comment that the writers use, looked for in its first
// 11 bytes (10 when the 11th would halve a character).
struct comment_time {
  int minutes_length;  // bytes of the comment that are the minutes text (standard form)
  bool has_time;       // the comment begins with a time (of any value, also below 0)
  int seconds;         // the move time in seconds (CSA form) when has_time, else -1
  const char* rest;    // the comment after the time; null when nothing is left
};
[[nodiscard]] comment_time split_comment_time(const char* comment);

}  // namespace mox
