// Storing a game of memory in the game tables, as a new game or in place of
// a stored one, and removing a stored game with its moves, comments and its
// use of the start position.
//
// Every registration and deletion is one journalled unit: when any step
// fails, every table is put back as it was before the call (no header with
// a placeholder number, no use count changed, no moves or comments without
// their game), and the failure is reported.
#pragma once

#include <cstdint>
#include <string>

#include "core/game_record.h"
#include "core/message_sink.h"
#include "engine/rdb_code.h"
#include "engine/schema.h"

namespace mox {

// The names and number a registration works with: the two players (from the
// header form) and, for an update, the game number text.
struct registration_names {
  std::string first_player;
  std::string second_player;
  std::string number;  // six digits in an update
};

// The names of the header's players field ("first-second") and its number.
[[nodiscard]] registration_names names_from_header(const game_header& header);

// The open handles of MOXDB_A, MOXDB_B, MOXDB_D and MOXDB_F.
struct game_tables {
  rdb_table* a = nullptr;
  rdb_table* b = nullptr;
  rdb_table* d = nullptr;
  rdb_table* f = nullptr;
};

// Opens the four tables from database_dir, in the order A, B, D, F. 0, or 1
// after "MOXDB_x(path) オープンエラー\n" for the first that fails (the ones
// opened before stay open; close_game_tables closes them).
int open_game_tables(const message_sink* window, game_tables& tables);
// Closes every open handle (and forgets the cached move block of each).
void close_game_tables(game_tables& tables);

// The line of an update whose number holds another game (another
// registration time): the stored game is kept and the game goes in as new.
inline constexpr const char* kOtherGameLine =
    "対局番号=%06ld は別の対局です(登録日時が違います)。新規に登録します。\n";

// Stores the game. 0 registered (number_out the game number); else nonzero
// with number_out -1 and the tables as they were. With update set and the
// stored game number `names.number` holding the same registration time as
// the game, the stored game is replaced; with another registration time the
// stored game is kept and the game is stored as new.
int register_game(game_record& game, const registration_names& names, std::int32_t& number_out,
                  bool update, const message_sink* window, const game_tables& tables);

// Stores the comment of move n (n >= 1) or of the game (n = 0) under the
// game's number; 0 when there is none.
rdb_code store_move_comment(const message_sink* window, rdb_table* f, const game_record& game,
                            int n);

// Deletes every comment of the game (kind 3, keys beginning with the number
// text). 0, or the failing status.
rdb_code delete_game_comments(rdb_table* d, rdb_table* f, const char* number_text);

// Deletes a stored game: comments, moves, header and its use of the start
// position. 0, or the failing status with nothing deleted. A header whose
// start position row is missing is still deleted, with a line saying so.
rdb_code delete_stored_game(const message_sink* window, const game_tables& tables,
                            const game_header& row);

}  // namespace mox
