// Perft 4 and 5 from the even-game start through the rules engine (chk_move,
// move, re_move), with nodes per second and the ratio of our time to the
// oracle rules library's perft 4 and 5, measured in the same run. Each depth
// is timed twice: counting the moves listed at the last ply ("leaves
// counted"), and making and unmaking every leaf move as the oracle does
// ("leaves made").
//
//   bench_perft [--no-oracle]
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "bench/bench_clock.h"
#include "core/board_ops.h"
#include "core/legal_moves.h"
#include "core/rules.h"
namespace {

using namespace mox;

// Leaves at `depth`; with make_leaves, each leaf move is made and unmade
// instead of only counted.
long perft(engine_position* pos, int depth, bool make_leaves) {
  if (depth == 0) return 1;
  engine_move moves[kMaxLegalMoves];
  int n = list_legal_moves(pos, moves, kMaxLegalMoves);
  if (depth == 1 && !make_leaves) return n;
  long total = 0;
  for (int i = 0; i < n; ++i) {
    if (move(pos, moves[i].from, moves[i].to, moves[i].kind, moves[i].promote) != 0) return -1;
    total += perft(pos, depth - 1, make_leaves);
    if (re_move(pos) != 0) return -1;
  }
  return total;
}

board_array even_start() {
  board_array b;
  even_game_board(b);
  b.w[kSideToMoveWord] = 0;
  return b;
}

double now_ms() { return bench::now_seconds() * 1000.0; }

double our_perft(engine_position* pos, int depth, bool make_leaves, long* nodes) {
  double t0 = now_ms();
  *nodes = perft(pos, depth, make_leaves);
  return now_ms() - t0;
}

// The oracle's own timing of its perft, in milliseconds; negative when it
// could not be run.
double oracle_perft(int depth, long* nodes) {
  std::string cmd = std::string("node '") + MOX_SOURCE_DIR +
                    "/tests/core/oracle/oracle.mjs' perft " + std::to_string(depth) +
                    " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return -1;
  double ms = -1;
  if (std::fscanf(p, "%ld %lf", nodes, &ms) != 2) ms = -1;
  if (pclose(p) != 0) ms = -1;
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  bool with_oracle = !(argc > 1 && std::strcmp(argv[1], "--no-oracle") == 0);
  engine_position* pos = new_ban();
  if (pos == nullptr || load_ban(even_start(), pos) != 0) {
    std::fprintf(stderr, "cannot set up the even start\n");
    return 1;
  }
  const long expected[] = {0, 30, 900, 25470, 719731, 19861490};
  double ours[6] = {};       // leaves counted
  double ours_made[6] = {};  // leaves made and unmade
  bool wrong = false;
  for (int depth = 4; depth <= 5; ++depth) {
    for (bool make_leaves : {false, true}) {
      long nodes = 0;
      double ms = our_perft(pos, depth, make_leaves, &nodes);
      (make_leaves ? ours_made : ours)[depth] = ms;
      wrong = wrong || nodes != expected[depth];
      std::printf("engine perft %d, leaves %-7s %ld nodes (%s) in %.1f ms, %.0f nodes/s\n", depth,
                  make_leaves ? "made:" : "counted:", nodes, nodes == expected[depth] ? "ok" : "WRONG",
                  ms, nodes / (ms / 1000.0));
    }
  }
  free_ban(pos);
  if (!with_oracle) return wrong ? 1 : 0;
  for (int depth = 4; depth <= 5; ++depth) {
    long nodes = 0;
    double ms = oracle_perft(depth, &nodes);
    if (ms < 0) {
      std::printf("oracle perft %d: not available (run npm ci in tests/core/oracle)\n", depth);
      continue;
    }
    std::printf(
        "oracle perft %d: %ld nodes in %.1f ms, %.0f nodes/s; engine/oracle time ratio: leaves "
        "counted %.4f, leaves made %.4f\n",
        depth, nodes, ms, nodes / (ms / 1000.0), ours[depth] / ms, ours_made[depth] / ms);
  }
  return wrong ? 1 : 0;
}
