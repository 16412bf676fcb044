// The defender's moves out of check: captures of the checker, king moves
// and interpositions, in the order the mate search tries them.
#include "core/square_sets.h"
#include "core/vector_lists.h"
#include "solver/gen_list.h"
#include "solver/move_gen.h"
#include "solver/solver_cells.h"

namespace mox {
namespace {

using gen::move_array;

// The king's moves in the order they are tried, its vector list: for each
// side the step of each place, and for each set of ring bits (ring_bits)
// the same squares as bits by place; and the ring bit of the square
// straight away from a checker on each check-table entry.
struct king_places {
  std::int8_t step[2][8];
  std::uint8_t by_place[2][256];
  std::uint8_t away[2][8];
  constexpr king_places() : step{}, by_place{}, away{} {
    for (int side = 0; side < 2; ++side) {
      const move_vector* v = vector_lists::kByStatus[kKing | (side ? kStatusSecond : 0)];
      for (int i = 0; i < 8; ++i) step[side][i] = static_cast<std::int8_t>(v[i].step);
      for (int ring = 0; ring < 256; ++ring) {
        for (int i = 0; i < 8; ++i) {
          if ((ring >> ray_direction(v[i].step)) & 1)
            by_place[side][ring] |= static_cast<std::uint8_t>(1u << i);
        }
      }
      for (int entry = 0; entry < 8; ++entry)
        away[side][entry] = static_cast<std::uint8_t>(ray_direction(kCheckTable[side][entry].step));
    }
  }
};

constexpr king_places kKingPlaces;

// kinds[side][rank]: bit 7 - kind set for the kinds whose unpromoted piece
// of side may be dropped on a square of that rank (drop_rank_ok).
struct drop_ranks {
  std::uint8_t kinds[2][10];
  constexpr drop_ranks() : kinds{} {
    for (int side = 0; side < 2; ++side) {
      for (int rank = 1; rank <= 9; ++rank) {
        for (int kind = kRook; kind <= kPawn; ++kind) {
          if (drop_rank_ok(make_status(kind, side, 0), rank * 10 + 11))
            kinds[side][rank] |= static_cast<std::uint8_t>(1u << (7 - kind));
        }
      }
    }
  }
};

constexpr drop_ranks kDropRanks;

struct evasion_gen {
  engine_position* e;
  int king;  // square of the defending king
  int king_id;
  int defender;
  int attacker;
  check_line lines[10];
  check_summary summary;  // which lines hold a checker or a pin
  square_set hit;         // the squares around the king that the attacker attacks

  int status(int id) const { return e->piece[id].status; }
  int square(int id) const { return e->piece[id].square; }

  int pin_step(int id) const {
    if (((summary.pinned_ids >> id) & 1) == 0) return 0;
    for (const check_line& l : lines) {
      if (l.pinned == id) return l.pin_step;
    }
    return 0;
  }

  // The defender's pieces (not the king) that attack sq, descending id, each
  // in its promotion forms; a pinned piece only along its pin line.
  template <class Out>
  void moves_to_square(int sq, Out* out) const {
    std::uint8_t ids[kMaxAttackers];
    int n = attackers_of(e, defender, sq, ids);
    moves_of(ids, n, sq, captured_byte(e, sq), out);
  }

  // The moves onto sq of the attackers ids[0..n), as moves_to_square; cap
  // is the captured byte of the square.
  template <class Out>
  void moves_of(const std::uint8_t* ids, int n, int sq, int cap, Out* out) const {
    for (int i = 0; i < n; ++i) {
      int id = ids[i];
      if (id == king_id) continue;
      int from = square(id);
      int pin = pin_step(id);
      if (pin != 0) {
        int s = step_between(from, sq);
        if (s != pin && s != -pin) continue;
      }
      int rule = promote_rule(status(id), from, sq);
      if (rule >= 1) out->add(from, sq, id, 1, cap);
      if (rule <= 1) out->add(from, sq, id, 0, cap);
    }
  }

  // King moves onto squares the attacker does not attack, never straight
  // away from a sliding checker; captures first by the captured value.
  void king_moves(move_array* out) const {
    // The squares around the king on the board that are not the defender's,
    // not attacked and not straight away from a sliding checker.
    int bit = kSquareSets.bit_of[king];
    unsigned open = ring_bits(kSquareSets.king_from[bit] & ~e->side_squares[defender] & ~hit, bit);
    for (unsigned away = summary.checkers & summary.sliding & 0xff; away != 0; away &= away - 1)
      open &= ~(1u << kKingPlaces.away[attacker][__builtin_ctz(away)]);
    if (open == 0) return;
    // The open squares by their place in the king's vector list.
    unsigned places = kKingPlaces.by_place[defender][open];
    const std::int8_t* step = kKingPlaces.step[defender];
    std::uint8_t caps[8];
    int caps_value[8];
    int n_caps = 0;
    unsigned plain = places;
    for (unsigned p = places; p != 0; p &= p - 1) {
      int t = king + step[__builtin_ctz(p)];
      if (e->map[t] == 0) continue;
      plain &= ~(p & -p);
      // A capture goes in front of every placed capture of equal or lower
      // value, so among equals the later one comes first.
      int value = captured_value(e->map[t]);
      int at = 0;
      while (at < n_caps && caps_value[at] > value) ++at;
      for (int j = n_caps; j > at; --j) {
        caps[j] = caps[j - 1];
        caps_value[j] = caps_value[j - 1];
      }
      caps[at] = static_cast<std::uint8_t>(t);
      caps_value[at] = value;
      ++n_caps;
    }
    for (int i = 0; i < n_caps; ++i)
      out->add(king, caps[i], king_id, 0, captured_byte(e, caps[i]));
    for (; plain != 0; plain &= plain - 1)
      out->add(king, king + step[__builtin_ctz(plain)], king_id, 0, 0);
  }

