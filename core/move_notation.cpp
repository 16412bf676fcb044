// Japanese move notation. The qualifier rules below look at the position
// before the move from the destination square, in the mover's frame: a
// relative step (x, y) has x > 0 towards the mover's right and y > 0 ahead.
#include "core/move_notation.h"

#include <cstring>

#include "core/board_ops.h"

namespace mox {
namespace {

// Builds the Japanese text of one move from the board as it stood before the move. move_text
// checks the record, then writes the side's mark, the destination, the piece name, a qualifier and
// the promotion suffix in that order. The qualifier comes from a view centred on the destination,
// which board_qualifier passes to the rule for the piece, while drops use drop_needs_mark instead.
// The rules test geometry only: they look for a second piece with the same code and do not ask
// whether its move would be legal.
constexpr const char* kMarks[2][2] = {{"先手", "後手"}, {"攻方", "受方"}};
constexpr const char* kFiles[10] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
constexpr const char* kRanks[10] = {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
constexpr const char* kNames[8][2] = {{"玉", ""},     {"飛", "龍"},   {"角", "馬"},   {"金", ""},
                                      {"銀", "成銀"}, {"桂", "成桂"}, {"香", "成香"}, {"歩", "と"}};

// Bounded text being built; never writes past kMoveTextBytes - 1 bytes.
struct text_writer {
  char* out;
  std::size_t len;
  void add(const char* s) {
    std::size_t n = std::strlen(s);
    // Cuts the text to the room left, keeping one byte for the NUL; the caller's buffer must hold
    // kMoveTextBytes.
    if (len + n > static_cast<std::size_t>(kMoveTextBytes - 1)) n = kMoveTextBytes - 1 - len;
    std::memcpy(out + len, s, n);
    len += n;
    out[len] = '\0';
  }
};

// The board seen from the destination in the mover's frame.
struct view {
  const board_array& board;
  int file, rank;
  board_word code;
  int right;  // file step towards the mover's right
  int ahead;  // rank step towards the opponent
  // The moving piece still stands on the board at (-dx, -dy), so a rule must not probe that step
  // or it would find the mover itself.
  bool at(int x, int y) const {
    return piece_at_step(board, file, rank, code, x * right, y * ahead) != 0;
  }
  bool along(int x, int y) const {
    return piece_along(board, file, rank, code, x * right, y * ahead) != 0;
  }
  bool at_either(int y) const { return at(1, y) || at(-1, y); }
  bool along_either(int y) const { return along(1, y) || along(-1, y); }
  bool diag_neighbour() const { return at_either(1) || at_either(-1); }
  bool rank_line() const { return along(1, 0) || along(-1, 0); }
};

// The two parts of a qualifier: right/left first, then 上/引/寄/行/直.
struct qualifier {
  const char* side = "";
  const char* motion = "";
};

// A move towards the right started on the left: dx = 1 gives 左. Callers pass a nonzero dx.
const char* side_word(int dx) { return dx > 0 ? "左" : "右"; }

int sign(int v) { return (v > 0) - (v < 0); }

qualifier silver_rule(const view& v, int dx, int dy) {
  qualifier q;
  if (dx == 0) {  // straight ahead
    // The mover is at (0, -1), so a rival on either rear diagonal makes this the straight one, and
    // 直 wins over 上.
    if (v.at_either(-1)) {
      q.motion = "直";
    } else if (v.at_either(1)) {
      q.motion = "上";
    }
  } else if (dy > 0) {  // diagonally ahead
    // With dx = 1 the mover is at (-1, -1), and the rivals probed are at (0, -1) and (1, -1). Side
    // and motion are tested separately, so both words can appear.
    if (v.at(0, -1) || v.at(dx, -1)) q.side = side_word(dx);
    if (v.at_either(1)) q.motion = "上";
  } else {  // diagonally back
    if (v.at(dx, 1)) q.side = side_word(dx);
    if (v.at(0, -1) || v.at_either(-1)) q.motion = "引";
  }
  return q;
}

qualifier gold_rule(const view& v, int dx, int dy) {
  qualifier q;
  // Also serves the promoted silver, knight, lance and pawn. The view compares whole piece codes,
  // so a plain gold is no rival to a promoted silver.
  if (dx == 0 && dy > 0) {
    if (v.at_either(-1)) {
      q.motion = "直";
    } else if (v.at_either(0) || v.at(0, 1)) {
      q.motion = "上";
    }
  } else if (dy > 0) {
    if (v.at(0, -1) || v.at(dx, -1)) q.side = side_word(dx);
    if (v.at_either(0) || v.at(0, 1)) q.motion = "上";
  } else if (dy == 0) {
    // The mover is at (-dx, 0); only a rival on the opposite side calls for right or left.
    if (v.at(dx, 0)) q.side = side_word(dx);
    if (v.at(0, 1) || v.at(0, -1) || v.at_either(-1)) q.motion = "寄";
  } else {
    if (v.at_either(0) || v.at(0, -1) || v.at_either(-1)) q.motion = "引";
  }
  return q;
}

qualifier rook_rule(const view& v, int dx, int dy) {
  qualifier q;
  if (dx == 0 && dy > 0) {
    // A rook one square away gets 上, and one coming from farther gets 行.
    if (v.rank_line() || v.along(0, 1)) q.motion = dy == 1 ? "上" : "行";
  } else if (dx == 0) {
    if (v.rank_line() || v.along(0, -1)) q.motion = "引";
  } else {
    // A rival on the file is told apart by the motion alone; one on the same rank, beyond the
    // destination, needs the side.
    if (v.along(0, 1) || v.along(0, -1)) {
      q.motion = "寄";
    } else if (v.along(sign(dx), 0)) {
      q.side = side_word(dx);
    }
  }
  return q;
}

qualifier bishop_rule(const view& v, int dx, int dy) {
  qualifier q;
  int sx = sign(dx);
  if (dy > 0) {
    // The mover came along (-sx, -1), so the other rear diagonal is (sx, -1). A rival there shares
    // the motion, and only the side separates the two.
    if (v.along(sx, -1)) q.side = side_word(dx);
    if (v.along_either(1)) q.motion = dy == 1 ? "上" : "行";
  } else {
    if (v.along(sx, 1)) q.side = side_word(dx);
    if (v.along_either(-1)) q.motion = "引";
  }
  return q;
}

// Only one other dragon can exist, so at most one condition holds. A dragon
// moving straight while the other comes diagonally from the same side of the
// destination (both moving back, or both moving ahead by more than one
// square) is named by where it stands, as the diagonal moves are.
qualifier dragon_rule(const view& v, int dx, int dy) {
  qualifier q;
  // The order of the tests matters here: the rear diagonals come first because a rival there also
  // moves ahead, so 上 would not separate them.
  if (dx == 0 && dy == 1) {
    if (v.at_either(-1)) {
      q.motion = "直";
    } else if (v.rank_line() || v.along(0, 1) || v.at_either(1)) {
      q.motion = "上";
    }
  } else if (dx == 0 && dy > 1) {
    // The rival stands to the right at (1, -1) while the mover comes straight from below, so the
    // mover is the left one.
    if (v.at(1, -1)) {
      q.side = "左";
    } else if (v.at(-1, -1)) {
      q.side = "右";
    } else if (v.rank_line() || v.along(0, 1) || v.diag_neighbour()) {
      q.motion = "行";
    }
  } else if (dx == 0) {
    // The same naming mirrored for a move back, with the rival on a diagonal ahead of the
    // destination.
    if (v.at(1, 1)) {
      q.side = "左";
    } else if (v.at(-1, 1)) {
      q.side = "右";
    } else if (v.rank_line() || v.along(0, -1) || v.diag_neighbour()) {
      q.motion = "引";
    }
  } else if (dy == 0) {
    if (v.along(0, 1) || v.along(0, -1) || v.diag_neighbour()) {
      q.motion = "寄";
    } else if (v.along(sign(dx), 0)) {
      q.side = side_word(dx);
    }
  } else if (dy > 0) {  // diagonal step ahead
    // A rival on the rank or ahead moves differently, so the motion is enough; one behind also
    // moves ahead and leaves only the side.
    if (v.rank_line() || v.along(0, 1) || v.at_either(1)) {
      q.motion = "上";
    } else if (v.along(0, -1) || v.at(dx, -1)) {
      q.side = side_word(dx);
    }
  } else {  // diagonal step back
    if (v.rank_line() || v.along(0, -1) || v.at_either(-1)) {
      q.motion = "引";
    } else if (v.along(0, 1) || v.at(dx, 1)) {
      q.side = side_word(dx);
    }
  }
  return q;
}

// As for the dragon, a horse stepping straight back while the other comes
// down a diagonal ahead is named by where it stands.
qualifier horse_rule(const view& v, int dx, int dy) {
  qualifier q;
  int sx = sign(dx);
  if (dx != 0 && dy > 0) {
    // The rivals behind the destination are tested first, because they share the forward motion
    // and need the side word.
    if (v.along(sx, -1) || v.at(0, -1)) {
      q.side = side_word(dx);
    } else if (v.along_either(1) || v.at_either(0) || v.at(0, 1)) {
      q.motion = dy == 1 ? "上" : "行";
    }
  } else if (dx != 0 && dy < 0) {
    if (v.along(sx, 1) || v.at(0, 1)) {
      q.side = side_word(dx);
    } else if (v.along_either(-1) || v.at_either(0) || v.at(0, -1)) {
      q.motion = "引";
    }
  } else if (dx == 0 && dy > 0) {
    if (v.along_either(-1)) {
      q.motion = "直";
    } else if (v.along_either(1) || v.at_either(0) || v.at(0, 1)) {
      q.motion = "上";
    }
  } else if (dx == 0) {
    // The mover comes from straight ahead, so a rival on the right diagonal makes it the left one.
    if (v.along(1, 1)) {
      q.side = "左";
    } else if (v.along(-1, 1)) {
      q.side = "右";
    } else if (v.along_either(-1) || v.at_either(0) || v.at(0, -1)) {
      q.motion = "引";
    }
  } else {  // one square sideways
    // Sideways motion is unique unless the rival stands directly opposite, at (sx, 0).
    if (v.along_either(1) || v.along_either(-1) || v.at(0, 1) || v.at(0, -1)) {
      q.motion = "寄";
    } else if (v.at(sx, 0)) {
      q.side = side_word(dx);
    }
  }
  return q;
}

qualifier board_qualifier(const view& v, int kind, int promoted, int dx, int dy) {
  // Promotion is tested first because a promoted piece moves differently from its base kind; a
  // promoted king or gold gets no qualifier.
  if (promoted != 0) {
    if (kind == kRook) return dragon_rule(v, dx, dy);
    if (kind == kBishop) return horse_rule(v, dx, dy);
    if (kind >= kSilver) return gold_rule(v, dx, dy);
    return {};
  }
  switch (kind) {
    case kRook:
      return rook_rule(v, dx, dy);
    case kBishop:
      return bishop_rule(v, dx, dy);
    case kGold:
      return gold_rule(v, dx, dy);
    case kSilver:
      return silver_rule(v, dx, dy);
    case kKnight: {
      qualifier q;
      // The mover is at (-dx, -2), so the only other square a knight can come from is (dx, -2).
      if (v.at(dx, -2)) q.side = side_word(dx);
      return q;
    }
    default:
      return {};  // king, lance, pawn
  }
}

// 1 when another piece of the dropped code could move to the destination.
bool drop_needs_mark(const view& v, int kind) {
  // Each case probes the squares from which that unpromoted kind reaches the destination, with y <
  // 0 behind it.
  switch (kind) {
    case kLance:
      return v.along(0, -1);
    case kKnight:
      return v.at_either(-2);
    case kSilver:
      return v.at(0, -1) || v.at_either(-1) || v.at_either(1);
    case kGold:
      return v.at(0, -1) || v.at_either(-1) || v.at_either(0) || v.at(0, 1);
    case kRook:
      return v.rank_line() || v.along(0, 1) || v.along(0, -1);
    case kBishop:
      return v.along_either(1) || v.along_either(-1);
    default:
      return false;
  }
}

// Takes true board ranks, not turned ones: ranks 1 to 3 for side 0 and 7 to 9 for side 1.
bool in_zone(int side, int rank) { return side == 0 ? rank <= 3 : rank >= 7; }

}  // namespace

int piece_at_step(const board_array& board, int file, int rank, board_word code, int dfile,
                  int drank) {
  int f = file + dfile;
  int r = rank + drank;
  // The range check must come before the index: file 7, rank 10 would read w[80], which is no
  // square of file 7.
  if (f < 1 || f > 9 || r < 1 || r > 9) return 0;
  return board.w[f * 10 + r] == code ? 1 : 0;
}

int piece_along(const board_array& board, int file, int rank, board_word code, int dfile,
                int drank) {
  // A zero step would never leave an empty square, so the loop below would not end.
  if (dfile == 0 && drank == 0) return 0;
  int f = file + dfile;
  int r = rank + drank;
  for (; f >= 1 && f <= 9 && r >= 1 && r <= 9; f += dfile, r += drank) {
    board_word piece = board.w[f * 10 + r];
    // The first piece met decides; a matching piece behind it is blocked.
    if (piece != kNoPiece) return piece == code ? 1 : 0;
  }
  return 0;
}

int move_text(const board_array& board, move_record& record, const move_record* previous,
              char* text, int turned, int mark_set) {
  // Cleared first, so a rejected record leaves an empty text along with the result 1.
  text[0] = '\0';
  int ta, tb, twhere, fa, fb, fwhere;
  split_place(record.to, ta, tb, twhere);
  split_place(record.from, fa, fb, fwhere);
  if (twhere != 0 || !place_valid(ta, tb, twhere)) return 1;
  if ((fwhere != 0 && fwhere != 1) || !place_valid(fa, fb, fwhere)) return 1;
  const bool drop = fwhere == 1;
  if (!piece_code_valid(record.piece_before)) return 1;
  // A drop's piece_after is not checked; a board move must keep the same side before and after.
  if (!drop) {
    if (!piece_code_valid(record.piece_after)) return 1;
    if (piece_side(record.piece_after) != piece_side(record.piece_before)) return 1;
  }
  // For a hand place the second digit is the side. A drop from side 1's hand may carry side 0's
  // code, and adding 100 corrects it in the caller's record too.
  if (drop && fb == 1 && piece_side(record.piece_before) == 0) {
    record.piece_before = static_cast<board_word>(record.piece_before + 100);
  }
  const board_word before = record.piece_before;
  const int side = piece_side(before);
  const int kind = piece_kind_of(before);
  const int promoted = piece_promoted(before);

  text_writer w{text, 0};
  // Turning the board swaps the two marks; mark_set 1 selects the second pair.
  w.add(kMarks[mark_set == 1 ? 1 : 0][(side ^ (turned != 0 ? 1 : 0)) & 1]);
  // 同 needs the previous move to be the other side's and to end on this very place; a negative
  // piece_after counts as no move.
  if (previous != nullptr && previous->piece_after >= 0 &&
      piece_side(previous->piece_after) != side && previous->to == record.to) {
    w.add("同");
  } else {
    // A turned board mirrors both numbers, so file 7, rank 6 is written as file 3, rank 4.
    w.add(kFiles[turned != 0 ? 10 - ta : ta]);
    w.add(kRanks[turned != 0 ? 10 - tb : tb]);
  }
  w.add(kNames[kind][promoted]);

  // For side 0 files fall towards the right and ranks fall ahead, hence -1 for both. The view uses
  // unturned places, as turning does not change the mover's frame.
  const view v{board, ta, tb, before, side == 0 ? -1 : 1, side == 0 ? -1 : 1};
  if (drop) {
    if (drop_needs_mark(v, kind)) w.add("打");
    return 0;
  }
  // For side 0, a move from file 7, rank 7 to file 6, rank 6 gives dx = 1 and dy = 1.
  const int dx = (ta - fa) * v.right;
  const int dy = (tb - fb) * v.ahead;
  qualifier q = board_qualifier(v, kind, promoted, dx, dy);
  w.add(q.side);
  w.add(q.motion);
  const int after_promoted = piece_promoted(record.piece_after);
  // 不成 is written only where promotion was open: an unpromoted piece other than gold or king that
  // starts or ends in the zone.
  if (promoted == 0 && after_promoted == 1) {
    w.add("成");
  } else if (promoted == 0 && after_promoted == 0 && kind != kGold && kind != kKing &&
             (in_zone(side, fb) || in_zone(side, tb))) {
    w.add("不成");
  }
  return 0;
}

}  // namespace mox
