// The square-set helpers checked against the mailbox squares they stand for.
#include "core/square_sets.h"

#include <gtest/gtest.h>

#include "tests/core/rules_support.h"

namespace mox {
namespace {

// Every square around every square, alone and all together, lands on the
// bit of its step; squares off the board give no bit.
TEST(SquareSets, RingBitsNameEachSquareAroundBySteps) {
  for (int bit = 0; bit < 81; ++bit) {
    int sq = kSquareSets.square_of[bit];
    unsigned all = 0;
    for (int d = 0; d < 8; ++d) {
      int t = sq + kRaySteps[d];
      if (!is_board_square(t)) continue;
      EXPECT_EQ(ring_bits(square_bit(t), bit), 1u << d)
          << "square " << sq << " step " << kRaySteps[d];
      all |= 1u << d;
    }
    EXPECT_EQ(ring_bits(kSquareSets.king_from[bit], bit), all) << "square " << sq;
  }
}

// The attacks on the squares around every square, asked of the pieces that
// could reach them, are those of every piece, for both sides of positions
// with every kind of mover (promoted ones too) near and far.
TEST(SquareSets, RingReachAsksEveryPieceThatCouldReach) {
  const char* sfens[] = {
      test::kEvenSfen,
      "ln6l/3+BRrk2/6pg1/p2G3p1/3PppP1p/PP7/2BGP1N1P/6K2/LN6L b G4SN4P2p 1",
      "ln1g2+B1l/1rsk1S3/2pp1pn2/p3p1p1p/8P/2P3P2/P1SPPPS2/2+p6/LN1GKG1NL b BGPr2p 1",
      "+R3k3/2+N1+L3/1+S2+P4/9/4L4/9/3+b5/5l3/4K4 w 2G 1",
  };
  for (const char* sfen : sfens) {
    engine_position* e = new_ban();
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(load_ban(test::board_from_sfen(sfen), e), 0) << sfen;
    for (int side = 0; side < 2; ++side) {
      for (int bit = 0; bit < 81; ++bit) {
        EXPECT_TRUE(ring_reach(e, side, bit) == side_reach(e, side, kSquareSets.king_from[bit]))
            << sfen << " side " << side << " square " << int{kSquareSets.square_of[bit]};
      }
    }
    free_ban(e);
  }
}

}  // namespace
}  // namespace mox
