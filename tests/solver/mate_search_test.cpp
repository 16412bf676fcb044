// The mate search: rule fixtures, the shared mate problems, the proof trees
// checked against the rules engine's own legality test, the callbacks, and
// faults that must unwind instead of reporting a mate.
#include "solver/mate_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/legal_moves.h"
#include "solver/move_gen.h"
#include "solver/solver_csa.h"
#include "solver/solver_driver.h"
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

  void fail(const std::string& what, const move_cell* c) {
    faults.push_back(what + " at " + csa_move(e, c));
  }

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
        for (const move_cell* c = list; c != nullptr; c = c->next)
          found = found || same_move(legal_moves[i], c, e);
        if (!found) faults.push_back("a defence missing from the tree");
      }
    }
    for (const move_cell* c = list; c != nullptr; c = c->next) {
      if (legal(c) != 0) fail("illegal move", c);
      bool pawn_drop = c->from < 21 && (e->piece[c->piece >> 1].status & kStatusKind) == kPawn;
      make_id(e, c);
      if (attacker_turn) {
        if (defender_in_check(e, other_side(attacker)) == 0)
          fail("attacker move that is no check", c);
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
  std::vector<std::uint8_t> snapshot(
      reinterpret_cast<std::uint8_t*>(e->piece),
      reinterpret_cast<std::uint8_t*>(e->piece) + sizeof e->piece + sizeof e->map + sizeof e->hand);
  (void)before_map;
  mate_outcome out;
  solved s;
  s.status = search_mate(e.get(), limit, &out);
  s.depth = out.depth;
  s.nodes = out.nodes;
  // The search leaves the position as it found it.
  std::vector<std::uint8_t> after(
      reinterpret_cast<std::uint8_t*>(e->piece),
      reinterpret_cast<std::uint8_t*>(e->piece) + sizeof e->piece + sizeof e->map + sizeof e->hand);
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
    {"bishop drop, three plies", "-OU51 -KY62 -KY43 -GI23 +KI72 +HI22", "KA", true, 27, kMateFound,
     3, "+0033KA"},
    {"rook drop, five plies", "-OU51 -FU53 -GI35 +KA34", "HIKA", true, 27, kMateFound, 5,
     "+0052HI"},
    {"five plies not found with limit 3", "-OU51 -FU53 -GI35 +KA34", "HIKA", true, 3, kMateNotFound,
     -1, ""},
    // No check at all: iteration 1 ends the search.
    {"no check", "-OU51 +FU59", "", false, 27, kMateNotFound, 1, ""},
    // The rook's checks along rank 1 would mate, but the rook shields its own
    // king from the bishop on 55; without the bishop the promotion mates.
    {"attacker's own king exposed", "-OU11 -FU12 -FU22 -KA55 +OU99 +HI77", "", false, 27,
     kMateNotFound, 1, ""},
    {"the same without the pin", "-OU11 -FU12 -FU22 +OU99 +HI77", "", false, 27, kMateFound, 1,
     "+7771RY"},
    // The gold on 21, pinned by the rook on 51, may not take the checker on
    // 12; unpinned it takes, and there is no mate in one.
    {"pinned capture", "-OU11 -KI21 +HI51 +FU13", "KI", false, 27, kMateFound, 1, "+0012KI"},
    {"unpinned capture", "-OU11 -KI21 +FU13", "KI", false, 1, kMateNotFound, -1, ""},
    // The silver's step to 22 checks twice (with the rook behind it): only
    // king moves count, so the gold on 31 may not take and it is mate.
    {"double check", "-OU11 -KI31 +HI19 +GI13 +KI33", "", true, 27, kMateFound, 1, "+1322NG"},
    {"the same as a single check", "-OU11 -KI31 +GI13 +KI33", "", true, 1, kMateNotFound, -1, ""},
};

// The exit code of a whole run of the driver on the position written as a
// problem file, and the first move of its answer ("" without one).
int run_driver(const board_array& b, int limit, std::string* first) {
  char tmpl[] = "/tmp/rule_fixture.XXXXXX";
  std::string dir = mkdtemp(tmpl);
  setenv("MOXSCREEN", "headless", 1);
  solver_record* r = record_alloc(nullptr, kSolverMoves);
  r->board = b;
  std::string problem = dir + "/q.csa", answer = dir + "/a.csa";
  csa_out out;
  out.file = std::fopen(problem.c_str(), "wb");
  write_record_csa(r, out, 60);
  std::fclose(out.file);
  record_free(r);
  testing::internal::CaptureStdout();
  int code = solve_mate(nullptr, problem.c_str(), answer.c_str(), (dir + "/a.pcl").c_str(), limit);
  testing::internal::GetCapturedStdout();
  std::ifstream in(answer);
  std::string line;
  first->clear();
  while (std::getline(in, line)) {
    if (line == "+\r") {
      std::getline(in, line);
      *first = line.substr(0, line.size() - 1);
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());
  return code;
}

TEST(MateSearch, RuleFixtures) {
  for (const rule_case& c : kRuleCases) {
    SCOPED_TRACE(c.name);
    board_array b = problem_board(c.pieces, c.attacker_hand, c.rest_to_defender);
    solved s = solve_checked(b, c.limit);
    EXPECT_EQ(s.status, c.status);
    EXPECT_EQ(s.depth, c.depth);
    EXPECT_EQ(s.first, c.first);
    std::string first;
    EXPECT_EQ(run_driver(b, c.limit, &first), c.status == kMateFound ? 0 : 1) << "exit code";
    EXPECT_EQ(first, c.first);
  }
}

// --- The shared mate problems -------------------------------------------------------

using test::tsume_problem;
using test::tsume_problems;

// Node counts and first moves of the shared problems, as this search finds
// them (the lengths are those of lengths.txt).
struct tsume_expect {
  const char* name;
  std::uint64_t nodes;
  const char* first;
};

const tsume_expect kTsumeExpect[] = {
    {"t01-1ply.csa", 2, "+0092KI"},    {"t02-1ply.csa", 3, "+9392TO"},
    {"t03-1ply.csa", 2, "+1797HI"},    {"t04-3ply.csa", 19, "+0053KA"},
    {"t05-3ply.csa", 11, "+9583KE"},   {"t06-3ply.csa", 47, "+1863UM"},
    {"t07-3ply.csa", 115, "+3141RY"},  {"t08-3ply.csa", 14, "+0034KE"},
    {"t09-3ply.csa", 27, "+0066HI"},   {"t10-5ply.csa", 1018, "+5242RY"},
    {"t11-5ply.csa", 724, "+0053HI"},  {"t12-5ply.csa", 14, "+4222RY"},
    {"t13-5ply.csa", 601, "+0083KA"},  {"t14-5ply.csa", 274, "+0012GI"},
    {"t15-7ply.csa", 1543, "+0054KY"}, {"t16-7ply.csa", 429, "+0093GI"},
    {"t17-7ply.csa", 79, "+4131KI"},   {"t18-9ply.csa", 5753, "+0072KI"},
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

namespace mox {
namespace {

// --- Callbacks ------------------------------------------------------------------------

int g_interrupt_calls;
int g_stop_at;  // stop on this call, 0 never
int count_interrupt() {
  ++g_interrupt_calls;
  return g_interrupt_calls == g_stop_at ? 1 : 0;
}

struct progress_call {
  int depth;
  std::string move;
  std::int64_t nodes;
};
std::vector<progress_call> g_progress;
void record_progress(engine_position* e, move_cell* c, int depth, std::int64_t nodes) {
  g_progress.push_back({depth, test::csa_move(e, c), nodes});
}

board_array t18_board() { return test::board_from_sfen(tsume_problems().back().sfen); }

int interrupt_calls(int interval) {
  auto e = load_engine(t18_board());
  g_interrupt_calls = 0;
  g_stop_at = 0;
  set_interrupt(e.get(), interval, count_interrupt);
  mate_outcome out;
  EXPECT_EQ(search_mate(e.get(), kMateDepthLimit, &out), kMateFound);
  free_cell_tree(out.tree);
  return g_interrupt_calls;
}

TEST(MateSearch, InterruptIsAskedEveryEleventhAttackerNode) {
  int attacker_nodes = interrupt_calls(0);  // asked at every attacker node
  ASSERT_GT(attacker_nodes, 100);
  EXPECT_EQ(interrupt_calls(10), attacker_nodes / 11);
}

TEST(MateSearch, AStopUnwindsWithoutAnswerAndRestoresEverything) {
  auto e = load_engine(t18_board());
  long free_before = pool_free_cells();
  auto before =
      std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(e->piece),
                                reinterpret_cast<std::uint8_t*>(e->piece) + sizeof e->piece);
  g_interrupt_calls = 0;
  g_stop_at = 40;
  set_interrupt(e.get(), 10, count_interrupt);
  mate_outcome out;
  EXPECT_EQ(search_mate(e.get(), kMateDepthLimit, &out), kMateStopped);
  EXPECT_EQ(out.tree, nullptr);
  EXPECT_EQ(g_interrupt_calls, 40) << "no question after the stop";
  EXPECT_GT(out.depth, 0);
  EXPECT_EQ(pool_free_cells(), free_before);
  EXPECT_EQ(before,
            std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(e->piece),
                                      reinterpret_cast<std::uint8_t*>(e->piece) + sizeof e->piece));
}

TEST(MateSearch, ProgressHearsOfEveryRootCheckOfEachIteration) {
  // The bishop-drop problem: mate in 3, so iterations 1 and 3.
  auto e = load_engine(problem_board("-OU51 -KY62 -KY43 -GI23 +KI72 +HI22", "KA"));
  move_cell* roots = gen_checks(e.get(), 0, e->piece[e->king[1]].square);
  std::size_t root_checks = 0;
  for (move_cell* c = roots; c; c = c->next) ++root_checks;
  free_cell_tree(roots);
  g_progress.clear();
  set_progress(e.get(), record_progress);
  mate_outcome out;
  ASSERT_EQ(search_mate(e.get(), kMateDepthLimit, &out), kMateFound);
  std::size_t first = 0;
  for (const auto& p : g_progress) first += p.depth == 1;
  EXPECT_EQ(first, root_checks);
  ASSERT_GT(g_progress.size(), first);
  EXPECT_EQ(g_progress.back().depth, 3);
  EXPECT_EQ(g_progress.back().move, "+0033KA") << "the mating move is the last one tried";
  for (std::size_t i = 1; i < g_progress.size(); ++i) {
    EXPECT_LE(g_progress[i - 1].nodes, g_progress[i].nodes);
    EXPECT_LE(g_progress[i - 1].depth, g_progress[i].depth);
  }
  free_cell_tree(out.tree);
  g_progress.clear();
}

// --- Faults ---------------------------------------------------------------------------

TEST(MateSearch, PoolExhaustionUnwindsAndIsNeverAMate) {
  auto e = load_engine(t18_board());
  long free_before = pool_free_cells();
  std::vector<move_cell*> held;
  while (pool_free_cells() > 40) held.push_back(dmy_cell());
  mate_outcome out;
  EXPECT_EQ(search_mate(e.get(), kMateDepthLimit, &out), kMatePoolExhausted);
  EXPECT_EQ(out.tree, nullptr);
  EXPECT_EQ(solver_fault(), kFaultPoolExhausted);
  for (move_cell* c : held) ret_cell(c);
  // The position is restored; the same search with the whole pool mates.
  mate_outcome again;
  EXPECT_EQ(search_mate(e.get(), kMateDepthLimit, &again), kMateFound);
  EXPECT_EQ(again.depth, 9);
  free_cell_tree(again.tree);
  EXPECT_EQ(pool_free_cells(), free_before) << "no cell is lost on the way out";
}

TEST(MateSearch, EvasionsOfAKingNotInCheckAreAFaultNotAMate) {
  auto e = load_engine(problem_board("-OU51 +KI71", "", false));
  mate_context ctx;
  ctx.attacker = 0;
  ctx.defender = 1;
  ctx.defender_king = e->king[1];
  ctx.depth = 1;
  move_cell* quiet = dmy_cell();
  quiet->child = nullptr;
  clear_solver_fault();
  int refutation = 0;
  EXPECT_EQ(defend_node(e.get(), quiet, 0, &refutation, ctx), kResultFault);
  EXPECT_EQ(solver_fault(), kFaultInternal);
  clear_solver_fault();
  ret_cell(quiet);
}

TEST(MateSearch, NoDefendingKingOnTheBoardIsRefused) {
  auto e = load_engine(problem_board("+KI52", "FU", false, "OU"));
  ASSERT_NE(e, nullptr);
  mate_outcome out;
  EXPECT_EQ(search_mate(e.get(), kMateDepthLimit, &out), kMateBadPosition);
  EXPECT_EQ(out.tree, nullptr);
  EXPECT_EQ(out.nodes, 0u);
}

// --- Node rules -------------------------------------------------------------------------

mate_context context_for(const engine_position* e) {
  mate_context ctx;
  ctx.attacker = 0;
  ctx.defender = 1;
  ctx.defender_king = e->king[1];
  ctx.attacker_king = e->king[0];
  return ctx;
}

TEST(MateSearch, ABoardRepeatedFourPliesLaterEndsTheLineFromDepthFive) {
  for (int depth : {3, 5}) {
    SCOPED_TRACE(depth);
    auto e = load_engine(problem_board("-OU51 +FU53", "KI"));
    mate_context ctx = context_for(e.get());
    ctx.depth = depth;
    move_cell* root = dmy_cell();
    root->child = nullptr;
    ASSERT_EQ(attack_node(e.get(), root, ctx, 0), kResultMate);  // ply 1 takes its snapshot
    move_cell* node = dmy_cell();
    node->child = nullptr;
    ctx.ply = 4;  // the same board at ply 5
    int r = attack_node(e.get(), node, ctx, 0);
    EXPECT_EQ(r, depth >= 5 ? kResultNoMate : kResultMate);
    EXPECT_EQ(node->child == nullptr, depth >= 5) << "a repetition generates nothing";
    EXPECT_EQ(ctx.ply, 4);
    free_cell_tree(root);
    free_cell_tree(node);
  }
}

TEST(MateSearch, PastTheLimitOnlyDropDefencesAreStillSearched) {
  struct frontier_case {
    const char* pieces;
    bool estimated;
  };
  // Rook check along rank 1 on a boxed king: only gold drops defend; with a
  // gold on 32 that can step to 31 there is a board move, and the node is
  // estimated.
  for (auto c : {frontier_case{"-OU11 -FU12 -FU22 +HI51", false},
                 frontier_case{"-OU11 -FU12 -FU22 -KI32 +HI51", true}}) {
    SCOPED_TRACE(c.pieces);
    auto e = load_engine(problem_board(c.pieces, "", false, "KI"));
    mate_context ctx = context_for(e.get());
    ctx.depth = 1;
    ctx.ply = 3;
    move_cell* check = dmy_cell();
    check->child = nullptr;
    int refutation = 0;
    int r = defend_node(e.get(), check, 0, &refutation, ctx);
    EXPECT_EQ(refutation == -2, c.estimated);
    if (c.estimated) {
      EXPECT_GE(r, 11);
      EXPECT_LE(r, 119);
    }
    EXPECT_EQ(ctx.ply, 3);
    free_cell_tree(check);
  }
}

TEST(MateSearch, EstimateOfAKingCaptureAndADropInTheCorner) {
  // The king on 11 of a second-player defender weighs -3.
  auto e = load_engine(problem_board("-OU11 +HI12", "", false, "FU"));
  mate_context ctx = context_for(e.get());
  move_cell* check = dmy_cell();
  check->child = get_cell(e.get(), e->king[1], to_ban_square(12), 0);
  check->child->next = get_cell(e.get(), e->group[kPawn].first, to_ban_square(21), 0);
  EXPECT_EQ(king_weight(1, to_ban_square(11)), -3);
  EXPECT_EQ(estimate_node(e.get(), check, ctx), 80 - (4 + 3 + 1) - (-3));
  free_cell_tree(check);
}

TEST(MateSearch, MaterialTest) {
  struct material_case {
    const char* pieces;
    const char* hand;
    int no_mate;
  };
  const material_case cases[] = {
      {"-OU51 +KI52", "", 1},          // one piece
      {"-OU51", "KIKI", 1},            // nothing on the board
      {"-OU51 +KI61", "FUFU", 1},      // one piece and pawns in hand
      {"-OU51 +RY91", "FU", 0},        // ... unless it is a dragon
      {"-OU51 +FU55", "KEFU", 1},      // pawns on the board, pawns and knights in hand
      {"-OU51 +KI91 +GI93", "FU", 1},  // short pieces bearing on no square around the king
      {"-OU51 +KI71 +GI93", "FU", 0},  // ... the gold on 71 bears on 61
      {"-OU51 +KY59 +GI99", "", 0},    // a lance
      {"-OU51 +KI71", "GI", 0},        // a silver in hand
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pieces);
    auto e = load_engine(problem_board(c.pieces, c.hand, false));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(no_mate_test(e.get(), context_for(e.get())), c.no_mate);
  }
}

TEST(MateSearch, PieceValuesAndAdjacency) {
  EXPECT_EQ(piece_value(0, kRook), 3);
  EXPECT_EQ(piece_value(1, kRook), 5);
  EXPECT_EQ(piece_value(0, kKnight), 2);
  EXPECT_EQ(piece_value(1, kPawn), 3);
  EXPECT_EQ(piece_value(2, kRook), 0);
  EXPECT_EQ(adjacent(to_ban_square(55), to_ban_square(44)), 1);
  EXPECT_EQ(adjacent(to_ban_square(55), to_ban_square(53)), 0);
  EXPECT_EQ(king_weight(0, to_ban_square(99)), -3);
  EXPECT_EQ(king_weight(1, to_ban_square(51)), -1);
  EXPECT_EQ(king_weight(1, to_ban_square(59)), 2);
}

}  // namespace
}  // namespace mox

