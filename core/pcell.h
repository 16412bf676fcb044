// The move-cell pool: the small fixed cells in which the rules engine
// records each made move and the mate solver builds its proof tree.
//
// Cells are never allocated one by one. The pool takes up to kPoolBlocks
// blocks of kCellsPerBlock cells from far memory once, hands them out in
// block order and then last returned first, each in constant time. It is
// one program-wide pool that counts its users: every engine position that is
// made joins it (init_cell) and every one that is freed leaves it
// (term_cell); the last one out gives every block back.
//
// Cell fields, in order (the value beside the four move bytes, so that a
// cell takes 24 bytes with no padding):
//   from      source ban square, or 0/1 for a drop from that side's hand
//   to        destination ban square
//   piece     id of the moving piece * 2 + 1 when the move promotes
//   captured  id of the captured piece * 2 + 1 when it was promoted; id 0 is
//             no capture (the low bit is then meaningless)
//   value     0 when handed out (the solver's evaluation)
//   next      next sibling in a tree
//   child     first child in a tree; on a made-move stack, the older move
#pragma once

#include <cstddef>
#include <cstdint>

namespace mox {

struct engine_position;

struct move_cell {
  std::uint8_t from;
  std::uint8_t to;
  std::uint8_t piece;
  std::uint8_t captured;
  std::int32_t value;
  move_cell* next;
  move_cell* child;
};
static_assert(sizeof(move_cell) == 24, "a cell packs its fields without padding");

inline constexpr int kPoolBlocks = 20;
inline constexpr int kCellsPerBlock = 1000;

// Joins the pool, setting it up on first use. 1 when the pool is ready, 0
// when not even its first block could be had; then "PCELL:メモリ確保出来ません\n"
// is printed and the user count is left as it was before the call.
[[nodiscard]] int init_cell();

// Leaves the pool; the last user out frees every block and clears the pool.
void term_cell();

// Takes a cell for moving piece `id` of `pos` to ban square `to`: from is the
// piece's square, captured the id on `to` (with its promotion bit), next and
// child null, value 0. An empty pool prints
// "メモリエラー(get_cell): 残りセル=%ld\n" and ends the program with code 1.
[[nodiscard]] move_cell* get_cell(const engine_position* pos, int id, int to, int promote);

// The four move bytes of a cell, in the order of its fields.
struct cell_move {
  std::uint8_t from;
  std::uint8_t to;
  std::uint8_t piece;
  std::uint8_t captured;
};

static_assert(sizeof(cell_move) == 4 && offsetof(move_cell, captured) == 3,
              "a cell begins with its four move bytes, in the same order");

// Takes the next n free cells (0 < n <= pool_free_cells()) as one chain in
// the order the pool hands them out (the same cells, in the same order, as
// n calls of get_cell), linked by next with the last next null: cell i
// holds the move bytes of moves[i], value 0 and no child. Too few free
// cells end the program as get_cell does.
[[nodiscard]] move_cell* take_move_cells(const cell_move* moves, long n);

// Puts one cell back; it is the next one handed out. A null cell prints
// "NULLがプールへ返された\n" and ends the program with code 1; so does a cell
// returned twice, once the pool would hold more cells than it has, with
// "同じセルが二度プールへ返された\n".
void ret_cell(move_cell* cell);

// Returns a cell, its whole child tree and every sibling after it to the
// pool. Null is ignored. Works in constant stack space, so a tree of any
// width or depth can be freed.
void free_cell_tree(move_cell* cell);

// Cell accessors.
[[nodiscard]] inline int cell_piece(const move_cell* c) { return c->piece >> 1; }
[[nodiscard]] inline int cell_capture(const move_cell* c) { return c->captured >> 1; }
[[nodiscard]] inline int cell_from(const move_cell* c) { return c->from; }
[[nodiscard]] inline int cell_to(const move_cell* c) { return c->to; }
[[nodiscard]] inline int cell_promote(const move_cell* c) { return c->piece & 1; }
[[nodiscard]] inline int cell_captured_promoted(const move_cell* c) { return c->captured & 1; }
[[nodiscard]] inline move_cell* cell_child(const move_cell* c) { return c->child; }
inline void set_cell_child(move_cell* c, move_cell* child) { c->child = child; }

// Pool state, for callers that watch memory and for tests.
[[nodiscard]] int pool_users();
[[nodiscard]] long pool_free_cells();
[[nodiscard]] int pool_block_count();

// Fault injector for tests: with n > 0 the n-th block request from now on,
// and every later one, is refused as if memory were exhausted; n <= 0 turns
// the injector off.
void pcell_fault_inject(int n);

}  // namespace mox
