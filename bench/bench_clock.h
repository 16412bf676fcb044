// Wall-clock time for the benchmarks (<chrono> cannot be built with the
// Shift-JIS execution character set), and the rounds a benchmark repeats.
#pragma once

#include <cstdlib>
#include <ctime>

namespace mox::bench {

inline double now_seconds() {
  std::timespec ts;
  std::timespec_get(&ts, TIME_UTC);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double seconds_since(double start) { return now_seconds() - start; }

// How many rounds a benchmark that compares two sides runs: MOX_BENCH_ROUNDS,
// 3 when unset. Each side keeps its fastest round: a slow spell of a shared
// machine then stretches one round, not the figure, and the sides take turns
// going first so that such a spell does not always fall on the same side.
inline int rounds() {
  const char* v = std::getenv("MOX_BENCH_ROUNDS");
  const int n = v != nullptr ? std::atoi(v) : 3;
  return n > 0 ? n : 1;
}

// Runs a round's two sides, ours first in even rounds and theirs first in
// odd ones.
template <class Ours, class Theirs>
void in_turn(int round, Ours&& ours, Theirs&& theirs) {
  if (round % 2 == 0) {
    ours();
    theirs();
  } else {
    theirs();
    ours();
  }
}

// Keeps the faster of a side's time so far and a new round's (the first
// round is taken as it is).
inline void keep_fastest(double& best, double t, int round) {
  if (round == 0 || t < best) best = t;
}

}  // namespace mox::bench
