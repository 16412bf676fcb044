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

// A generated move: the four move bytes of its cell (origin square, a hand
// as its side; destination; mover id * 2 + promotes; captured id * 2 +
// captured-was-promoted, 0 no capture).
using gen_move = cell_move;

[[nodiscard]] inline gen_move make_move(int from, int to, int id, int promote, int captured) {
  return gen_move{static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to),
                  static_cast<std::uint8_t>(id * 2 + (promote ? 1 : 0)),
                  static_cast<std::uint8_t>(captured)};
}


struct move_array {
  gen_move m[kMaxGenMoves];
  int n = 0;
  bool overflow = false;
  void add(gen_move move) {
    if (n == kMaxGenMoves) {
      overflow = true;
      return;
    }
    m[n++] = move;
  }
  void add(int from, int to, int id, int promote, int captured) {
    add(make_move(from, to, id, promote, captured));
  }
};

// Turns the array into a chain of cells, or null: empty, overflow (an
// internal fault) or a pool that could not hold the list and its head.
[[nodiscard]] move_cell* to_cells(const move_array& a);

[[nodiscard]] inline int piece_value_of(int promoted, int kind) {
  static constexpr int kValue[2][8] = {{0, 3, 3, 3, 3, 2, 1, 0}, {0, 5, 5, 3, 3, 3, 3, 3}};
  if (promoted < 0 || promoted > 1 || kind < 0 || kind > 7) return 0;
  return kValue[promoted][kind];
}

}  // namespace mox::gen