namespace mox {
namespace {

TEST(MateSearch, ACheckRefutedByCapturingTheCheckerTakesItsTwinAlong) {
  // The bishop's two checks on 73. Iteration 1 estimates both, the plain
  // form higher (its capture gives the defender less), so iteration 3 tries
  // it first; the silver takes the checker, which refutes it and removes the
  // promoted form unsearched.
  auto e = load_engine(problem_board("-OU51 -GI72 +KA82", "", false));
  g_progress.clear();
  set_progress(e.get(), record_progress);
  mate_outcome out;
  EXPECT_EQ(search_mate(e.get(), 3, &out), kMateNotFound);
  EXPECT_EQ(out.depth, 3);
  std::vector<std::string> third;
  for (const auto& p : g_progress) {
    if (p.depth == 3) third.push_back(p.move);
  }
  EXPECT_EQ(third, (std::vector<std::string>{"+8273KA"}));
  g_progress.clear();
}

}  // namespace
}  // namespace mox

namespace mox {
namespace {

// The progress callback's calls for the five-ply rook-drop problem: the
// moves tried at the root of each iteration with the node count so far.
TEST(MateSearch, ProgressGoldenOfAFivePlyProblem) {
  auto e = load_engine(problem_board("-OU51 -FU53 -GI35 +KA34", "HIKA"));
  g_progress.clear();
  set_progress(e.get(), record_progress);
  mate_outcome out;
  ASSERT_EQ(search_mate(e.get(), kMateDepthLimit, &out), kMateFound);
  free_cell_tree(out.tree);
  std::string got;
  for (const auto& p : g_progress)
    got += std::to_string(p.depth) + " " + p.move + " " + std::to_string(p.nodes) + "\n";
  // Iteration 1 in generation order, 3 by the values of iteration 1, and 5
  // straight to the mate; node counts as the search counts them.
  EXPECT_EQ(got,
            "1 +0062KA 1\n"
            "1 +0073KA 2\n"
            "1 +0084KA 3\n"
            "1 +0095KA 4\n"
            "1 +0052HI 5\n"
            "1 +3452UM 6\n"
            "1 +0042KA 7\n"
            "1 +0033KA 8\n"
            "1 +0024KA 9\n"
            "1 +0015KA 10\n"
            "1 +0061HI 11\n"
            "1 +3461UM 12\n"
            "1 +0071HI 13\n"
            "1 +0081HI 14\n"
            "1 +0091HI 15\n"
            "1 +0041HI 16\n"
            "1 +0031HI 17\n"
            "1 +0021HI 18\n"
            "1 +0011HI 19\n"
            "3 +0061HI 21\n"
            "3 +0052HI 36\n"
            "3 +3452UM 48\n"
            "3 +0041HI 50\n"
            "3 +0073KA 64\n"
            "3 +0033KA 86\n"
            "3 +0071HI 108\n"
            "3 +0031HI 123\n"
            "3 +0062KA 137\n"
            "3 +0042KA 157\n"
            "3 +3461UM 177\n"
            "3 +0084KA 179\n"
            "3 +0081HI 201\n"
            "3 +0021HI 216\n"
            "3 +0095KA 231\n"
            "3 +0024KA 253\n"
            "3 +0015KA 266\n"
            "3 +0091HI 288\n"
            "3 +0011HI 303\n"
            "5 +0052HI 319\n");
  g_progress.clear();
}

}  // namespace
}  // namespace mox

