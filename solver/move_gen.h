// Check and evasion generation for the mate search: the attacker's checking
// moves, the defender's moves out of check, and the attacker's checking
// moves onto one square (the futile-interposition test).
//
// Every list is a fresh chain of pool cells (sibling links), in the order
// the search tries them, or null when empty. Generation first collects the
// moves in a fixed array and takes the cells only when it knows how many it
// needs, so a pool that cannot hold the list (together with the list head
// the search would take for it) gives null with the pool fault recorded
// (solver_fault) rather than a partial list. Squares are ban squares
// (rank*10 + file + 10); a cell's origin below 21 is a drop from that hand.
#pragma once

#include <cstdint>

#include "core/pcell.h"
#include "core/rules.h"

namespace mox {

// The check table: for each attacking side ten entries; a piece of that side
// on K - k*step that moves by +step reaches the king on K. Entries 0..7 are
// the eight lines, 8 and 9 the knight squares.
struct check_entry {
  std::int16_t step;
  std::uint8_t slider_kinds[2];  // kinds that check from further away, 0 = none
};
inline constexpr check_entry kCheckTable[2][10] = {
    {{-11, {kBishop, 0}},
     {-10, {kRook, kLance}},
     {-9, {kBishop, 0}},
     {-1, {kRook, 0}},
     {1, {kRook, 0}},
     {11, {kBishop, 0}},
     {10, {kRook, 0}},
     {9, {kBishop, 0}},
     {-21, {0, 0}},
     {-19, {0, 0}}},
    {{-11, {kBishop, 0}},
     {-10, {kRook, 0}},
     {-9, {kBishop, 0}},
     {-1, {kRook, 0}},
     {1, {kRook, 0}},
     {11, {kBishop, 0}},
     {10, {kRook, kLance}},
     {9, {kBishop, 0}},
     {21, {0, 0}},
     {19, {0, 0}}},
};

// One check line around a king, computed by check_lines.
struct check_line {
  std::uint8_t checker;   // id of the attacker's piece giving check on this line, 0 none
  std::uint8_t sliding;   // 1 when that piece attacks along the line with a sliding vector
  std::uint8_t pinned;    // id of a defender's piece pinned on this line, 0 none
  std::int16_t pin_step;  // step from the king outward along the pin, 0 none
};

// Which check lines hold what, for callers that would otherwise read every
// line back: bit entry of `checkers` when the line has a checker, of
// `sliding` when that checker slides, and bit id of `pinned_ids` for each
// pinned piece.
struct check_summary {
  std::uint16_t checkers;
  std::uint16_t sliding;
  std::uint64_t pinned_ids;
};

// The ten check lines of the king on K against `attacker`, and their summary.
check_summary check_lines(const engine_position* e, int king_square, int attacker,
                          check_line out[10]);

// All checking moves of `side` against the king on K. Null when there is
// none, or after a pool fault.
[[nodiscard]] move_cell* gen_checks(engine_position* e, int side, int king_square);

// All evasions of the king on K, which must be in check. Null when there is
// none, after a pool fault, or after the internal fault of a king that is not
// in check (message "\n>>>ERROR: 相手の利きのない点を守っている <<<\n"); callers
// tell these apart with solver_fault().
[[nodiscard]] move_cell* gen_evasions(engine_position* e, int king_square);

// side's board moves onto `square` that give check to the king on K, in
// every promotion form that checks.
[[nodiscard]] move_cell* checking_moves_to(engine_position* e, int square, int king_square,
                                           int side);

// Pieces of `side` attacking `square`, found from the position's square
// sets (no effect table needed; kings count).
[[nodiscard]] int attack_count(const engine_position* e, int side, int square);

// The pieces of `side` attacking `square` (kings included), highest id
// first, as the effect tables would list them; the count.
[[nodiscard]] int attackers_of(const engine_position* e, int side, int square,
                               std::uint8_t out[kMaxAttackers]);

// Marks with 1 the squares that `side` attacks (as the effect tables would
// count them), exactly for the king's square and the eight around it; the
// other cells of the mailbox may be left 0 even when attacked.
void attacked_near(const engine_position* e, int side, int king_square,
                   std::uint8_t out[kMailboxCells]);

// How many of the eight squares around K (on the board) `side` attacks, as
// the effect tables would count them.
[[nodiscard]] int attacked_neighbours(engine_position* e, int king_square, int side);

}  // namespace mox
