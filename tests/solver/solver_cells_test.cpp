// Tree operations on pool cells, the rules by piece id, and making and
// unmaking tree cells, checked against the rules engine's own move/re_move.
#include "solver/solver_cells.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/square_sets.h"
#include "solver/move_gen.h"
#include "tests/solver/solver_support.h"

namespace mox {
namespace {

using test::load_engine;
using test::problem_board;

// A parent with children of the given values, from the pool.
struct family {
  move_cell* parent;
  std::vector<move_cell*> kids;
  explicit family(std::vector<int> values) : parent(dmy_cell()) {
    parent->child = nullptr;
    // last is null only for the first value, so the conditional below writes parent->child once
    // and then each predecessor's next: {1, 2, 3} links parent to 1, 1 to 2 and 2 to 3. The last
    // cell's next is not written here, so the list ends on the null that dmy_cell left there.
    move_cell* last = nullptr;
    for (int v : values) {
      move_cell* c = dmy_cell();
      c->value = v;
      c->child = nullptr;
      (last ? last->next : parent->child) = c;
      last = c;
      kids.push_back(c);
    }
  }
  std::vector<move_cell*> now() const {
    std::vector<move_cell*> out;
    for (move_cell* c = parent->child; c; c = c->next) out.push_back(c);
    return out;
  }
  // Returns the parent with the children still linked to it; a child the test has freed is off the
  // list and does not go back twice. A family is local to the test body, so this runs before
  // TearDown ends the pool.
  ~family() { free_cell_tree(parent); }
};

class SolverCells : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(init_cell(), 1);
    clear_solver_fault();
  }
  void TearDown() override {
    // The fault outlives a test, so one raised on purpose is cleared before the next test in the
    // process can see it.
    clear_solver_fault();
    term_cell();
  }
};

// free_self returns the cell to go on from: its next is the sibling after the freed one. A first
// child has no predecessor, so a placeholder takes that role, and a loop can delete while it walks
// without a special case.
TEST_F(SolverCells, FreeSelfOfTheFirstChildReturnsAPlaceholder) {
  family f({1, 2, 3});
  long free_before = pool_free_cells();
  move_cell* at = free_self(f.kids[0], f.parent);
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(cell_next(at), f.kids[1]);
  EXPECT_EQ(f.parent->child, f.kids[1]);
  // Exactly one more: the child went back and the placeholder was not drawn from the free cells.
  EXPECT_EQ(pool_free_cells(), free_before + 1);
  // A middle child: the predecessor comes back.
  EXPECT_EQ(free_self(f.kids[2], f.parent), f.kids[1]);
  EXPECT_EQ(f.now(), (std::vector<move_cell*>{f.kids[1]}));
  // The only child: the placeholder's next is none.
  at = free_self(f.kids[1], f.parent);
  // Not null even with no child left, so null can mean failure, as in the next test.
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(cell_next(at), nullptr);
  EXPECT_EQ(f.parent->child, nullptr);
}

TEST_F(SolverCells, FreeSelfOfAStrangerIsAFault) {
  family f({1, 2});
  family other({3});
  EXPECT_EQ(free_self(other.kids[0], f.parent), nullptr);
  EXPECT_EQ(solver_fault(), kFaultInternal);
  EXPECT_EQ(f.now().size(), 2u);
}

TEST_F(SolverCells, FreeBrsKeepsOneChild) {
  {
    family f({1, 2, 3});
    long free_before = pool_free_cells();
    EXPECT_EQ(free_brs(f.kids[2], f.parent), 0);
    EXPECT_EQ(f.now(), (std::vector<move_cell*>{f.kids[2]}));
    EXPECT_EQ(pool_free_cells(), free_before + 2);
  }
  {
    family f({1, 2, 3});
    EXPECT_EQ(free_brs(f.kids[0], f.parent), 0);
    EXPECT_EQ(f.now(), (std::vector<move_cell*>{f.kids[0]}));
    // The kept first child must lose its next, or it would lead to siblings already freed.
    EXPECT_EQ(f.kids[0]->next, nullptr);
  }
  {
    family f({1});
    EXPECT_EQ(free_brs(nullptr, f.parent), 1);
    EXPECT_EQ(solver_fault(), kFaultInternal);
  }
}

TEST_F(SolverCells, SortChildrenIsStableHighestFirst) {
  family f({11, 30, 30, 120});
  sort_children(f.parent);
  EXPECT_EQ(f.now(), (std::vector<move_cell*>{f.kids[3], f.kids[1], f.kids[2], f.kids[0]}));
}