namespace mox {
namespace {

// The node count goes past 2^32 without wrapping, and the progress callback
// hears the whole count.
TEST(MateSearch, TheNodeCountIsSixtyFourBits) {
  auto e = load_engine(problem_board("-OU51 +FU53", "KI"));
  mate_context ctx;
  ctx.attacker = 0;
  ctx.defender = 1;
  ctx.defender_king = e->king[1];
  ctx.depth = 1;
  ctx.nodes = 0xFFFFFFFFull;
  g_progress.clear();
  set_progress(e.get(), record_progress);
  move_cell* root = dmy_cell();
  root->child = nullptr;
  ASSERT_EQ(attack_node(e.get(), root, ctx, 0), kResultMate);
  ASSERT_FALSE(g_progress.empty());
  EXPECT_EQ(g_progress.front().nodes, std::int64_t{1} << 32);
  EXPECT_GT(ctx.nodes, 0x100000000ull);
  free_cell_tree(root);
  g_progress.clear();
}

}  // namespace
}  // namespace mox

namespace mox {
namespace {

// The rook's check along rank 1 can be met only by gold drops on 41, 31 and
// 21. Each drop is futile: the rook takes it and checks again, up to 21,
// where the silver guards it. So the mate is in one and no drop is in the
// tree (a defender node past the limit whose defences are all drops is
// expanded). With the defender's gold on 22 guarding 21 as well, the drop
// on 21 is searched (a square the defender guards twice is never tested)
// and holds: no mate.
TEST(MateSearch, FutileDropsAreLeftOutAndTwiceGuardedOnesSearched) {
  auto e = load_engine(problem_board("-OU11 -FU12 -FU22 +GI32 +HI95", "", false, "KI"));
  mate_outcome out;
  ASSERT_EQ(search_mate(e.get(), kMateDepthLimit, &out), kMateFound);
  EXPECT_EQ(out.depth, 1);
  ASSERT_NE(out.tree, nullptr);
  EXPECT_EQ(csa_move(e.get(), out.tree), "+9591RY");
  EXPECT_EQ(out.tree->child, nullptr) << "the futile drops are not defences";
  EXPECT_EQ(out.nodes, 257u) << "every futile test counts its nodes";
  free_cell_tree(out.tree);

  solved guarded = solve_checked(problem_board("-OU11 -FU12 -KI22 +GI32 +HI95", "", false, "KI"));
  EXPECT_EQ(guarded.status, kMateNotFound);
}

}  // namespace
}  // namespace mox
