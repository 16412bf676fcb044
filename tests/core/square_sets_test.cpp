// The square-set helpers checked against the mailbox squares they stand for.
#include "core/square_sets.h"

#include <gtest/gtest.h>

namespace mox {
namespace {

bool on_board(int sq) { return sq >= 21 && sq <= 109 && sq % 10 != 0; }

// Every square around every square, alone and all together, lands on the
// bit of its step; squares off the board give no bit.
TEST(SquareSets, RingBitsNameEachSquareAroundBySteps) {
  for (int bit = 0; bit < 81; ++bit) {
    int sq = kSquareSets.square_of[bit];
    unsigned all = 0;
    for (int d = 0; d < 8; ++d) {
      int t = sq + kRaySteps[d];
      if (!on_board(t)) continue;
      EXPECT_EQ(ring_bits(square_bit(t), bit), 1u << d)
          << "square " << sq << " step " << kRaySteps[d];
      all |= 1u << d;
    }
    EXPECT_EQ(ring_bits(kSquareSets.king_from[bit], bit), all) << "square " << sq;
  }
}

}  // namespace
}  // namespace mox
