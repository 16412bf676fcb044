// What the mate solver adds to the rules engine: tree operations on pool
// cells and their value field, list heads that are not moves, accessors and
// rule tests by piece id, making and unmaking a tree cell directly on the
// engine position, the search callbacks, and the solver's fault state.
//
// A proof tree is made of move cells of the program-wide pool (core/pcell.h):
// a cell's child link holds its first child, its next link the next sibling.
//
// Faults. The pool running dry and internal consistency errors (a cell that
// is not in its parent's list, a hand count going negative, a defender's
// king that is not in check when evasions are asked for) do not end the
// program: the operation prints its message through engine_message, records
// a fault code (solver_fault) and answers with its failure value, and the
// search unwinds to its caller with a status of its own. After a fault the
// engine position and the pool are fit only to be freed.
#pragma once

#include <cstdint>

#include "core/pcell.h"
#include "core/rules.h"

namespace mox {

// Fault codes kept by solver_fault(); 0 is none.
enum solver_fault_code : int {
  kFaultNone = 0,
  kFaultPoolExhausted = 1,  // no cell left in the pool
  kFaultInternal = 2,       // an inconsistency of the tree or the position
};

// The first fault since the last clear_solver_fault, or kFaultNone.
[[nodiscard]] int solver_fault();
void clear_solver_fault();
// Records a fault (the first one recorded wins).
void raise_solver_fault(int code);

// --- Cells and trees ----------------------------------------------------------

// Free cells below this mark make the search drop the subtrees it has valued.
inline constexpr long kPoolLowMark = 1200;

[[nodiscard]] inline std::int32_t cell_value(const move_cell* c) { return c->value; }
inline void set_cell_value(move_cell* c, std::int32_t v) { c->value = v; }
[[nodiscard]] inline move_cell* cell_next(const move_cell* c) { return c->next; }
inline void set_cell_next(move_cell* c, move_cell* n) { c->next = n; }

// A list head taken from the pool: next and child cleared, the other fields
// left as the cell held them. Null after a pool fault ("メモリエラー(dmy_cell):
// 残りセル=%ld\n").
[[nodiscard]] move_cell* dmy_cell();

// Links `list` behind the last cell of head's sibling chain and returns
// head; a null list changes nothing. A null head returns the list.
move_cell* append_list(move_cell* head, move_cell* list);

// Returns the cell's child list to the pool and clears its child link.
void free_children(move_cell* cell);

// Removes `cell` (and its subtree) from parent's child list. When it was the
// first child the result is a placeholder whose next is the new first child
// (valid until the next free_self); otherwise the predecessor. Either way the
// caller goes on with cell_next(result). Null after a fault (the cell is not
// in the list: "ERR: free_self, selfなし\n").
[[nodiscard]] move_cell* free_self(move_cell* cell, move_cell* parent);

// Keeps `cell` as parent's only child, returning every sibling before and
// after it to the pool. 0, or 1 after a fault (null cell, or not in the list).
[[nodiscard]] int free_brs(move_cell* cell, move_cell* parent);

// Makes `cell` the first child of parent (it must be one of its children).
void move_to_front(move_cell* cell, move_cell* parent);

// Stable sort of cell's children by value, highest first.
void sort_children(move_cell* cell);

// 1 when fewer than kPoolLowMark cells are free.
[[nodiscard]] int pool_low();

// --- Accessors and rules by piece id -------------------------------------------

[[nodiscard]] inline int piece_status(const engine_position* e, int id) {
  return e->piece[id].status;
}
[[nodiscard]] constexpr int make_status(int kind, int side, int promoted) {
  return kind | (side == 1 ? kStatusSecond : 0) | (promoted ? kStatusPromoted : 0);
}
[[nodiscard]] constexpr int promoted_status(int status) { return status | kStatusPromoted; }
[[nodiscard]] constexpr int status_side(int status) { return (status & kStatusSecond) ? 1 : 0; }
[[nodiscard]] inline int king_id(const engine_position* e, int side) {
  return side == 0 || side == 1 ? e->king[side] : 0;
}
[[nodiscard]] inline int hand_count(const engine_position* e, int kind, int side) {
  return e->hand[side][kind];
}
// The id of the n-th piece of `side` that make_eftab recorded on the square.
[[nodiscard]] inline int effect_attacker(const engine_position* e, int square, int side, int n) {
  return e->attack_id[side][square][n];
}

// 2 when the status's vector list holds the step as a sliding vector, 1 when
// it holds it as a single step, 0 when not.
[[nodiscard]] int vector_kind(int status, int step);

// 0 cannot, 1 may, 2 must promote, for a piece of `status` moving between
// ban squares (a hand origin, 20 or less, never promotes).
[[nodiscard]] int promote_rule(int status, int from, int to);

// 1 when a piece of `status` may be dropped on the ban square: it must be
// empty and the piece must be able to move from it. The two-pawn rule is not
// tested here.
// The rank part of drop_ok, for a board square: 1 when the piece can move
// from it.
[[nodiscard]] constexpr int drop_rank_ok(int status, int square) {
  int kind = status & kStatusKind;
  if (!(status & kStatusSecond)) {
    if (kind == kKnight && square < 41) return 0;
    if ((kind == kLance || kind == kPawn) && square < 31) return 0;
  } else {
    if (kind == kKnight && square > 90) return 0;
    if ((kind == kLance || kind == kPawn) && square > 100) return 0;
  }
  return 1;
}

[[nodiscard]] inline int drop_ok(const engine_position* e, int status, int square) {
  if (!is_board_square(square) || e->map[square] != 0) return 0;
  return drop_rank_ok(status, square);
}

// The first id of a kind's group standing in `side`'s hand, 0 when none.
[[nodiscard]] inline int hand_piece_id(const engine_position* e, int kind, int side) {
  const kind_group& g = e->group[kind];
  std::uint64_t ids = e->hand_ids[side] & (((std::uint64_t{1} << g.count) - 1) << g.first);
  return ids != 0 ? __builtin_ctzll(ids) : 0;
}

// Makes the move of a tree cell on the position: the mover goes to the
// destination (promoting when the cell says so), a drop lowers the hand, a
// capture goes into the mover's hand unpromoted; the effect tables become
// invalid and a set side to move passes to the other side.
void make_id(engine_position* e, const move_cell* cell);

// Undoes make_id (or move_id). 0, or 1 after a fault: the mover's hand does
// not hold the captured kind ("re_move:手駒枚数Error side=%d code=%d").
[[nodiscard]] int re_move_id(engine_position* e, const move_cell* cell);

// Moves the cell's piece onto an empty board square without touching hands
// or the side to move (the futile-interposition test). 0, or 1 after a fault
// (bad ids, a destination off the board or an origin that is neither a board
// square nor the mover's hand), with the position unchanged.
[[nodiscard]] int move_id(engine_position* e, const move_cell* cell);

// The search callbacks: the interrupt callback is asked every interval + 1
// attacker nodes whether to stop; the progress callback hears of each move
// tried at the root.
void set_interrupt(engine_position* e, int interval, int (*callback)());
void set_progress(engine_position* e,
                  void (*callback)(engine_position*, move_cell*, int, std::int64_t));

}  // namespace mox
