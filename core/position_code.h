// Position code, move code and position hash: the compact forms in which the
// database keeps positions (44 bytes a position) and moves (16 bits a move).
//
// position_code (stored format, 44 bytes):
//   offset size  content
//   0      40    one location byte per piece, slots by kind:
//                  king 0-1, rook 2-3, bishop 4-5, gold 6-9, silver 10-13,
//                  knight 14-17, lance 18-21, pawn 22-39
//   40     4     count word, 32-bit little-endian
// Location byte: bits 0-6 the place (11..99 file*10 + rank, 0 first player's
// hand, 1 second player's hand, 127 piece box); bit 7 set for a second-player
// piece on the board.
// Count word: per kind from bit 0 up, widths 2,2,2,3,3,3,3,5, the number of
// pieces of the kind in play (board or hand) and unpromoted. A piece not in
// the box is promoted exactly when its index within its group is at least
// its kind's field.
// Order within a group (one canonical order, produced by pack_position and by
// apply_move_code alike): the unpromoted pieces in play by place (hand 0,
// hand 1, squares ascending), then the promoted pieces by square, then the
// pieces in the box. So equal placements always have equal codes and hashes.
//
// move_code (stored format, 16 bits): bits 0-5 the slot of the moving piece
// in the code before the move; bits 6-12 the destination place as in a
// location byte; bit 13 the piece promotes; bit 14 the piece belongs to the
// second player after the move; bit 15 clear. -1 stands for no move.
//
// position_hash: the eleven little-endian 32-bit words of the code summed
// modulo 2^32, then reduced modulo 999983.
#pragma once

#include <cstdint>

#include "core/board_array.h"

namespace mox {

inline constexpr int kPositionCodeBytes = 44;
inline constexpr int kPieceSlots = 40;
inline constexpr int kCountWordOffset = 40;
inline constexpr std::uint8_t kPlaceFirstHand = 0;
inline constexpr std::uint8_t kPlaceSecondHand = 1;
inline constexpr std::uint8_t kPlaceBox = 127;
inline constexpr std::uint32_t kHashModulus = 999983;

// First slot and size of each kind's group.
inline constexpr int kGroupFirst[8] = {0, 2, 4, 6, 10, 14, 18, 22};
inline constexpr int kGroupSize[8] = {2, 2, 2, 4, 4, 4, 4, 18};

struct position_code {
  std::uint8_t bytes[kPositionCodeBytes];
};
static_assert(sizeof(position_code) == kPositionCodeBytes);

using move_code = std::int16_t;
inline constexpr move_code kNoMove = -1;

// Status codes of the code routines that can refuse their input.
inline constexpr int kCodeOk = 0;
inline constexpr int kCodeTooMany = 1;   // more pieces of a kind than its group holds
inline constexpr int kCodeBadPiece = 2;  // a piece or hand entry that is no piece code
inline constexpr int kCodeBadPlace =
    3;  // a place byte or destination that is no square, hand or box
inline constexpr int kCodeBadSlot =
    4;  // a move code whose slot is over 39 (or a negative move code)
inline constexpr int kCodeCorrupt = 5;  // two pieces on one square

// The count word and its fields.
[[nodiscard]] std::uint32_t code_count_word(const position_code& code);
[[nodiscard]] int code_kind_count(const position_code& code, int kind);

// even != 0: the even-game start; even == 0: all 40 pieces in the box, count word 0.
void init_position_code(position_code& code, int even);

// The code of the board's squares and hands (word 120 is not read). Refused
// with code left untouched: kCodeTooMany, kCodeBadPiece.
[[nodiscard]] int pack_position(const board_array& board, position_code& code);

// Sets the squares and hand slots 1..9 of board from code (hands in canonical
// layout); words 100, 110, 120 and the unused words are left alone. A code
// with a place byte that is no square, hand or box, or with two pieces on one
// square, is refused (kCodeBadPlace, kCodeCorrupt) and board left untouched.
[[nodiscard]] int unpack_position(const position_code& code, board_array& board);

// The move code of the piece found at from (a square 11..99: the first slot
// of any kind there; 0, 1 or 127: the first slot of kind's group there) going
// to to, or -1: a place with a 0 file or rank, a place that is none of these,
// a kind outside 0..7, or no piece found.
[[nodiscard]] move_code make_move_code(const position_code& code, int from, int to, int promote,
                                       int second, int kind);

// The move code of a move record against the code before the move, or -1
// when the record's piece is not found in the code or its places or pieces
// are not valid.
[[nodiscard]] move_code pack_move_record(const move_record& record, const position_code& code);

// The move record of a move code against the code before the move. A hand
// source comes out as slot 0 (any slot of the kind); a box source is allowed
// (the position editor brings pieces in). Refused with record untouched: a
// negative code or a slot over 39 (kCodeBadSlot), a destination or a moving
// slot's place byte that is no square, hand or box (kCodeBadPlace).
[[nodiscard]] int unpack_move_code(const position_code& code, int mc, move_record& record);

// Plays a move code on the code in place. A negative move code changes
// nothing and gives kCodeOk. Refused with code untouched: slot over 39
// (kCodeBadSlot), a destination or a place byte that is no place (kCodeBadPlace).
[[nodiscard]] int apply_move_code(position_code& code, int mc);

// Hash 0..999982 of the code.
[[nodiscard]] std::uint32_t position_hash(const position_code& code);

// The kind whose group holds slot (0..39), and 1 when the slot's piece is
// promoted (not in the box and its index at least its kind's count field).
[[nodiscard]] int slot_kind(int slot);
[[nodiscard]] int slot_promoted(const position_code& code, int slot);

}  // namespace mox
