// Primitives that change a board array: taking a piece from a place, putting
// it at another, keeping the hands in their slot layout, and making or
// unmaking a move record. None of them draws; the board view has drawing twins.
//
// Places are given either as the three digits (a, b, where) of a square code
// or as a whole square code (a*100 + b*10 + where):
//   where 0  board square, a = file 1..9, b = rank 1..9
//   where 1  hand, a = slot 1..9 (0: any slot, found by the piece's kind), b = side 0/1
//   where 2  piece box (a and b are not read)
// The piece box is not stored: taking from it yields nothing and leaves the
// caller's code to be placed; a piece put into it vanishes. It is the only
// place that can supply a piece from nothing: every other source must really
// hold a piece, or the operation is refused and the board left as it was.
//
// Hand layout (canonical, built by hand_insert): slot 1 the kings, slots 2
// and 3 the pawns (9 at most each, slot 2 first), slots 4..9 the other kinds
// in ascending kind order without gaps. hand_add with an explicit slot and
// hand_take may leave a hand non-canonical (gaps, a kind in several slots);
// the next rebuild inside hand_add makes it canonical again.
#pragma once

#include "core/board_array.h"

namespace mox {

// Status codes of the primitives that can refuse their input.
inline constexpr int kBoardOk = 0;
inline constexpr int kBoardBadPlace = 1;  // a place that is no square, no hand slot and not the box
inline constexpr int kBoardBadPiece =
    2;                                   // a piece code outside side 0..1, kind 0..7, promoted 0..1
inline constexpr int kBoardNoPiece = 3;  // the source holds no piece of the kind to move

// A place as one code, a*100 + b*10 + where; the ten words of one side's
// hand (word 0 unused, slots 1..9) start at kHandBase[side] of a board array.
using square_code = board_word;

inline constexpr int kHandSlots = 9;
inline constexpr square_code kPieceBoxPlace = 2;  // the square code of the piece box

// 1 when piece is a real piece code (side 0..1, kind 0..7, promoted 0..1).
[[nodiscard]] constexpr bool piece_code_valid(board_word piece) {
  return piece >= 0 && piece < 200 && piece % 10 <= 1 && piece / 10 % 10 <= 7;
}

// 1 when (a, b, where) names a board square, a hand slot 0..9 of side 0/1, or the box.
[[nodiscard]] bool place_valid(int a, int b, int where);

// Splits a square code into its digits; a negative code gives where = -1.
void split_place(square_code place, int& a, int& b, int& where);

// An empty board: every word -1 (side to move not set).
void board_clear(board_array& board);

// The even-game start: board_clear, then the 40 pieces brought from the box
// onto their start squares. Word 120 stays -1 (not set) for the caller.
void even_game_board(board_array& board);

// Fills the five words of a move record in their stored order; each place is
// file*100 + rank*10 + where. The arguments are stored as given.
void make_move_record(move_record& out, int from_file, int from_rank, int from_where,
                      board_word piece_before, int to_file, int to_rank, int to_where,
                      board_word piece_after, board_word captured);

// The word at a place: a square's piece code; for a hand slot a of side b
// (b 0 the first player, any other value the second) the entry without its
// count digit (side*100 + kind*10), -1 for an empty slot; -1 for the box and
// for any place outside the array.
[[nodiscard]] board_word board_get(const board_array& board, int a, int b, int where);

// Takes one piece of piece's kind from side's hand and returns its entry
// without the count (side*100 + kind*10), or -1 when there is none.
// slot 0 searches slots 9 down to 1 for the kind. A named slot that does not
// hold the kind is not trusted: the piece is then searched for by kind as for
// slot 0, so a wrong slot never takes a piece of another kind.
// A piece code that is not valid, a side other than 0/1 or a slot outside
// 0..9 gives -1 and changes nothing.
[[nodiscard]] board_word hand_take(board_array& board, board_word piece, int slot, int side);

// Adds one piece of piece's kind to side's hand.
// slot 1..9: an empty slot takes it, a slot of the same kind below 9 counts it;
// otherwise (and for slot 0) the first slot of the kind below 9 counts it;
// when there is none the hand is rebuilt in canonical layout with the new
// piece. Returns kBoardOk, kBoardBadPiece (piece not valid) or kBoardBadPlace
// (side not 0/1, slot outside 0..9); a refused call changes nothing.
[[nodiscard]] int hand_add(board_array& board, board_word piece, int slot, int side);

// Adds one piece of the kind to the ten-word hand list at list (word 0 not
// read) in canonical layout. A piece beyond a slot's limit (2 kings, 9+9
// pawns, 2 rooks or bishops, 4 of the other kinds) is dropped; a kind
// outside 0..7 is ignored.
void hand_insert(board_word* list, int side, int kind);

// Takes the piece at a place. A square returns its code (-1 when empty) and
// becomes empty; a hand returns hand_take(board, piece, a, b); the box and
// any place outside the array return -1 and change nothing.
[[nodiscard]] board_word board_take(board_array& board, board_word piece, int a, int b, int where);

// Puts piece at a place: a square's word becomes piece, a hand gets
// hand_add(board, piece, a, b), the box keeps nothing. Returns kBoardOk,
// kBoardBadPlace or kBoardBadPiece (for a square, -1 clears it and is allowed).
[[nodiscard]] int board_put(board_array& board, board_word piece, int a, int b, int where);

// Takes from the source and puts at the destination. The placed code has the
// side and promotion of piece and the kind of what was taken (so the board
// wins for the kind); from the box, piece itself is placed. Refused with the
// board unchanged: a place outside the array (kBoardBadPlace), a piece code
// that is not valid (kBoardBadPiece), a square or hand source holding no
// piece of the kind (kBoardNoPiece).
[[nodiscard]] int board_move_piece(board_array& board, board_word piece, int to_a, int to_b,
                                   int to_where, int from_a, int from_b, int from_where);

// Makes the move: the captured piece (when not -1) goes unpromoted into the
// mover's hand, then the moving piece goes from its source to its destination
// as piece after. Word 120 is left alone. When any step is refused the board
// is left exactly as it was and that step's status is returned.
[[nodiscard]] int board_apply_move(board_array& board, const move_record& move);

// Unmakes the move: the piece returns to its source as piece before (a
// dropped piece to the slot named in from), then the captured piece leaves
// the mover's hand and stands on the destination again as captured. Word 120
// is left alone; a refused step leaves the board as it was.
[[nodiscard]] int board_undo_move(board_array& board, const move_record& move);

}  // namespace mox
