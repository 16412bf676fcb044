/*
 * Allocates and frees game records, moves a record between positions and provides helpers for its
 * text fields and table paths. A record keeps only the board after `current` moves, so the start
 * is found by undoing moves backwards, and goto_move goes there first and then replays forwards.
 * The board, `current` and the side-to-move word therefore have to change together. Comments are
 * owned by the record, and the functions that drop moves free them and clear the pointers. Failed
 * allocations are reported through game_message_line.
 */
#include "core/game_record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/board_ops.h"

namespace mox {

std::string database_dir;

namespace {

void message_to_stderr(const char* text) { std::fprintf(stderr, "%s\n", text); }

void no_memory() {
  if (game_message_line != nullptr) game_message_line(kNoMemoryMessage);
}

void toggle_side(board_array& board) {
  board.w[kSideToMoveWord] = board.w[kSideToMoveWord] == 0 ? 1 : 0;
}

// The even-game start position with every unused word -1.
void set_even_board(board_array& board) {
  board_clear(board);
  position_code code;
  init_position_code(code, 1);
  (void)unpack_position(code, board);
  board.w[kSideToMoveWord] = 0;
}

}  // namespace

message_line_fn game_message_line = message_to_stderr;
const char* const kNoMemoryMessage = "メモリが足りません";

game_record* game_alloc(int moves) {
  if (moves < 0) {
    no_memory();
    return nullptr;
  }
  auto* game = static_cast<game_record*>(std::calloc(1, sizeof(game_record)));
  if (game == nullptr) {
    no_memory();
    return nullptr;
  }
  if (moves > 0) {
    // The zeroed entries matter: a null comment is what lets game_free and the functions that drop
    // moves free every entry, commented or not.
    game->moves =
        static_cast<move_entry*>(std::calloc(static_cast<std::size_t>(moves), sizeof(move_entry)));
    if (game->moves == nullptr) {
      std::free(game);
      no_memory();
      return nullptr;
    }
  }
  game->capacity = moves;
  return game;
}

void game_free(game_record* game) {
  if (game == nullptr) return;
  std::free(game->comment);
  if (game->moves != nullptr) {
    for (int i = 0; i < game->count; ++i) std::free(game->moves[i].comment);
    std::free(game->moves);
  }
  std::free(game);
}

game_record* game_new(game_record* old, int moves) {
  // The old record is gone before the new one is requested, so the caller must drop its pointer
  // even when null comes back.
  game_free(old);
  game_record* game = game_alloc(moves);
  if (game == nullptr) return nullptr;
  set_header_text(game->header.players, sizeof game->header.players, "対局者不詳-対局者不詳");
  game->header.side = '0';
  set_even_board(game->board);
  return game;
}

int get_start_board(board_array& out, const game_record& game) {
  out = game.board;
  if (game.current <= 0) return -1;
  // Moves are undone last to first, because each undo needs the board exactly as that move left
  // it.
  for (int i = game.current - 1; i >= 0; --i) {
    (void)board_undo_move(out, game.moves[i].move);
    toggle_side(out);
  }
  return 0;
}

int start_position_code(const game_record& game, position_code& out, int& side) {
  board_array start;
  (void)get_start_board(start, game);
  side = start.w[kSideToMoveWord];
  return pack_position(start, out);
}

void goto_move(game_record& game, int n) {
  (void)get_start_board(game.board, game);
  // Reset only after get_start_board, which reads `current` to know how many moves to undo. That
  // call may write to game.board because it copies the board first and afterwards needs only the
  // moves.
  game.current = 0;
  while (game.current < n && game.current < game.count) {
    (void)board_apply_move(game.board, game.moves[game.current].move);
    toggle_side(game.board);
    ++game.current;
  }
}

int truncate_moves(game_record* game) {
  if (game == nullptr || game->moves == nullptr || game->current >= game->count) return 0;
  for (int i = game->current; i < game->count; ++i) {
    std::free(game->moves[i].comment);
    // The entry stays in the array and can be used again, so a pointer left here would be freed a
    // second time.
    game->moves[i].comment = nullptr;
  }
  game->count = game->current;
  return 1;
}

int clear_moves(game_record* game) {
  if (game == nullptr || game->count == 0) return 0;
  if (game->moves != nullptr) {
    for (int i = 0; i < game->count; ++i) {
      std::free(game->moves[i].comment);
      game->moves[i].comment = nullptr;
    }
  }
  game->current = 0;
  game->count = 0;
  return 0;
}

char* game_text_copy(const char* text, std::size_t n) {
  auto* copy = static_cast<char*>(std::malloc(n + 1));
  if (copy == nullptr) {
    no_memory();
    return nullptr;
  }
  // The test allows a null text with n = 0, which gives an empty string.
  if (n > 0) std::memcpy(copy, text, n);
  copy[n] = '\0';
  return copy;
}

char* game_text_copy(const char* text) { return game_text_copy(text, std::strlen(text)); }

int make_table_path(std::string& path, const char* table_name) {
  path.clear();
  try {
    // The path is put together in a local string, so running out of memory halfway leaves the
    // caller's path empty and not half built.
    std::string made = database_dir;
    if (!made.empty() && made.back() != '\\' && made.back() != '/') made += '/';
    made += table_name;
    path = std::move(made);
  } catch (const std::bad_alloc&) {
    no_memory();
    return 1;
  }
  return 0;
}

std::string header_text(const char* field, int width) {
  int n = 0;
  while (n < width && field[n] != '\0') ++n;
  return std::string(field, static_cast<std::size_t>(n));
}

void set_header_text(char* field, int width, const char* text) {
  std::memset(field, 0, static_cast<std::size_t>(width));
  std::size_t n = std::strlen(text);
  // A text that fills the field is stored without a terminator, so such fields must be read
  // through header_text or with a width.
  if (n > static_cast<std::size_t>(width)) n = static_cast<std::size_t>(width);
  std::memcpy(field, text, n);
}

void set_move_count_field(game_record& game) {
  char digits[16];
  // The field has four bytes: 85 is stored as "85" and two NULs, while 2000 fills it completely.
  std::snprintf(digits, sizeof digits, "%d", game.count);
  set_header_text(game.header.move_count, sizeof game.header.move_count, digits);
}

}  // namespace mox