TEST_F(SolverCells, MoveToFrontAndAppend) {
  family f({1, 2, 3});
  // The moved cell is the last one, so its predecessor kids[1] must become the end of the list; if
  // it kept its next, the list would be a ring and now() would not return.
  move_to_front(f.kids[2], f.parent);
  EXPECT_EQ(f.now(), (std::vector<move_cell*>{f.kids[2], f.kids[0], f.kids[1]}));
  move_to_front(f.kids[2], f.parent);
  EXPECT_EQ(f.now(), (std::vector<move_cell*>{f.kids[2], f.kids[0], f.kids[1]}));
  EXPECT_EQ(append_list(f.parent->child, nullptr), f.parent->child);
}

TEST_F(SolverCells, PoolLowAndAnEmptyPool) {
  std::vector<move_cell*> held;
  while (pool_free_cells() >= kPoolLowMark) held.push_back(dmy_cell());
  EXPECT_EQ(pool_low(), 1);
  held.push_back(dmy_cell());
  ret_cell(held.back());
  held.pop_back();
  while (pool_free_cells() > 0) held.push_back(dmy_cell());
  EXPECT_EQ(dmy_cell(), nullptr);
  EXPECT_EQ(solver_fault(), kFaultPoolExhausted);
  for (move_cell* c : held) ret_cell(c);
  // pool_low follows the current count: a pool that was low is no longer low once its cells are
  // back.
  EXPECT_EQ(pool_low(), 0);
}

// promote_rule answers 0 for no promotion, 1 for a choice and 2 for a forced one, where the
// unpromoted piece could never move again.
TEST(SolverRules, PromoteRuleAndDropOk) {
  auto sq = [](int fr) { return to_ban_square(fr); };
  EXPECT_EQ(promote_rule(make_status(kSilver, 0, 0), sq(54), sq(53)), 1);
  EXPECT_EQ(promote_rule(make_status(kSilver, 0, 0), sq(54), sq(55)), 0);
  EXPECT_EQ(promote_rule(make_status(kPawn, 0, 0), sq(52), sq(51)), 2);
  EXPECT_EQ(promote_rule(make_status(kGold, 0, 0), sq(52), sq(51)), 0);
  // Side 1 moves towards rank 9, so its zone is ranks 7 to 9. A knight on rank 8 has no jump left
  // and must promote; on rank 7 it still has one, hence the choice below.
  EXPECT_EQ(promote_rule(make_status(kKnight, 1, 0), sq(56), sq(68)), 2);
  EXPECT_EQ(promote_rule(make_status(kKnight, 1, 0), sq(55), sq(67)), 1);
  EXPECT_EQ(promote_rule(make_status(kRook, 0, 1), sq(52), sq(51)), 0);
  EXPECT_EQ(promote_rule(make_status(kRook, 0, 0), 0, sq(51)), 0);
  auto e = load_engine(problem_board("-OU51", "", false));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(drop_ok(e.get(), make_status(kKnight, 0, 0), sq(12)), 0);
  EXPECT_EQ(drop_ok(e.get(), make_status(kKnight, 0, 0), sq(13)), 1);
  EXPECT_EQ(drop_ok(e.get(), make_status(kPawn, 1, 0), sq(19)), 0);
  EXPECT_EQ(drop_ok(e.get(), make_status(kLance, 1, 0), sq(18)), 1);
  EXPECT_EQ(drop_ok(e.get(), make_status(kGold, 0, 0), sq(51)), 0);
  // 2 is a slide, 1 a single step and 0 no move that way. A step of 10 is one rank and -9 is a
  // diagonal, so the promoted rook slides along -10 but goes one square along -9. Side 1's lance
  // slides along 10 only.
  EXPECT_EQ(vector_kind(make_status(kRook, 0, 1), -10), 2);
  EXPECT_EQ(vector_kind(make_status(kRook, 0, 1), -9), 1);
  EXPECT_EQ(vector_kind(make_status(kLance, 1, 0), 10), 2);
  EXPECT_EQ(vector_kind(make_status(kLance, 1, 0), -10), 0);
}

// The parts of a position that make and unmake change.
std::vector<std::uint8_t> state_of(const engine_position* e) {
  std::vector<std::uint8_t> s;
  auto put = [&](const void* p, std::size_t n) {
    auto b = static_cast<const std::uint8_t*>(p);
    s.insert(s.end(), b, b + n);
  };
  put(e->piece, sizeof e->piece);
  put(e->map, sizeof e->map);
  put(e->hand, sizeof e->hand);
  put(&e->side, sizeof e->side);
  put(e->board_ids, sizeof e->board_ids);
  put(e->hand_ids, sizeof e->hand_ids);
  put(e->mover_squares, sizeof e->mover_squares);
  put(e->side_squares, sizeof e->side_squares);
  return s;
}

