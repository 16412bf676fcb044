// Random games for property tests: from the even start or a handicap start,
// every node's legal moves come from the rules engine (legal_move_records),
// the game goes on by a random one of them made with board_apply_move.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/board_ops.h"
#include "core/legal_moves.h"
#include "tests/core/board_fixture.h"

namespace mox::fixture {

// The even start with the given squares emptied (the second player's pieces
// of a handicap go to the box); the handicapped side's opponent moves first.
inline board_array handicap_board(const std::vector<int>& removed) {
  board_array b = even_board();
  for (int square : removed) b.w[square] = kNoPiece;
  b.w[kSideToMoveWord] = removed.empty() ? 0 : 1;
  return b;
}

// The starts the playouts use: even, lance, bishop, rook, rook and bishop.
inline std::vector<board_array> playout_starts() {
  return {handicap_board({}), handicap_board({11}), handicap_board({22}), handicap_board({82}),
          handicap_board({82, 22})};
}

// Plays `games` random games of at most `plies` moves from each start and
// calls visit(board, moves, count, previous) at every node before its move
// is chosen (previous is null at the start). Stops a game at a node without
// legal moves.
// One engine position is held for the whole run, so that the cell pool stays
// set up (as it does under the solver) instead of being taken from memory and
// given back at every node.
template <class Visit>
void random_playouts(unsigned seed, int games, int plies, Visit visit) {
  struct pool_holder {
    engine_position* pos = new_ban();
    ~pool_holder() { free_ban(pos); }
  } holder;
  ASSERT_NE(holder.pos, nullptr);
  std::mt19937 rng(seed);
  static move_record moves[kMaxLegalMoves];
  for (const board_array& start : playout_starts()) {
    for (int g = 0; g < games; ++g) {
      board_array board = start;
      move_record previous{};
      bool has_previous = false;
      for (int ply = 0; ply < plies; ++ply) {
        int n = legal_move_records(board, moves, kMaxLegalMoves);
        ASSERT_GE(n, 0) << "the engine could not load a position of the game";
        visit(board, moves, n, has_previous ? &previous : nullptr);
        if (::testing::Test::HasFatalFailure() || n == 0) break;
        const move_record chosen = moves[std::uniform_int_distribution<int>(0, n - 1)(rng)];
        ASSERT_EQ(board_apply_move(board, chosen), kBoardOk);
        board.w[kSideToMoveWord] = static_cast<board_word>(board.w[kSideToMoveWord] ^ 1);
        previous = chosen;
        has_previous = true;
      }
    }
  }
}

}  // namespace mox::fixture
