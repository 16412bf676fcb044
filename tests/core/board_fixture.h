// Small builders for board-array tests: empty boards with pieces placed by
// square, and the even-game start.
#pragma once

#include <utility>
#include <vector>

#include "core/board_array.h"
#include "core/board_ops.h"
#include "core/position_code.h"

namespace mox::fixture {

// A word of a board array and the value it holds.
using word_value = std::pair<int, board_word>;

// An empty board (every word -1) with the given words set.
inline board_array board_with(const std::vector<word_value>& words) {
  board_array b;
  board_clear(b);
  for (const auto& [index, value] : words) b.w[index] = value;
  return b;
}

// The even-game start, first player to move.
inline board_array even_board() {
  position_code code;
  init_position_code(code, 1);
  board_array b;
  board_clear(b);
  if (unpack_position(code, b) != kCodeOk) b.w[0] = -2;  // cannot happen; makes tests fail
  b.w[kSideToMoveWord] = 0;
  return b;
}

}  // namespace mox::fixture
