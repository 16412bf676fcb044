// GAMETOOL's verbs and the steps they share (internal to tools/gametool/).
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/query.h"
#include "engine/schema.h"
#include "engine/sort_store.h"

namespace mox {

// Bytes of one row of each game table.
inline constexpr int kPositionRowBytes = 56;
inline constexpr int kGameRowBytes = 250;
inline constexpr int kMoveBlockRowBytes = 60;
inline constexpr int kCommentRowBytes = 60;

// ls, ls -n: 0, or 1 on failure, Ctrl-C or a failed output.
[[nodiscard]] int list_games();
// kf, kf -c: 0, 1, or a fetch status.
[[nodiscard]] int output_games();
// rm -f: 0, or 1.
[[nodiscard]] int delete_games();
// wt: 0, 1, or the status of a failed move or comment store.
[[nodiscard]] int store_csa_games();

// The select text of the games table: with_clause adds the -K clause. A
// block the caller releases with dos_free; nullptr after
// "メモリが足りません。".
[[nodiscard]] char* tool_build_select(int with_clause);

// The open-error line of a game table ("MOXDB_B(%s) オープンエラー").
void print_open_error(int table);

// Refuses a games-table path that would change a statement and a games
// table whose rows are not the layout's: 0, or 1 after the open-error line.
// A table that cannot be opened at all is left for the statement to report.
[[nodiscard]] int check_games_table();

// Opens a game table (no creation): the table, or nullptr after the
// open-error line; a table whose row length is not the layout's is closed
// again and refused the same way.
[[nodiscard]] rdb_table* open_game_table(int table);

// One listing line (with the column header first when header is 1).
void print_game_line(const std::uint8_t* row, int header);

// True (after "Terminated by Control C") when Ctrl-C came, or when standard
// output failed: the verb stops with 1.
[[nodiscard]] bool verb_must_stop();

}  // namespace mox
