// GAMETOOL's verbs and the steps they share (internal to tools/gametool/).
#pragma once

#include <cstdint>

#include "core/game_tables.h"
#include "engine/schema.h"
#include "tools/tables/tool_tables.h"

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

// Deletes a stored game: its comments (by key prefix), its moves, its row
// and one use of its start position. 0, or the failing status after
// "棋譜DBが削除できません" or "対局DBが削除できません".
[[nodiscard]] int delete_game(rdb_table* a, rdb_table* b, rdb_table* d, rdb_table* f,
                              const std::uint8_t* row);

// One listing line (with the column header first when header is 1).
void print_game_line(const std::uint8_t* row, int header);

}  // namespace mox