// The board and hand id masks as they follow from the pieces' squares.
bool board_ids_agree(const engine_position* e) {
  std::uint64_t ids[2] = {0, 0};
  std::uint64_t held[2] = {0, 0};
  for (int id = 1; id < e->id_end; ++id) {
    int square = e->piece[id].square;
    if (square > 20) ids[status_side(e->piece[id].status)] |= std::uint64_t{1} << id;
    // For a piece in hand the square is the owner, 0 or 1, so it serves as the index; a board
    // piece takes its side from the status. The one is 64 bits wide because ids can pass 31.
    if (square < 2) held[square] |= std::uint64_t{1} << id;
  }
  return ids[0] == e->board_ids[0] && ids[1] == e->board_ids[1] && held[0] == e->hand_ids[0] &&
         held[1] == e->hand_ids[1];
}

// The square sets as they follow from the pieces' squares and statuses.
bool square_sets_agree(const engine_position* e) {
  // A copy is rebuilt, so the check does not repair the very sets it is testing.
  engine_position fresh = *e;
  rebuild_square_sets(&fresh);
  for (int side = 0; side < 2; ++side) {
    for (int c = 0; c < kMoverClassCount; ++c) {
      if (fresh.mover_squares[side][c] != e->mover_squares[side][c]) return false;
    }
  }
  return fresh.side_squares[0] == e->side_squares[0] && fresh.side_squares[1] == e->side_squares[1];
}

TEST(SolverMakeId, CapturingPromotionIsUndoneExactly) {
  // The silver on 54 takes the promoted pawn on 43 and promotes.
  auto e = load_engine(problem_board("-OU51 -TO43 +GI54", "", false));
  ASSERT_NE(e, nullptr);
  auto before = state_of(e.get());
  int silver = e->map[to_ban_square(54)];
  int pawn = e->map[to_ban_square(43)];
  move_cell* c = get_cell(e.get(), silver, to_ban_square(43), 1);
  // Id times two plus the promotion bit. The undo needs that bit, since make_id turns the captured
  // piece into a plain pawn of the other side.
  EXPECT_EQ(c->captured, pawn * 2 + 1);
  make_id(e.get(), c);
  EXPECT_EQ(e->piece[silver].status, make_status(kSilver, 0, 1));
  EXPECT_EQ(e->piece[pawn].status, make_status(kPawn, 0, 0));
  EXPECT_EQ(e->piece[pawn].square, 0);
  EXPECT_EQ(e->hand[0][kPawn], 1);
  EXPECT_EQ(e->side, 1);
  EXPECT_EQ(re_move_id(e.get(), c), 0);
  EXPECT_EQ(state_of(e.get()), before);
  EXPECT_EQ(e->piece[pawn].status, make_status(kPawn, 1, 1));
  ret_cell(c);
}

TEST(SolverMakeId, AHandUnderflowIsAFault) {
  auto e = load_engine(problem_board("-OU51 -FU43 +GI54", "", false));
  ASSERT_NE(e, nullptr);
  move_cell* c = get_cell(e.get(), e->map[to_ban_square(54)], to_ban_square(43), 0);
  make_id(e.get(), c);
  e->hand[0][kPawn] = 0;  // corrupt the hand behind the search's back
  clear_solver_fault();
  // The undo has to take the captured pawn back out of the hand, and a count of 0 has none to
  // give.
  EXPECT_EQ(re_move_id(e.get(), c), 1);
  EXPECT_EQ(solver_fault(), kFaultInternal);
  clear_solver_fault();
  ret_cell(c);
}

TEST(SolverMakeId, MoveIdRefusesBadCellsAndIsUndone) {
  auto e = load_engine(problem_board("-OU51 +KI63", "", false));
  ASSERT_NE(e, nullptr);
  auto before = state_of(e.get());
  int gold = e->map[to_ban_square(63)];
  move_cell* c = get_cell(e.get(), gold, to_ban_square(52), 0);
  EXPECT_EQ(move_id(e.get(), c), 0);
  EXPECT_EQ(e->map[to_ban_square(52)], gold);
  EXPECT_TRUE(square_sets_agree(e.get()));
  EXPECT_EQ(e->side, 0) << "the side to move stays";
  // The undo ends on side 0 here, where move_id left it at 0, and also after make_id, which set it
  // to 1; so it cannot simply flip the side.
  EXPECT_EQ(re_move_id(e.get(), c), 0);
  EXPECT_EQ(state_of(e.get()), before);
  clear_solver_fault();
  // Each case spoils one field of a good copy, so the refusal can only come from that field.
  move_cell bad = *c;
  bad.piece = 60 * 2;  // no such id
  EXPECT_EQ(move_id(e.get(), &bad), 1);
  bad = *c;
  bad.to = 30;  // border
  EXPECT_EQ(move_id(e.get(), &bad), 1);
  bad = *c;
  bad.from = 1;  // the other side's hand
  EXPECT_EQ(move_id(e.get(), &bad), 1);
  EXPECT_EQ(solver_fault(), kFaultInternal);
  EXPECT_EQ(state_of(e.get()), before);
  clear_solver_fault();
  ret_cell(c);
}

