// GAMETOOL's verbs and the steps they share (internal to tools/gametool/).
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/game_tables.h"
#include "engine/query.h"
#include "engine/schema.h"
#include "engine/sort_store.h"

namespace mox {

// Bytes of a games row (the other tables' rows: core/game_tables.h).
inline constexpr int kGameRowBytes = kGameHeaderBytes;

// ls, ls -n: 0, or 1 on failure, Ctrl-C or a failed output.
[[nodiscard]] int list_games();
// kf, kf -c: 0, or 1 on failure, Ctrl-C or a failed output.
[[nodiscard]] int output_games();
// rm -f: 0, or 1.
[[nodiscard]] int delete_games();
// wt: 0; 1 on failure or Ctrl-C; the status of a failed move or comment store.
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

// Opens a game table: the table, or nullptr after the open-error line. With
// create, a table neither of whose files exists is made from its schema; an
// existing table that does not open is reported, never made anew (which
// would wipe it). A table whose row length is not the layout's is closed
// again and refused the same way.
[[nodiscard]] rdb_table* open_game_table(int table, bool create = false);

// Deletes a stored game: its comments (by key prefix), its moves, its row
// and one use of its start position. 0, or the failing status after
// "棋譜DBが削除できません" or "対局DBが削除できません".
[[nodiscard]] int delete_game(rdb_table* a, rdb_table* b, rdb_table* d, rdb_table* f,
                              const std::uint8_t* row);

// The sorted path: the statement's rows in a temporary file.
struct sorted_rows {
  std::FILE* fp = nullptr;
  rdb_result* res = nullptr;
};
// 0, or 1 after "テンポラリファイルがオープンできません。" or
// "検索に失敗しました。(rdb_errno=%d)".
[[nodiscard]] int open_sorted(const char* select, sorted_rows* s);
// The next row; 0, or 1 after "検索応答ファイルの読み出しに失敗しました。".
[[nodiscard]] int read_sorted_row(sorted_rows* s, std::uint8_t* row);
void close_sorted(sorted_rows* s);

// The scan path: the query of the select text with the condition clause
// compiled onto it. 0, or 1 after "データベース(%s)のオープンに失敗しました。"
// or the condition message (nothing left open).
[[nodiscard]] int open_scan(const char* select, rdb_query** q, rdb_where** w);
// "検索条件(%s)が間違っています。" with the clause.
void print_condition_error();

// One listing line (with the column header first when header is 1).
void print_game_line(const std::uint8_t* row, int header);

// True (after "Terminated by Control C") when Ctrl-C came, or when standard
// output failed: the verb stops with 1.
[[nodiscard]] bool verb_must_stop();

}  // namespace mox
