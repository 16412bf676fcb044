// Wall-clock time for the benchmarks (<chrono> cannot be built with the
// Shift-JIS execution character set).
#pragma once

#include <ctime>

namespace mox::bench {

inline double now_seconds() {
  std::timespec ts;
  std::timespec_get(&ts, TIME_UTC);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double seconds_since(double start) { return now_seconds() - start; }

}  // namespace mox::bench
