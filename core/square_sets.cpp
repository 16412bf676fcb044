// The square-set tables and the attack sets built from them.
#include "core/square_sets.h"

#include "core/vector_lists.h"

namespace mox {
namespace {

constexpr square_set_tables make_tables() {
  square_set_tables t{};
  for (int sq = 0; sq < kMailboxCells; ++sq) t.bit_of[sq] = kNoSquareBit;
  for (int rank = 1; rank <= 9; ++rank) {
    for (int file = 1; file <= 9; ++file) {
      int sq = rank * 10 + file + 10;
      int bit = (rank - 1) * 9 + file - 1;
      t.bit_of[sq] = static_cast<std::uint8_t>(bit);
      t.square_of[bit] = static_cast<std::uint8_t>(sq);
      t.mask[sq] = square_set{1} << bit;
      t.file[file - 1] |= square_set{1} << bit;
    }
  }
  for (int bit = 0; bit < 81; ++bit) {
    int from = t.square_of[bit];
    for (int d = 0; d < 8; ++d) {
      for (int sq = from + kRaySteps[d]; is_board_square(sq); sq += kRaySteps[d])
        t.ray[bit][d] |= square_set{1} << t.bit_of[sq];
    }
    for (int st = 0; st < 32; ++st) {
      for (const move_vector* v = vector_lists::kByStatus[st]; v->step != 0; ++v) {
        if (v->slides) continue;
        int to = from + v->step;
        if (to >= 0 && to < kMailboxCells && is_board_square(to))
          t.steps[st][bit] |= square_set{1} << t.bit_of[to];
      }
    }
  }
  for (int st = 0; st < 32; ++st) {
    for (const move_vector* v = vector_lists::kByStatus[st]; v->step != 0; ++v) {
      if (v->slides) t.slides[st] |= static_cast<std::uint8_t>(1u << ray_direction(v->step));
    }
  }
  // A piece of status st on a reaches a bit by a single step exactly when
  // the other side's piece of that status reaches a from the bit: the two
  // sides' vectors are mirror images.
  for (int bit = 0; bit < 81; ++bit) {
    for (int side = 0; side < 2; ++side) {
      int other = side ? 0 : kStatusSecond;
      t.pawn_from[side][bit] = t.steps[other + kPawn][bit];
      t.knight_from[side][bit] = t.steps[other + kKnight][bit];
      t.silver_from[side][bit] = t.steps[other + kSilver][bit];
      t.gold_from[side][bit] = t.steps[other + kGold][bit];
    }
    t.king_from[bit] = t.steps[kKing][bit];
    t.near[bit] = t.king_from[bit] | t.steps[kKnight][bit] | t.steps[kStatusSecond + kKnight][bit];
    t.orthogonal[bit] = t.ray[bit][1] | t.ray[bit][3] | t.ray[bit][4] | t.ray[bit][6];
    t.diagonal[bit] = t.ray[bit][0] | t.ray[bit][2] | t.ray[bit][5] | t.ray[bit][7];
  }
  for (int bit = 0; bit < 81; ++bit) {
    for (int r = 0; r < 81; ++r) {
      if (((t.king_from[bit] >> r) & 1) == 0) continue;
      t.ring_near[bit] |= t.near[r];
      t.ring_lines[bit] |= t.orthogonal[r] | square_set{1} << r;
      t.ring_diagonals[bit] |= t.diagonal[r] | square_set{1} << r;
    }
  }
  return t;
}

}  // namespace

// Built at compile time, so that a program pays nothing for them at start.
constexpr square_set_tables kSquareSets = make_tables();

square_set side_reach(const engine_position* e, int side, square_set area) {
  square_set occupied = occupied_squares(e);
  square_set s = 0;
  for (std::uint64_t ids = e->board_ids[side]; ids != 0; ids &= ids - 1) {
    const piece_entry& p = e->piece[__builtin_ctzll(ids)];
    int bit = kSquareSets.bit_of[p.square];
    s |= kSquareSets.steps[p.status & 31][bit];
    for (unsigned dirs = kSquareSets.slides[p.status & 31]; dirs != 0; dirs &= dirs - 1) {
      int d = __builtin_ctz(dirs);
      if ((kSquareSets.ray[bit][d] & area) != 0) s |= ray_reach(bit, d, occupied);
    }
  }
  return s & area;
}

square_set ring_reach(const engine_position* e, int side, int bit) {
  const square_set* of = e->mover_squares[side];
  square_set pieces = (e->side_squares[side] & kSquareSets.ring_near[bit]) |
                      ((of[kSlidesRook] | of[kSlidesLance]) & kSquareSets.ring_lines[bit]) |
                      (of[kSlidesBishop] & kSquareSets.ring_diagonals[bit]);
  square_set area = kSquareSets.king_from[bit];
  square_set occupied = occupied_squares(e);
  square_set s = 0;
  for_each_bit(pieces, [&](int from) {
    int status = e->piece[e->map[kSquareSets.square_of[from]]].status & 31;
    s |= kSquareSets.steps[status][from];
    for (unsigned dirs = kSquareSets.slides[status]; dirs != 0; dirs &= dirs - 1) {
      int d = __builtin_ctz(dirs);
      if ((kSquareSets.ray[from][d] & area) != 0) s |= ray_reach(from, d, occupied);
    }
  });
  return s & area;
}

namespace {

// The squares along direction d from bit up to the first occupied one, when
// one of `pieces` is among those.
inline square_set line_attackers(int bit, int d, square_set pieces, square_set occupied) {
  if ((kSquareSets.ray[bit][d] & pieces) == 0) return 0;
  return ray_reach(bit, d, occupied) & pieces;
}

}  // namespace

square_set attackers_to(const engine_position* e, int side, int square) {
  int bit = kSquareSets.bit_of[square];
  const square_set* of = e->mover_squares[side];
  square_set s = 0;
  // Single steps and jumps, when the side has a piece that near at all.
  if ((e->side_squares[side] & kSquareSets.near[bit]) != 0) {
    s = (of[kMovesPawn] & kSquareSets.pawn_from[side][bit]) |
        (of[kMovesKnight] & kSquareSets.knight_from[side][bit]) |
        (of[kMovesSilver] & kSquareSets.silver_from[side][bit]) |
        (of[kMovesGold] & kSquareSets.gold_from[side][bit]) |
        (of[kMovesKing] & kSquareSets.king_from[bit]);
  }
  square_set occupied = occupied_squares(e);
  square_set rooks = of[kSlidesRook] & kSquareSets.orthogonal[bit];
  if (rooks != 0) {
    s |= line_attackers(bit, 1, rooks, occupied) | line_attackers(bit, 3, rooks, occupied) |
         line_attackers(bit, 4, rooks, occupied) | line_attackers(bit, 6, rooks, occupied);
  }
  square_set bishops = of[kSlidesBishop] & kSquareSets.diagonal[bit];
  if (bishops != 0) {
    s |= line_attackers(bit, 0, bishops, occupied) | line_attackers(bit, 2, bishops, occupied) |
         line_attackers(bit, 5, bishops, occupied) | line_attackers(bit, 7, bishops, occupied);
  }
  // A first player's lance moves up the board (-10), so it is found looking
  // down from the square (+10); the second player's the other way.
  if (of[kSlidesLance] != 0) s |= line_attackers(bit, side ? 1 : 6, of[kSlidesLance], occupied);
  return s;
}

void rebuild_square_sets(engine_position* e) {
  for (auto& sets : e->mover_squares) {
    for (square_set& s : sets) s = 0;
  }
  e->side_squares[0] = e->side_squares[1] = 0;
  for (int id = 1; id < e->id_end; ++id) {
    const piece_entry& p = e->piece[id];
    if (p.square > 20) toggle_square(e, p.status, p.square);
  }
}

}  // namespace mox
