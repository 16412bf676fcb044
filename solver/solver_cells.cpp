// Tree operations on pool cells, rule tests by piece id, and making and
// unmaking tree cells on the engine position for the mate search.
#include "solver/solver_cells.h"

#include "core/square_sets.h"

namespace mox {
namespace {

// One fault code shared by the whole solver: a failing operation here prints its message, raises
// the code and returns its failure value, so a caller that gets null or 1 back learns the cause
// from solver_fault(). It stays set until clear_solver_fault(), so a new search needs it cleared
// first.
int g_fault = kFaultNone;

// The placeholder that free_self returns when it removed a first child.
move_cell g_placeholder;

// The pool hands cells out only through get_cell, which fills the move bytes
// from a position; list heads take theirs from this empty one.
const engine_position g_no_position{};

// vector_kind by status and step (-22..22).
struct vector_kind_table {
  std::uint8_t kind[32][45];
  vector_kind_table() : kind{} {
    for (int s = 0; s < 32; ++s) {
      for (const move_vector* v = move_vectors(s); v->step != 0; ++v) {
        // Steps run from -22 to 22, so adding 22 gives indexes 0 to 44; a knight step of -21 lands
        // in column 1. Cells that no vector reaches keep the 0 that means "does not move so".
        kind[s][v->step + 22] = v->slides ? 2 : 1;
      }
    }
  }
};

// Filled during static initialization through move_vectors, so vector_kind must not be called from
// another file's static initializer, where this table may still be all zero.
const vector_kind_table g_vector_kinds;

// The sibling whose next link is `cell`, or null when cell is the first
// child or not in the list (then *found tells which).
move_cell* predecessor(move_cell* cell, move_cell* parent, bool* found) {
  // Null is returned both for a first child and for a cell that is not in the list, so callers
  // must test *found before they use the result.
  move_cell* p = parent->child;
  if (p == cell) {
    *found = true;
    return nullptr;
  }
  for (; p != nullptr; p = p->next) {
    if (p->next == cell) {
      *found = true;
      return p;
    }
  }
  *found = false;
  return nullptr;
}

}  // namespace

int solver_fault() { return g_fault; }
void clear_solver_fault() { g_fault = kFaultNone; }
void raise_solver_fault(int code) {
  // Later faults raised while the search unwinds must not hide the one that started it.
  if (g_fault == kFaultNone) g_fault = code;
}

// --- Cells and trees ----------------------------------------------------------

move_cell* dmy_cell() {
  // Tested before get_cell so that an empty pool becomes a recorded fault that the search can
  // unwind from.
  if (pool_free_cells() <= 0) {
    engine_message("メモリエラー(dmy_cell): 残りセル=%ld\n", pool_free_cells());
    raise_solver_fault(kFaultPoolExhausted);
    return nullptr;
  }
  return get_cell(&g_no_position, 0, 0, 0);
}

move_cell* append_list(move_cell* head, move_cell* list) {
  if (head == nullptr) return list;
  if (list == nullptr) return head;
  move_cell* last = head;
  while (last->next != nullptr) last = last->next;
  last->next = list;
  return head;
}

void free_children(move_cell* cell) {
  free_cell_tree(cell->child);
  cell->child = nullptr;
}

move_cell* free_self(move_cell* cell, move_cell* parent) {
  bool found = false;
  move_cell* before = predecessor(cell, parent, &found);
  if (!found) {
    engine_message("ERR: free_self, selfなし\n");
    raise_solver_fault(kFaultInternal);
    return nullptr;
  }
  move_cell* next = cell->next;
  // free_cell_tree also follows sibling links, as free_children relies on, so without this cut the
  // rest of the list would go back to the pool too.
  cell->next = nullptr;
  free_cell_tree(cell);
  if (before == nullptr) {
    parent->child = next;
    // A removed first child has no predecessor, so this static cell stands in for one and lets a
    // caller's loop step on with cell_next. It is not a pool cell and must not be linked into a
    // tree or freed.
    g_placeholder.next = next;
    g_placeholder.child = nullptr;
    return &g_placeholder;
  }
  before->next = next;
  return before;
}

int free_brs(move_cell* cell, move_cell* parent) {
  if (cell == nullptr) {
    engine_message("Error <pcell -- free_brs> : self is NULL");
    raise_solver_fault(kFaultInternal);
    return 1;
  }
  bool found = false;
  move_cell* before = predecessor(cell, parent, &found);
  if (!found) {
    engine_message("ERR: free_brs()\n");
    raise_solver_fault(kFaultInternal);
    return 1;
  }
  // The tail goes first, then the link into the cell is cut, so that freeing from parent->child
  // stops short of it. Keeping C of A, B, C, D frees D, unlinks C from B, then frees A and B.
  free_cell_tree(cell->next);
  cell->next = nullptr;
  if (before != nullptr) {
    before->next = nullptr;
    free_cell_tree(parent->child);
    parent->child = cell;
  }
  return 0;
}

void move_to_front(move_cell* cell, move_cell* parent) {
  bool found = false;
  move_cell* before = predecessor(cell, parent, &found);
  // A cell already in front, or not a child at all, leaves the list unchanged and raises no fault.
  if (!found || before == nullptr) return;
  before->next = cell->next;
  cell->next = parent->child;
  parent->child = cell;
}

void sort_children(move_cell* cell) {
  // Insertion behind every placed cell of greater or equal value keeps equal
  // values in their old order.
  move_cell* sorted = nullptr;
  move_cell* c = cell->child;
  while (c != nullptr) {
    move_cell* next = c->next;
    // The strict comparison sends an equal value to the branch below, behind its equals. Children
    // valued 10, 120, 10, 50 end as 120, 50, 10, 10, with the two tens in their old order.
    if (sorted == nullptr || sorted->value < c->value) {
      c->next = sorted;
      sorted = c;
    } else {
      move_cell* p = sorted;
      while (p->next != nullptr && p->next->value >= c->value) p = p->next;
      c->next = p->next;
      p->next = c;
    }
    c = next;
  }
  cell->child = sorted;
}

int pool_low() { return pool_free_cells() < kPoolLowMark ? 1 : 0; }

// --- Accessors and rules by piece id -------------------------------------------

int vector_kind(int status, int step) {
  // Steps outside the table's 45 columns answer 0, so a caller may pass the difference of two
  // arbitrary squares.
  if (step < -22 || step > 22) return 0;
  return g_vector_kinds.kind[status & 31][step + 22];
}

int promote_rule(int status, int from, int to) {
  int kind = status & kStatusKind;
  if ((status & kStatusPromoted) || kind == kGold || kind == kKing || from <= 20 || to <= 20)
    return 0;
  if (!(status & kStatusSecond)) {
    // One end of the move inside the zone is enough, so leaving it also allows promotion. For side
    // 0 the zone is squares up to 50: a pawn going 41 to 31 gives 1, while 31 to 21 gives 2
    // because it could not move on from there.
    if (from > 50 && to > 50) return 0;
    if (kind == kKnight && to <= 40) return 2;
    if ((kind == kLance || kind == kPawn) && to <= 30) return 2;
    return 1;
  }
  if (from <= 80 && to <= 80) return 0;
  if (kind == kKnight && to > 90) return 2;
  if ((kind == kLance || kind == kPawn) && to > 100) return 2;
  return 1;
}

void make_id(engine_position* e, const move_cell* cell) {
  int id = cell->piece >> 1;
  piece_entry& mover = e->piece[id];
  int side = status_side(mover.status);
  int from = cell->from;
  int to = cell->to;
  // The square sets depend on the status, so the piece is taken off its origin before the
  // promotion bit is set and put on the destination after it.
  if (from >= 21) toggle_square(e, mover.status, from);
  mover.square = static_cast<std::uint8_t>(to);
  e->map[to] = static_cast<std::uint8_t>(id);
  if (cell->piece & 1) mover.status |= kStatusPromoted;
  if (from < 21) {
    --e->hand[side][mover.status & kStatusKind];
    e->board_ids[side] |= std::uint64_t{1} << id;
    e->hand_ids[side] &= ~(std::uint64_t{1} << id);
  } else {
    e->map[from] = 0;
  }
  toggle_square(e, mover.status, to);
  // The captured piece comes from the cell, since the map entry of the destination already holds
  // the mover.
  int cap = cell->captured >> 1;
  if (cap != 0) {
    e->board_ids[other_side(side)] &= ~(std::uint64_t{1} << cap);
    e->hand_ids[side] |= std::uint64_t{1} << cap;
    piece_entry& taken = e->piece[cap];
    // Must precede the status change below: the piece has to leave the sets under the side and
    // promotion it had on the board.
    toggle_square(e, taken.status, to);
    ++e->hand[side][taken.status & kStatusKind];
    taken.status = static_cast<std::uint8_t>(make_status(taken.status & kStatusKind, side, 0));
    // A piece in hand has its side number, 0 or 1, as its square, which is also the origin a drop
    // carries.
    taken.square = static_cast<std::uint8_t>(side);
  }
  e->eftab_valid = 0;
  if (e->side != kSideNotSet) e->side = static_cast<std::int16_t>(other_side(side));
}

int re_move_id(engine_position* e, const move_cell* cell) {
  int id = cell->piece >> 1;
  piece_entry& mover = e->piece[id];
  int side = status_side(mover.status);
  int from = cell->from;
  int to = cell->to;
  if (e->side != kSideNotSet) e->side = static_cast<std::int16_t>(side);
  // Taken off while the status still carries any promotion made by this move; the bit is cleared
  // below, before the piece returns to its origin.
  toggle_square(e, mover.status, to);
  mover.square = static_cast<std::uint8_t>(from);
  if (cell->piece & 1) mover.status &= static_cast<std::uint8_t>(~kStatusPromoted);
  if (from >= 21) {
    e->map[from] = static_cast<std::uint8_t>(id);
    toggle_square(e, mover.status, from);
  } else {
    ++e->hand[side][mover.status & kStatusKind];
    mover.status &= static_cast<std::uint8_t>(~kStatusPromoted);
    e->board_ids[side] &= ~(std::uint64_t{1} << id);
    e->hand_ids[side] |= std::uint64_t{1} << id;
  }
  int result = 0;
  int cap = cell->captured >> 1;
  if (cap != 0) {
    e->board_ids[other_side(side)] |= std::uint64_t{1} << cap;
    e->hand_ids[side] &= ~(std::uint64_t{1} << cap);
    piece_entry& taken = e->piece[cap];
    int kind = taken.status & kStatusKind;
    // A negative count is reported, but the rest of the undo still runs.
    if (--e->hand[side][kind] < 0) {
      engine_message("re_move:手駒枚数Error side=%d code=%d", side, kind);
      raise_solver_fault(kFaultInternal);
      result = 1;
    }
    // The low bit of the captured byte keeps the promotion that the hand does not: 15 means id 7,
    // promoted.
    taken.status =
        static_cast<std::uint8_t>(make_status(kind, other_side(side), cell->captured & 1));
    taken.square = static_cast<std::uint8_t>(to);
    e->map[to] = static_cast<std::uint8_t>(cap);
    toggle_square(e, taken.status, to);
  } else {
    e->map[to] = 0;
  }
  e->eftab_valid = 0;
  return result;
}

int move_id(engine_position* e, const move_cell* cell) {
  int id = cell->piece >> 1;
  int cap = cell->captured >> 1;
  int last = e->id_end - 1;
  // All the checks come before the first write, so a failure leaves the position as it was. A
  // captured id of 0 means no capture and passes.
  if (id < 1 || id > last || cap > last) {
    engine_message("\nmove: ID error (最大ID=%dに対し 動作駒ID=%d 取得駒ID=%d)\n", last, id, cap);
    raise_solver_fault(kFaultInternal);
    return 1;
  }
  int to = cell->to;
  if (!is_board_square(to)) {
    engine_message("move: 移動先 error(%d)\n", to);
    raise_solver_fault(kFaultInternal);
    return 1;
  }
  piece_entry& mover = e->piece[id];
  int side = status_side(mover.status);
  int from = cell->from;
  // A drop must come from the mover's own hand: origin 0 for side 0, 1 for side 1.
  if (!(from == side || is_board_square(from))) {
    engine_message("move: 移動元 error(%d)\n", from);
    raise_solver_fault(kFaultInternal);
    return 1;
  }
  if (from >= 21) toggle_square(e, mover.status, from);
  mover.square = static_cast<std::uint8_t>(to);
  e->map[to] = static_cast<std::uint8_t>(id);
  if (cell->piece & 1) mover.status |= kStatusPromoted;
  toggle_square(e, mover.status, to);
  if (from >= 21) {
    e->map[from] = 0;
  } else {
    // A piece from the hand leaves it, so that re_move_id, which puts a
    // dropped piece back into the hand, restores the count; the border cells
    // 0 and 1 of the square map stay border.
    --e->hand[side][mover.status & kStatusKind];
    e->board_ids[side] |= std::uint64_t{1} << id;
    e->hand_ids[side] &= ~(std::uint64_t{1} << id);
  }
  e->eftab_valid = 0;
  return 0;
}

void set_interrupt(engine_position* e, int interval, int (*callback)()) {
  e->interrupt = callback;
  e->interval = static_cast<std::int16_t>(interval);
  // The countdown starts full, so the callback is not due at once. The interval must fit in 16
  // bits.
  e->countdown = static_cast<std::int16_t>(interval);
}

void set_progress(engine_position* e,
                  void (*callback)(engine_position*, move_cell*, int, std::int64_t)) {
  e->progress = callback;
}

}  // namespace mox