  int captured_value(int id) const {
    int st = status(id);
    return gen::piece_value_of((st & kStatusPromoted) ? 1 : 0, st & kStatusKind);
  }

  // The defender's kinds in hand (bit 7 - kind, so that the pawn comes
  // first in rising bit order), with the id each drop moves.
  struct hand_kinds {
    std::uint8_t id[8];
    unsigned kinds = 0;
  };

  hand_kinds held() const {
    hand_kinds h;
    for (int kind = kRook; kind <= kPawn; ++kind) {
      if (e->hand[defender][kind] <= 0) continue;
      int id = hand_piece_id(e, kind, defender);
      if (id == 0) continue;
      h.id[kind] = static_cast<std::uint8_t>(id);
      h.kinds |= 1u << (7 - kind);
    }
    return h;
  }

  // The drops of the kinds h onto the board square sq when it is empty,
  // pawn first, each kind that can move from there (drop_ok); a pawn not on
  // a file where `pawns` (the defender's unpromoted pawns) has one.
  void defence_drops(const hand_kinds& h, square_set pawns, int sq, move_array* out) const {
    if (e->map[sq] != 0) return;
    unsigned kinds = h.kinds & kDropRanks.kinds[defender][sq / 10 - 1];
    if ((kinds & 1u) != 0 && (pawns & kSquareSets.file[sq % 10 - 1] & ~square_bit(sq)) != 0)
      kinds &= ~1u;  // the pawn
    for (; kinds != 0; kinds &= kinds - 1)
      out->add(defender, sq, h.id[7 - __builtin_ctz(kinds)], 0, 0);
  }

  // Drops and board moves onto the squares between the king and a sliding
  // checker, each square's drops and moves a run, from the king outward;
  // then, from the king outward, the run of drops of a square that one
  // defender's piece guards, and both runs of a square that two or more
  // guard, are brought to the front (the king counts as a guard). So the
  // fronted runs come first, the one fronted last first, and the others
  // follow in their own order.
  void interpositions(int entry, move_array* out) const {
    int step = kCheckTable[attacker][entry].step;
    int checker_sq = square(lines[entry].checker);
    // Up to seven squares, each with its guards.
    std::uint8_t squares[8];
    std::uint8_t guard_ids[8][kMaxAttackers];
    int guards[8];
    int count = 0;
    for (int sq = king - step; sq != checker_sq && count < 8; sq -= step) {
      squares[count] = static_cast<std::uint8_t>(sq);
      guards[count] = attackers_of(e, defender, sq, guard_ids[count]);
      ++count;
    }
    hand_kinds h = held();
    square_set pawns = e->mover_squares[defender][kMovesPawn];
    for (int i = count - 1; i >= 0; --i) {
      if (guards[i] == 0) continue;
      defence_drops(h, pawns, squares[i], out);
      if (guards[i] >= 2) moves_of(guard_ids[i], guards[i], squares[i], 0, out);
    }
    for (int i = 0; i < count; ++i) {
      if (guards[i] == 0) defence_drops(h, pawns, squares[i], out);
      if (guards[i] <= 1) moves_of(guard_ids[i], guards[i], squares[i], 0, out);
    }
  }

  // Returns false after the internal fault of a king that is not in check.
  bool run(move_array* out) {
    // The check lines find every attacker of the king's square: each line
    // and knight square holds at most one.
    summary = check_lines(e, king, attacker, lines);
    hit = ring_reach(e, attacker, kSquareSets.bit_of[king]);
    if (summary.checkers == 0) {
      engine_message("\n>>>ERROR: 相手の利きのない点を守っている <<<\n");
      raise_solver_fault(kFaultInternal);
      return false;
    }
    int first = __builtin_ctz(summary.checkers);
    if ((summary.checkers & (summary.checkers - 1)) != 0) {  // two checkers
      king_moves(out);
      return true;
    }
    moves_to_square(square(lines[first].checker), out);
    if (((summary.sliding >> first) & 1) == 0) {
      king_moves(out);
      return true;
    }
    square_set around = hit & kSquareSets.king_from[kSquareSets.bit_of[king]];
    if ((around & (around - 1)) != 0) {  // more than one square around is attacked
      king_moves(out);
      interpositions(first, out);
      return true;
    }
    move_array km;
    king_moves(&km);
    int lead = 0;
    while (lead < km.n && km.m[lead].captured != 0) ++lead;
    for (int i = 0; i < lead; ++i) out->add(km.m[i]);
    interpositions(first, out);
    for (int i = lead; i < km.n; ++i) out->add(km.m[i]);
    return true;
  }
};

}  // namespace

move_cell* gen_evasions(engine_position* e, int king_square) {
  int king_id = e->map[king_square];
  if (king_id == 0 || king_id == kBorder || (e->piece[king_id].status & kStatusKind) != kKing) {
    engine_message("\n>>>ERROR: 相手の利きのない点を守っている <<<\n");
    raise_solver_fault(kFaultInternal);
    return nullptr;
  }
  // Every table of the generator is filled before it is read.
  evasion_gen g;
  g.e = e;
  g.king = king_square;
  g.king_id = king_id;
  g.defender = status_side(e->piece[king_id].status);
  g.attacker = other_side(g.defender);
  move_array moves;
  if (!g.run(&moves)) return nullptr;
  return gen::to_cells(moves);
}

}  // namespace mox
