// Perft from the even-game start through the engine's own interfaces:
// load_ban with the first player to move, chk_move, move and re_move.
#include <gtest/gtest.h>

#include "core/pcell.h"
#include "tests/core/rules_support.h"

namespace mox {
namespace {

TEST(Perft, EvenStartDepthsOneToFour) {
  board_array b = test::board_from_sfen(test::kEvenSfen);
  ASSERT_EQ(b.w[kSideToMoveWord], 0);
  engine_position* pos = new_ban();
  ASSERT_NE(pos, nullptr);
  ASSERT_EQ(load_ban(b, pos), 0);
  const long expected[] = {30, 900, 25470, 719731};
  long free_before = pool_free_cells();
  for (int depth = 1; depth <= 4; ++depth) {
    EXPECT_EQ(test::perft(pos, depth), expected[depth - 1]) << "depth " << depth;
  }
  // Every made move was unmade: no cell stays out and the side is restored.
  EXPECT_EQ(pool_free_cells(), free_before);
  EXPECT_EQ(side_to_move(pos), 0);
  free_ban(pos);
  EXPECT_EQ(pool_users(), 0);
}

}  // namespace
}  // namespace mox
