// Check and evasion generation: list orders on small positions, the rules
// that leave moves out, and the faults that must not read as "no move".
#include "solver/move_gen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "solver/solver_cells.h"
#include "tests/solver/solver_support.h"

namespace mox {
namespace {

using test::csa_move;
using test::load_engine;
using test::problem_board;

std::vector<std::string> texts(const engine_position* e, move_cell* list) {
  std::vector<std::string> out;
  for (const move_cell* c = list; c != nullptr; c = c->next) out.push_back(csa_move(e, c));
  free_cell_tree(list);
  return out;
}

int king_square(const engine_position* e, int side) { return e->piece[e->king[side]].square; }

bool adjacent_or_same(int a, int b) {
  int d = a > b ? a - b : b - a;
  return d == 0 || d == 1 || d == 9 || d == 10 || d == 11;
}

std::vector<std::string> checks(const char* pieces, const char* hand, bool rest = false) {
  auto e = load_engine(problem_board(pieces, hand, rest));
  EXPECT_NE(e, nullptr);
  if (!e) return {};
  return texts(e.get(), gen_checks(e.get(), 0, king_square(e.get(), 1)));
}

std::vector<std::string> evasions(const char* pieces, const char* defender_hand) {
  auto e = load_engine(problem_board(pieces, "", false, defender_hand));
  EXPECT_NE(e, nullptr);
  if (!e) return {};
  return texts(e.get(), gen_evasions(e.get(), king_square(e.get(), 1)));
}

using list = std::vector<std::string>;

TEST(GenChecks, RookDropsAlongTheLineNearestFirstAfterTheMovesNextToTheKing) {
  EXPECT_EQ(checks("-OU51 +KI63", "HI"),
            (list{"+6362KI", "+0052HI", "+6352KI", "+0053HI", "+0054HI", "+0055HI", "+0056HI",
                  "+0057HI", "+0058HI", "+0059HI", "+0061HI", "+0071HI", "+0081HI", "+0091HI",
                  "+0041HI", "+0031HI", "+0021HI", "+0011HI"}));
}

TEST(GenChecks, NoPawnDropOnTheFileOfAnOwnPawn) {
  EXPECT_EQ(checks("-OU51", "FU"), (list{"+0052FU"}));
  EXPECT_EQ(checks("-OU51 +FU57", "FU"), list{});
  // A promoted pawn on the file does not count.
  EXPECT_EQ(checks("-OU51 +TO57", "FU"), (list{"+0052FU"}));
}

TEST(GenChecks, PromotingFormFirstAndOnlyFormsThatCheck) {
  // The bishop may promote on 73: both forms check from there.
  EXPECT_EQ(checks("-OU51 +KA82", ""), (list{"+8273UM", "+8273KA"}));
  // The lance must promote on 61 and may on 62; only a promoted lance checks.
  EXPECT_EQ(checks("-OU51 +KY63", ""), (list{"+6362NY", "+6361NY"}));
}

TEST(GenChecks, AttackerDropsRookFirstDownToThePawn) {
  list all = checks("-OU51", "HIKAKIGIKEKYFU");
  list on52;
  for (const auto& m : all) {
    if (m.substr(3, 2) == "52") on52.push_back(m);
  }
  EXPECT_EQ(on52, (list{"+0052HI", "+0052KI", "+0052GI", "+0052KY", "+0052FU"}));
  EXPECT_EQ(all.front(), "+0062KA");
}

TEST(GenChecks, DiscoveredChecksAreTheMovesOffTheLineThatDoNotCheckThemselves) {
  EXPECT_EQ(checks("-OU51 +HI59 +GI55", ""), (list{"+5564GI", "+5544GI", "+5546GI", "+5566GI"}));
  // Next to the king the silver's checks come from the direct checks onto
  // 62 and 52; its discovered moves are those that leave the zone without
  // checking (both forms); 42 comes with its own line.
  EXPECT_EQ(checks("-OU51 +HI59 +GI53", ""),
            (list{"+5362NG", "+5362GI", "+5352NG", "+5352GI", "+5344NG", "+5344GI", "+5364NG",
                  "+5364GI", "+5342NG", "+5342GI"}));
}

TEST(GenEvasions, KnightCheckHasNoInterpositions) {
  EXPECT_EQ(evasions("-OU51 +KE63", "FUKYKEGIKIKAHI"),
            (list{"-5152OU", "-5142OU", "-5162OU", "-5141OU", "-5161OU"}));
}

TEST(GenEvasions, DoubleCheckAllowsOnlyKingMoves) {
  EXPECT_EQ(evasions("-OU51 +HI59 +KE63 -KI41", "FUKYKEGIKIKAHI"),
            (list{"-5142OU", "-5162OU", "-5161OU"}));
}

TEST(GenEvasions, KingNeverRetreatsAlongTheCheckingLine) {
  list all = evasions("-OU55 +HI59", "FU");
  EXPECT_EQ(all, (list{"-0056FU", "-0057FU", "-0058FU", "-5546OU", "-5566OU", "-5545OU", "-5565OU",
                       "-5564OU", "-5544OU"}));
}

TEST(GenEvasions, InterpositionDropsComePawnFirst) {
  list all = evasions("-OU51 +HI53", "HIKAKIGIKEKYFU");
  EXPECT_EQ(all, (list{"-0052FU", "-0052KY", "-0052KE", "-0052GI", "-0052KI", "-0052KA", "-0052HI",
                       "-5142OU", "-5162OU", "-5141OU", "-5161OU"}));
}

TEST(GenEvasions, PinnedDefenderCannotTakeTheCheckerOffItsLine) {
  EXPECT_EQ(evasions("-OU51 -KI62 +KA84 +KI61", ""),
            (list{"-5161OU", "-5152OU", "-5142OU", "-5141OU"}));
  // Unpinned, the gold takes first.
  EXPECT_EQ(evasions("-OU51 -KI62 +KI61", ""),
            (list{"-6261KI", "-5161OU", "-5152OU", "-5142OU", "-5141OU"}));
}

TEST(GenEvasions, GuardedInterpositionSquaresComeFirst) {
  // Rook four squares away; the gold on 44 guards 54, the square nearest
  // the checker: its drops first, then the drops next to the king (guarded
  // by the king alone), then the rest in generation order.
  EXPECT_EQ(evasions("-OU51 -KI44 +HI55", "FUGI"),
            (list{"-4455KI", "-0054FU", "-0054GI", "-0052FU", "-0052GI", "-0053FU", "-0053GI",
                  "-4454KI", "-5142OU", "-5162OU", "-5141OU", "-5161OU"}));
  // A second guard on 54 brings its board moves forward with its drops.
  EXPECT_EQ(evasions("-OU51 -KI44 -GI65 +HI55", "FUGI"),
            (list{"-4455KI", "-0054FU", "-0054GI", "-6554GI", "-4454KI", "-0052FU", "-0052GI",
                  "-0053FU", "-0053GI", "-5142OU", "-5162OU", "-5141OU", "-5161OU"}));
}

TEST(GenEvasions, KingCapturesComeFirstLaterFirstAmongEqualValues) {
  // Rook and silver are both worth 3: the capture met later (61) goes first.
  EXPECT_EQ(evasions("-OU51 +GI42 +HI61", ""), (list{"-5161OU", "-5142OU", "-5152OU"}));
  // A dragon (5) goes before a gold (3) met earlier.
  EXPECT_EQ(evasions("-OU51 +KI42 +RY61", ""), (list{"-5161OU", "-5142OU"}));
}

TEST(GenEvasions, KingNotInCheckIsAFaultNotAMate) {
  auto e = load_engine(problem_board("-OU51 +KI71", "", false));
  ASSERT_NE(e, nullptr);
  clear_solver_fault();
  EXPECT_EQ(gen_evasions(e.get(), king_square(e.get(), 1)), nullptr);
  EXPECT_EQ(solver_fault(), kFaultInternal);
  clear_solver_fault();
}

TEST(GenLists, APoolTooSmallForTheListIsAFault) {
  auto e = load_engine(problem_board("-OU51", "HIKAKIGIKEKYFU", false));
  ASSERT_NE(e, nullptr);
  // Hold all but a few cells: the full list of checks cannot be had.
  std::vector<move_cell*> held;
  while (pool_free_cells() > 5) held.push_back(dmy_cell());
  clear_solver_fault();
  EXPECT_EQ(gen_checks(e.get(), 0, king_square(e.get(), 1)), nullptr);
  EXPECT_EQ(solver_fault(), kFaultPoolExhausted);
  EXPECT_EQ(pool_free_cells(), 5) << "no cell is lost";
  clear_solver_fault();
  for (move_cell* c : held) ret_cell(c);
}

TEST(AttackCount, CountsSlidersStepsAndKingsWithoutTheEffectTable) {
  auto e = load_engine(problem_board("-OU51 -KI62 +HI59 +KE63 +KA73", "", false));
  ASSERT_NE(e, nullptr);
  auto sq = [](int fr) { return to_ban_square(fr); };
  EXPECT_EQ(attack_count(e.get(), 0, sq(51)), 2);  // rook and knight
  EXPECT_EQ(attack_count(e.get(), 1, sq(52)), 2);  // king and gold
  EXPECT_EQ(attack_count(e.get(), 0, sq(62)), 1);  // the bishop, not the knight
  EXPECT_EQ(attack_count(e.get(), 1, sq(73)), 1);  // the gold's forward diagonal
  EXPECT_EQ(attack_count(e.get(), 1, sq(84)), 0);
  EXPECT_EQ(attacked_neighbours(e.get(), sq(51), 0), 2);  // 52 by the rook, 62 by the bishop
}

// The attack tests that read the pieces on the board against the effect
// tables, over positions met on random check and evasion lines: the same
// attackers of every square in the tables' order, the same counts, the same
// king-area map, and check lines whose checkers are the king's attackers.
TEST(AttackCount, PieceTestsAgreeWithTheEffectTablesAlongRandomLines) {
  const char* sfens[] = {
      "ln1g2+B1l/1rsk1S3/2pp1pn2/p3p1p1p/8P/2P3P2/P1SPPPS2/2+p6/LN1GKG1NL b BGPr2p 1",
      "+N7l/9/2GSppS2/p5p+Rp/7l1/1PP1k4/P1SP2NP1/2GK2S2/LN1B1G3 b RN3Pbgl5p 1",
      "3nknB2/2G2g1G1/3p1ps2/7N1/9/9/9/9/9 b L2rbg3sn3l16p 1",
  };
  unsigned seed = 7;
  int compared = 0;
  for (const char* sfen : sfens) {
    auto e = load_engine(test::board_from_sfen(sfen));
    ASSERT_NE(e, nullptr);
    std::vector<move_cell*> line;
    for (int ply = 0; ply < 14; ++ply) {
      e->eftab_valid = 0;
      make_eftab(e.get());
      for (int side = 0; side < 2; ++side) {
        if (e->king[1 - side] == 0) continue;
        int king = e->piece[e->king[1 - side]].square;
        std::uint8_t near[kMailboxCells];
        attacked_near(e.get(), side, king, near);
        for (int sq = 21; sq <= 109; ++sq) {
          if (e->map[sq] == kBorder) continue;
          std::uint8_t ids[kMaxAttackers];
          int n = attackers_of(e.get(), side, sq, ids);
          ASSERT_EQ(n, e->attack_count[side][sq]) << sfen << " ply " << ply << " sq " << sq;
          for (int i = 0; i < n; ++i) ASSERT_EQ(ids[i], e->attack_id[side][sq][i]);
          ASSERT_EQ(attack_count(e.get(), side, sq), n);
          if (adjacent_or_same(sq, king)) {
            ASSERT_EQ(near[sq] != 0, n != 0) << sq;
          }
        }
        check_line lines[10];
        check_lines(e.get(), king, side, lines);
        int checkers = 0;
        for (const check_line& l : lines) checkers += l.checker != 0;
        ASSERT_EQ(checkers, e->attack_count[side][king]);
        ++compared;
      }
      int k = e->piece[e->king[1]].square;
      move_cell* list = ply % 2 == 0 ? gen_checks(e.get(), 0, k) : gen_evasions(e.get(), k);
      if (list == nullptr) break;
      int n = 0;
      for (move_cell* c = list; c; c = c->next) ++n;
      seed = seed * 1103515245u + 12345u;
      move_cell* c = list;
      for (int i = static_cast<int>((seed >> 16) % n); i > 0; --i) c = c->next;
      move_cell* keep = get_cell(e.get(), c->piece >> 1, c->to, c->piece & 1);
      free_cell_tree(list);
      make_id(e.get(), keep);
      line.push_back(keep);
    }
    for (auto it = line.rbegin(); it != line.rend(); ++it) {
      ASSERT_EQ(re_move_id(e.get(), *it), 0);
      ret_cell(*it);
    }
  }
  EXPECT_GT(compared, 40);
}

}  // namespace
}  // namespace mox
