// Game records for the game-layer tests: random legal games from the even
// start (moves from the rules engine), with move texts and, optionally, a
// comment every few moves.
#pragma once

#include <cstdio>
#include <random>

#include "core/board_ops.h"
#include "core/game_record.h"
#include "core/legal_moves.h"
#include "core/move_notation.h"

namespace mox::fixture {

// A game of at most `plies` random legal moves (fewer when a position has no
// move), at its last move. comment_every > 0 gives every such move a comment
// "c<n>" and the game the comment "game"; capacity 0 means exactly plies.
inline game_record* random_game(unsigned seed, int plies, int comment_every = 0,
                                int capacity = 0) {
  game_record* game = game_new(nullptr, capacity > 0 ? capacity : (plies > 0 ? plies : 1));
  if (game == nullptr) return nullptr;
  std::mt19937 rng(seed);
  static move_record moves[kMaxLegalMoves];
  const move_record* previous = nullptr;
  for (int ply = 0; ply < plies; ++ply) {
    int n = legal_move_records(game->board, moves, kMaxLegalMoves);
    if (n <= 0) break;
    move_entry& e = game->moves[game->count];
    e.move = moves[std::uniform_int_distribution<int>(0, n - 1)(rng)];
    (void)move_text(game->board, e.move, previous, e.text, 0, 0);
    (void)board_apply_move(game->board, e.move);
    game->board.w[kSideToMoveWord] = static_cast<board_word>(game->board.w[kSideToMoveWord] ^ 1);
    ++game->count;
    ++game->current;
    if (comment_every > 0 && game->count % comment_every == 0) {
      char text[16];
      std::snprintf(text, sizeof text, "c%d", game->count);
      e.comment = game_text_copy(text);
    }
    previous = &e.move;
  }
  if (comment_every > 0) game->comment = game_text_copy("game");
  return game;
}

}  // namespace mox::fixture
