// The attacker's checking moves: direct checks onto the squares around the
// king and along its lines, drops, and discovered checks; plus the check
// table, the check lines and the attack counts that the evasions share.
#include <cstdio>
#include <cstring>

#include "core/square_sets.h"
#include "core/vector_lists.h"
#include "solver/gen_list.h"
#include "solver/move_gen.h"
#include "solver/solver_cells.h"

namespace mox {

namespace {

// Writes the ids standing on the squares of `s`, highest first; the count.
int ids_on(const engine_position* e, square_set s, std::uint8_t out[kMaxAttackers]) {
  // The ids as a mask (ids are below 64), read back from the top.
  std::uint64_t ids = 0;
  for (auto lo = static_cast<std::uint64_t>(s); lo != 0; lo &= lo - 1)
    ids |= std::uint64_t{1} << e->map[kSquareSets.square_of[__builtin_ctzll(lo)]];
  for (auto hi = static_cast<std::uint64_t>(s >> 64); hi != 0; hi &= hi - 1)
    ids |= std::uint64_t{1} << e->map[kSquareSets.square_of[64 + __builtin_ctzll(hi)]];
  int n = 0;
  for (; ids != 0 && n < kMaxAttackers; ++n) {
    int id = 63 - __builtin_clzll(ids);
    out[n] = static_cast<std::uint8_t>(id);
    ids &= ~(std::uint64_t{1} << id);
  }
  return n;
}

}  // namespace

namespace gen {

move_cell* to_cells(const move_array& a) {
  if (a.overflow) {
    engine_message("\n>>>ERROR: 指し手が多すぎます <<<\n");
    raise_solver_fault(kFaultInternal);
    return nullptr;
  }
  if (a.n == 0) return nullptr;
  // The list is built under a head cell that goes back at the end, so the
  // pool must hold the moves and the head.
  if (pool_free_cells() < a.n + 1) {
    engine_message("メモリエラー(get_cell): 残りセル=%ld\n", pool_free_cells());
    raise_solver_fault(kFaultPoolExhausted);
    return nullptr;
  }
  // The cells' fields as get_cell would set them.
  return take_move_cells(a.m, a.n);
}

}  // namespace gen

namespace {

using gen::move_array;

bool is_slider_entry(int e) { return e < 8; }

// For each side and check-table entry, bit kind set for the kinds whose
// unpromoted piece of that side moves by the entry's step (near) or slides
// along it (far).
struct drop_kinds {
  std::uint8_t near;
  std::uint8_t far;
};

struct drop_kind_table {
  drop_kinds kinds[2][10];
  constexpr drop_kind_table() : kinds{} {
    for (int side = 0; side < 2; ++side) {
      for (int entry = 0; entry < 10; ++entry) {
        int step = kCheckTable[side][entry].step;
        for (int kind = kRook; kind <= kPawn; ++kind) {
          for (const move_vector* v = vector_lists::kByStatus[make_status(kind, side, 0)];
               v->step != 0; ++v) {
            if (v->step != step) continue;
            kinds[side][entry].near |= static_cast<std::uint8_t>(1u << kind);
            if (v->slides) kinds[side][entry].far |= static_cast<std::uint8_t>(1u << kind);
          }
        }
      }
    }
  }
};

constexpr drop_kind_table kDropKinds;

struct check_gen {
  engine_position* e;
  int side;
  int king;  // the defending king's square
  move_array* out;

  int status(int id) const { return e->piece[id].status; }
  int square(int id) const { return e->piece[id].square; }
  int owner(int id) const { return status_side(e->piece[id].status); }
  bool reaches_king(int st, int from) const { return piece_attacks(e, st, from, king); }

  // The promotion forms of a move that check, promoting form first.
  void checking_forms(int id, int from, int to) {
    int st = status(id);
    int rule = promote_rule(st, from, to);
    int cap = captured_byte(e, to);
    if (rule >= 1 && reaches_king(promoted_status(st), to)) out->add(from, to, id, 1, cap);
    if (rule <= 1 && reaches_king(st, to)) out->add(from, to, id, 0, cap);
  }

  // Moves onto sq by side's pieces that attack it (`attackers`, their
  // squares), ascending id; with skip_checking the pieces that already
  // attack the king are left out.
  void checks_to(int sq, square_set attackers, bool skip_checking) {
    std::uint8_t ids[kMaxAttackers];
    int n = ids_on(e, attackers, ids);
    for (int i = n - 1; i >= 0; --i) {
      int id = ids[i];
      int from = square(id);
      if (skip_checking && reaches_king(status(id), from)) continue;
      checking_forms(id, from, sq);
    }
  }

  void slider_checks_to(const std::uint8_t* collected, int count, int sq, square_set attackers) {
    for (int i = 0; i < count; ++i) {
      int id = collected[i];
      if ((attackers & square_bit(square(id))) == 0) continue;
      checking_forms(id, square(id), sq);
    }
  }

