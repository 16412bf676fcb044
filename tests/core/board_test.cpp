// Board-array primitives: hand layout, taking and putting, and making and
// unmaking move records, as tables of cases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/board_ops.h"
#include "core/board_reversal.h"
#include "core/position_code.h"
#include "tests/core/board_fixture.h"
#include "tests/core/playout_fixture.h"

namespace mox {
namespace {

using fixture::board_with;
using fixture::word_value;

// The words in which two boards differ, as text for a failure message.
std::string board_diff(const board_array& got, const board_array& want) {
  // An empty result means the boards agree in every word, hands and side-to-move word included.
  // The tests compare it with "" so that a failure prints the differing words and not just a
  // false.
  std::string out;
  for (int i = 0; i < kBoardWords; ++i) {
    if (got.w[i] != want.w[i]) {
      out += " w[" + std::to_string(i) + "]=" + std::to_string(got.w[i]) + " want " +
             std::to_string(want.w[i]);
    }
  }
  return out;
}

// The board is taken by value, so the caller's board keeps its words and one setup can serve as
// the base for several expected boards. If an index is listed twice, the later value wins.
board_array changed(board_array b, const std::vector<word_value>& words) {
  for (const auto& [index, value] : words) b.w[index] = value;
  return b;
}

// Places in a record are coded a * 100 + b * 10 + where, with where 0 for a square, 1 for a hand
// and 2 for the box. So 560 is file 5, rank 6, word 56, while 401 is slot 4 of hand 0, word 104,
// and a bare 2 is the box.
struct MoveCase {
  const char* name;
  std::vector<word_value> setup;       // words of an otherwise empty board
  move_record move;                    // to, piece after, from, piece before, captured
  int status;                          // of board_apply_move
  // Read only when status is kBoardOk; a refused move is compared with the setup itself.
  std::vector<word_value> after;       // words that the move changes
  // Relative to setup, not to the board after the move. Empty means an exact round trip. It is
  // filled where undo restores the pieces but not the layout: a rook dropped from word 104 by a
  // record naming slot 6 comes back in word 106, the slot the record names.
  std::vector<word_value> after_undo;  // words that differ from setup after undoing it
};

// A square holds side * 100 + kind * 10 + promoted, a hand word side * 100 + kind * 10 + count. In
// the first case the 171 taken on 55 is a promoted pawn of side 1; in hand 0 it becomes 71, one
// pawn, so the last digit changes its meaning from promotion to count.
TEST(BoardMove, ApplyAndUndoTable) {
  // clang-format off
  const MoveCase cases[] = {
      {"capturing a promoted pawn gives a pawn in hand",
       {{55, 171}, {56, 40}}, {550, 40, 560, 40, 171}, kBoardOk,
       {{55, 40}, {56, -1}, {102, 71}}, {}},
      {"a captured pawn joins the pawns in hand",
       {{55, 171}, {56, 40}, {102, 73}}, {550, 40, 560, 40, 171}, kBoardOk,
       {{55, 40}, {56, -1}, {102, 74}}, {}},
      {"a tenth pawn goes to slot 3",
       {{55, 170}, {56, 40}, {102, 79}}, {550, 40, 560, 40, 170}, kBoardOk,
       {{55, 40}, {56, -1}, {103, 71}}, {}},
      {"a captured silver is inserted between rook and knight",
       {{55, 140}, {56, 30}, {104, 11}, {105, 51}}, {550, 30, 560, 30, 140}, kBoardOk,
       {{55, 30}, {56, -1}, {105, 41}, {106, 51}},
       {{105, -1}, {106, 51}}},  // the silver leaves a gap where the knight stood
      {"a second-player capture goes to the second hand",
       {{55, 21}, {54, 170}}, {550, 170, 540, 170, 21}, kBoardOk,
       {{55, 170}, {54, -1}, {114, 121}}, {}},
      {"dropping the only rook leaves a gap, undoing fills it again",
       {{104, 11}, {105, 31}}, {550, 10, 401, 10, -1}, kBoardOk,
       {{55, 10}, {104, -1}}, {}},
      {"promotion is undone",
       {{23, 70}}, {220, 71, 230, 70, -1}, kBoardOk,
       {{23, -1}, {22, 71}}, {}},
      {"a piece from the box is placed as given",
       {}, {550, 120, 2, 120, -1}, kBoardOk, {{55, 120}}, {}},
      {"a piece into the box vanishes",
       {{55, 130}}, {2, 130, 550, 130, -1}, kBoardOk, {{55, -1}}, {}},
      {"the board wins for the kind, the record for side and promotion",
       {{56, 40}}, {550, 131, 560, 130, -1}, kBoardOk, {{55, 141}, {56, -1}},
       {{56, 140}}},
      // A hand slot named in a move is not trusted when it does not hold the kind.
      {"a drop names a slot of another kind: the gold is taken by kind",
       {{104, 11}, {105, 31}}, {550, 30, 401, 30, -1}, kBoardOk,
       {{55, 30}, {105, -1}}, {}},
      {"a drop names an empty slot: the rook is taken from its own slot",
       {{104, 11}}, {550, 10, 601, 10, -1}, kBoardOk,
       {{55, 10}, {104, -1}}, {{104, -1}, {106, 11}}},
      {"a drop of a kind not in hand is refused",
       {{104, 11}}, {550, 30, 401, 30, -1}, kBoardNoPiece, {}, {}},
      {"a drop from an empty hand is refused",
       {}, {550, 70, 201, 70, -1}, kBoardNoPiece, {}, {}},
      {"a move from an empty square is refused",
       {}, {550, 40, 560, 40, -1}, kBoardNoPiece, {}, {}},
      {"a capture of a piece that is not there is refused",
       {{56, 40}}, {550, 40, 560, 40, 171}, kBoardNoPiece, {}, {}},
      {"a hand slot over 9 is refused",
       {{104, 11}}, {550, 10, 1001, 10, -1}, kBoardBadPlace, {}, {}},
      {"a hand of side 2 is refused",
       {{104, 11}}, {550, 10, 121, 10, -1}, kBoardBadPlace, {}, {}},
      {"a square with rank 0 is refused",
       {{56, 40}}, {500, 40, 560, 40, -1}, kBoardBadPlace, {}, {}},
      {"a place with where 5 is refused",
       {{56, 40}}, {555, 40, 560, 40, -1}, kBoardBadPlace, {}, {}},
      {"a capture into the hand of a piece code of side 2 is refused",
       {{55, 171}, {56, 240}}, {550, 240, 560, 240, 171}, kBoardBadPiece, {}, {}},
      {"a piece code with a kind digit 9 is refused",
       {{56, 40}}, {550, 90, 560, 40, -1}, kBoardBadPiece, {}, {}},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every word is -1 here, so a write to a word no case mentions also shows up in the diff.
    const board_array start = board_with({});
    board_array setup = changed(start, c.setup);
    board_array b = setup;
    // An unexpected status ends the whole table, because undoing a move that was not applied as
    // expected would only give misleading diffs.
    ASSERT_EQ(board_apply_move(b, c.move), c.status);
    // A refused move must leave the board exactly as it was, with no half-made step such as a
    // piece lifted from its square but not put down.
    board_array want = c.status == kBoardOk ? changed(setup, c.after) : setup;
    EXPECT_EQ(board_diff(b, want), "");
    // A refused move changed nothing, so there is nothing to undo.
    if (c.status != kBoardOk) continue;
    ASSERT_EQ(board_undo_move(b, c.move), kBoardOk);
    EXPECT_EQ(board_diff(b, changed(setup, c.after_undo)), "");
  }
}

// Slot 0 names no slot, so the pawn is looked up by kind. Ten pawns lie as 79 in slot 2 and 71 in
// slot 3; taking from slot 3 keeps slot 2 full. The result is the bare piece 70, without a count.
TEST(BoardMove, PawnTakenByKindComesFromSlot3First) {
  board_array b = board_with({{102, 79}, {103, 71}});
  EXPECT_EQ(hand_take(b, 70, 0, 0), 70);
  EXPECT_EQ(b.w[103], -1);
  EXPECT_EQ(b.w[102], 79);
}

// Slot 0 leaves the choice of slot to hand_add. The side argument picks the hand and decides the
// stored side, whatever side digit the piece carries: 130 added to hand 0 turns 31 into 32.
struct HandOpCase {
  const char* name;
  std::vector<word_value> setup;
  board_word piece;
  int slot, side;
  int status;  // of hand_add
  std::vector<word_value> after;
};

// Adding to a kind already held only raises its count, but a kind new to the hand can move other
// entries. In the rebuild case gold in slot 6 and rook in slot 8 receive a bishop and end up as
// rook, bishop, gold in slots 4 to 6, with slot 8 emptied. Slot numbers noted before such an add
// may therefore be stale.
TEST(Hand, AddTable) {
  const HandOpCase cases[] = {
      {"a first king", {}, 0, 0, 0, kBoardOk, {{101, 1}}},
      {"both kings in one hand count 2 in slot 1", {{101, 1}}, 100, 0, 0, kBoardOk, {{101, 2}}},
      {"an empty named slot takes the piece", {{104, 11}}, 30, 7, 0, kBoardOk, {{107, 31}}},
      {"a named slot of the kind counts it", {{104, 31}}, 130, 4, 0, kBoardOk, {{104, 32}}},
      {"a named slot of another kind: the kind's slot counts it",
       {{104, 11}, {105, 31}},
       30,
       4,
       0,
       kBoardOk,
       {{105, 32}}},
      {"a new kind rebuilds the hand",
       {{106, 31}, {108, 11}, {102, 72}},
       20,
       0,
       0,
       kBoardOk,
       {{102, 72}, {104, 11}, {105, 21}, {106, 31}, {108, -1}}},
      {"a second-player piece is counted in the second hand", {}, 60, 0, 1, kBoardOk, {{114, 161}}},
      {"a hand of side 2 is refused", {}, 70, 0, 2, kBoardBadPlace, {}},
      {"a slot over 9 is refused", {}, 70, 10, 0, kBoardBadPlace, {}},
      {"a negative slot is refused", {}, 70, -1, 0, kBoardBadPlace, {}},
      {"no piece is refused", {}, -1, 0, 0, kBoardBadPiece, {}},
      {"a kind digit 8 is refused", {}, 80, 0, 0, kBoardBadPiece, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    board_array setup = changed(board_with({}), c.setup);
    board_array b = setup;
    EXPECT_EQ(hand_add(b, c.piece, c.slot, c.side), c.status);
    // The refused cases list no changed words, so this also checks that a refusal leaves the hand
    // alone.
    EXPECT_EQ(board_diff(b, changed(setup, c.after)), "");
  }
}

// The result is the piece with the side of the hand and no count, or -1 when nothing was taken; in
// that case the hand must stay unchanged.
struct HandTakeCase {
  const char* name;
  std::vector<word_value> setup;
  board_word piece;
  int slot, side;
  board_word result;
  std::vector<word_value> after;
};

// The named slot is only a hint: it is used if it holds the kind, otherwise the kind is searched
// for. With golds in slots 4 and 7, slot 0 takes from 7 and turns 32 into 31, while naming slot 4
// empties that one. A word of 30 has count 0 and yields nothing, though it looks like a gold.
TEST(Hand, TakeTable) {
  const HandTakeCase cases[] = {
      {"slot 0 takes the highest slot of the kind",
       {{104, 31}, {107, 32}},
       30,
       0,
       0,
       30,
       {{107, 31}}},
      {"the last piece of a slot empties it", {{104, 11}}, 10, 4, 0, 10, {{104, -1}}},
      {"a named slot of the kind is used", {{104, 31}, {107, 32}}, 30, 4, 0, 30, {{104, -1}}},
      {"a named slot of another kind is not trusted",
       {{104, 11}, {105, 31}},
       30,
       4,
       0,
       30,
       {{105, -1}}},
      {"no piece of the kind: nothing", {{104, 11}}, 30, 4, 0, -1, {}},
      {"second player's hand", {{112, 172}}, 170, 0, 1, 170, {{112, 171}}},
      {"side 2: nothing", {{104, 11}}, 10, 4, 2, -1, {}},
      {"slot 10: nothing", {{104, 11}}, 10, 10, 0, -1, {}},
      {"piece -1: nothing", {{101, 1}}, -1, 1, 0, -1, {}},
      {"an entry with count 0 holds nothing", {{104, 30}}, 30, 4, 0, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    board_array setup = changed(board_with({}), c.setup);
    board_array b = setup;
    EXPECT_EQ(hand_take(b, c.piece, c.slot, c.side), c.result);
    EXPECT_EQ(board_diff(b, changed(setup, c.after)), "");
  }
}

// The layout is kings in slot 1, pawns in slots 2 and 3 with at most nine each, and the other
// kinds packed in kind order from slot 4. Nineteen pawns therefore give 79 and 79, and the last
// has no room. The other kinds stop at the number in a full set, such as two rooks or four
// silvers.
TEST(Hand, InsertBuildsTheCanonicalLayout) {
  struct Case {
    const char* name;
    std::vector<int> kinds;            // inserted in this order into an empty list
    std::vector<board_word> expected;  // slots 1..9
  };
  const Case cases[] = {
      {"kinds in any order", {6, 1, 3, 7, 0, 2}, {1, 71, -1, 11, 21, 31, 61, -1, -1}},
      {"nineteen pawns: the last is dropped",
       std::vector<int>(19, 7),
       {-1, 79, 79, -1, -1, -1, -1, -1, -1}},
      {"a third rook is dropped", {1, 1, 1}, {-1, -1, -1, 12, -1, -1, -1, -1, -1}},
      {"a fifth silver is dropped", {4, 4, 4, 4, 4}, {-1, -1, -1, 44, -1, -1, -1, -1, -1}},
      {"all six kinds fill slots 4 to 9", {6, 5, 4, 3, 2, 1}, {-1, -1, -1, 11, 21, 31, 41, 51, 61}},
      {"a kind outside 0..7 is ignored", {8, 9}, {-1, -1, -1, -1, -1, -1, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    board_word list[10];
    // The list must start as an empty hand, since -1 is what marks a free slot.
    for (auto& w : list) w = -1;
    for (int kind : c.kinds) hand_insert(list, 0, kind);
    // Index 0 is not a slot and must stay untouched; the slots begin at 1, hence the s - 1 below.
    EXPECT_EQ(list[0], -1);
    for (int s = 1; s <= 9; ++s) EXPECT_EQ(list[s], c.expected[s - 1]) << "slot " << s;
  }
}

// For a hand, a is the slot and b the side, and the count is replaced by 0: word 113 holds 133 and
// reads as 130. The box and places out of range read as -1.
TEST(BoardGet, Table) {
  const board_array b = board_with({{55, 140}, {113, 133}, {104, 11}});
  struct Case {
    int a, b, where;
    board_word expected;
  };
  const Case cases[] = {
      {5, 5, 0, 140}, {5, 6, 0, -1},  {3, 1, 1, 130}, {3, 7, 1, 130},  // any b but 0: second
      {4, 0, 1, 10},  {5, 0, 1, -1},  {0, 0, 2, -1},  {5, 5, 2, -1},
      {0, 5, 0, -1},  {10, 5, 0, -1}, {10, 0, 1, -1}, {5, 5, 7, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(board_get(b, c.a, c.b, c.where), c.expected) << c.a << c.b << c.where;
  }
}

// The destination comes before the source in the arguments. A piece from the box needs no stock
// there, and one sent to the box leaves no trace on the board.
TEST(BoardMovePiece, BoxSuppliesAndSwallowsPieces) {
  board_array b = board_with({});
  ASSERT_EQ(board_move_piece(b, 171, 5, 5, 0, 0, 0, 2), kBoardOk);
  EXPECT_EQ(b.w[55], 171);
  ASSERT_EQ(board_move_piece(b, 171, 0, 0, 2, 5, 5, 0), kBoardOk);
  EXPECT_EQ(board_diff(b, board_with({})), "");
  // From the box into a hand: the hand's side decides.
  ASSERT_EQ(board_move_piece(b, 10, 0, 1, 1, 0, 0, 2), kBoardOk);
  // Slot 0 lets the hand choose, and a lone rook goes to slot 4, word 114. The piece was given as
  // 10 but is stored as 111: side 1, rook, count 1.
  EXPECT_EQ(b.w[114], 111);
}

TEST(EvenGameBoard, IsTheEvenStartOfThePositionCode) {
  board_array b;
  for (auto& w : b.w) w = 7;  // every word must be set, none left over
  even_game_board(b);
  board_array expected = fixture::even_board();
  expected.w[kSideToMoveWord] = kNoPiece;  // left for the caller
  EXPECT_EQ(board_diff(b, expected), "");
  // These squares pin the orientation on their own. The comparison above would still pass if both
  // ways of building the board were mirrored alike.
  EXPECT_EQ(b.w[59], make_piece(0, kKing, 0));
  EXPECT_EQ(b.w[82], make_piece(1, kRook, 0));
  EXPECT_EQ(b.w[22], make_piece(1, kBishop, 0));
}

// The arguments give the source first, but the record stores the destination first. Square 7, 7
// becomes 7 * 100 + 7 * 10 + 0 = 770, and slot 2 of hand 0 becomes 201.
TEST(MoveRecord, FieldsInStoredOrder) {
  move_record m;
  make_move_record(m, 7, 7, 0, 70, 7, 6, 0, 70, -1);
  EXPECT_EQ(m.to, 760);
  EXPECT_EQ(m.piece_after, 70);
  EXPECT_EQ(m.from, 770);
  EXPECT_EQ(m.piece_before, 70);
  EXPECT_EQ(m.captured, -1);
  make_move_record(m, 2, 0, 1, 70, 5, 5, 0, 70, -1);
  EXPECT_EQ(m.from, 201);
}

// The even start looks the same to both players, so a half turn of the board together with an
// exchange of sides must reproduce it.
TEST(Reversal, EvenBoardTurnsIntoItself) {
  board_array even = fixture::even_board();
  board_array turned;
  reverse_board(turned, even, 1);
  EXPECT_EQ(board_diff(turned, even), "");
  even.w[kSideToMoveWord] = 1;
  reverse_board(turned, even, 1);
  EXPECT_EQ(turned.w[kSideToMoveWord], 1);  // the side to move is not exchanged
}

// Square word i moves to 110 - i, so 28 goes to 82 and its 11 becomes 111. Hand words keep their
// slot and count and change only hand and side digit: 72 in word 102 becomes 172 in word 112.
TEST(Reversal, HandsChangeSidesSlotForSlot) {
  board_array b = board_with({{102, 72}, {114, 131}, {28, 11}, {120, 0}});
  board_array t;
  reverse_board(t, b, 1);
  EXPECT_EQ(t.w[112], 172);
  EXPECT_EQ(t.w[104], 31);
  EXPECT_EQ(t.w[82], 111);
  EXPECT_EQ(t.w[28], -1);
  EXPECT_EQ(t.w[100], -1);
  EXPECT_EQ(t.w[110], -1);
  board_array back;
  reverse_board(back, t, 1);
  EXPECT_EQ(board_diff(back, b), "");
  board_array copy;
  // With flag 0 the function is a plain copy.
  reverse_board(copy, b, 0);
  EXPECT_EQ(board_diff(copy, b), "");
}

// File and rank each become 10 minus themselves, so 760 turns into 340, and the centre 550 stays
// put. Piece codes change side but keep kind and promotion; -1 for no capture stays -1.
TEST(Reversal, MovesTurn) {
  move_record m{760, 70, 770, 70, -1};
  move_record t;
  reverse_move(t, m, 1);
  EXPECT_EQ(t.to, 340);
  EXPECT_EQ(t.from, 330);
  EXPECT_EQ(t.piece_after, 170);
  EXPECT_EQ(t.piece_before, 170);
  EXPECT_EQ(t.captured, -1);
  // A hand place is not rotated: the slot stays and only the side digit changes, so 201 becomes
  // 211.
  move_record drop{550, 70, 201, 70, -1};
  reverse_move(t, drop, 1);
  EXPECT_EQ(t.from, 211);
  EXPECT_EQ(t.to, 550);
  move_record capture{550, 171, 560, 170, 40};
  reverse_move(t, capture, 1);
  EXPECT_EQ(t.piece_after, 71);
  EXPECT_EQ(t.captured, 140);
  EXPECT_EQ(t.to, 550);
  EXPECT_EQ(t.from, 540);
  move_record back;
  reverse_move(back, t, 1);
  EXPECT_EQ(back.from, capture.from);
  EXPECT_EQ(back.piece_before, capture.piece_before);
}

// flip_board works in place and toggles the flag along with the board, so the flag keeps telling
// which way round the board stands. The result must match reverse_board, which writes to a second
// board.
TEST(Reversal, FlipTwiceRestoresBoardAndFlag) {
  const board_array b = board_with({{102, 72}, {114, 131}, {28, 11}, {37, 171}, {120, 1}});
  board_array f = b;
  int reversed = 0;
  flip_board(f, reversed);
  EXPECT_EQ(reversed, 1);
  board_array turned;
  reverse_board(turned, b, 1);
  EXPECT_EQ(board_diff(f, turned), "");
  flip_board(f, reversed);
  EXPECT_EQ(reversed, 0);
  EXPECT_EQ(board_diff(f, b), "");
}

// Places outside the 121 words are refused by every primitive that takes a
// place, and nothing around the board array is written: the board sits
// between two guard blocks that must stay as they were.
TEST(BoardPlaces, OutOfRangePlacesAreRefused) {
  // An index check alone would not catch all these places: file 10, rank 5 would give word 105,
  // inside the array but a hand slot, while file -1, rank 5 would give -5, inside the front guard.
  struct guarded {
    board_word before[64];
    board_array board;
    board_word after[64];
  };
  struct Case {
    int a, b, where;
  };
  const Case cases[] = {
      {0, 5, 0},  {10, 5, 0},  {5, 0, 0},  {5, 10, 0}, {-1, 5, 0}, {5, -1, 0}, {12, 3, 0},
      {10, 0, 1}, {-1, 0, 1},  {3, 2, 1},  {3, -1, 1}, {3, 9, 1},  {5, 5, 3},  {5, 5, -1},
      {5, 5, 9},  {99, 99, 0}, {99, 9, 1}, {0, 0, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + "," + std::to_string(c.b) + "," + std::to_string(c.where));
    guarded g;
    for (auto& w : g.before) w = 777;
    for (auto& w : g.after) w = 777;
    g.board = board_with({{55, 40}, {104, 11}, {114, 131}});
    const guarded start = g;
    EXPECT_FALSE(place_valid(c.a, c.b, c.where));
    EXPECT_EQ(board_get(g.board, c.a, c.b, c.where), kNoPiece);
    EXPECT_EQ(board_take(g.board, 10, c.a, c.b, c.where), kNoPiece);
    EXPECT_EQ(board_put(g.board, 40, c.a, c.b, c.where), kBoardBadPlace);
    // The source square 55 does hold the 40, so only the bad destination can cause the refusal,
    // and the piece must not be lifted first.
    EXPECT_EQ(board_move_piece(g.board, 40, c.a, c.b, c.where, 5, 5, 0), kBoardBadPlace);
    EXPECT_EQ(board_move_piece(g.board, 40, 5, 4, 0, c.a, c.b, c.where), kBoardBadPlace);
    // One comparison covers both guards and the board between them, so a stray write inside the
    // board is caught too.
    EXPECT_EQ(std::memcmp(&g, &start, sizeof g), 0) << "something was written";
  }
}

TEST(BoardPlaces, PutAndTakeOnSquaresAndHands) {
  board_array b = board_with({});
  EXPECT_EQ(board_put(b, 171, 5, 5, 0), kBoardOk);
  EXPECT_EQ(b.w[55], 171);
  // On a square the last digit may only be 0 or 1. The next take still returns 171, so the refused
  // put did not overwrite the square.
  EXPECT_EQ(board_put(b, 172, 5, 5, 0), kBoardBadPiece);  // promoted digit 2
  // On a square, -1 as the piece means whatever stands there.
  EXPECT_EQ(board_take(b, -1, 5, 5, 0), 171);
  EXPECT_EQ(b.w[55], -1);
  EXPECT_EQ(board_take(b, -1, 5, 5, 0), -1);  // an empty square
  EXPECT_EQ(board_put(b, 30, 0, 1, 1), kBoardOk);
  EXPECT_EQ(b.w[114], 131);  // the hand's side decides
  // The piece is asked for as 30 and returned as 130, because it takes the side of the hand it
  // came from.
  EXPECT_EQ(board_take(b, 30, 0, 1, 1), 130);
  EXPECT_EQ(b.w[114], -1);
  EXPECT_EQ(board_put(b, 30, 0, 0, 2), kBoardOk);  // into the box: nothing kept
  EXPECT_EQ(board_diff(b, board_with({})), "");
  EXPECT_EQ(board_take(b, 30, 0, 0, 2), -1);
}

// Looks only at the 81 squares. Hands are left out because their layout may differ after an undo;
// the round-trip test compares them through the position code.
bool same_squares(const board_array& a, const board_array& b) {
  for (int f = 1; f <= 9; ++f) {
    for (int r = 1; r <= 9; ++r) {
      if (a.w[f * 10 + r] != b.w[f * 10 + r]) return false;
    }
  }
  return true;
}

// Every legal move of random games (even and handicap starts) is made and
// unmade on a copy: the squares come back exactly, the hands with the same
// pieces (an undone capture may leave a gap in the layout), word 120 untouched.
TEST(BoardMove, ApplyUndoRoundTripOverRandomGames) {
  long checked = 0;
  fixture::random_playouts(
      11, 12, 160,
      [&](const board_array& board, const move_record* moves, int n, const move_record*) {
        position_code before;
        // Packing gives a form that does not depend on gaps between hand slots, so the pieces in
        // hand can be compared after an undo.
        ASSERT_EQ(pack_position(board, before), kCodeOk);
        for (int i = 0; i < n; ++i) {
          const move_record& m = moves[i];
          // Each move gets a fresh copy, so a gap left in a hand by one undo cannot affect the
          // next move.
          board_array b = board;
          ASSERT_EQ(board_apply_move(b, m), kBoardOk) << m.from << " -> " << m.to;
          // Turns a place into a word index by dropping the where digit: 760 gives 7 * 10 + 6 =
          // 76.
          EXPECT_EQ(b.w[m.to / 100 * 10 + m.to / 10 % 10], m.piece_after);
          // Only moves from a square must leave their source empty. A drop has 1 as its last
          // digit, and its slot may still hold more pieces of the kind.
          if (m.from % 10 == 0) {
            EXPECT_EQ(b.w[m.from / 100 * 10 + m.from / 10 % 10], kNoPiece);
          }
          position_code after;
          // Checks only that the moved position can still be packed; its code is not compared with
          // anything.
          ASSERT_EQ(pack_position(b, after), kCodeOk);
          ASSERT_EQ(board_undo_move(b, m), kBoardOk) << m.from << " -> " << m.to;
          // A failed ASSERT inside this lambda leaves only the current callback, not the whole
          // test.
          ASSERT_TRUE(same_squares(b, board)) << m.from << " -> " << m.to;
          position_code back;
          ASSERT_EQ(pack_position(b, back), kCodeOk);
          ASSERT_EQ(std::memcmp(back.bytes, before.bytes, kPositionCodeBytes), 0)
              << m.from << " -> " << m.to;
          EXPECT_EQ(b.w[kSideToMoveWord], board.w[kSideToMoveWord]);
          ++checked;
        }
      });
  // Guards against an empty pass: if the playouts delivered few or no moves, the checks above
  // would succeed without testing much.
  EXPECT_GT(checked, 50000);
}

}  // namespace
}  // namespace mox
