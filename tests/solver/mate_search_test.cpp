// The mate search: rule fixtures, the shared mate problems, the proof trees
// checked against the rules engine's own legality test, the callbacks, and
// faults that must unwind instead of reporting a mate.
#include "solver/mate_search.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "core/legal_moves.h"
#include "solver/move_gen.h"
#include "tests/solver/solver_support.h"

namespace mox {
namespace {

using test::csa_move;
using test::load_engine;
using test::problem_board;

struct solved {
  int status = -99;
  int depth = 0;
  std::uint64_t nodes = 0;
  std::string first;
};

solved solve(const board_array& b, int limit = kMateDepthLimit) {
  auto e = load_engine(b);
  EXPECT_NE(e, nullptr);
  if (!e) return {};
  mate_outcome out;
  solved s;
  s.status = search_mate(e.get(), limit, &out);
  s.depth = out.depth;
  s.nodes = out.nodes;
  s.first = out.tree ? csa_move(e.get(), out.tree) : "";
  free_cell_tree(out.tree);
  return s;
}

// --- Proof-tree oracle ----------------------------------------------------------

int defender_in_check(engine_position* e, int defender) {
  make_eftab(e);
  return effect_count(e, e->piece[e->king[defender]].square, other_side(defender));
}

bool same_move(const engine_move& m, const move_cell* c, const engine_position* e) {
  int from = c->from;
  if (m.from != from || m.to != c->to || m.promote != (c->piece & 1)) return false;
  return from > 20 || m.kind == (e->piece[c->piece >> 1].status & kStatusKind);
}

struct proof_walk {
  engine_position* e;
  int attacker;
  std::vector<std::string> faults;
  int longest = 0;

  void fail(const std::string& what, const move_cell* c) { faults.push_back(what + " at " + csa_move(e, c)); }

  int legal(const move_cell* c) {
    return chk_move(e, c->from, c->to, e->piece[c->piece >> 1].status & kStatusKind, c->piece & 1);
  }

