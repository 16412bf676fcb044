// The mate search alone (no callbacks, no output) over the shared mate
// problems: nodes, time per solve (the fastest of five samples taken in five
// rounds over all the problems) and nodes per second for each, and the
// total. The reference, measured in the same run, is the rate at which the
// rules engine rebuilds its effect tables from scratch, the largest fixed
// cost a search node can have; the ratio says how many such rebuilds one
// node costs. A problem counts as solved at its length when the answer line
// (the one moxsolve writes to its answer file) is as long as lengths.txt
// says; the iteration that decided can differ from it when the last defence
// of a line is a futile interposition.
//
// Usage: bench_solver [fixture dir]   (default: the shared fixtures)
#include <time.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "core/rules.h"
#include "solver/mate_search.h"
#include "solver/solver_driver.h"
#include "solver/solver_record.h"
#include "tests/core/rules_support.h"
#include "tests/solver/tsume_problems.h"

namespace {

// Seconds of processor time of this process, so that other work on a
// shared machine does not count (std::chrono cannot be compiled with the
// Shift-JIS execution character set).
double now_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

double seconds_since(double t0) { return now_seconds() - t0; }

// Effect-table rebuilds per second on a middle-game position.
double eftab_rate() {
  mox::board_array b = mox::test::board_from_sfen(
      "ln1g2+B1l/1rsk1S3/2pp1pn2/p3p1p1p/8P/2P3P2/P1SPPPS2/2+p6/LN1GKG1NL b BGPr2p 1");
  mox::engine_position* e = mox::new_ban();
  if (e == nullptr || mox::load_ban(b, e) != 0) return 0;
  long rounds = 0;
  unsigned sink = 0;
  double t0 = now_seconds();
  double elapsed = 0;
  do {
    for (int i = 0; i < 10000; ++i) {
      e->eftab_valid = 0;
      mox::make_eftab(e);
      sink += e->attack_count[0][55];
    }
    rounds += 10000;
    elapsed = seconds_since(t0);
  } while (elapsed < 0.3);
  mox::free_ban(e);
  if (sink == 1) std::printf(" ");
  return rounds / elapsed;
}

// The length of the answer line that moxsolve would write for the problem
// on e (searched once more, keeping the proof tree), or -1.
int answer_length(mox::engine_position* e, const mox::board_array& b) {
  mox::mate_outcome out;
  if (mox::search_mate(e, mox::kMateDepthLimit, &out) != mox::kMateFound) {
    mox::free_cell_tree(out.tree);
    return -1;
  }
  mox::solver_record* best = mox::record_alloc(nullptr, mox::kSolverMoves);
  mox::solver_record* work = mox::record_alloc(nullptr, mox::kSolverMoves);
  int length = -1;
  if (best != nullptr && work != nullptr) {
    best->board = b;
    work->board = b;
    if (mox::walk_best_line(e, out.tree, best, work) == 0) length = best->count;
  }
  mox::record_free(best);
  mox::record_free(work);
  mox::free_cell_tree(out.tree);
  return length;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : MOX_FIXTURES_DIR;
  const std::vector<mox::test::tsume_problem> problems = mox::test::tsume_problems(dir);
  if (problems.empty()) {
    std::fprintf(stderr, "no problems in %s/tsume/lengths.txt\n", dir.c_str());
    return 1;
  }
  double reference = eftab_rate();
  std::printf("reference: %.0f effect-table rebuilds/s\n\n", reference);
  std::printf("%-14s %5s %9s %11s %13s %9s\n", "problem", "plies", "nodes", "ms/solve", "nodes/s",
              "rebuilds");
  // Every problem takes five samples of at least 40 ms each, one in each of
  // five rounds over all the problems (the first in batches that double, so
  // that reading the clock costs nothing; the later ones of as many solves
  // as the first took). A problem's fastest sample counts: its samples lie
  // seconds apart, so a slow spell of a shared machine hits one of them, not
  // the figure.
  struct timed {
    const mox::test::tsume_problem* p;
    mox::board_array board;
    mox::engine_position* e;
    int runs = 0;
    std::uint64_t nodes = 0;
    int status = 0;
    double per_solve = 0;
  };
  std::vector<timed> work;
  int failures = 0;
  for (const mox::test::tsume_problem& p : problems) {
    timed t{&p, mox::test::board_from_sfen(p.sfen), mox::new_ban()};
    if (t.e == nullptr || mox::load_ban(t.board, t.e) != 0) {
      std::printf("%-14s cannot be loaded\n", p.name.c_str());
      mox::free_ban(t.e);
      ++failures;
      continue;
    }
    work.push_back(t);
  }
  auto solve = [](timed& t) {
    mox::mate_outcome out;
    t.status = mox::search_mate(t.e, mox::kMateDepthLimit, &out);
    mox::free_cell_tree(out.tree);
    t.nodes = out.nodes;
  };
  for (int round = 0; round < 5; ++round) {
    for (timed& t : work) {
      const double t0 = now_seconds();
      double elapsed = 0;
      if (round == 0) {
        for (int batch = 1; elapsed < 0.04; batch *= 2) {
          for (int i = 0; i < batch; ++i) solve(t);
          t.runs += batch;
          elapsed = seconds_since(t0);
        }
      } else {
        for (int i = 0; i < t.runs; ++i) solve(t);
        elapsed = seconds_since(t0);
      }
      if (round == 0 || elapsed / t.runs < t.per_solve) t.per_solve = elapsed / t.runs;
    }
  }
  std::uint64_t total_nodes = 0;
  double total_seconds = 0;
  for (timed& t : work) {
    const mox::test::tsume_problem& p = *t.p;
    const int length = t.status == mox::kMateFound ? answer_length(t.e, t.board) : -1;
    mox::free_ban(t.e);
    double rate = t.nodes / t.per_solve;
    std::printf(
        "%-14s %5d %9llu %11.3f %13.0f %9.2f%s\n", p.name.c_str(), length,
        static_cast<unsigned long long>(t.nodes), t.per_solve * 1000, rate, reference / rate,
        length == p.length ? "" : "  << not solved at its length");
    if (length != p.length) ++failures;
    total_nodes += t.nodes;
    total_seconds += t.per_solve;
  }
  std::printf("\n%-14s %5s %9llu %11.3f %13.0f %9.2f\n", "total", "",
              static_cast<unsigned long long>(total_nodes), total_seconds * 1000,
              total_nodes / total_seconds, reference / (total_nodes / total_seconds));
  return failures == 0 ? 0 : 1;
}
