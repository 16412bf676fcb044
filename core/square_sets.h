// Sets of board squares as 81-bit masks, kept beside the square map of an
// engine position: the squares of each side's pieces by the way they move,
// and of each side. Attack tests then read a few masks instead of walking the board:
// the squares a piece attacks (by its vectors, up to and including the first
// occupied square, as make_eftab counts them) and the pieces that attack a
// square.
//
// Bit (rank - 1) * 9 + file - 1 stands for ban square rank*10 + file + 10,
// so bits rise with the ban squares.
#pragma once

#include <cstdint>

#include "core/rules.h"

namespace mox {

inline constexpr int kNoSquareBit = 127;

// The ways a piece moves, each a set of an engine position's squares per
// side. The promoted silver, knight, lance and pawn move as golds; the
// dragon and the horse are in two sets: their lines, and the eight squares
// around them as kings.
enum mover_class : int {
  kMovesPawn,
  kMovesKnight,
  kMovesSilver,
  kMovesGold,
  kMovesKing,
  kSlidesRook,
  kSlidesBishop,
  kSlidesLance,
  kMoverClassCount,
  kNoMoverClass = kMoverClassCount,
};

// The mover classes of each status (kind + 8 * promoted; a promoted king
// or gold has none).
struct mover_classes {
  std::uint8_t first;
  std::uint8_t second;  // kNoMoverClass for every piece but the dragon and the horse
};
inline constexpr mover_classes kMoverClasses[16] = {
    {kMovesKing, kNoMoverClass},   {kSlidesRook, kNoMoverClass},  {kSlidesBishop, kNoMoverClass},
    {kMovesGold, kNoMoverClass},   {kMovesSilver, kNoMoverClass}, {kMovesKnight, kNoMoverClass},
    {kSlidesLance, kNoMoverClass}, {kMovesPawn, kNoMoverClass},   {kNoMoverClass, kNoMoverClass},
    {kSlidesRook, kMovesKing},     {kSlidesBishop, kMovesKing},   {kNoMoverClass, kNoMoverClass},
    {kMovesGold, kNoMoverClass},   {kMovesGold, kNoMoverClass},   {kMovesGold, kNoMoverClass},
    {kMovesGold, kNoMoverClass},
};

// The ray directions: unit steps in rising order.
inline constexpr int kRaySteps[8] = {-11, -10, -9, -1, 1, 9, 10, 11};

// The direction d of a unit step (kRaySteps[d] == step), -1 for any other.
[[nodiscard]] constexpr int ray_direction(int step) {
  for (int d = 0; d < 8; ++d) {
    if (kRaySteps[d] == step) return d;
  }
  return -1;
}

struct square_set_tables {
  std::uint8_t bit_of[kMailboxCells];  // kNoSquareBit off the board
  std::uint8_t square_of[81];
  square_set mask[kMailboxCells];  // the square's bit, none off the board
  // The squares a status reaches by its single-step vectors from a bit.
  square_set steps[32][81];
  // The squares from a bit along a direction to the edge, the bit excluded.
  square_set ray[81][8];
  // Bit d set when the status slides along kRaySteps[d].
  std::uint8_t slides[32];
  // The squares from which a piece of side's single-step movers of a kind
  // attacks a bit: [side][bit] for pawns, knights, silvers and golds (the
  // promoted minor pieces move as golds), and the eight around it for kings
  // (and for dragons and horses, whose other steps their lines cover).
  square_set pawn_from[2][81];
  square_set knight_from[2][81];
  square_set silver_from[2][81];
  square_set gold_from[2][81];
  square_set king_from[81];
  // Every square a single step or a knight's jump of either side away.
  square_set near[81];
  // The rank and file through a bit, and its two diagonals (the bit excluded).
  square_set orthogonal[81];
  square_set diagonal[81];
  square_set file[9];  // the squares of a file (index file - 1)
  // For the eight squares around a bit: the squares from which a single
  // step or a jump of either side reaches one of them (ring_near), and the
  // ranks and files (ring_lines) and the diagonals (ring_diagonals) that
  // pass through one of them.
  square_set ring_near[81];
  square_set ring_lines[81];
  square_set ring_diagonals[81];
};
extern const square_set_tables kSquareSets;

[[nodiscard]] inline square_set square_bit(int square) { return kSquareSets.mask[square]; }

[[nodiscard]] inline int lowest_bit(square_set s) {
  auto lo = static_cast<std::uint64_t>(s);
  return lo != 0 ? __builtin_ctzll(lo) : 64 + __builtin_ctzll(static_cast<std::uint64_t>(s >> 64));
}

[[nodiscard]] inline int highest_bit(square_set s) {
  auto hi = static_cast<std::uint64_t>(s >> 64);
  return hi != 0 ? 127 - __builtin_clzll(hi) : 63 - __builtin_clzll(static_cast<std::uint64_t>(s));
}

// Calls f(bit) for each bit of s, rising, a 64-bit half at a time.
template <class F>
inline void for_each_bit(square_set s, F f) {
  for (auto lo = static_cast<std::uint64_t>(s); lo != 0; lo &= lo - 1) f(__builtin_ctzll(lo));
  for (auto hi = static_cast<std::uint64_t>(s >> 64); hi != 0; hi &= hi - 1)
    f(64 + __builtin_ctzll(hi));
}

// By clearing one bit at a time: the sets counted hold few squares (and the
// build targets no processor with a population-count instruction).
[[nodiscard]] inline int count_bits(square_set s) {
  int n = 0;
  for (; s != 0; s &= s - 1) ++n;
  return n;
}

[[nodiscard]] inline square_set occupied_squares(const engine_position* e) {
  return e->side_squares[0] | e->side_squares[1];
}

// The squares from `bit` along direction d up to and including the first
// occupied one.
[[nodiscard]] inline square_set ray_reach(int bit, int d, square_set occupied) {
  square_set ray = kSquareSets.ray[bit][d];
  square_set blockers = ray & occupied;
  if (blockers == 0) return ray;
  int first = d >= 4 ? lowest_bit(blockers) : highest_bit(blockers);
  return ray ^ kSquareSets.ray[first][d];
}

// The squares a piece of `status` on `bit` attacks.
[[nodiscard]] inline square_set piece_reach(int status, int bit, square_set occupied) {
  square_set s = kSquareSets.steps[status & 31][bit];
  for (unsigned dirs = kSquareSets.slides[status & 31]; dirs != 0; dirs &= dirs - 1)
    s |= ray_reach(bit, __builtin_ctz(dirs), occupied);
  return s;
}

// The squares of `area` that some piece of `side` attacks. Pieces and lines
// that cannot reach the area are passed over, so a small area costs little.
[[nodiscard]] square_set side_reach(const engine_position* e, int side, square_set area);

// The squares of `s`, which holds only squares of the eight around `bit`,
// as eight bits: bit d for the square one step kRaySteps[d] away. The
// eight lie in a window of 21 bits from bit - 10 (the steps -11, -10, -9 at
// 0..2, -1 and 1 at 9 and 11, 9, 10, 11 at 18..20).
[[nodiscard]] inline unsigned ring_bits(square_set s, int bit) {
  auto w = static_cast<std::uint32_t>(bit >= 10 ? s >> (bit - 10) : s << (10 - bit));
  return (w & 7) | ((w >> 6) & 8) | ((w >> 7) & 16) | ((w >> 13) & 0xe0);
}

// The squares of the eight around board bit `bit` that some piece of
// `side` attacks: side_reach(e, side, kSquareSets.king_from[bit]), asking
// only the pieces that stand where they could reach one of them.
[[nodiscard]] square_set ring_reach(const engine_position* e, int side, int bit);

// The king's square and the eight around it.
[[nodiscard]] inline square_set king_box(int square) {
  return kSquareSets.king_from[kSquareSets.bit_of[square]] | kSquareSets.mask[square];
}

// The squares of the pieces of `side` that attack board square `square`
// (never the square itself).
[[nodiscard]] square_set attackers_to(const engine_position* e, int side, int square);

// Sets the position's square sets from its pieces.
void rebuild_square_sets(engine_position* e);

// Adds or removes (the same toggle) a piece of `status` on board square sq.
inline void toggle_square(engine_position* e, int status, int square) {
  square_set b = square_bit(square);
  int side = (status & kStatusSecond) ? 1 : 0;
  const mover_classes& c = kMoverClasses[status & 15];
  if (c.first != kNoMoverClass) e->mover_squares[side][c.first] ^= b;
  if (c.second != kNoMoverClass) e->mover_squares[side][c.second] ^= b;
  e->side_squares[side] ^= b;
}

}  // namespace mox
