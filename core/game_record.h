// A game in memory: the stored header, the board of the current position,
// the game comment and one entry per move. The start position is never kept:
// it is rebuilt by undoing moves from the current board (get_start_board),
// and any other position is reached by replaying from the start (goto_move).
//
// Memory: the record, its move array and every comment text are taken with
// std::malloc/std::calloc and released with std::free; a comment stored into
// a record (game or move) must come from game_text_copy, DBF_Read or another
// std::malloc, because game_free releases it. There is no 64 KB ceiling: a
// record of 2000 moves is one array.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/board_array.h"
#include "core/move_notation.h"
#include "core/position_code.h"

namespace mox {

// The image of a game's MOXDB_B row, 250 bytes, fields in stored order.
// Text fields are fixed-width: a shorter text ends with a NUL inside the
// field, a full one has no terminator.
struct game_header {
  char players[29];      // 0   first player's name, "-", second player's name
  char date[8];          // 29  yyyymmdd
  char first_rank[10];   // 37
  char second_rank[10];  // 47
  char handicap[6];      // 57  手合; "指定" at its start: a set-up start position
  char time_limit[6];    // 63  hhmmss
  char byoyomi[2];       // 69  two digits, "00" = loss on time
  char result[6];        // 71
  char move_count[4];    // 77  digits
  char first_left[6];    // 81  hhmmss
  char second_left[6];   // 87  hhmmss
  char opening[40];      // 93  戦型
  char event[40];        // 133 棋戦名
  char place[40];        // 173 対局場所
  char registered[14];   // 213 登録日時, yyyymmddhhmmss
  char start_id[8];      // 227 position id of the start position, "%08ld"
  char side;             // 235 side to move at the start, '0' or '1'
  char number[6];        // 236 game number "%06ld" = record number in MOXDB_B
  char reserved[8];      // 242 zero bytes
};
inline constexpr int kGameHeaderBytes = 250;
static_assert(sizeof(game_header) == kGameHeaderBytes);
static_assert(offsetof(game_header, registered) == 213);
static_assert(offsetof(game_header, start_id) == 227);
static_assert(offsetof(game_header, side) == 235);
static_assert(offsetof(game_header, number) == 236);
static_assert(offsetof(game_header, reserved) == 242);

// One move of a game: the move, its Japanese text (side mark first) and its
// comment (null = none), which may begin with the move's time.
struct move_entry {
  move_record move;
  char text[kMoveTextBytes];
  char* comment;
};

struct game_record {
  game_header header;
  board_array board;  // the position after `current` moves; word 120 the side to move
  char* comment;      // the game comment, null = none
  std::int16_t current;
  std::int16_t count;
  move_entry* moves;  // null when made with capacity 0
  // Entries in `moves`, fixed by game_alloc: the editor appends a move only
  // below it, whatever size the record was made with.
  std::int32_t capacity;
};

// The capacity of records that grow move by move (reader, editor).
inline constexpr int kGameGrowMoves = 800;

// The database directory, kept for the whole run (the program directory is
// platform/program_dir.h). No length limit; empty means the current directory.
extern std::string database_dir;

// Where "メモリが足りません" and the other one-line notices of the game layer
// go. The graphical programs point it at their message line; by default it
// writes the text and a newline to standard error. Null discards.
using message_line_fn = void (*)(const char* text);
extern message_line_fn game_message_line;

// The out-of-memory notice of the game layer.
extern const char* const kNoMemoryMessage;  // "メモリが足りません"

// A new record, every field zero, with a zeroed array of `moves` entries when
// moves > 0 (null array for 0) and capacity `moves`. Null after the out-of-memory notice when a
// block cannot be had (nothing left allocated) or moves is negative.
[[nodiscard]] game_record* game_alloc(int moves);

// Releases the game comment, the comments of the first `count` entries, the
// move array and the record. Null is ignored.
void game_free(game_record* game);

// Releases old (when given), then makes the empty game of capacity `moves`:
// players "対局者不詳-対局者不詳", side character '0', the even-game start
// with the first player to move. Null when the allocation fails.
[[nodiscard]] game_record* game_new(game_record* old, int moves);

// Copies the current board to out and undoes moves current-1 .. 0, toggling
// the side-to-move word after each. 0, or -1 when current is 0 (out is then
// the current board).
int get_start_board(board_array& out, const game_record& game);

// The start position's code and side to move. 0, or the code routine's
// refusal (the board cannot be packed).
int start_position_code(const game_record& game, position_code& out, int& side);

// Sets the board to the start and replays moves until n are made or all
// `count` are; current becomes the number made (0 when n <= 0).
void goto_move(game_record& game, int n);

// Drops the moves from `current` on (their comments released). 1, or 0 when
// there is no game, no move array, or nothing after current.
int truncate_moves(game_record* game);

// Releases every move comment and sets current and count to 0. Returns 0.
int clear_moves(game_record* game);

// A std::malloc'd NUL-terminated copy of n bytes of text (null after the
// out-of-memory notice).
[[nodiscard]] char* game_text_copy(const char* text, std::size_t n);
[[nodiscard]] char* game_text_copy(const char* text);

// Replaces path with database_dir, then '/' unless the directory is empty or
// already ends in '\\' or '/', then the table name. 0, or 1 after the
// out-of-memory notice (path then empty).
int make_table_path(std::string& path, const char* table_name);

// The header's move-count field from the number of moves: "%d" padded
// with zero bytes.
void set_move_count_field(game_record& game);

// A fixed-width header text field as a std::string (up to its NUL or its
// width), and a store that pads with NULs and cuts at the width.
[[nodiscard]] std::string header_text(const char* field, int width);
void set_header_text(char* field, int width, const char* text);

}  // namespace mox
