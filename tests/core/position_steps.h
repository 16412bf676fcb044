// A position with its side to move, as a screen holds it, and the steps the
// book tests take on it: the start, the move record of a CSA move statement,
// and the position after one.
#pragma once

#include <gtest/gtest.h>

#include "core/board_ops.h"
#include "core/csa_statements.h"

namespace mox::position_steps {

struct spot {
  position_code code;
  int side = 0;
  board_array board() const {
    board_array b;
    board_clear(b);
    EXPECT_EQ(unpack_position(code, b), kCodeOk);
    b.w[kSideToMoveWord] = static_cast<board_word>(side);
    return b;
  }
};

inline spot even_start() {
  spot p;
  init_position_code(p.code, 1);
  return p;
}

// The move of a CSA move statement on the position, as a move record.
inline move_record move_of(const spot& p, const char* statement) {
  move_code mc = kNoMove;
  EXPECT_EQ(csa_check_move(p.code, p.side, statement, &mc), nullptr) << statement;
  move_record m{};
  EXPECT_EQ(unpack_move_code(p.code, mc, m), kCodeOk);
  return m;
}

inline spot after(const spot& p, const char* statement) {
  move_code mc = kNoMove;
  EXPECT_EQ(csa_check_move(p.code, p.side, statement, &mc), nullptr) << statement;
  spot q = p;
  EXPECT_EQ(apply_move_code(q.code, mc), kCodeOk);
  q.side ^= 1;
  return q;
}

}  // namespace mox::position_steps
