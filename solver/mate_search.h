// The mate search: a depth-first AND/OR search over the attacker's checks
// and the defender's evasions, by iterative deepening over odd depths, that
// returns the proof tree of a forced mate.
//
// Conventions of mate problems: only checks for the attacker; a mate by a
// pawn drop does not count; an interposition by drop that the attacker just
// captures, keeping the mate, is futile and does not count as a defence; a
// board that repeats at the attacker's turn four plies later ends that line.
//
// Node results (also kept in the cells' value fields):
//   1        the interrupt callback asked to stop
//   10       no mate: the check is refuted, or the attacker has no check
//   11..119  undecided within the depth: an estimate, higher = nearer mate
//   120      mate proven
//   -1       a fault (pool exhausted, internal error): unwinds like a stop
// The proof tree: a list of the attacker's first moves (after a proof, the
// one mating move); under an attacker's move the defences searched; under a
// defence the one check that mates.
#pragma once

#include <cstdint>

#include "core/pcell.h"
#include "core/rules.h"

namespace mox {

inline constexpr int kMateDepthLimit = 27;
inline constexpr int kResultStop = 1;
inline constexpr int kResultNoMate = 10;
inline constexpr int kResultMate = 120;
inline constexpr int kResultFault = -1;

// Outcome of search_mate.
enum mate_status : int {
  kMateFound = 0,           // a proof tree is returned
  kMateNotFound = 1,        // no mate (refuted, or undecided up to the limit)
  kMateStopped = 2,         // the interrupt callback stopped the search
  kMateBadPosition = -1,    // no defending king on the board, or no side to move
  kMatePoolExhausted = -2,  // the cell pool ran dry
  kMateInternalFault = -3,  // an internal inconsistency (see solver_fault)
};

inline constexpr int kSnapshotSlots = 14;  // attacker plies 1, 3, ..., 27
inline constexpr int kSnapshotBytes = 82;  // 81 used

// The state of one search.
struct mate_context {
  int depth = 0;          // depth limit of the current iteration, in plies
  int defender_king = 0;  // piece id
  int attacker_king = 0;  // piece id, 0 when the attacker has none
  int defender = 0;       // side
  int attacker = 0;       // side to move at the root
  int ply = 0;            // the root attacker node is ply 1
  std::uint64_t nodes = 0;
  std::uint8_t snapshot[kSnapshotSlots][kSnapshotBytes] = {};
};

struct mate_outcome {
  move_cell* tree = nullptr;  // the proof (caller frees it with free_cell_tree)
  int depth = 0;              // the iteration that decided; -1 when undecided to the limit
  std::uint64_t nodes = 0;    // attacker, defender and futile-interposition nodes visited
};

// Searches the position (attacker to move) for a forced mate within `limit`
// plies (cut to 27). The position is left as it was, except after a fault.
// A fault's message has been printed through engine_message.
[[nodiscard]] int search_mate(engine_position* e, int limit, mate_outcome* out);

// The node operations, exposed for tests; see the file comment for results.
[[nodiscard]] int attack_node(engine_position* e, move_cell* node, mate_context& ctx,
                              int skip_square);
[[nodiscard]] int defend_node(engine_position* e, move_cell* check, int pawn_drop, int* refutation,
                              mate_context& ctx);
[[nodiscard]] int dmy_attak(engine_position* e, int square, mate_context& ctx);
[[nodiscard]] int estimate_node(engine_position* e, const move_cell* check,
                                const mate_context& ctx);
[[nodiscard]] int no_mate_test(engine_position* e, const mate_context& ctx);

[[nodiscard]] int piece_value(int promoted, int kind);
[[nodiscard]] int king_weight(int defender, int square);
[[nodiscard]] int adjacent(int a, int b);

}  // namespace mox
