// Internal to solver/: the fixed move array that the generators fill before
// the moves become pool cells, and small helpers they share.
#pragma once

#include <cstdint>

#include "core/pcell.h"
#include "core/rules.h"
#include "solver/solver_cells.h"

namespace mox::gen {

// More moves than any shogi position allows for one list.
inline constexpr int kMaxGenMoves = 600;

struct gen_move {
  std::uint8_t id;
  std::uint8_t to;
  std::uint8_t promote;
};

struct move_array {
  gen_move m[kMaxGenMoves];
  int n = 0;
  bool overflow = false;
  void add(int id, int to, int promote) {
    if (n == kMaxGenMoves) {
      overflow = true;
      return;
    }
    m[n++] = gen_move{static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(to),
                      static_cast<std::uint8_t>(promote)};
  }
};

// A short run of moves for one square: at most `N`, which the caller knows
// cannot be exceeded.
template <int N>
struct short_moves {
  gen_move m[N];
  int n = 0;
  void add(int id, int to, int promote) {
    m[n++] = gen_move{static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(to),
                      static_cast<std::uint8_t>(promote)};
  }
};

// Turns the array into a chain of cells, or null: empty, overflow (an
// internal fault) or a pool that could not hold the list and its head.
[[nodiscard]] move_cell* to_cells(const engine_position* e, const move_array& a);

[[nodiscard]] inline int piece_value_of(int promoted, int kind) {
  static constexpr int kValue[2][8] = {{0, 3, 3, 3, 3, 2, 1, 0}, {0, 5, 5, 3, 3, 3, 3, 3}};
  if (promoted < 0 || promoted > 1 || kind < 0 || kind > 7) return 0;
  return kValue[promoted][kind];
}

}  // namespace mox::gen