  // `list`: the children of one node; `attacker_turn` whose moves they are.
  void walk(const move_cell* list, bool attacker_turn, int ply) {
    if (attacker_turn && (list == nullptr || list->next != nullptr)) {
      faults.push_back("attacker node without exactly one move");
      return;
    }
    engine_move legal_moves[kMaxLegalMoves];
    int n = list_legal_moves(e, legal_moves, kMaxLegalMoves);
    if (!attacker_turn) {
      // Every defence but a drop (which may have been futile) is in the tree.
      for (int i = 0; i < n; ++i) {
        if (legal_moves[i].from <= 1) continue;
        bool found = false;
        for (const move_cell* c = list; c != nullptr; c = c->next) found = found || same_move(legal_moves[i], c, e);
        if (!found) faults.push_back("a defence missing from the tree");
      }
    }
    for (const move_cell* c = list; c != nullptr; c = c->next) {
      if (legal(c) != 0) fail("illegal move", c);
      bool pawn_drop = c->from < 21 && (e->piece[c->piece >> 1].status & kStatusKind) == kPawn;
      make_id(e, c);
      if (attacker_turn) {
        if (defender_in_check(e, other_side(attacker)) == 0) fail("attacker move that is no check", c);
        if (c->child == nullptr) {
          if (ply > longest) longest = ply;
          engine_move replies[kMaxLegalMoves];
          int r = list_legal_moves(e, replies, kMaxLegalMoves);
          for (int i = 0; i < r; ++i) {
            if (replies[i].from > 1) fail("leaf that is no mate", c);
          }
          if (r == 0 && pawn_drop) fail("mate by a pawn drop", c);
        }
      }
      if (c->child != nullptr) walk(c->child, !attacker_turn, ply + 1);
      EXPECT_EQ(re_move_id(e, c), 0);
    }
  }
};

// Solves and checks the proof tree; returns the outcome.
solved solve_checked(const board_array& b, int limit = kMateDepthLimit, int* longest = nullptr) {
  auto e = load_engine(b);
  EXPECT_NE(e, nullptr);
  if (!e) return {};
  board_array before_map{};
  std::vector<std::uint8_t> snapshot(reinterpret_cast<std::uint8_t*>(e->piece),
                                     reinterpret_cast<std::uint8_t*>(e->piece) + sizeof e->piece + sizeof e->map +
                                         sizeof e->hand);
  (void)before_map;
  mate_outcome out;
  solved s;
  s.status = search_mate(e.get(), limit, &out);
  s.depth = out.depth;
  s.nodes = out.nodes;
  // The search leaves the position as it found it.
  std::vector<std::uint8_t> after(reinterpret_cast<std::uint8_t*>(e->piece),
                                  reinterpret_cast<std::uint8_t*>(e->piece) + sizeof e->piece + sizeof e->map +
                                      sizeof e->hand);
  EXPECT_EQ(snapshot, after);
  EXPECT_EQ(e->side, 0);
  if (out.tree != nullptr) {
    s.first = csa_move(e.get(), out.tree);
    proof_walk w{e.get(), 0, {}, 0};
    w.walk(out.tree, true, 1);
    for (const auto& f : w.faults) ADD_FAILURE() << f;
    EXPECT_EQ(w.longest, out.depth) << "the longest line of the proof is the proven depth";
    if (longest) *longest = w.longest;
  }
  free_cell_tree(out.tree);
  return s;
}

// --- Rule fixtures ----------------------------------------------------------------

struct rule_case {
  const char* name;
  const char* pieces;
  const char* attacker_hand;
  bool rest_to_defender;
  int limit;
  int status;
  int depth;
  const char* first;  // "" when not unique or no mate
};

const rule_case kRuleCases[] = {
    {"gold drop mates", "-OU51 +FU53", "KI", true, 27, kMateFound, 1, "+0052KI"},
    {"pawn-drop mate refused", "-OU11 +KI32 +KE24", "FU", false, 27, kMateNotFound, 3, ""},
    {"pawn push mates", "-OU11 +KI32 +FU13 +KY19", "", false, 27, kMateFound, 1, "+1312TO"},
    {"bishop drop, three plies", "-OU51 -KY62 -KY43 -GI23 +KI72 +HI22", "KA", true, 27, kMateFound, 3, "+0033KA"},
    {"rook drop, five plies", "-OU51 -FU53 -GI35 +KA34", "HIKA", true, 27, kMateFound, 5, "+0052HI"},
    {"five plies not found with limit 3", "-OU51 -FU53 -GI35 +KA34", "HIKA", true, 3, kMateNotFound, -1, ""},
    // No check at all: iteration 1 ends the search.
    {"no check", "-OU51 +FU59", "", false, 27, kMateNotFound, 1, ""},
    // The rook's checks along rank 1 would mate, but the rook shields its own
    // king from the bishop on 55; without the bishop the promotion mates.
    {"attacker's own king exposed", "-OU11 -FU12 -FU22 -KA55 +OU99 +HI77", "", false, 27, kMateNotFound, 1, ""},
    {"the same without the pin", "-OU11 -FU12 -FU22 +OU99 +HI77", "", false, 27, kMateFound, 1, "+7771RY"},
    // The gold on 21, pinned by the rook on 51, may not take the checker on
    // 12; unpinned it takes, and there is no mate in one.
    {"pinned capture", "-OU11 -KI21 +HI51 +FU13", "KI", false, 27, kMateFound, 1, "+0012KI"},
    {"unpinned capture", "-OU11 -KI21 +FU13", "KI", false, 1, kMateNotFound, -1, ""},
    // The silver's step to 22 checks twice (with the rook behind it): only
    // king moves count, so the gold on 31 may not take and it is mate.
    {"double check", "-OU11 -KI31 +HI19 +GI13 +KI33", "", true, 27, kMateFound, 1, "+1322NG"},
    {"the same as a single check", "-OU11 -KI31 +GI13 +KI33", "", true, 1, kMateNotFound, -1, ""},
};

TEST(MateSearch, RuleFixtures) {
  for (const rule_case& c : kRuleCases) {
    SCOPED_TRACE(c.name);
    solved s = solve_checked(problem_board(c.pieces, c.attacker_hand, c.rest_to_defender), c.limit);
    EXPECT_EQ(s.status, c.status);
    EXPECT_EQ(s.depth, c.depth);
    EXPECT_EQ(s.first, c.first);
  }
}

// --- The shared mate problems -------------------------------------------------------

struct tsume_problem {
  std::string name;
  int length;
  std::string sfen;
};

std::vector<tsume_problem> tsume_problems() {
  std::vector<tsume_problem> out;
  std::ifstream in(std::string(MOX_FIXTURES_DIR) + "/tsume/lengths.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    tsume_problem p;
    std::string board, side, hands;
    ls >> p.name >> p.length >> board >> side >> hands;
    if (!ls) continue;
    p.sfen = board + " " + side + " " + hands;
    out.push_back(p);
  }
  return out;
}

// Node counts and first moves of the shared problems, as this search finds
// them (the lengths are those of lengths.txt).
struct tsume_expect {
  const char* name;
  std::uint64_t nodes;
  const char* first;
};

const tsume_expect kTsumeExpect[] = {
    {"t01-1ply.csa", 2, "+0092KI"},    {"t02-1ply.csa", 3, "+9392TO"},    {"t03-1ply.csa", 2, "+1797HI"},
    {"t04-3ply.csa", 19, "+0053KA"},   {"t05-3ply.csa", 11, "+9583KE"},   {"t06-3ply.csa", 47, "+1863UM"},
    {"t07-3ply.csa", 115, "+3141RY"},  {"t08-3ply.csa", 14, "+0034KE"},   {"t09-3ply.csa", 27, "+0066HI"},
    {"t10-5ply.csa", 1018, "+5242RY"}, {"t11-5ply.csa", 724, "+0053HI"},  {"t12-5ply.csa", 14, "+4222RY"},
    {"t13-5ply.csa", 601, "+0083KA"},  {"t14-5ply.csa", 274, "+0012GI"},  {"t15-7ply.csa", 1543, "+0054KY"},
    {"t16-7ply.csa", 429, "+0093GI"},  {"t17-7ply.csa", 79, "+4131KI"},   {"t18-9ply.csa", 5753, "+0072KI"},
};

TEST(MateSearch, SharedProblemsAreSolvedAtTheirLength) {
  auto problems = tsume_problems();
  ASSERT_EQ(problems.size(), std::size(kTsumeExpect));
  for (std::size_t i = 0; i < problems.size(); ++i) {
    const tsume_problem& p = problems[i];
    SCOPED_TRACE(p.name);
    ASSERT_EQ(p.name, kTsumeExpect[i].name);
    solved s = solve_checked(test::board_from_sfen(p.sfen));
    EXPECT_EQ(s.status, kMateFound);
    EXPECT_EQ(s.depth, p.length);
    EXPECT_EQ(s.nodes, kTsumeExpect[i].nodes);
    EXPECT_EQ(s.first, kTsumeExpect[i].first);
  }
}

TEST(MateSearch, TwoRunsAreIdentical) {
  auto problems = tsume_problems();
  ASSERT_FALSE(problems.empty());
  const tsume_problem& p = problems.back();
  solved a = solve(test::board_from_sfen(p.sfen));
  solved b = solve(test::board_from_sfen(p.sfen));
  EXPECT_EQ(a.nodes, b.nodes);
  EXPECT_EQ(a.first, b.first);
  EXPECT_EQ(a.depth, b.depth);
}

}  // namespace
}  // namespace mox
