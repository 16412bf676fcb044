// The flat position form that every shogi routine of the suite shares: the
// board array, piece and place codes, and the five-word move record.
//
// board_array: 121 signed 16-bit words.
//   word file*10+rank (files and ranks 1..9)  piece code on that square, or -1
//   words 100..109                            first player's hand list (word 100 unused, -1)
//   words 110..119                            second player's hand list (word 110 unused, -1)
//   word 120                                  side to move: 0 first, 1 second, negative not set
//   all other words                           -1 after any set-up, never read
// piece code: side*100 + kind*10 + promoted, -1 for no piece.
// hand slot: side*100 + kind*10 + count (count 1..9), or -1.
// square code: a*100 + b*10 + where; where 0 board (a file, b rank),
//   1 hand (a slot 1..9 or 0 for any, b side), 2 piece box.
#pragma once

#include <cstdint>

namespace mox {

using board_word = std::int16_t;

inline constexpr int kBoardWords = 121;
inline constexpr int kHandBase[2] = {100, 110};
inline constexpr int kSideToMoveWord = 120;
inline constexpr board_word kNoPiece = -1;

// Piece kinds in code order.
enum piece_kind : int {
  kKing = 0, kRook = 1, kBishop = 2, kGold = 3,
  kSilver = 4, kKnight = 5, kLance = 6, kPawn = 7,
};

struct board_array {
  board_word w[kBoardWords];
};

// The five words of a move, in their stored order.
struct move_record {
  board_word to;            // square code of the destination
  board_word piece_after;   // piece code after the move, promotion applied
  board_word from;          // square code of the source (a hand slot for a drop)
  board_word piece_before;  // piece code before the move
  board_word captured;      // piece code that stood on the destination, -1 none
};

[[nodiscard]] constexpr int piece_side(board_word piece) { return piece / 100; }
[[nodiscard]] constexpr int piece_kind_of(board_word piece) { return piece / 10 % 10; }
[[nodiscard]] constexpr int piece_promoted(board_word piece) { return piece % 10; }
[[nodiscard]] constexpr board_word make_piece(int side, int kind, int promoted) {
  return static_cast<board_word>(side * 100 + kind * 10 + promoted);
}

}  // namespace mox