  // The piece each kind's drop moves, and bit kind set for the kinds side
  // can drop with check at all: held, and not a pawn when side already has
  // an unpromoted pawn on the king's file.
  std::uint8_t hand_id[8] = {};
  unsigned droppable = 0;

  // Drops on sq, an empty square one step (or jump) from the king along the
  // step of `entry` (next_to) or further along a line of empty squares, so
  // a drop checks when its piece moves along the step at all (next to the
  // king, or on a knight square) or slides along it; rook first.
  void check_drops(int sq, int entry, bool next_to) {
    const drop_kinds& k = kDropKinds.kinds[side][entry];
    for (unsigned m = droppable & (next_to ? k.near : k.far); m != 0; m &= m - 1)
      out->add(side, sq, hand_id[__builtin_ctz(m)], 0, 0);
  }

  // The attacker's piece on sq stands between the king and one of its own
  // sliders: its moves off the line that do not check by themselves.
  void discovered_checks(int sq, int entry) {
    int step = kCheckTable[side][entry].step;
    int behind = sq - step;
    while (e->map[behind] == 0) behind -= step;
    int b = e->map[behind];
    if (b == kBorder || owner(b) != side || vector_kind(status(b), step) != 2) return;
    int id = e->map[sq];
    int st = status(id);
    for (const move_vector* v = move_vectors(st); v->step != 0; ++v) {
      if (v->step == step || v->step == -step) continue;
      int t = sq;
      for (;;) {
        t += v->step;
        int c = e->map[t];
        if (c == kBorder || (c != 0 && owner(c) == side)) break;
        int rule = promote_rule(st, sq, t);
        int cap = captured_byte(e, t);
        if (rule >= 1 && !reaches_king(promoted_status(st), t)) out->add(sq, t, id, 1, cap);
        if (rule <= 1 && !reaches_king(st, t)) out->add(sq, t, id, 0, cap);
        if (c != 0 || !v->slides) break;
      }
    }
  }

  // The squares that side attacks among those the generation looks at (the
  // lines and knight squares of the king); attackers_to is asked only there.
  square_set reach = 0;

  square_set attackers(int sq) const {
    return (reach & square_bit(sq)) != 0 ? attackers_to(e, side, sq) : 0;
  }

