// Legal-move listing over the rules engine: candidates from the pieces'
// vectors and the hands, judged one by one by chk_move.
#include "core/legal_moves.h"

namespace mox {
namespace {

// Lists the legal moves of a position and translates them into move records. list_legal_moves
// follows the vectors of the pieces on the board, then tries hand pieces on the squares, and keeps
// in a move_sink what chk_move accepts. legal_move_records loads a board array into a temporary
// engine position, runs that listing and converts the squares. The sink counts on past its
// capacity without writing, so its count must be clamped before it is used as a length.
struct move_sink {
  engine_move* out;
  int capacity;
  int n;
  void add(int from, int to, int kind, int promote) {
    if (n < capacity) {
      out[n] = engine_move{static_cast<std::uint8_t>(from), static_cast<std::uint8_t>(to),
                           static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(promote)};
    }
    ++n;
  }
};

// Asks about both forms, so one destination can give two entries, the unpromoted one first.
void try_move(engine_position* pos, move_sink& sink, int from, int to, int kind) {
  for (int promote = 0; promote < 2; ++promote) {
    if (chk_move(pos, from, to, kind, promote) == kRuleLegal) sink.add(from, to, kind, promote);
  }
}

}  // namespace

int list_legal_moves(engine_position* pos, engine_move* out, int capacity) {
  move_sink sink{out, capacity, 0};
  int mover = side_to_move(pos);
  for (int id = 1; id < piece_id_end(pos); ++id) {
    int from = piece_square(pos, id);
    // Rank 1, file 1 is square 1 * 10 + 1 + 10 = 21, so a value of 20 or less is not on the board.
    if (from <= 20) continue;
    if (mover != kSideNotSet && piece_side(pos, id) != mover) continue;
    int kind = piece_kind_of(pos, id);
    for (const move_vector* v = entry_vectors(pos->piece[id]); v->step != 0; ++v) {
      for (int to = from + v->step;; to += v->step) {
        int there = piece_on(pos, to);
        if (there == kBorder) break;
        try_move(pos, sink, from, to, kind);
        // An occupied square has been tried as a possible capture, but nothing slides beyond it.
        if (there != 0 || !v->slides) break;
      }
    }
  }
  for (int side = 0; side < 2; ++side) {
    if (mover != kSideNotSet && side != mover) continue;
    for (int kind = 0; kind < 8; ++kind) {
      if (pos->hand[side][kind] <= 0) continue;
      for (int rank = 1; rank <= 9; ++rank) {
        for (int file = 1; file <= 9; ++file) {
          int to = rank * 10 + file + 10;
          if (chk_move(pos, side, to, kind, 0) == kRuleLegal) sink.add(side, to, kind, 0);
        }
      }
    }
  }
  return sink.n < capacity ? sink.n : capacity;
}

int legal_move_records(const board_array& board, move_record* out, int capacity) {
  engine_position* pos = new_ban();
  if (pos == nullptr) return -1;
  if (load_ban(board, pos) != 0) {
    free_ban(pos);
    return -1;
  }
  engine_move moves[kMaxLegalMoves];
  int n = list_legal_moves(pos, moves, kMaxLegalMoves);
  int count = 0;
  for (int i = 0; i < n && count < capacity; ++i) {
    const engine_move& m = moves[i];
    int to_fr = from_ban_square(m.to);
    move_record r{};
    // A board place is file * 100 + rank * 10, so index 76 becomes 760.
    r.to = static_cast<board_word>((to_fr / 10) * 100 + (to_fr % 10) * 10);
    r.captured = board.w[to_fr];
    // Board squares start at 21, so 0 and 1 are free to mean a drop by that side.
    if (m.from <= 1) {
      int side = m.from;
      int slot = 0;
      for (int s = 9; s >= 1 && slot == 0; --s) {
        // The tens digit is the kind and the units digit the count: 72 matches kind 7 with two in
        // hand.
        board_word e = board.w[kHandBase[side] + s];
        if (e >= 0 && e / 10 % 10 == m.kind && e % 10 > 0) slot = s;
      }
      r.from = static_cast<board_word>(slot * 100 + side * 10 + 1);
      r.piece_before = make_piece(side, m.kind, 0);
      r.piece_after = r.piece_before;
    } else {
      int from_fr = from_ban_square(m.from);
      r.from = static_cast<board_word>((from_fr / 10) * 100 + (from_fr % 10) * 10);
      r.piece_before = board.w[from_fr];
      r.piece_after = static_cast<board_word>(r.piece_before + m.promote);
    }
    out[count++] = r;
  }
  free_ban(pos);
  return count;
}

}  // namespace mox
