// The mate search: attacker and defender nodes, the futile-interposition
// test, the frontier estimate, the material test and the repetition test,
// under iterative deepening. The tree is kept between iterations, so each
// iteration repeats only the undecided part of it.
#include "solver/mate_search.h"

#include <cstring>

#include "solver/gen_list.h"
#include "solver/move_gen.h"
#include "solver/solver_cells.h"

namespace mox {
namespace {

// King-square weights of a defending first player by rank (1..9) and file
// (1..9); the second player's are the same rows in reverse rank order.
constexpr int kKingWeight[9][9] = {
    {1, 2, 2, 2, 2, 2, 2, 2, 1},          {1, 2, 2, 2, 2, 2, 2, 2, 1},
    {1, 2, 2, 2, 2, 2, 2, 2, 1},          {0, 0, 1, 1, 1, 1, 1, 0, 0},
    {-1, 0, 1, 1, 1, 1, 1, 0, -1},        {-1, 0, 1, 1, 1, 1, 1, 0, -1},
    {-1, 0, 0, 0, 0, 0, 0, 0, -1},        {-2, -2, 0, 0, 0, 0, 0, -2, -2},
    {-3, -3, -2, -1, -1, -1, -2, -3, -3},
};

// A cell's piece byte is mover id * 2 + promotes, so the shift drops the promotion bit and both
// forms of a move give the same id.
int cell_id(const move_cell* c) { return c->piece >> 1; }

// The first sibling after c that moves the same piece to the same square
// (the other promotion form of the same move), or null.
move_cell* twin_after(const move_cell* c) {
  // The scan starts behind c, so a twin standing earlier in the list is not found.
  for (move_cell* t = c->next; t != nullptr; t = t->next) {
    if (cell_id(t) == cell_id(c) && t->to == c->to) return t;
  }
  return nullptr;
}

// The snapshot byte of each board square (ban square rank*10 + file + 10
// to (rank - 1) * 9 + file - 1); 0 for the others, never read.
struct snapshot_index {
  std::uint8_t index[kMailboxCells];
  constexpr snapshot_index() : index{} {
    for (int rank = 1; rank <= 9; ++rank) {
      for (int file = 1; file <= 9; ++file) {
        // Square 21 (rank 1, file 1) maps to 0 and square 109 (rank 9, file 9) to 80.
        index[rank * 10 + file + 10] = static_cast<std::uint8_t>((rank - 1) * 9 + file - 1);
      }
    }
  }
  constexpr std::uint8_t operator[](int sq) const { return index[sq]; }
};

constexpr snapshot_index kSnapshotIndex;

// An attacker node's snapshot slot for `ply`, or -1 past the slots.
int snapshot_slot(int ply) {
  // Attacker nodes have odd plies, so plies 1, 3 and 5 use slots 0, 1 and 2. Ply 0 and below must
  // be refused first, since (0 - 1) / 2 would round to slot 0.
  if (ply < 1) return -1;
  int slot = (ply - 1) / 2;
  return slot < kSnapshotSlots ? slot : -1;
}

void take_snapshot(const engine_position* e, int ply, mate_context& ctx) {
  int slot = snapshot_slot(ply);
  if (slot < 0) return;
  std::uint8_t* out = ctx.snapshot[slot];
  // Rank by rank, file by file: an empty square holds 255 (the status of
  // the sentinel entry 0), a piece its status.
  std::memset(out, 255, 81);
  // Each pass handles the lowest set id of both sides together and clears that bit, so the cost
  // follows the number of pieces and not the 81 squares.
  for (std::uint64_t ids = e->board_ids[0] | e->board_ids[1]; ids != 0; ids &= ids - 1) {
    const piece_entry& p = e->piece[__builtin_ctzll(ids)];
    out[kSnapshotIndex[p.square]] = p.status;
  }
}

// 1 when the snapshot of the attacker node at `ply` equals the one four plies
// earlier.
int same_snapshot(int ply, const mate_context& ctx) {
  int now = snapshot_slot(ply);
  // Four plies back is two slots back: ply 5 is compared with ply 1. A ply without a slot counts
  // as no repetition.
  int before = snapshot_slot(ply - 4);
  if (now < 0 || before < 0) return 0;
  return std::memcmp(ctx.snapshot[now], ctx.snapshot[before], 81) == 0 ? 1 : 0;
}

// Keeps the rule that a fault result comes with a recorded fault: an earlier one is left as it is,
// because search_mate reads it to tell an exhausted pool from an internal fault.
int fault_result() {
  if (solver_fault() == kFaultNone) raise_solver_fault(kFaultInternal);
  return kResultFault;
}

}  // namespace

int piece_value(int promoted, int kind) { return gen::piece_value_of(promoted, kind); }

int king_weight(int defender, int square) {
  if (!is_board_square(square)) return 0;
  int rank = square / 10 - 1;
  int file = square % 10;
  // Turns the board round for the second player: square 95 is rank 8, file 5, which weighs 0 for
  // side 0, but becomes rank 2 and weighs 2 for side 1.
  if (defender == 1) rank = 10 - rank;
  return kKingWeight[rank - 1][file - 1];
}

// Ranks are 10 apart and files 1 apart, so the eight neighbours differ by 1, 9, 10 or 11. File 9
// and file 1 of the next rank differ by 2, so there is no wrap-around. A square is not adjacent to
// itself.
int adjacent(int a, int b) {
  switch (a - b) {
    case 1:
    case 9:
    case 10:
    case 11:
    case -1:
    case -9:
    case -10:
    case -11:
      return 1;
    default:
      return 0;
  }
}

// Scores an undecided position after a check: the fewer and cheaper the evasions, the higher the
// result. Two drops (2), a plain king move (4) and another piece taking an unpromoted pawn (3 + 0)
// sum to 9; with king weight 2 the estimate is 80 - 9 - 2 = 69. A plain move of another piece adds
// nothing.
int estimate_node(engine_position* e, const move_cell* check, const mate_context& ctx) {
  // A drop adds 1 (it is never the king's move nor a capture); a king move
  // 4 and a capture 3, each with the captured piece's value.
  int sum = 0;
  for (const move_cell* c = check->child; c != nullptr; c = c->next) {
    // A drop stores its side, 0 or 1, as the origin, while board squares start at 21.
    if (c->from < 21) {
      sum += 1;
      continue;
    }
    int cap = c->captured >> 1;
    bool king = cell_id(c) == ctx.defender_king;
    if (cap != 0) {
      sum += (king ? 4 : 3) + piece_value(c->captured & 1, e->piece[cap].status & kStatusKind);
    } else if (king) {
      sum += 4;
    }
  }
  int f = 80 - sum - king_weight(ctx.defender, e->piece[ctx.defender_king].square);
  // The limits keep an estimate within 11 to 119, the same range that defend_node keeps for the
  // values it passes up.
  if (f >= 120) return 119;
  if (f <= 10) return 11;
  return f;
}

// Returns 1 when the attacker's material is judged too small to mate, which lets attack_node drop
// the branch before generating checks. It looks at piece counts and kinds, and for the last rule
// at the squares around the king.
int no_mate_test(engine_position* e, const mate_context& ctx) {
  int total = 0;
  int on_board_count = 0;
  bool dragon = false;
  bool all_pawns = true;
  bool long_or_jumping = false;  // 飛 龍 角 馬, or an unpromoted 香 or 桂
  // Every piece of the attacker is on the board or in its hand.
  for (int kind = kKing; kind <= kPawn; ++kind) total += e->hand[ctx.attacker][kind];
  for (std::uint64_t ids = e->board_ids[ctx.attacker]; ids != 0; ids &= ids - 1) {
    const piece_entry& p = e->piece[__builtin_ctzll(ids)];
    ++total;
    ++on_board_count;
    int kind = p.status & kStatusKind;
    bool promoted = p.status & kStatusPromoted;
    if (kind == kRook && promoted) dragon = true;
    if (kind != kPawn || promoted) all_pawns = false;
    if (kind == kRook || kind == kBishop || (!promoted && (kind == kLance || kind == kKnight))) {
      long_or_jumping = true;
    }
  }
  int hand_pawns = e->hand[ctx.attacker][kPawn];
  int hand_knights = e->hand[ctx.attacker][kKnight];
  if (total <= 1) return 1;
  if (on_board_count == 0) return 1;
  // One piece other than a dragon on the board, and nothing but pawns in hand: a gold with three
  // pawns in hand gives total 4 == 3 + 1.
  if (on_board_count == 1 && !dragon && total == hand_pawns + 1) return 1;
  // The sum equals total only if the hand holds nothing but pawns and knights; the board pieces
  // are all unpromoted pawns.
  if (all_pawns && hand_pawns + hand_knights + on_board_count == total) return 1;
  if (hand_pawns + on_board_count == total && !long_or_jumping &&
      attacked_neighbours(e, e->piece[ctx.defender_king].square, ctx.attacker) == 0) {
    return 1;
  }
  return 0;
}

// Searches the attacker's checks and returns the best value among them: mate as soon as one check
// mates, no mate when none is left, otherwise the highest undecided value. ctx.ply is restored on
// these results but not on a stop or fault, which end the whole search.
int attack_node(engine_position* e, move_cell* node, mate_context& ctx, int skip_square) {
  // The interrupt is polled when the countdown is at 0, then interval further nodes pass before
  // the next poll.
  if (e->countdown != 0) {
    --e->countdown;
  } else {
    if (e->interrupt != nullptr && e->interrupt() != 0) return kResultStop;
    e->countdown = e->interval;
  }
  ++ctx.ply;
  ++ctx.nodes;
  if (ctx.ply != 1 && no_mate_test(e, ctx)) {
    --ctx.ply;
    return kResultNoMate;
  }
  // The snapshot has to be stored before the comparison below reads it. Below depth 5 none is
  // taken, as a repetition needs the one from four plies earlier.
  if (ctx.depth >= 5) take_snapshot(e, ctx.ply, ctx);
  if (ctx.ply >= 5 && ctx.depth >= 5 && same_snapshot(ctx.ply, ctx)) {
    --ctx.ply;
    return kResultNoMate;
  }
  if (node->child == nullptr) {
    move_cell* list = gen_checks(e, ctx.attacker, e->piece[ctx.defender_king].square);
    if (list == nullptr) {
      if (solver_fault() != kFaultNone) return kResultFault;
      --ctx.ply;
      return kResultNoMate;
    }
    node->child = list;
  } else {
    // Children kept from an earlier iteration carry their values, so they are put in order again
    // instead of being generated.
    sort_children(node);
  }
  int best = kResultNoMate;
  for (move_cell* c = node->child; c != nullptr;) {
    // The futile-interposition test has already searched the moves onto this square; defend_node
    // left its result in node->value, and the check takes it over without a search. A skip_square
    // of 0 matches no move.
    if (c->to == skip_square) {
      c->value = node->value;
      if (c->value > best) best = c->value;
      c = c->next;
      continue;
    }
    // Mate by a dropped pawn is illegal in shogi, so defend_node must know about the drop to turn
    // such a mate into a refutation.
    int pawn_drop = c->from < 21 && (e->piece[cell_id(c)].status & kStatusKind) == kPawn ? 1 : 0;
    if (ctx.ply == 1 && e->progress != nullptr) {
      e->progress(e, c, ctx.depth, static_cast<std::int64_t>(ctx.nodes));
    }
    int refutation = 0;
    make_id(e, c);
    int r = defend_node(e, c, pawn_drop, &refutation, ctx);
    // The move is taken back before the result is looked at, so a stop also leaves the position as
    // it was.
    if (re_move_id(e, c) != 0) return kResultFault;
    if (r <= kResultStop) return r;
    if (r == kResultMate) {
      if (free_brs(c, node) != 0) return kResultFault;
      c->value = kResultMate;
      --ctx.ply;
      return kResultMate;
    }
    if (r == kResultNoMate) {
      // The refuting evasion landed on the square the check moved to, so it captured the checking
      // piece. It would capture the other promotion form as well, and the twin goes without a
      // search. It must go before c, from which it is found. The negative refutation codes match
      // no square.
      if (c->to == refutation) {
        move_cell* twin = twin_after(c);
        if (twin != nullptr && free_self(twin, node) == nullptr) return kResultFault;
      }
      move_cell* at = free_self(c, node);
      if (at == nullptr) return kResultFault;
      c = at->next;
      continue;
    }
    c->value = r;
    // Only the subtree is given up: the move and its value stay, and the evasions are generated
    // again when it is next searched.
    if (pool_low()) free_children(c);
    if (r > best) best = r;
    if (c->to == refutation) {
      move_cell* twin = twin_after(c);
      if (twin != nullptr) {
        if (c->next != twin) {
          // Relinks the twin straight behind c, so c, a, b, twin, d becomes c, twin, a, b, d. The
          // twin shares c's value and the loop goes on with a.
          move_cell* before = c;
          while (before->next != twin) before = before->next;
          before->next = twin->next;
          twin->next = c->next;
          c->next = twin;
        }
        twin->value = r;
        free_children(twin);
        c = twin->next;
        continue;
      }
    }
    c = c->next;
  }
  --ctx.ply;
  return best;
}

// Answers one check, already made on the board. It returns mate when no evasion holds, no mate at
// the first one that does, and otherwise a value from the first undecided one. refutation receives
// that evasion's destination, or -1 for a mate by pawn drop, -2 for an estimate, -3 for a check
// that leaves the attacker's own king attacked.
int defend_node(engine_position* e, move_cell* check, int pawn_drop, int* refutation,
                mate_context& ctx) {
  ++ctx.nodes;
  ++ctx.ply;
  if (ctx.attacker_king != 0) {
    int ks = e->piece[ctx.attacker_king].square;
    if (is_board_square(ks) && attack_count(e, ctx.defender, ks) != 0) {
      *refutation = -3;
      --ctx.ply;
      return kResultNoMate;
    }
  }
  int king_sq = e->piece[ctx.defender_king].square;
  if (check->child == nullptr) {
    move_cell* list = gen_evasions(e, king_sq);
    if (list == nullptr) {
      if (solver_fault() != kFaultNone) return kResultFault;
      --ctx.ply;
      if (pawn_drop) {
        *refutation = -1;
        return kResultNoMate;
      }
      return kResultMate;
    }
    check->child = list;
  }
  // At depth 1 this node has ply 2 and is estimated, but only if some evasion moves a board piece.
  // When all are drops the search goes on past the depth, since they may prove futile.
  if (ctx.ply > ctx.depth) {
    for (const move_cell* c = check->child; c != nullptr; c = c->next) {
      if (c->from >= 21) {
        *refutation = -2;
        --ctx.ply;
        return estimate_node(e, check, ctx);
      }
    }
  }
  // Squares already given the futile-interposition test, with their results.
  int tested_square[8] = {};
  int tested_result[8] = {};
  int tested = 0;
  for (move_cell* c = check->child; c != nullptr;) {
    if (c->value == kResultMate) {
      c = c->next;
      continue;
    }
    int test = kResultNoMate;
    // Only a drop without a subtree is tested. The result depends on the square and not on the
    // piece dropped, so further drops there reuse it.
    if (c->child == nullptr && c->from < 21) {
      int found = -1;
      for (int i = 0; i < tested; ++i) {
        if (tested_square[i] == c->to) found = i;
      }
      if (found >= 0) {
        test = tested_result[found];
      } else {
        int n = attack_count(e, ctx.defender, c->to);
        // The drop may be futile if no defender's piece guards the square, or if the only guard is
        // the king beside it and a second attacker keeps the king from recapturing.
        if (n == 0 ||
            (n == 1 && adjacent(c->to, king_sq) && attack_count(e, ctx.attacker, c->to) > 1)) {
          test = dmy_attak(e, c->to, ctx);
          // A stop or a fault inside the test ends the search at once.
          if (test <= kResultStop) return test;
          if (tested < 8) {
            tested_square[tested] = c->to;
            tested_result[tested] = test;
            ++tested;
          }
        }
      }
    }
    if (test == kResultMate) {
      // A futile drop is removed from the list, so it neither appears in the mate tree nor counts
      // among the mated evasions below.
      move_cell* at = free_self(c, check);
      if (at == nullptr) return kResultFault;
      c = at->next;
      continue;
    }
    make_id(e, c);
    int skip = 0;
    // An undecided test result must be in c->value before attack_node runs, which hands it to the
    // checks on the skipped square.
    if (test != kResultNoMate) {
      c->value = test;
      skip = c->to;
    }
    int r = attack_node(e, c, ctx, skip);
    if (re_move_id(e, c) != 0) return kResultFault;
    if (r <= kResultStop) return r;
    if (r == kResultNoMate) {
      *refutation = c->to;
      --ctx.ply;
      return kResultNoMate;
    }
    if (r == kResultMate) {
      c->value = kResultMate;
      c = c->next;
      continue;
    }
    c->value = r;
    // The evasion that held goes first, so the next iteration tries it before the others.
    move_to_front(c, check);
    *refutation = c->to;
    if (pool_low()) free_children(c);
    // Each evasion already known to be mated adds 3, as less is left to prove: a value of 60 with
    // two such siblings becomes 66.
    int v = r;
    for (const move_cell* s = check->child; s != nullptr; s = s->next) {
      if (s->value == kResultMate) v += 3;
    }
    if (v < 11) v = 11;
    if (v > 119) v = 119;
    --ctx.ply;
    return v;
  }
  --ctx.ply;
  return kResultMate;
}

// Tests whether the attacker still mates by moving onto the interposition square. The drop itself
// is not made, so the square is empty and nothing is captured. The ply goes down by one because
// defend_node raises it again: called from ply 2, the replies are searched at ply 2 too. The
// temporary head owns the move list and is freed on each way out.
int dmy_attak(engine_position* e, int square, mate_context& ctx) {
  ++ctx.nodes;
  --ctx.ply;
  move_cell* head = dmy_cell();
  if (head == nullptr) return kResultFault;
  head->child = checking_moves_to(e, square, e->piece[ctx.defender_king].square, ctx.attacker);
  // Unlike in attack_node, an empty list here is a fault and not a no-mate result.
  if (head->child == nullptr) {
    free_cell_tree(head);
    if (solver_fault() != kFaultNone) return kResultFault;
    engine_message("dmy_attak 失敗\n");
    return fault_result();
  }
  int best = kResultNoMate;
  for (move_cell* c = head->child; c != nullptr;) {
    if (move_id(e, c) != 0) {
      free_cell_tree(head);
      return kResultFault;
    }
    int refutation = 0;
    int r = defend_node(e, c, 0, &refutation, ctx);
    if (re_move_id(e, c) != 0) {
      free_cell_tree(head);
      return kResultFault;
    }
    if (r <= kResultStop) {
      free_cell_tree(head);
      return r;
    }
    if (r == kResultMate) {
      free_cell_tree(head);
      ++ctx.ply;
      return kResultMate;
    }
    if (r > best) best = r;
    if (c->to == refutation) {
      move_cell* twin = twin_after(c);
      if (twin != nullptr && free_self(twin, head) == nullptr) {
        free_cell_tree(head);
        return kResultFault;
      }
    }
    // Each move is released once searched; only the best value outlives the test.
    move_cell* at = free_self(c, head);
    if (at == nullptr) {
      free_cell_tree(head);
      return kResultFault;
    }
    c = at->next;
  }
  ++ctx.ply;
  free_cell_tree(head);
  return best;
}

// Deepens by two plies, one check and one answer, until the root is decided or the limit is
// passed. Running out of depth leaves out->depth at -1 with kMateNotFound, whereas a proven
// absence of mate reports the depth that proved it. A limit below 1 searches nothing.
int search_mate(engine_position* e, int limit, mate_outcome* out) {
  *out = mate_outcome{};
  clear_solver_fault();
  int attacker = e->side;
  if (attacker != 0 && attacker != 1) return kMateBadPosition;
  mate_context ctx;
  ctx.attacker = attacker;
  ctx.defender = other_side(attacker);
  ctx.defender_king = king_id(e, ctx.defender);
  ctx.attacker_king = king_id(e, attacker);
  if (ctx.defender_king == 0 || !is_board_square(e->piece[ctx.defender_king].square))
    return kMateBadPosition;
  move_cell* root = dmy_cell();
  if (root == nullptr) return kMatePoolExhausted;
  root->value = 0;
  if (limit > kMateDepthLimit) limit = kMateDepthLimit;
  int status = kMateNotFound;
  out->depth = -1;
  for (int depth = 1; depth <= limit; depth += 2) {
    ctx.depth = depth;
    ctx.ply = 0;
    int r = attack_node(e, root, ctx, 0);
    if (r == kResultMate) {
      out->tree = root->child;
      // The tree passes to the caller, so it is detached before the root cell is returned. On the
      // other outcomes the whole tree is freed below.
      root->child = nullptr;
      ret_cell(root);
      root = nullptr;
      out->depth = depth;
      status = kMateFound;
      break;
    }
    if (r == kResultNoMate || r == kResultStop || r == kResultFault) {
      out->depth = depth;
      status = r == kResultNoMate                      ? kMateNotFound
               : r == kResultStop                      ? kMateStopped
               : solver_fault() == kFaultPoolExhausted ? kMatePoolExhausted
                                                       : kMateInternalFault;
      break;
    }
    root->value = r;
  }
  if (root != nullptr) free_cell_tree(root);
  out->nodes = ctx.nodes;
  return status;
}

}  // namespace mox
