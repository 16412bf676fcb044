// The game list: the result file dbbno.mox of a search, shown as a paged
// list of games in a window (one line a game, built from its stored header),
// the choice of one game or the marking of several, and the loading of a
// listed game from the tables into a game_record.
//
// dbbno.mox: one line a hit, 12 bytes each: the game number "%06ld", a
// blank, the move at which the position condition matched "%03d" (0 when
// none, 999 at most), CR LF. The number of entries is the length / 12.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/game_record.h"
#include "engine/rdb_code.h"
#include "engine/schema.h"
#include "screen/window.h"

namespace mox {

inline constexpr int kResultLineBytes = 12;
inline constexpr int kListLines = 12;  // lines of a page
inline constexpr int kListWidth = 68;

// The command menus of a list dialog: one choice (four page cells) and
// several marks (the page cells, all, none, 中止, 実行).
extern const char* const kListOneChoiceMenu[];
extern const char* const kListSeveralMenu[];

struct result_entry {
  std::int16_t mark = 0;    // 1 marked
  std::int32_t number = 0;  // record number of the game's MOXDB_B row
  std::int16_t move = 0;    // matched move, 0 when none
};

// The path of dbbno.mox.
[[nodiscard]] std::string result_file_path();

// The 12 bytes of a result line (CR LF included) for a game number and a
// matched move (capped at 999).
[[nodiscard]] std::string result_line(std::int32_t number, int move);

struct message_sink;
struct game_tables;
// Reads the MOXDB_B row of a listed game into row: kRdbOk; kRdbNotFound
// after "対局(対局番号=…)は登録されていません。" in the sink; or the status of
// a failed read after "対局DBが読み出せません(…)。" (the game may well be
// stored: the caller stops rather than pass it over).
[[nodiscard]] rdb_code read_listed_header(const message_sink& sink, const game_tables& tables,
                                      std::int32_t number, game_header& row);

// Reads dbbno.mox into entries (all unmarked): their number, 0 for an empty
// file, or -1 after message 2 (cannot be opened) or 4 (read error).
[[nodiscard]] int load_result_list(std::vector<result_entry>& entries);

// Reads line n only: 0; 1 after message 2; 99 after message 4 (also for a
// line beyond the file).
[[nodiscard]] int read_result_entry(int n, std::int32_t& number, std::int16_t& move);

// The list window at text row `row`, the pointer freed over the whole screen
// and the window made the pointer target of kind 2 (the previous target
// saved); null after the window message.
[[nodiscard]] win_desc* open_list_window(int row);
// Closes and frees it, puts back the pointer's rectangle and target.
void close_list_window(win_desc* w);

// The list line of a header: "%s %8s %-21s %6s %-10s %-12s" (number, date,
// players, result, opening, event); with short_event the event column is 11
// wide so that nothing reaches the window's last cell.
[[nodiscard]] std::string list_line_text(const game_header& header, bool short_event);

// Builds the program's header view from the row and writes its list line at
// the window's cursor, followed by a line end unless short_event (the last
// line of a page) or the line itself reached the window's right edge.
void show_list_line(win_desc* w, const game_header& header, bool short_event);

// Shows page `page` of the entries from the open MOXDB_B table and draws the
// marked lines in reverse video. A header that cannot be read ends the page
// after message 10 (the row is gone) or 9. The lines shown.
int show_list_page(const std::vector<result_entry>& entries, int page, rdb_table* b, win_desc* w);

// Rewrites line `line` of the window from its text copy, in reverse video
// when asked; the last line one cell short.
void draw_list_line(win_desc* w, int line, bool reversed);

// The list dialog over entries: one choice (several = false) or marks.
// 0 when ended by a choice, 実行 or 中止; 1 on failure (or no entries).
[[nodiscard]] int select_games(std::vector<result_entry>& entries, bool several);

// Loads the list and lets the user pick one game: index is the first marked
// entry or -1. 0, or 1 (empty list after message 11, or a failure).
[[nodiscard]] int choose_game(int& index);

// The number of move codes of game `number` in MOXDB_D; -1 after message
// 12 or 13.
[[nodiscard]] int count_stored_moves(std::int32_t number);

// Fills game (of `capacity` move entries) with stored game `number`,
// stopped at move `stop`: after `stop` moves when stop is at most the game's
// length (so a game matched at its final position opens there), at the
// start when it is beyond. At most `capacity` moves are read. 0, or 1, 2, 99
// or the table layer's status after its message.
[[nodiscard]] int load_game(std::int32_t number, int stop, game_record* game, int capacity);

// Reads entry n and loads its game into a new record of at least
// `capacity` moves, more when the stored game is longer (all its moves when
// capacity is 0 or less). The game, or null after a message.
[[nodiscard]] game_record* load_listed_game(int n, int capacity);

}  // namespace mox
