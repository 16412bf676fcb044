// Hands, diagram ranks, CSA position lines and moves on standard output,
// shared by the table tools.
#include "tools/frame/tool_board.h"

#include "core/board_ops.h"
#include "core/csa_reader.h"
#include "tools/frame/tool_frame.h"

namespace mox {

// Formats board arrays as kanji diagrams and as CSA text. A square is found at file * 10 + rank
// and a hand entry at kHandBase[side] + slot, and a negative word means empty in both. The kanji
// table and csa_piece_names are indexed by piece kind, then by promotion, so their rows must
// follow the kind numbers.
const char* const kToolPieceKanji[8][2] = {
    {"玉", "玉"}, {"飛", "龍"}, {"角", "馬"}, {"金", "金"},
    {"銀", "全"}, {"桂", "圭"}, {"香", "杏"}, {"歩", "と"},
};

board_array tool_board_of(const position_code& code, int side) {
  board_array b;
  board_clear(b);
  (void)unpack_position(code, b);
  // Set after unpacking, so the caller's side is the one that stays in the board.
  b.w[kSideToMoveWord] = static_cast<board_word>(side);
  return b;
}

void tool_print_hand(const board_array& b, int side) {
  int pawns = 0;
  for (int slot = 1; slot <= 9; ++slot) {
    board_word e = b.w[kHandBase[side] + slot];
    if (e < 0) continue;
    // An entry holds the kind in its tens digit and the count in its units: 52 is kind 5, two
    // pieces, printed as "桂2 ".
    int kind = e / 10 % 10;
    int count = e % 10;
    if (kind == kPawn) {
      // One entry can count no more than 9, so pawns may fill several; entries of 9 and 9 print as
      // one 18.
      pawns += count;
      continue;
    }
    if (count == 1) {
      tool_out("%s ", kToolPieceKanji[kind][0]);
    } else {
      tool_out("%s%d ", kToolPieceKanji[kind][0], count);
    }
  }
  if (pawns == 1) {
    tool_out("%s ", kToolPieceKanji[kPawn][0]);
  } else if (pawns > 1) {
    tool_out("%s%d ", kToolPieceKanji[kPawn][0], pawns);
  }
}

void tool_print_board_rank(const board_array& b, int rank) {
  tool_out("%d", rank);
  for (int file = 9; file >= 1; --file) {
    board_word p = b.w[file * 10 + rank];
    if (p < 0) {
      tool_out(" %s", "・");
    } else {
      tool_out("%c%s", piece_side(p) == 1 ? 'v' : ' ',
               kToolPieceKanji[piece_kind_of(p)][piece_promoted(p)]);
    }
  }
}

void tool_print_csa_ranks(const board_array& b) {
  for (int rank = 1; rank <= 9; ++rank) {
    tool_out("P%d", rank);
    for (int file = 9; file >= 1; --file) {
      board_word p = b.w[file * 10 + rank];
      if (p < 0) {
        tool_out(" * ");
      } else {
        tool_out("%c%s", piece_side(p) == 0 ? '+' : '-',
                 csa_piece_names[piece_kind_of(p)][piece_promoted(p)]);
      }
    }
    tool_out("\n");
  }
}

void tool_print_csa_hand(const board_array& b, int side) {
  for (int slot = 1; slot <= 9; ++slot) {
    board_word e = b.w[kHandBase[side] + slot];
    if (e < 0) continue;
    tool_out("%s", side == 0 ? "P+" : "P-");
    // Each piece is written out, with no count, and pawn entries are not merged as in
    // tool_print_hand.
    for (int i = 0; i < e % 10; ++i) tool_out("00%s", csa_piece_names[e / 10 % 10][0]);
    tool_out("\n");
  }
}

void tool_print_csa_position(const position_code& code) {
  // The side passed here has no effect on the output, since neither the ranks nor the hands print
  // the side to move.
  const board_array b = tool_board_of(code, 0);
  tool_print_csa_ranks(b);
  tool_print_csa_hand(b, 0);
  tool_print_csa_hand(b, 1);
}

void tool_print_csa_move(const move_record& rec) {
  int from = 0;
  // Squares in a move are stored times ten: 770 is square 77. A nonzero units digit means the
  // piece comes from the hand, and from stays 0, printed as "00".
  if (rec.from % 10 == 0) from = rec.from / 10;  // a square: file * 10 + rank
  tool_out("%c%02d%02d%s", piece_side(rec.piece_after) == 0 ? '+' : '-', from, rec.to / 10,
           csa_piece_names[piece_kind_of(rec.piece_after)][piece_promoted(rec.piece_after)]);
}

}  // namespace mox
