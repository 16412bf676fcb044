// The driver in process: every shared problem solved into answer files whose
// lines are checked against the rules engine, and faults of the search that
// must end the run with -1 instead of an answer.
#include "solver/solver_driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/board_ops.h"
#include "core/legal_moves.h"
#include "solver/mate_search.h"
#include "solver/solver_cells.h"
#include "tests/solver/solver_support.h"

namespace mox {
namespace {

struct temp_dir {
  std::string dir;
  temp_dir() {
    char tmpl[] = "/tmp/solver_driver_test.XXXXXX";
    dir = mkdtemp(tmpl);
    setenv("MOXSCREEN", "headless", 1);  // the driver's waits return at once
  }
  ~temp_dir() { std::system(("rm -rf '" + dir + "'").c_str()); }
};

solver_record* read_answer(const std::string& path, int* status) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return nullptr;
  solver_record* r = read_problem_csa(nullptr, f, record_alloc(nullptr, kSolverMoves), status);
  std::fclose(f);
  return r;
}

// The engine's move arguments of a move record.
void engine_args(const move_record& m, int* from, int* to, int* kind, int* promote) {
  int a, b, where;
  split_place(m.from, a, b, where);
  *from = where == 0 ? to_ban_square(a * 10 + b) : b;
  split_place(m.to, a, b, where);
  *to = to_ban_square(a * 10 + b);
  *kind = piece_kind_of(m.piece_before);
  *promote = piece_promoted(m.piece_after) && !piece_promoted(m.piece_before) ? 1 : 0;
}

int in_check(engine_position* e, int side) {
  make_eftab(e);
  return effect_count(e, e->piece[e->king[side]].square, other_side(side));
}

TEST(SolverDriver, EveryAnswerLineIsLegalAllChecksAndEndsInMate) {
  temp_dir t;
  for (const test::tsume_problem& p : test::tsume_problems()) {
    SCOPED_TRACE(p.name);
    std::string problem = std::string(MOX_FIXTURES_DIR) + "/tsume/" + p.name;
    std::string answer = t.dir + "/a.csa";
    testing::internal::CaptureStdout();
    int code = solve_mate(nullptr, problem.c_str(), answer.c_str(), (t.dir + "/a.pcl").c_str(),
                          kMateDepthLimit);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(code, 0);
    int status = 0;
    solver_record* line = read_answer(answer, &status);
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(line->count, p.length) << "the answer is as long as the mate";
    auto e = test::load_engine(line->board);
    ASSERT_NE(e, nullptr);
    bool last_pawn_drop = false;
    for (int i = 0; i < line->count; ++i) {
      int from, to, kind, promote;
      engine_args(line->moves[static_cast<std::size_t>(i)].move, &from, &to, &kind, &promote);
      EXPECT_EQ(chk_move(e.get(), from, to, kind, promote), 0) << "move " << i + 1;
      last_pawn_drop = from < 21 && kind == kPawn;
      ASSERT_EQ(move(e.get(), from, to, kind, promote), 0);
      if (i % 2 == 0) {
        EXPECT_NE(in_check(e.get(), 1), 0) << "attacker move " << i + 1 << " is a check";
      }
    }
    // The line ends in mate: the defender has no move left but drops, which
    // the search found futile (the attacker takes the piece and mates).
    engine_move replies[kMaxLegalMoves];
    int n = list_legal_moves(e.get(), replies, kMaxLegalMoves);
    for (int i = 0; i < n; ++i)
      EXPECT_LE(replies[i].from, 1) << "a defence left at the end of the line";
    EXPECT_FALSE(last_pawn_drop) << "no mate by a pawn drop";
    record_free(line);
  }
}

TEST(SolverDriver, PoolExhaustionEndsTheRunWithMinusOne) {
  temp_dir t;
  // One engine keeps the pool alive while almost every cell is held.
  auto holder = test::load_engine(test::problem_board("-OU51 +FU53", "KI"));
  std::vector<move_cell*> held;
  while (pool_free_cells() > 40) held.push_back(dmy_cell());
  std::string problem = std::string(MOX_FIXTURES_DIR) + "/tsume/t18-9ply.csa";
  testing::internal::CaptureStdout();
  int code = solve_mate(nullptr, problem.c_str(), (t.dir + "/a.csa").c_str(),
                        (t.dir + "/a.pcl").c_str(), kMateDepthLimit);
  std::string out = testing::internal::GetCapturedStdout();
  for (move_cell* c : held) ret_cell(c);
  EXPECT_EQ(code, -1) << "never 1 (no mate), never a mate";
  EXPECT_NE(out.find("メモリエラー"), std::string::npos);
  EXPECT_EQ(out.find("詰みました"), std::string::npos);
  std::ifstream a(t.dir + "/a.csa", std::ios::binary);
  EXPECT_EQ(a.peek(), std::char_traits<char>::eof()) << "nothing is written";
}

}  // namespace
}  // namespace mox
