// Test helpers for the solver: problem boards from short CSA-like piece
// lists or SFEN, an engine position that frees itself, moves as CSA text,
// and a check of a proof tree against an independent legality test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/board_array.h"
#include "core/rules.h"
#include "solver/mate_search.h"
#include "solver/solver_cells.h"
#include "tests/core/rules_support.h"
#include "tests/solver/tsume_problems.h"

namespace mox::test {

inline int csa_kind(const std::string& name, int* promoted) {
  static const char* kPlain[8] = {"OU", "HI", "KA", "KI", "GI", "KE", "KY", "FU"};
  static const char* kPromoted[8] = {"", "RY", "UM", "", "NG", "NK", "NY", "TO"};
  for (int k = 0; k < 8; ++k) {
    if (name == kPlain[k]) {
      *promoted = 0;
      return k;
    }
    if (name == kPromoted[k]) {
      *promoted = 1;
      return k;
    }
  }
  return -1;
}

// A problem board, first player to move: `pieces` as "-OU51 +FU53 …"
// (side, piece, file, rank),
// `attacker_hand` as "KIHI…"; with rest_to_defender every piece not placed
// (kings excepted) goes to the second player's hand, as "P-00AL" does.
inline board_array problem_board(const std::string& pieces, const std::string& attacker_hand,
                                 bool rest_to_defender = true,
                                 const std::string& defender_hand = "") {
  static constexpr int kSet[8] = {2, 2, 2, 4, 4, 4, 4, 18};
  int used[8] = {};
  board_array b = empty_board(0);
  for (std::size_t i = 0; i + 5 <= pieces.size();) {
    if (pieces[i] == ' ') {
      ++i;
      continue;
    }
    int side = pieces[i] == '-' ? 1 : 0;
    int promoted = 0;
    int kind = csa_kind(pieces.substr(i + 1, 2), &promoted);
    int file = pieces[i + 3] - '0';
    int rank = pieces[i + 4] - '0';
    b.w[file * 10 + rank] = make_piece(side, kind, promoted);
    ++used[kind];
    i += 5;
  }
  auto add_hand = [&](const std::string& text, int side) {
    for (std::size_t i = 0; i + 2 <= text.size(); i += 2) {
      int promoted = 0;
      int kind = csa_kind(text.substr(i, 2), &promoted);
      hand_put(b, side, kind, 1);
      ++used[kind];
    }
  };
  add_hand(attacker_hand, 0);
  add_hand(defender_hand, 1);
  if (rest_to_defender) {
    for (int k = 1; k < 8; ++k) {
      if (kSet[k] > used[k]) hand_put(b, 1, k, kSet[k] - used[k]);
    }
  }
  return b;
}

struct engine_free {
  void operator()(engine_position* e) const { free_ban(e); }
};
using engine_ptr = std::unique_ptr<engine_position, engine_free>;

inline engine_ptr load_engine(const board_array& b) {
  engine_ptr e(new_ban());
  if (e && load_ban(b, e.get()) != 0) e.reset();
  return e;
}

// CSA text of a cell ("+0052KI") on the position before it is made.
inline std::string csa_move(const engine_position* e, const move_cell* c) {
  static const char* kPlain[8] = {"OU", "HI", "KA", "KI", "GI", "KE", "KY", "FU"};
  static const char* kPromoted[8] = {"OU", "RY", "UM", "KI", "NG", "NK", "NY", "TO"};
  int st = e->piece[c->piece >> 1].status;
  int kind = st & kStatusKind;
  bool promoted = (st & kStatusPromoted) || (c->piece & 1);
  std::string s = (st & kStatusSecond) ? "-" : "+";
  int from = c->from > 20 ? from_ban_square(c->from) : 0;
  int to = from_ban_square(c->to);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d%02d", from, to);
  return s + buf + (promoted ? kPromoted[kind] : kPlain[kind]);
}

// A proof-tree cell as the rules engine's move arguments.
inline int cell_kind(const engine_position* e, const move_cell* c) {
  return e->piece[c->piece >> 1].status & kStatusKind;
}

}  // namespace mox::test