// Random lines of checks and evasions: every make_id leaves the position the
// rules engine's move() makes, and unmaking all of them restores it exactly.
TEST(SolverMakeId, RandomLinesAgreeWithTheRulesEngine) {
  const char* sfens[] = {
      "ln1g2+B1l/1rsk1S3/2pp1pn2/p3p1p1p/8P/2P3P2/P1SPPPS2/2+p6/LN1GKG1NL b BGPr2p 1",
      "+N7l/9/2GSppS2/p5p+Rp/7l1/1PP1k4/P1SP2NP1/2GK2S2/LN1B1G3 b RN3Pbgl5p 1",
      "ln7/1k2s4/1pp6/p8/9/3L5/9/9/9 b RBGNrb3g3s2n2l15p 1",
      "3nknB2/2G2g1G1/3p1ps2/7N1/9/9/9/9/9 b L2rbg3sn3l16p 1",
  };
  // A fixed seed, with the raw output taken modulo n, gives the same picks in every run.
  std::mt19937 rng(12345);
  int made_total = 0;
  for (const char* sfen : sfens) {
    board_array b = test::board_from_sfen(sfen);
    auto a = load_engine(b);
    auto r = load_engine(b);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(r, nullptr);
    for (int round = 0; round < 40; ++round) {
      auto start = state_of(a.get());
      std::vector<move_cell*> line;
      for (int ply = 0; ply < 12; ++ply) {
        int attacker_turn = ply % 2 == 0;
        int k = a->piece[a->king[1]].square;
        move_cell* list = attacker_turn ? gen_checks(a.get(), 0, k) : gen_evasions(a.get(), k);
        if (list == nullptr) break;
        int n = 0;
        for (move_cell* c = list; c; c = c->next) ++n;
        int pick = static_cast<int>(rng() % n);
        move_cell* c = list;
        for (int i = 0; i < pick; ++i) c = c->next;
        // Detach the pick and return the rest.
        move_cell* keep = get_cell(a.get(), c->piece >> 1, c->to, c->piece & 1);
        free_cell_tree(list);
        int kind = a->piece[keep->piece >> 1].status & kStatusKind;
        int from = keep->from;
        make_id(a.get(), keep);
        ASSERT_EQ(move(r.get(), from, keep->to, kind, keep->piece & 1), 0);
        ASSERT_EQ(state_of(a.get()), state_of(r.get())) << sfen << " ply " << ply;
        ASSERT_TRUE(board_ids_agree(a.get())) << sfen << " ply " << ply;
        ASSERT_TRUE(square_sets_agree(a.get())) << sfen << " ply " << ply;
        ASSERT_TRUE(square_sets_agree(r.get())) << sfen << " ply " << ply;
        // Pushed before the check test below, so the move that ends the line is undone too.
        line.push_back(keep);
        // Stop a line that left the attacker's own king in check.
        if (a->king[0] != 0 && a->piece[a->king[0]].square > 20 &&
            attack_count(a.get(), 1, a->piece[a->king[0]].square) != 0) {
          break;
        }
      }
      made_total += static_cast<int>(line.size());
      // Last move first: each undo expects the position its own move left. re_move is given no
      // move, as the rules engine keeps its own history.
      for (auto it = line.rbegin(); it != line.rend(); ++it) {
        ASSERT_EQ(re_move_id(a.get(), *it), 0);
        ASSERT_EQ(re_move(r.get()), 0);
        ret_cell(*it);
      }
      EXPECT_EQ(state_of(a.get()), start);
      EXPECT_EQ(state_of(r.get()), start);
      EXPECT_TRUE(board_ids_agree(a.get()));
      EXPECT_TRUE(square_sets_agree(a.get()));
      EXPECT_TRUE(square_sets_agree(r.get()));
    }
  }
  // Four positions times 40 rounds are 160 lines of at most 12 moves; a total above 200 shows that
  // they do not all die out at once.
  EXPECT_GT(made_total, 200);
}

}  // namespace
}  // namespace mox
