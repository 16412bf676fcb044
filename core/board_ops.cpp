// Board-array primitives: hands, taking and putting pieces, and making and
// unmaking move records. See board_ops.h for the place codes and the hand
// layout.
#include "core/board_ops.h"

#include <utility>

namespace mox {
namespace {

// Changes a position piece by piece and builds whole moves from such steps. board_apply_move and
// board_undo_move split a record into its places and call board_move_piece, which lifts the piece
// with board_take and sets it down with board_put; for a hand these pass on to hand_take and
// hand_add. A move that fails leaves the caller's board as it was, since the work is done on a
// copy or the saved board is put back. Making or unmaking a move does not touch the side to move
// in word 120.
constexpr int kPlaceBoard = 0;
constexpr int kPlaceHand = 1;
constexpr int kPlaceBox = 2;

// Per-slot limits of the canonical layout by kind (pawns per slot).
constexpr int kSlotLimit[8] = {2, 2, 2, 4, 4, 4, 4, 9};

int entry_kind(board_word entry) { return entry / 10 % 10; }
int entry_count(board_word entry) { return entry % 10; }

// An entry that really holds pieces (a count digit of 0 is treated as empty,
// so that decrementing it can never turn it into an entry of another kind).
bool entry_holds(board_word entry) { return entry >= 0 && entry_count(entry) > 0; }

board_word* hand_words(board_array& board, int side) { return &board.w[kHandBase[side]]; }

}  // namespace

// Slot 0 of a hand is accepted because it stands for any slot, not for a stored entry. The piece
// box has no coordinates, so a and b are not looked at there.
bool place_valid(int a, int b, int where) {
  switch (where) {
    case kPlaceBoard:
      return a >= 1 && a <= 9 && b >= 1 && b <= 9;
    case kPlaceHand:
      return a >= 0 && a <= kHandSlots && (b == 0 || b == 1);
    case kPlaceBox:
      return true;
    default:
      return false;
  }
}

void split_place(square_code place, int& a, int& b, int& where) {
  // A negative code gets where -1, which place_valid refuses, so a record with an unset place ends
  // in kBoardBadPlace. Otherwise 760 gives file 7, rank 6 on the board, and 311 gives slot 3 of
  // the second player's hand.
  if (place < 0) {
    a = b = 0;
    where = -1;
    return;
  }
  a = place / 100;
  b = place / 10 % 10;
  where = place % 10;
}

void board_clear(board_array& board) {
  // This covers word 120 too, so the side to move is not set afterwards and must be given
  // separately.
  for (auto& word : board.w) word = kNoPiece;
}

void even_game_board(board_array& board) {
  board_clear(board);
  // The first player's back rank, file 9 to file 1, and his rook and bishop;
  // the second player's pieces stand point-symmetric to them.
  static constexpr int kBackRank[9] = {kLance,  kKnight, kSilver, kGold,  kKing,
                                       kGold,   kSilver, kKnight, kLance};
  for (int side = 0; side < 2; ++side) {
    auto square = [side](int file, int rank) {
      // Both coordinates are subtracted from 10: the first player's bishop on 8,8 becomes the
      // second player's on 2,2.
      return side == 0 ? std::pair{file, rank} : std::pair{10 - file, 10 - rank};
    };
    auto place = [&](int kind, int file, int rank) {
      auto [f, r] = square(file, rank);
      (void)board_move_piece(board, make_piece(side, kind, 0), f, r, kPlaceBoard, 0, 0,
                             kPlaceBox);
    };
    for (int i = 0; i < 9; ++i) place(kBackRank[i], 9 - i, 9);
    place(kBishop, 8, 8);
    place(kRook, 2, 8);
    for (int file = 1; file <= 9; ++file) place(kPawn, file, 7);
  }
}

// Packs the places in the form that split_place takes apart, without checking them: file 7, rank
// 6, where 0 becomes 760.
void make_move_record(move_record& out, int from_file, int from_rank, int from_where,
                      board_word piece_before, int to_file, int to_rank, int to_where,
                      board_word piece_after, board_word captured) {
  out.to = static_cast<board_word>(to_file * 100 + to_rank * 10 + to_where);
  out.piece_after = piece_after;
  out.from = static_cast<board_word>(from_file * 100 + from_rank * 10 + from_where);
  out.piece_before = piece_before;
  out.captured = captured;
}

board_word board_get(const board_array& board, int a, int b, int where) {
  if (where == kPlaceBoard) {
    if (!place_valid(a, b, where)) return kNoPiece;
    return board.w[a * 10 + b];
  }
  if (where == kPlaceHand) {
    if (a < 0 || a > kHandSlots) return kNoPiece;
    board_word entry = board.w[kHandBase[b == 0 ? 0 : 1] + a];
    if (entry < 0) return kNoPiece;
    // The count digit is cleared, which leaves the code of an unpromoted piece: an entry of 173,
    // three pawns of the second player, reads as 170.
    return static_cast<board_word>(entry / 10 * 10);
  }
  return kNoPiece;
}

// Removes one piece of the kind and returns its unpromoted code with the side of the hand entry.
// Only the kind of the piece argument matters, not its side or promotion. The result can be 0, the
// first player's king, so callers must test for a negative value and not for zero.
board_word hand_take(board_array& board, board_word piece, int slot, int side) {
  if (!piece_code_valid(piece) || (side != 0 && side != 1) || slot < 0 || slot > kHandSlots) {
    return kNoPiece;
  }
  board_word* hand = hand_words(board, side);
  const int kind = piece_kind_of(piece);
  int used = 0;
  if (slot != 0 && entry_holds(hand[slot]) && entry_kind(hand[slot]) == kind) {
    used = slot;
  } else {
    // slot 0, or a named slot that does not hold the kind: the highest slot of the kind.
    for (int s = kHandSlots; s >= 1; --s) {
      if (entry_holds(hand[s]) && entry_kind(hand[s]) == kind) {
        used = s;
        break;
      }
    }
  }
  if (used == 0) return kNoPiece;
  board_word entry = hand[used];
  // The last piece clears the slot, since an entry with count 0 would not be negative and so would
  // not pass for a free slot. Otherwise 73 becomes 72.
  hand[used] = entry_count(entry) == 1 ? kNoPiece : static_cast<board_word>(entry - 1);
  return static_cast<board_word>(entry / 10 * 10);
}

// Adds one piece to a list in canonical layout: kings in slot 1, pawns in slots 2 and 3, the other
// kinds from slot 4 upwards in kind order, one slot each. Six kinds share the six slots 4 to 9, so
// a kind not yet present still finds room.
void hand_insert(board_word* list, int side, int kind) {
  const board_word base = static_cast<board_word>(side * 100 + kind * 10);
  if (kind == kKing) {
    list[1] = list[1] < 0 ? static_cast<board_word>(base + 1) : static_cast<board_word>(base + 2);
    return;
  }
  if (kind == kPawn) {
    for (int s = 2; s <= 3; ++s) {
      if (list[s] < 0) {
        list[s] = static_cast<board_word>(base + 1);
        return;
      }
      if (entry_count(list[s]) < 9) {
        ++list[s];
        return;
      }
    }
    return;  // both pawn slots full: the piece is dropped
  }
  if (kind < kRook || kind > kLance) return;
  int s = 4;
  for (; s <= kHandSlots; ++s) {
    if (list[s] < 0 || entry_kind(list[s]) == kind) break;
    if (entry_kind(list[s]) > kind) {
      // Open a slot here: the entries up to slot 8 move one up.
      for (int t = kHandSlots; t > s; --t) list[t] = list[t - 1];
      list[s] = kNoPiece;
      break;
    }
  }
  if (s > kHandSlots) return;  // a list not in canonical layout with no room left
  if (list[s] < 0) {
    list[s] = static_cast<board_word>(base + 1);
  } else if (entry_count(list[s]) < kSlotLimit[kind]) {
    ++list[s];
  }
}

// Tries the named slot first, then any slot that already counts the kind, and rebuilds the hand
// only if neither works. The entry gets the side of the hand, not that of the piece, which is how
// a captured piece changes owner.
int hand_add(board_array& board, board_word piece, int slot, int side) {
  if (!piece_code_valid(piece)) return kBoardBadPiece;
  if ((side != 0 && side != 1) || slot < 0 || slot > kHandSlots) return kBoardBadPlace;
  board_word* hand = hand_words(board, side);
  const int kind = piece_kind_of(piece);
  if (slot != 0) {
    if (hand[slot] < 0) {
      hand[slot] = static_cast<board_word>(side * 100 + kind * 10 + 1);
      return kBoardOk;
    }
    if (entry_kind(hand[slot]) == kind && entry_count(hand[slot]) < 9) {
      ++hand[slot];
      return kBoardOk;
    }
  }
  for (int s = 1; s <= kHandSlots; ++s) {
    if (entry_holds(hand[s]) && entry_kind(hand[s]) == kind && entry_count(hand[s]) < 9) {
      ++hand[s];
      return kBoardOk;
    }
  }
  // No slot can count it: rebuild the hand in canonical layout.
  board_word fresh[10];
  for (auto& word : fresh) word = kNoPiece;
  for (int k = 0; k < 8; ++k) {
    const board_word probe = static_cast<board_word>(k * 10);
    while (hand_take(board, probe, 0, side) >= 0) hand_insert(fresh, side, k);
  }
  hand_insert(fresh, side, kind);
  for (int i = 0; i < 10; ++i) hand[i] = fresh[i];
  return kBoardOk;
}

// On the board the piece argument is ignored and whatever stands there is lifted, -1 for an empty
// square. In a hand it selects the kind, with a as the slot and b as the side.
board_word board_take(board_array& board, board_word piece, int a, int b, int where) {
  if (!place_valid(a, b, where)) return kNoPiece;
  if (where == kPlaceBoard) {
    board_word taken = board.w[a * 10 + b];
    board.w[a * 10 + b] = kNoPiece;
    return taken;
  }
  if (where == kPlaceHand) return hand_take(board, piece, a, b);
  return kNoPiece;
}

int board_put(board_array& board, board_word piece, int a, int b, int where) {
  if (!place_valid(a, b, where)) return kBoardBadPlace;
  if (where == kPlaceBoard) {
    if (piece != kNoPiece && !piece_code_valid(piece)) return kBoardBadPiece;
    // Overwrites any occupant without a trace, so a capture has to be lifted first. kNoPiece is
    // allowed here and empties the square.
    board.w[a * 10 + b] = piece;
    return kBoardOk;
  }
  if (where == kPlaceHand) return hand_add(board, piece, a, b);
  return kBoardOk;
}

int board_move_piece(board_array& board, board_word piece, int to_a, int to_b, int to_where,
                     int from_a, int from_b, int from_where) {
  if (!place_valid(to_a, to_b, to_where) || !place_valid(from_a, from_b, from_where)) {
    return kBoardBadPlace;
  }
  if (!piece_code_valid(piece)) return kBoardBadPiece;
  board_array saved = board;
  board_word placed = piece;
  // The piece box is never short of a piece, so nothing is taken from it and the given code is
  // placed unchanged.
  if (from_where != kPlaceBox) {
    board_word taken = board_take(board, piece, from_a, from_b, from_where);
    if (taken < 0 || !piece_code_valid(taken)) {
      board = saved;
      return kBoardNoPiece;
    }
    // The kind comes from the piece really found, the side and promotion from the caller's code.
    // That is how a rook 10 arrives promoted as 11, and how a pawn from the hand regains its
    // promotion when a capture is undone.
    placed = make_piece(piece_side(piece), piece_kind_of(taken), piece_promoted(piece));
  }
  int status = board_put(board, placed, to_a, to_b, to_where);
  if (status != kBoardOk) board = saved;
  return status;
}

int board_apply_move(board_array& board, const move_record& move) {
  int to_a, to_b, to_where, from_a, from_b, from_where;
  split_place(move.to, to_a, to_b, to_where);
  split_place(move.from, from_a, from_b, from_where);
  board_array work = board;
  if (move.captured != kNoPiece) {
    // The side of piece_before selects the hand that receives the capture. The check is needed
    // because -1 / 100 is 0 and would pass for the first player.
    if (!piece_code_valid(move.piece_before)) return kBoardBadPiece;
    // The captured piece leaves the destination for the mover's hand.
    int status = board_move_piece(work, move.captured, 0, piece_side(move.piece_before), kPlaceHand,
                                  to_a, to_b, to_where);
    if (status != kBoardOk) return status;
  }
  int status =
      board_move_piece(work, move.piece_after, to_a, to_b, to_where, from_a, from_b, from_where);
  if (status != kBoardOk) return status;
  board = work;
  return kBoardOk;
}

int board_undo_move(board_array& board, const move_record& move) {
  int to_a, to_b, to_where, from_a, from_b, from_where;
  split_place(move.to, to_a, to_b, to_where);
  split_place(move.from, from_a, from_b, from_where);
  board_array work = board;
  // The mover goes back first: it still stands on the destination, and putting the captured piece
  // there earlier would overwrite it.
  int status =
      board_move_piece(work, move.piece_before, from_a, from_b, from_where, to_a, to_b, to_where);
  if (status != kBoardOk) return status;
  if (move.captured != kNoPiece) {
    // Slot 0 lets hand_take find the piece wherever the hand now holds it. If the record says 171,
    // the first player's hand gives up a 70, and the square gets back the second player's promoted
    // pawn 171.
    status = board_move_piece(work, move.captured, to_a, to_b, to_where, 0,
                              piece_side(move.piece_before), kPlaceHand);
    if (status != kBoardOk) return status;
  }
  board = work;
  return kBoardOk;
}

}  // namespace mox
