// Proof-tree cells as move records, checked by playing them on the board
// array with the rules engine's legality test.
#include "solver/cell_record.h"

#include <gtest/gtest.h>

#include "tests/solver/solver_support.h"

namespace mox {
namespace {

using test::load_engine;
using test::problem_board;

TEST(CellRecord, DropAndCapturingPromotion) {
  board_array b = problem_board("-OU51 -TO43 +GI54", "KI", false);
  auto e = load_engine(b);
  ASSERT_NE(e, nullptr);
  move_cell* take = get_cell(e.get(), e->map[to_ban_square(54)], to_ban_square(43), 1);
  move_record m = cell_to_move_record(e.get(), take);
  EXPECT_EQ(m.to, 430);
  EXPECT_EQ(m.piece_after, 41);
  EXPECT_EQ(m.from, 540);
  EXPECT_EQ(m.piece_before, 40);
  EXPECT_EQ(m.captured, 171);
  EXPECT_EQ(check_move(b, m), 0);
  move_cell* drop = get_cell(e.get(), e->group[kGold].first, to_ban_square(52), 0);
  m = cell_to_move_record(e.get(), drop);
  EXPECT_EQ(m.to, 520);
  EXPECT_EQ(m.piece_after, 30);
  EXPECT_EQ(m.from, 1);
  EXPECT_EQ(m.piece_before, 30);
  EXPECT_EQ(m.captured, -1);
  EXPECT_EQ(check_move(b, m), 0);
  ret_cell(take);
  ret_cell(drop);
}

}  // namespace
}  // namespace mox