  void run() {
    int king_bit = kSquareSets.bit_of[king];
    square_set area = kSquareSets.knight_from[side][king_bit] | kSquareSets.orthogonal[king_bit] |
                      kSquareSets.diagonal[king_bit];
    reach = side_reach(e, side, area);
    bool pawn_blocked = e->hand[side][kPawn] > 0 && pawn_on_file(e, king, side);
    for (int kind = kRook; kind <= kPawn; ++kind) {
      if (e->hand[side][kind] <= 0) continue;
      int id = hand_piece_id(e, kind, side);
      hand_id[kind] = static_cast<std::uint8_t>(id);
      if (id != 0 && !(kind == kPawn && pawn_blocked)) droppable |= 1u << kind;
    }
    for (int entry = 0; entry < 10; ++entry) {
      const check_entry& ce = kCheckTable[side][entry];
      int step = ce.step;
      int sq = king - step;
      int c = e->map[sq];
      if (c == kBorder) continue;
      square_set attackers = this->attackers(sq);
      if (c != 0) {
        if (attackers == 0) continue;
        if (owner(c) == side) {
          discovered_checks(sq, entry);
        } else {
          checks_to(sq, attackers, true);
        }
        continue;
      }
      check_drops(sq, entry, true);
      if (attackers != 0) checks_to(sq, attackers, true);
      if (!is_slider_entry(entry)) continue;
      sq -= step;
      std::uint8_t collected[8];
      int count = 0;
      bool in_hand = false;
      for (int k : ce.slider_kinds) {
        if (k == 0) continue;
        // The kind's ids that stand on the board as side's, ascending.
        const kind_group& g = e->group[k];
        std::uint64_t ids = e->board_ids[side] & (((std::uint64_t{1} << g.count) - 1) << g.first);
        for (; ids != 0 && count < 8; ids &= ids - 1)
          collected[count++] = static_cast<std::uint8_t>(__builtin_ctzll(ids));
        if (e->hand[side][k] > 0) in_hand = true;
      }
      while (e->map[sq] == 0) {
        if (in_hand) check_drops(sq, entry, false);
        if (count > 0) {
          square_set on_line = this->attackers(sq);
          if (on_line != 0) slider_checks_to(collected, count, sq, on_line);
        }
        sq -= step;
      }
      c = e->map[sq];
      if (c == kBorder) continue;
      attackers = this->attackers(sq);
      if (attackers == 0) continue;
      if (owner(c) == side) {
        discovered_checks(sq, entry);
      } else {
        checks_to(sq, attackers, true);
      }
    }
  }
};

}  // namespace

move_cell* gen_checks(engine_position* e, int side, int king_square) {
  move_array moves;
  check_gen g{e, side, king_square, &moves};
  g.run();
  return gen::to_cells(moves);
}

move_cell* checking_moves_to(engine_position* e, int square, int king_square, int side) {
  move_array moves;
  check_gen g{e, side, king_square, &moves};
  g.checks_to(square, is_board_square(square) ? attackers_to(e, side, square) : 0, false);
  return gen::to_cells(moves);
}

namespace {

// entry_of[side][step + 22]: the check-table entry of side whose step it is,
// or -1.
struct entry_table {
  std::int8_t entry[2][45];
  entry_table() {
    for (auto& row : entry) {
      for (auto& x : row) x = -1;
    }
    for (int side = 0; side < 2; ++side) {
      for (int i = 0; i < 10; ++i)
        entry[side][kCheckTable[side][i].step + 22] = static_cast<std::int8_t>(i);
    }
  }
};

const entry_table g_entries;

}  // namespace

check_summary check_lines(const engine_position* e, int king_square, int attacker,
                          check_line out[10]) {
  for (int entry = 0; entry < 10; ++entry) out[entry] = check_line{};
  check_summary sum{0, 0, 0};
  // Each of the attacker's pieces on a line or a knight square of the king:
  // next to the king, or with nothing between, it gives check; with one
  // piece of the other side between it pins that piece.
  for (std::uint64_t ids = e->board_ids[attacker]; ids != 0; ids &= ids - 1) {
    int id = __builtin_ctzll(ids);
    const piece_entry& p = e->piece[id];
    int from = p.square;
    int step = kStepBetween.step[from][king_square];
    if (step == 0 || from == king_square) continue;
    int entry = g_entries.entry[attacker][step + 22];
    if (entry < 0) continue;
    int reach = kVectorReach.reach[p.status & 31][step + 22];
    if (reach == 0) continue;
    check_line& line = out[entry];
    if (from + step == king_square) {
      line.checker = static_cast<std::uint8_t>(id);
      line.sliding = reach == 2 ? 1 : 0;
      sum.checkers |= static_cast<std::uint16_t>(1u << entry);
      if (reach == 2) sum.sliding |= static_cast<std::uint16_t>(1u << entry);
      continue;
    }
    if (reach != 2) continue;
    int between = 0;
    int blocker = 0;
    for (int sq = from + step; sq != king_square && between < 2; sq += step) {
      if (e->map[sq] != 0) {
        ++between;
        blocker = e->map[sq];
      }
    }
    if (between == 0) {
      line.checker = static_cast<std::uint8_t>(id);
      line.sliding = 1;
      sum.checkers |= static_cast<std::uint16_t>(1u << entry);
      sum.sliding |= static_cast<std::uint16_t>(1u << entry);
    } else if (between == 1 && status_side(e->piece[blocker].status) != attacker) {
      line.pinned = static_cast<std::uint8_t>(blocker);
      line.pin_step = static_cast<std::int16_t>(-step);
      sum.pinned_ids |= std::uint64_t{1} << blocker;
    }
  }
  return sum;
}

int attack_count(const engine_position* e, int side, int square) {
  if (is_board_square(square)) return count_bits(attackers_to(e, side, square));
  int count = 0;
  for (std::uint64_t ids = e->board_ids[side]; ids != 0; ids &= ids - 1) {
    const piece_entry& p = e->piece[__builtin_ctzll(ids)];
    if (p.square != square && piece_attacks(e, p.status, p.square, square)) ++count;
  }
  return count;
}

int attackers_of(const engine_position* e, int side, int square, std::uint8_t out[kMaxAttackers]) {
  if (is_board_square(square)) return ids_on(e, attackers_to(e, side, square), out);
  int n = 0;
  // Highest id first, as the effect tables list them.
  for (std::uint64_t ids = e->board_ids[side]; ids != 0;) {
    int id = 63 - __builtin_clzll(ids);
    ids &= ~(std::uint64_t{1} << id);
    const piece_entry& p = e->piece[id];
    if (p.square != square && piece_attacks(e, p.status, p.square, square))
      out[n++] = static_cast<std::uint8_t>(id);
  }
  return n;
}

void attacked_near(const engine_position* e, int side, int king_square,
                   std::uint8_t out[kMailboxCells]) {
  std::memset(out, 0, kMailboxCells);
  if (!is_board_square(king_square)) return;
  for (square_set s = side_reach(e, side, king_box(king_square)); s != 0; s &= s - 1)
    out[kSquareSets.square_of[lowest_bit(s)]] = 1;
}

int attacked_neighbours(engine_position* e, int king_square, int side) {
  if (is_board_square(king_square)) {
    int bit = kSquareSets.bit_of[king_square];
    return count_bits(ring_reach(e, side, bit));
  }
  int count = 0;
  for (int entry = 0; entry < 8; ++entry) {
    int sq = king_square + kCheckTable[side][entry].step;
    if (is_board_square(sq) && attack_count(e, side, sq) != 0) ++count;
  }
  return count;
}

}  // namespace mox
