// The rules engine's set-up checks, drop, board-move and check rules as
// tables of cases through check_move, plus make/unmake and the cell pool.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "core/board_ops.h"
#include "core/pcell.h"
#include "tests/core/playout_fixture.h"
#include "tests/core/rules_support.h"

namespace mox {
namespace {

using test::board_from_sfen;

// The move record that the move entry screen would make for USI text on a
// board: "7g7f", "8h2b+" (the piece turns over), "P*5e" / "p*5e" (a drop by
// the first / second player from the slot holding the kind, slot 0 when the
// hand has none).
move_record record_for(const board_array& b, const std::string& usi) {
  // A board square goes into the record as file * 100 + rank * 10, and a hand slot as slot * 100 +
  // side * 10 + 1, so the units digit tells the two apart. Zero-filling the record first leaves no
  // field unset on either path.
  move_record r{};
  int to_file = usi[usi[1] == '*' ? 2 : 2] - '0';
  int to_rank = usi[3] - 'a' + 1;
  // Both text forms keep the destination in characters 2 and 3: "7g7f" gives 7 and 6, so 760. The
  // rank letter is not range-checked: "5i5j" gives rank 10 and 500 + 100 = 600, which reads back
  // as file 6, rank 0, and so tests a move off the board.
  r.to = static_cast<board_word>(to_file * 100 + to_rank * 10);
  // An empty square holds -1, so a move without a capture gets -1 here.
  r.captured = b.w[to_file * 10 + to_rank];
  if (usi[1] == '*') {
    int side = std::islower(static_cast<unsigned char>(usi[0])) ? 1 : 0;
    int kind = test::sfen_kind(usi[0]);
    int slot = 0;
    for (int s = 1; s <= 9; ++s) {
      board_word e = b.w[kHandBase[side] + s];
      // A hand word holds the kind in its tens digit and the count in its units. The loop does not
      // stop at the first match, so with more than nine pawns in hand the second pawn slot, 3, is
      // chosen over slot 2.
      if (e >= 0 && e / 10 % 10 == kind) slot = s;
    }
    r.from = static_cast<board_word>(slot * 100 + side * 10 + 1);
    r.piece_before = make_piece(side, kind, 0);
    // The units digit of a piece code is its promoted flag, so adding 1 to an unpromoted code
    // turns the piece over. A "+" on a drop makes a record that check_move has to refuse.
    r.piece_after = static_cast<board_word>(r.piece_before + (usi.size() > 4 && usi[4] == '+'));
    return r;
  }
  int from_file = usi[0] - '0', from_rank = usi[1] - 'a' + 1;
  r.from = static_cast<board_word>(from_file * 100 + from_rank * 10);
  // An empty origin gives -1 as the moving piece. That is kept on purpose, since one table row
  // tests a move from an empty square.
  r.piece_before = b.w[from_file * 10 + from_rank];
  r.piece_after = static_cast<board_word>(r.piece_before + (usi.size() > 4 && usi[4] == '+'));
  return r;
}

// One row of a table: a set-up, a move and the code check_move must return. 0 is legal and 1 to 10
// are refusals of the move. A refused set-up gives load_ban's negative code times -100: three
// rooks load as -1 and are reported as 100, a double pawn loads as -10 and is reported as 1000.
struct rule_case {
  const char* what;
  const char* sfen;
  const char* usi;
  int expected;
};

// Runs a table through check_move, using EXPECT so that one bad row does not hide the later ones.
// The pool counts are read after each row, so a return path of check_move that kept its engine
// position would be pinned to the row that took it.
void run_cases(const rule_case* cases, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const rule_case& c = cases[i];
    board_array b = board_from_sfen(c.sfen);
    EXPECT_EQ(check_move(b, record_for(b, c.usi)), c.expected)
        << c.what << ": " << c.sfen << " " << c.usi;
    EXPECT_EQ(pool_users(), 0) << c.what;
    EXPECT_EQ(pool_block_count(), 0) << c.what;
  }
}

// Set-up: the board is refused before any move is tested.
TEST(Rules, SetUpChecks) {
  // The move in these rows is a plain single step forward by a king or a gold, so a nonzero result
  // comes from the set-up and not from the move. Codes in the hundreds come from loading single
  // pieces, those in the thousands from checking the loaded position as a whole.
  const rule_case cases[] = {
      {"legal set-up", "4k4/9/9/9/9/9/9/9/4K4 b - 1", "5i5h", 0},
      {"both kings of the first player on the board", "4K4/9/9/9/9/9/9/9/4K4 b - 1", "5i5h", 2000},
      {"one king on the board, the other in his hand", "9/9/9/9/9/9/9/9/4K4 b K 1", "5i5h", 2000},
      {"both kings in the first player's hand", "9/9/9/9/4G4/9/9/9/9 b 2K 1", "5e5d", 2000},
      {"a king only in the second player's hand", "9/9/9/9/4G4/9/9/9/9 b k 1", "5e5d", 0},
      {"two unpromoted first-player pawns on file 5", "4k4/9/9/9/4P4/9/4P4/9/4K4 b - 1", "5i5h",
       1000},
      {"a pawn and a tokin on one file", "4k4/9/9/9/4+P4/9/4P4/9/4K4 b - 1", "5i5h", 0},
      {"second-player double pawn", "4k4/4p4/4p4/9/9/9/9/9/4K4 b - 1", "5i5h", 1000},
      {"first-player knight on rank 2", "4k4/4N4/9/9/9/9/9/9/4K4 b - 1", "5i5h", 3000},
      {"first-player knight on rank 1", "N3k4/9/9/9/9/9/9/9/4K4 b - 1", "5i5h", 3000},
      {"first-player pawn on rank 1", "P3k4/9/9/9/9/9/9/9/4K4 b - 1", "5i5h", 3000},
      {"first-player lance on rank 1", "L3k4/9/9/9/9/9/9/9/4K4 b - 1", "5i5h", 3000},
      {"first-player knight on rank 3", "4k4/9/N8/9/9/9/9/9/4K4 b - 1", "5i5h", 0},
      {"second-player lance on rank 8", "4k4/9/9/9/9/9/9/l8/4K4 b - 1", "5i5h", 0},
      {"second-player lance on rank 9", "4k4/9/9/9/9/9/9/9/l3K4 b - 1", "5i5h", 3000},
      {"second-player knight on rank 8", "4k4/9/9/9/9/9/9/n8/4K4 b - 1", "5i5h", 3000},
      {"second-player pawn on rank 9", "4k4/9/9/9/9/9/9/9/p3K4 b - 1", "5i5h", 3000},
      {"a promoted knight on rank 1", "+N3k4/9/9/9/9/9/9/9/4K4 b - 1", "5i5h", 0},
      {"double pawn and a dead knight: the knight's id comes first",
       "4k4/4N4/9/9/4P4/9/4P4/9/4K4 b - 1", "5i5h", 3000},
      {"three rooks", "4k4/9/9/9/9/9/9/9/4K4 b 3R 1", "5i5h", 100},
      {"nineteen pawns", "4k4/9/9/9/9/9/9/9/4K4 b 18Pp 1", "5i5h", 100},
      {"eighteen pawns", "4k4/9/9/9/9/9/9/9/4K4 b 9P9p 1", "5i5h", 0},
      {"five golds", "4k4/9/9/9/9/9/9/9/4K4 b 4Gg 1", "5i5h", 100},
      {"a promoted king", "4k4/9/9/9/9/9/9/9/4+K4 b - 1", "5i5h", 400},
      {"a promoted gold", "4k4/9/9/9/4+G4/9/9/9/4K4 b - 1", "5i5h", 400},
      {"a second-player promoted gold", "4k4/9/9/9/4+g4/9/9/9/4K4 b - 1", "5i5h", 400},
  };
  run_cases(cases, std::size(cases));
}

TEST(Rules, LoadPieceRefusesOccupiedAndOffBoardSquares) {
  // Squares here are mailbox numbers, rank * 10 + file + 10, so 85 is file 5 on rank 7. The calls
  // build on each other in one position, and their order matters.
  engine_position* pos = new_ban();
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(load_piece(pos, kGold, 0, 85, 0), 0);
  EXPECT_EQ(load_piece(pos, kGold, 1, 85, 0), 2);   // two pieces on one square
  EXPECT_EQ(load_piece(pos, kGold, 0, 20, 0), 3);   // column 0 of the mailbox
  EXPECT_EQ(load_piece(pos, kGold, 0, 110, 0), 3);  // below rank 9
  // Of the four gold calls before this one only the first placed a piece, yet this one counts as
  // the fifth. A refused call therefore still uses up one of the kind's four, and the count is
  // tested before the square, since 200 is off the board as well.
  EXPECT_EQ(load_piece(pos, kGold, 0, 200, 0), 1);  // a fifth gold, whatever its square
  // Kinds run from 0 to 7, so 8 is the first value past the end.
  EXPECT_EQ(load_piece(pos, 8, 0, 85, 0), 4);       // no such kind
  EXPECT_EQ(load_piece(pos, kKing, 0, 95, 1), 4);   // promoted king
  free_ban(pos);
  EXPECT_EQ(pool_users(), 0);
}

// load_ban's own codes: -r from load_piece, -10r from check_position; the
// side to move is read from word 120.
TEST(Rules, LoadBanCodes) {
  // One load: the set-up text, load_ban's return code and the side to move expected afterwards.
  // The side is compared only when the code is 0, so its value in a failing row has no effect.
  struct Case {
    const char* sfen;
    int code;
    int side;  // side to move after a successful load
  };
  const Case cases[] = {
      {"4k4/9/9/9/9/9/9/9/4K4 b - 1", 0, 0},
      {"4k4/9/9/9/9/9/9/9/4K4 w - 1", 0, 1},
      {"4k4/9/9/9/9/9/9/9/4K4 - - 1", 0, kSideNotSet},
      {"4k4/9/9/9/9/9/9/9/4K4 b 3R 1", -1, 0},
      {"4k4/9/9/9/9/9/9/9/4+K4 b - 1", -4, 0},
      {"4k4/9/9/9/4+g4/9/9/9/4K4 b - 1", -4, 0},
      {"4k4/9/9/9/4P4/9/4P4/9/4K4 b - 1", -10, 0},
      {"4K4/9/9/9/9/9/9/9/4K4 b - 1", -20, 0},
      {"4k4/4N4/9/9/9/9/9/9/4K4 b - 1", -30, 0},
  };
  for (const auto& c : cases) {
    engine_position* pos = new_ban();
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(load_ban(board_from_sfen(c.sfen), pos), c.code) << c.sfen;
    // A refused load may stop part way, so the position is inspected only after a success. The
    // successful rows hold just the two kings, which take ids 1 and 2; the id end is one past the
    // last, hence 3. Id 0 is kept to mean an empty square.
    if (c.code == 0) {
      EXPECT_EQ(side_to_move(pos), c.side) << c.sfen;
      EXPECT_EQ(piece_id_end(pos), 3) << c.sfen;
      EXPECT_EQ(kind_first(pos, kKing), 1);
      EXPECT_EQ(kind_count(pos, kKing), 2);
    }
    free_ban(pos);
  }
  // A word 120 of 5 reads as the second player, -7 as not set.
  board_array b = board_from_sfen("4k4/9/9/9/9/9/9/9/4K4 b - 1");
  // Words outside the usual 0, 1 and -1, paired by index with the sides below: a positive word
  // counts as the second player and a negative one as not set.
  const board_word words[] = {5, -7};
  const int sides[] = {1, kSideNotSet};
  for (int i = 0; i < 2; ++i) {
    b.w[kSideToMoveWord] = words[i];
    engine_position* pos = new_ban();
    ASSERT_NE(pos, nullptr);
    ASSERT_EQ(load_ban(b, pos), 0);
    EXPECT_EQ(side_to_move(pos), sides[i]);
    free_ban(pos);
  }
  EXPECT_EQ(pool_users(), 0);
}

TEST(Rules, Drops) {
  // Where a drop breaks several rules, the rows fix which code wins. A second pawn on the file (1)
  // comes before an occupied square (2) and before a promoted drop (3). A drop onto the mover's
  // own pawn still gives 2, so the pawn standing on the destination itself does not count as the
  // second one.
  const rule_case cases[] = {
      {"pawn on an occupied square of a file with the mover's pawn",
       "4k4/9/9/9/4p4/9/4P4/9/4K4 b P 1", "P*5e", 1},
      {"the same drop with promotion", "4k4/9/9/9/4p4/9/4P4/9/4K4 b P 1", "P*5e+", 1},
      {"pawn on the square of the mover's own pawn", "4k4/9/9/9/9/9/4P4/9/4K4 b P 1", "P*5g", 2},
      {"pawn on a file with the mover's pawn", "4k4/9/9/9/9/9/4P4/9/4K4 b P 1", "P*5e", 1},
      {"pawn on a file with the mover's tokin", "4k4/9/9/9/9/9/4+P4/9/4K4 b P 1", "P*5e", 0},
      {"pawn on a file with the opponent's pawn", "4k4/4p4/9/9/9/9/9/9/4K4 b P 1", "P*5e", 0},
      {"knight by the first player on rank 2", "4k4/9/9/9/9/9/9/9/4K4 b N 1", "N*3b", 2},
      {"knight by the first player on rank 3", "4k4/9/9/9/9/9/9/9/4K4 b N 1", "N*3c", 0},
      {"lance by the first player on rank 1", "4k4/9/9/9/9/9/9/9/4K4 b L 1", "L*1a", 2},
      {"pawn by the first player on rank 1", "4k4/9/9/9/9/9/9/9/4K4 b P 1", "P*1a", 2},
      {"pawn by the first player on rank 2", "4k4/9/9/9/9/9/9/9/4K4 b P 1", "P*1b", 0},
      {"knight by the second player on rank 8", "4k4/9/9/9/9/9/9/9/4K4 w n 1", "n*3h", 2},
      {"knight by the second player on rank 7", "4k4/9/9/9/9/9/9/9/4K4 w n 1", "n*3g", 0},
      {"pawn by the second player on rank 9", "4k4/9/9/9/9/9/9/9/4K4 w p 1", "p*1i", 2},
      {"silver on an occupied square", "4k4/9/9/9/9/9/9/9/4K4 b S 1", "S*5a", 2},
      {"silver dropped promoted", "4k4/9/9/9/9/9/9/9/4K4 b S 1", "S*5e+", 3},
      {"a kind not in hand", "4k4/9/9/9/9/9/9/9/4K4 b S 1", "G*5e", 10},
      {"from an empty hand", "4k4/9/9/9/9/9/9/9/4K4 b - 1", "P*5e", 10},
      {"a drop by the side not to move", "4k4/9/9/9/9/9/9/9/4K4 b p 1", "p*5e", 9},
      {"a pawn drop that mates is left to the solver", "8k/9/6NG1/9/9/9/9/9/4K4 b P 1", "P*1b", 0},
      {"a drop that leaves the king in check", "4k4/4r4/9/9/9/9/9/9/4K4 b S 1", "S*1e", 7},
      {"a drop that blocks the check", "4k4/4r4/9/9/9/9/9/9/4K4 b S 1", "S*5e", 0},
  };
  run_cases(cases, std::size(cases));
}

TEST(Rules, BoardMoves) {
  // Several rows come in pairs that differ in one detail, so that a wrong refusal shows as clearly
  // as a wrong acceptance. With a pawn on 7d the rook on 9d may reach 8d but not 6d. The first
  // knight row fails because 7g holds the mover's own pawn, not because of the pieces jumped over;
  // in the next row 7g is empty and the same jump is legal.
  const rule_case cases[] = {
      {"pawn to rank 1 without promotion", "4k4/P8/9/9/9/9/9/9/4K4 b - 1", "9b9a", 4},
      {"pawn to rank 1 promoting", "4k4/P8/9/9/9/9/9/9/4K4 b - 1", "9b9a+", 0},
      {"pawn to rank 3 without promotion", "4k4/9/9/P8/9/9/9/9/4K4 b - 1", "9d9c", 0},
      {"knight to rank 2 without promotion", "4k4/9/9/1N7/9/9/9/9/4K4 b - 1", "8d9b", 4},
      {"knight to rank 3 without promotion", "4k4/9/9/9/1N7/9/9/9/4K4 b - 1", "8e9c", 0},
      {"lance to rank 2 without promotion", "4k4/9/9/9/L8/9/9/9/4K4 b - 1", "9e9b", 0},
      {"second-player pawn to rank 9 without promotion", "4k4/9/9/9/9/9/9/p8/4K4 w - 1", "9h9i", 4},
      {"silver entering rank 3 without promotion", "4k4/9/9/4S4/9/9/9/9/4K4 b - 1", "5d5c", 0},
      {"silver entering rank 3 promoting", "4k4/9/9/4S4/9/9/9/9/4K4 b - 1", "5d5c+", 0},
      {"rook from rank 4 to rank 5 promoting", "4k4/9/9/R8/9/9/9/9/4K4 b - 1", "9d9e+", 3},
      {"silver leaving rank 3 for rank 4 promoting", "4k4/9/4S4/9/9/9/9/9/4K4 b - 1", "5c4d+", 0},
      {"gold into the zone promoting", "4k4/9/9/4G4/9/9/9/9/4K4 b - 1", "5d5c+", 3},
      {"king into the zone promoting", "9/9/9/4K4/9/9/9/9/4k4 b - 1", "5d5c+", 3},
      {"second player entering rank 7 promoting", "4k4/9/9/9/9/4s4/9/9/K8 w - 1", "5f5g+", 0},
      {"rook passing over a piece", "4k4/9/9/R1P6/9/9/9/9/4K4 b - 1", "9d6d", 5},
      {"rook up to the piece in its way", "4k4/9/9/R1P6/9/9/9/9/4K4 b - 1", "9d8d", 0},
      {"rook capturing along its file", "4k4/9/p8/9/9/9/9/R8/4K4 b - 1", "9h9c+", 0},
      {"bishop passing over a piece", "4k4/9/9/9/9/9/2P6/1B7/4K4 b - 1", "8h6f", 5},
      {"knight jumping over pieces", "4k4/9/9/9/9/9/PPP6/1B7/LN2K4 b - 1", "8i7g", 5},
      {"knight jumping over pieces to an empty square", "4k4/9/9/9/9/9/1P7/GBS6/LN2K4 b - 1",
       "8i7g", 0},
      {"knight moving like a pawn", "4k4/9/9/9/9/9/9/9/1N2K4 b - 1", "8i8h", 5},
      {"a move onto an own piece", "4k4/9/9/9/9/9/9/9/3GK4 b - 1", "6i5i", 5},
      {"a move from an empty square", "4k4/9/9/9/9/9/9/9/4K4 b - 1", "1i1h", 10},
      {"a move off the board", "4k4/9/9/9/9/9/9/9/4K4 b - 1", "5i5j", 10},
      {"lance moving backwards", "4k4/9/9/9/L8/9/9/9/4K4 b - 1", "9e9f", 5},
      {"second-player lance moving towards rank 9", "4k4/9/9/9/l8/9/9/9/4K4 w - 1", "9e9h", 0},
      {"second-player silver moving straight back", "4k4/9/9/9/4s4/9/9/9/K8 w - 1", "5e5d", 5},
      {"horse stepping sideways", "4k4/9/9/9/4+B4/9/9/9/K8 b - 1", "5e4e", 0},
      {"horse sliding sideways", "4k4/9/9/9/4+B4/9/9/9/K8 b - 1", "5e3e", 5},
      {"dragon stepping diagonally", "4k4/9/9/9/4+R4/9/9/9/K8 b - 1", "5e4d", 0},
      {"a piece of the side not to move", "4k4/9/9/9/4p4/9/9/9/4K4 b - 1", "5e5f", 9},
  };
  run_cases(cases, std::size(cases));
}

TEST(Rules, Checks) {
  // Codes 7 and 8 both mean that the mover's king could be taken after the move. 7 is given when
  // the king was already in check beforehand, 8 when the move itself creates the danger. With a
  // rook on 5b and the king on 5i, 1i1h gives 7; with a gold between them on 5g, 5g4g gives 8.
  // Neither test is made when the side to move is not set or the mover has no king on the board.
  const rule_case cases[] = {
      {"side not set: a move that leaves the king in check", "4k4/4r4/9/9/9/9/9/9/4K3P - - 1",
       "1i1h", 0},
      {"side not set: the other side's piece may move", "4k4/4r4/9/9/9/9/9/9/4K4 - - 1", "5b4b", 0},
      {"side not set: a king move onto an attacked square", "4k4/3r5/9/9/9/9/9/9/4K4 - - 1", "5i6i",
       0},
      {"a mover without a king: no check test", "4k4/4r4/9/9/9/9/9/9/4G4 b - 1", "5i4i", 0},
      {"in check and a move that does not end it", "4k4/4r4/9/9/9/9/9/9/4K3P b - 1", "1i1h", 7},
      {"in check and a king move out of it", "4k4/4r4/9/9/9/9/9/9/4K4 b - 1", "5i4h", 0},
      {"in check and a king move along the checking file", "4k4/4r4/9/9/9/9/9/9/4K4 b - 1", "5i5h",
       7},
      {"a pinned piece exposing the king", "4k4/4r4/9/9/9/9/4G4/9/4K4 b - 1", "5g4g", 8},
      {"a pinned piece moving along the pin", "4k4/4r4/9/9/9/9/4G4/9/4K4 b - 1", "5g5f", 0},
      {"a king move onto an attacked square", "4k4/3r5/9/9/9/9/9/9/4K4 b - 1", "5i6i", 8},
      {"a king capturing its checker on an unguarded square", "4k4/9/9/9/9/9/9/4r4/4K4 b - 1",
       "5i5h", 0},
      {"a king capturing a guarded checker", "4k4/9/9/9/9/9/4p4/4r4/4K4 b - 1", "5i5h", 7},
      {"a king stepping next to the other king", "9/9/9/9/9/9/4k4/9/4K4 b - 1", "5i5h", 8},
      {"a knight check cannot be blocked", "4k4/9/9/9/9/9/3n5/9/4K3G b - 1", "1i1h", 7},
      {"the second player in check", "4k4/9/9/9/9/9/9/4R4/K8 w - 1", "5a4a", 0},
      {"the second player in check staying on the file", "4k4/9/9/9/9/9/9/4R4/K8 w - 1", "5a5b", 7},
      {"a pinned knight exposing its king by a capture", "4k4/9/4n4/9/4RP3/9/9/9/4K4 w - 1", "5c4e",
       8},
  };
  run_cases(cases, std::size(cases));
}

// A move record cannot ask a promoted piece to promote again; chk_move can.
TEST(Rules, PromotedPiecesCannotPromoteAgain) {
  // A record shows a promotion only as a change from an unpromoted to a promoted piece, so for a
  // dragon the request has to go straight to chk_move.
  board_array b = board_from_sfen("4k4/9/9/+R8/9/9/9/9/4K4 b - 1");
  engine_position* pos = new_ban();
  ASSERT_NE(pos, nullptr);
  ASSERT_EQ(load_ban(b, pos), 0);
  // The move from 9d to 9c enters the promotion zone, so the zone cannot be the reason for the
  // refusal. The same move without the flag is legal on the next line.
  EXPECT_EQ(chk_move(pos, to_ban_square(94), to_ban_square(93), 0, 1), kRuleCannotPromote);
  EXPECT_EQ(chk_move(pos, to_ban_square(94), to_ban_square(93), 0, 0), kRuleLegal);
  // The king's step from 5i to 5h with the flag set is refused in the same way.
  EXPECT_EQ(chk_move(pos, to_ban_square(59), to_ban_square(58), 0, 1), kRuleCannotPromote);
  free_ban(pos);
}

TEST(Rules, CheckMoveRefusesDemotion) {
  board_array b = board_from_sfen("4k4/9/9/+R8/9/9/9/9/4K4 b - 1");
  // The dragon's code is 11 both before and after this move, so the unchanged record is legal and
  // the changed code below is the sole cause of the refusal.
  move_record keep = record_for(b, "9d9f");
  EXPECT_EQ(check_move(b, keep), 0);
  move_record demote = keep;
  demote.piece_after = 10;  // the dragon would arrive as a rook
  EXPECT_EQ(check_move(b, demote), kRuleMalformed);
  EXPECT_EQ(pool_users(), 0);
}

TEST(Rules, CheckMoveRecordEdges) {
  board_array b = board_from_sfen("4k4/9/9/9/9/9/9/9/4K4 b P 1");
  move_record m = record_for(b, "5i5h");
  EXPECT_EQ(check_move(b, m), 0);
  // Only the destination changes in these cases, while the rest stays the legal 5i5h. 50 splits
  // into file 0 and rank 5, 500 into file 5 and rank 0, and 32000 into file 320, so each part has
  // to be range-checked before it is used as an index.
  m.to = 50;  // file 0
  EXPECT_EQ(check_move(b, m), kRuleMalformed);
  m.to = 500;  // rank 0
  EXPECT_EQ(check_move(b, m), kRuleMalformed);
  m.to = -590;
  EXPECT_EQ(check_move(b, m), kRuleMalformed);
  m.to = 32000;
  EXPECT_EQ(check_move(b, m), kRuleMalformed);
  move_record d = record_for(b, "P*5e");
  // The number is built as 2 * 100 + 0 * 10 + 1: slot 2, side 0, and the units digit that marks a
  // hand.
  EXPECT_EQ(d.from, 201);  // slot 2 of the first player's hand
  EXPECT_EQ(check_move(b, d), 0);
  d.from = 2;  // the box reads as the first player's hand
  EXPECT_EQ(check_move(b, d), 0);
  d.from = 231;  // a hand of side 3
  EXPECT_EQ(check_move(b, d), kRuleMalformed);
  // Integer division truncates towards zero, so -1 / 10 % 10 is 0, the king's kind. The source is
  // set back to the valid 201 so that it cannot be what causes the refusal.
  d.piece_after = -1;
  d.piece_before = -1;
  d.from = 201;
  EXPECT_EQ(check_move(b, d), kRuleMalformed);  // a king from a hand without one
  EXPECT_EQ(pool_users(), 0);
}

TEST(Rules, StepBetween) {
  // Two mailbox squares and the step that leads from the first towards the second. A rank is worth
  // 10 and a file 1, so straight steps are 10 and 1 and diagonals 11 and 9. From 85 to 63 the
  // difference is -22, two steps of -11. Knight jumps come back whole, as 21 or 19 with their
  // sign. A pair on no common line, such as 85 and 73 with a difference of -12, gives 0.
  struct {
    int from, to, step;
  } cases[] = {
      {85, 75, -10}, {85, 65, -10}, {85, 25, -10}, {85, 95, 10}, {85, 81, -1},  {85, 89, 1},
      {85, 74, -11}, {85, 63, -11}, {85, 76, -9},  {85, 67, -9}, {85, 64, -21}, {85, 66, -19},
      {65, 86, 21},  {65, 84, 19},  {21, 109, 11}, {29, 101, 9}, {85, 73, 0},   {85, 53, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(step_between(c.from, c.to), c.step) << c.from << "->" << c.to;
}

// Make and unmake of a capturing promotion, a drop and a capture of a
// promoted piece restore pieces, hands, square map and side to move.
TEST(Rules, MoveAndReMoveRestoreThePosition) {
  board_array b = board_from_sfen("4k4/9/2+p6/9/9/9/6B2/9/4K4 b P 1");
  engine_position* pos = new_ban();
  ASSERT_NE(pos, nullptr);
  ASSERT_EQ(load_ban(b, pos), 0);
  // A copy by value taken before the first move. The pieces, square map and hands are compared
  // with it at the end.
  engine_position before = *pos;
  // Ids are looked up before the move because the capture changes what the map holds on 7c. The
  // pieces are followed by id from then on, wherever they stand.
  int bishop = piece_on(pos, to_ban_square(37));
  int tokin = piece_on(pos, to_ban_square(73));
  // chk_move only judges the move and move carries it out, so the two are called in turn with the
  // same arguments.
  ASSERT_EQ(chk_move(pos, to_ban_square(37), to_ban_square(73), 0, 1), 0);
  ASSERT_EQ(move(pos, to_ban_square(37), to_ban_square(73), 0, 1), 0);
  EXPECT_EQ(piece_promoted(pos, bishop), 1);
  EXPECT_EQ(piece_square(pos, tokin), 0);  // into the first player's hand
  EXPECT_EQ(piece_side(pos, tokin), 0);
  EXPECT_EQ(piece_promoted(pos, tokin), 0);
  EXPECT_EQ(pos->hand[0][kPawn], 2);
  EXPECT_EQ(side_to_move(pos), 1);
  // After the capture the tokin is an ordinary pawn of the first player, so the position no longer
  // shows that it was promoted. The cell on the stack keeps the captured id and that flag, and
  // re_move needs them to put a tokin back on 7c.
  EXPECT_EQ(cell_capture(pos->stack), tokin);
  EXPECT_EQ(cell_captured_promoted(pos->stack), 1);
  EXPECT_EQ(cell_promote(pos->stack), 1);
  // The second player has to move so that the turn comes back to the first player, whose pawn is
  // dropped next.
  ASSERT_EQ(move(pos, to_ban_square(51), to_ban_square(41), 0, 0), 0);
  // For a drop the origin is the side number, 0 or 1, instead of a square, and the kind then says
  // which piece to take from the hand. Board moves pass 0 for the kind. The hand held one pawn,
  // gained the tokin, and goes from 2 back to 1 here.
  ASSERT_EQ(move(pos, 0, to_ban_square(55), kPawn, 0), 0);
  EXPECT_EQ(pos->hand[0][kPawn], 1);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(re_move(pos), 0);
  EXPECT_EQ(re_move(pos), 0);  // an empty stack is no error
  EXPECT_EQ(pos->stack, nullptr);
  EXPECT_EQ(std::memcmp(pos->piece, before.piece, sizeof pos->piece), 0);
  EXPECT_EQ(std::memcmp(pos->map, before.map, sizeof pos->map), 0);
  EXPECT_EQ(std::memcmp(pos->hand, before.hand, sizeof pos->hand), 0);
  EXPECT_EQ(side_to_move(pos), 0);
  free_ban(pos);
}

// Over random games (even and handicap starts), every legal move made by the
// engine gives the position that the board primitives give for its record,
// and unmaking it restores the engine's position exactly.
TEST(Rules, MoveAgreesWithTheBoardPrimitivesOverRandomGames) {
  // Counts moves compared, so that the test cannot pass merely because the playouts supplied too
  // few.
  long checked = 0;
  fixture::random_playouts(
      14, 4, 160,
      [&](const board_array& board, const move_record* moves, int n, const move_record*) {
        engine_position* pos = new_ban();
        // A failing ASSERT inside the lambda returns from this call of the lambda only, not from
        // the test body.
        ASSERT_NE(pos, nullptr);
        ASSERT_EQ(load_ban(board, pos), 0);
        const engine_position before = *pos;
        for (int i = 0; i < n; ++i) {
          const move_record& m = moves[i];
          // Turns a record square into a mailbox square: 760 becomes 76, file 7 and rank 6, and
          // then 6 * 10 + 7 + 10 = 77.
          const int to = to_ban_square(m.to / 100 * 10 + m.to / 10 % 10);
          // A record origin ending in 1 is a hand, and its tens digit is the side, which is what
          // move expects for a drop: 201 gives 0 and 411 gives 1.
          const int from = m.from % 10 == 1 ? m.from / 10 % 10
                                            : to_ban_square(m.from / 100 * 10 + m.from / 10 % 10);
          // The promoted flag of the arriving piece is not enough, because a dragon that simply
          // moves has it too. Only a change during the move is a promotion.
          const int promote = piece_promoted(m.piece_after) && !piece_promoted(m.piece_before);
          ASSERT_EQ(move(pos, from, to, piece_kind_of(m.piece_before), promote), 0);
          board_array after = board;
          ASSERT_EQ(board_apply_move(after, m), kBoardOk);
          // The test turns the side over itself after board_apply_move, because position_diff
          // compares the side to move as well. XOR with 1 swaps 0 and 1.
          after.w[kSideToMoveWord] = static_cast<board_word>(after.w[kSideToMoveWord] ^ 1);
          EXPECT_EQ(test::position_diff(pos, after), "")
              << "move " << m.from << " -> " << m.to << " promote " << promote;
          ASSERT_EQ(re_move(pos), 0);
          // The next move in the loop starts from this same position, so a failed restoration has
          // to stop the loop; otherwise every later comparison would be against a damaged
          // position.
          ASSERT_EQ(std::memcmp(pos->piece, before.piece, sizeof pos->piece), 0);
          ASSERT_EQ(std::memcmp(pos->map, before.map, sizeof pos->map), 0);
          ASSERT_EQ(std::memcmp(pos->hand, before.hand, sizeof pos->hand), 0);
          ASSERT_EQ(side_to_move(pos), side_to_move(&before));
          ASSERT_EQ(pos->stack, nullptr);
          ++checked;
        }
        free_ban(pos);
      });
  // Guards against an empty or nearly empty run, in which the comparisons above would pass without
  // having tested much.
  EXPECT_GT(checked, 20000);
}

TEST(Rules, ReMoveRefusesAHandUnderflow) {
  board_array b = board_from_sfen("4k4/9/9/9/9/9/2p6/9/4K1B2 b - 1");
  engine_position* pos = new_ban();
  ASSERT_NE(pos, nullptr);
  ASSERT_EQ(load_ban(b, pos), 0);
  // The jump from 3i to 7g is no bishop move, and move accepts it all the same: it carries out
  // what it is given and leaves the rules to chk_move. All the test needs is a captured pawn in
  // hand.
  ASSERT_EQ(move(pos, to_ban_square(39), to_ban_square(77), 0, 0), 0);
  pos->hand[0][kPawn] = 0;  // a hand that lost the captured pawn
  testing::internal::CaptureStdout();
  // Undoing the capture would take a pawn from a hand that now shows none. re_move reports this on
  // standard output and returns 1 instead of counting below zero.
  EXPECT_EQ(re_move(pos), 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("re_move:"), std::string::npos);
  EXPECT_NE(pos->stack, nullptr);  // the move stays on the stack
  // The position is freed with a move still on its stack, and the counts below show that the cell
  // goes with the pool.
  free_ban(pos);
  EXPECT_EQ(pool_users(), 0);
  EXPECT_EQ(pool_block_count(), 0);
}

TEST(Rules, EffectTables) {
  // Second player's rook on 5b, first player's gold on 5g, king on 5i.
  board_array b = board_from_sfen("4k4/4r4/9/9/9/9/4G4/9/4K4 b - 1");
  engine_position* pos = new_ban();
  ASSERT_NE(pos, nullptr);
  ASSERT_EQ(load_ban(b, pos), 0);
  // effect_count reads tables that make_eftab fills, so they have to be built after loading and
  // again after each move.
  make_eftab(pos);
  EXPECT_EQ(effect_count(pos, to_ban_square(57), 1), 1);  // the rook reaches the gold
  EXPECT_EQ(effect_count(pos, to_ban_square(58), 1), 0);  // but not behind it
  EXPECT_EQ(effect_count(pos, to_ban_square(58), 0), 2);  // gold and king
  EXPECT_EQ(effect_count(pos, to_ban_square(52), 0), 0);
  ASSERT_EQ(move(pos, to_ban_square(57), to_ban_square(47), 0, 0), 0);
  // move marks the tables as out of date but does not rebuild them. Without the make_eftab call
  // that follows, the next count would describe the position before the gold left the file.
  EXPECT_EQ(pos->eftab_valid, 0);
  make_eftab(pos);
  EXPECT_EQ(effect_count(pos, to_ban_square(59), 1), 1);  // the king is exposed
  ASSERT_EQ(re_move(pos), 0);
  free_ban(pos);
}

// --- The cell pool ------------------------------------------------------------

TEST(CellPool, CheckMoveLeavesNoUserAndNoBlock) {
  board_array b = board_from_sfen(test::kEvenSfen);
  EXPECT_EQ(check_move(b, record_for(b, "7g7f")), 0);
  EXPECT_EQ(pool_users(), 0);
  EXPECT_EQ(pool_block_count(), 0);
  // With no user left there is no pool at all, so even the count of free cells is 0 and not a full
  // pool.
  EXPECT_EQ(pool_free_cells(), 0);
}

TEST(CellPool, UsersShareOnePool) {
  engine_position* a = new_ban();
  engine_position* c = new_ban();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(c, nullptr);
  // The second position adds a user but no blocks: the pool is made for the first user and given
  // up with the last.
  EXPECT_EQ(pool_users(), 2);
  EXPECT_EQ(pool_block_count(), kPoolBlocks);
  EXPECT_EQ(pool_free_cells(), static_cast<long>(kPoolBlocks) * kCellsPerBlock);
  free_ban(a);
  EXPECT_EQ(pool_users(), 1);
  EXPECT_EQ(pool_block_count(), kPoolBlocks);
  free_ban(c);
  EXPECT_EQ(pool_users(), 0);
  EXPECT_EQ(pool_block_count(), 0);
  // Freeing a null position has to be harmless.
  free_ban(nullptr);
}

TEST(CellPool, FailedAllocationLeavesTheUserCount) {
  // The argument is the number of the first block allocation to be refused, and refusals go on
  // until it is set again: 1 refuses from the start, 3 lets two blocks through, and 0 turns the
  // refusals off.
  pcell_fault_inject(1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(new_ban(), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("PCELL:"), std::string::npos);
  EXPECT_EQ(pool_users(), 0);
  board_array b = board_from_sfen(test::kEvenSfen);
  testing::internal::CaptureStdout();
  // The refusal is still in force here, so check_move cannot get an engine position and has to say
  // so with a code of its own, not with a verdict on the move.
  EXPECT_EQ(check_move(b, record_for(b, "7g7f")), kRuleNoEngine);
  (void)testing::internal::GetCapturedStdout();
  EXPECT_EQ(pool_users(), 0);
  // Once memory is back the pool is made and freed as usual.
  pcell_fault_inject(3);  // two blocks, then refusals
  engine_position* pos = new_ban();
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(pool_users(), 1);
  // A pool that gets only some of its blocks is accepted and works with fewer cells. Only a pool
  // without a single block makes new_ban fail.
  EXPECT_EQ(pool_block_count(), 2);
  EXPECT_EQ(pool_free_cells(), 2L * kCellsPerBlock);
  // The setting outlives the test, so it is turned off here for the tests that follow.
  pcell_fault_inject(0);
  free_ban(pos);
  EXPECT_EQ(pool_users(), 0);
  EXPECT_EQ(pool_block_count(), 0);
}

// Builds a tree of every cell the pool holds: one parent with a very wide
// child list, whose children also hold a long chain of first children, and
// frees it on a thread with a small stack.
struct tree_job {
  // Root of the tree to free, wrapped in a struct because a thread function receives a single void
  // pointer.
  move_cell* root;
};

void* free_tree_job(void* arg) {
  free_cell_tree(static_cast<tree_job*>(arg)->root);
  return nullptr;
}

TEST(CellPool, FreeingAWideTreeNeedsNoStack) {
  board_array b = board_from_sfen(test::kEvenSfen);
  engine_position* pos = new_ban();
  ASSERT_NE(pos, nullptr);
  ASSERT_EQ(load_ban(b, pos), 0);
  // Read before the first cell is taken, so that reaching the same number at the end proves that
  // the whole tree was returned.
  long total = pool_free_cells();
  int pawn = piece_on(pos, to_ban_square(77));
  // The move put into the cells plays no part in the test; only the links between them matter.
  auto cell = [&]() { return get_cell(pos, pawn, to_ban_square(76), 0); };
  move_cell* root = cell();
  // 12000 siblings under the root, then a 7000-deep chain of first children.
  move_cell* last = nullptr;
  for (int i = 0; i < 12000; ++i) {
    move_cell* c = cell();
    // New cells go in at the front of the list, so the first one made, kept in last, ends up at
    // its tail.
    c->next = root->child;
    root->child = c;
    if (last == nullptr) last = c;
  }
  // The chain hangs below the tail sibling, so the deep part is reached only after the whole wide
  // list has been followed.
  move_cell* deep = last;
  // The count is tested before each cell is taken, because get_cell ends the program when the free
  // list is empty.
  while (pool_free_cells() > 0) {
    move_cell* c = cell();
    deep->child = c;
    deep = c;
  }
  EXPECT_EQ(pool_free_cells(), 0);
  tree_job job{root};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 128 KiB shared among 12000 siblings is under 11 bytes each, too little for a call frame per
  // cell. A free_cell_tree that recursed along the list would overflow this stack.
  pthread_attr_setstacksize(&attr, 128 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, free_tree_job, &job), 0);
  // The join has to come before the count is read and before job goes out of scope, since the
  // thread uses both the pool and that local variable.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(pool_free_cells(), total);
  free_ban(pos);
}

// Filled cells come in the pool's own order, returned ones (last first)
// before fresh ones, and nothing of their old contents survives.
TEST(CellPool, TakeMoveCellsFillsTheCellsInThePoolsOrder) {
  board_array b = board_from_sfen(test::kEvenSfen);
  engine_position* pos = new_ban();
  ASSERT_NE(pos, nullptr);
  ASSERT_EQ(load_ban(b, pos), 0);
  // A pool still held by another user could have returned cells in its free list, and the
  // addresses expected below would then be wrong.
  ASSERT_EQ(pool_users(), 1);  // a fresh pool: its cells come in block order
  long total = pool_free_cells();
  int pawn = piece_on(pos, to_ban_square(77));
  move_cell* old[5];
  for (move_cell*& c : old) c = get_cell(pos, pawn, to_ban_square(76), 0);
  // Leaves a value, a child link and a next link behind in the cells, so that a fill that skipped
  // one of these fields would show.
  old[0]->value = 77;
  old[0]->child = old[1];
  old[2]->next = old[3];
  // Returned from old[0] to old[4], so old[4] is on top of the free list and is handed out first.
  for (move_cell* c : old) ret_cell(c);
  const cell_move moves[7] = {{77, 76, 14, 0},  {0, 55, 41, 0}, {1, 56, 3, 0},   {21, 22, 9, 7},
                              {108, 109, 2, 5}, {33, 34, 5, 1}, {44, 45, 80, 61}};
  move_cell* list = take_move_cells(moves, 7);
  EXPECT_EQ(pool_free_cells(), total - 7);
  // The five returned cells come back in reverse order, then two that were never used. Those two
  // directly follow old[4] in memory because a fresh block is handed out from front to back, which
  // is why pointer arithmetic can name them.
  move_cell* expected[7] = {old[4], old[3], old[2], old[1], old[0], old[4] + 1, old[4] + 2};
  move_cell* c = list;
  for (int i = 0; i < 7; ++i, c = c->next) {
    ASSERT_EQ(c, expected[i]) << i;
    EXPECT_EQ(c->from, moves[i].from);
    EXPECT_EQ(c->to, moves[i].to);
    EXPECT_EQ(c->piece, moves[i].piece);
    EXPECT_EQ(c->captured, moves[i].captured);
    EXPECT_EQ(c->value, 0);
    EXPECT_EQ(c->child, nullptr);
  }
  // The seventh cell has to end the list, or freeing it would run on into cells that are not part
  // of it.
  EXPECT_EQ(c, nullptr);
  free_cell_tree(list);
  EXPECT_EQ(pool_free_cells(), total);
  free_ban(pos);
}

// The solver's message window receives the pool's failure text.
std::string g_sunk;
void sink_text(const char* text) { g_sunk += text; }

TEST(CellPool, FailureMessageGoesToTheMessageWindow) {
  g_sunk.clear();
  set_engine_message_sink(sink_text);
  pcell_fault_inject(1);
  EXPECT_EQ(new_ban(), nullptr);
  // The refusal and the sink are both global settings, so they are undone before the checks and
  // later tests start without them.
  pcell_fault_inject(0);
  set_engine_message_sink(nullptr);
  // The sink appends, so an exact match also proves that the message was delivered just once.
  EXPECT_EQ(g_sunk, "PCELL:メモリ確保出来ません\n");
  EXPECT_EQ(pool_users(), 0);
  EXPECT_EQ(pool_block_count(), 0);
}

TEST(CellPoolDeathTest, ANullCellReturnedEndsTheProgram) {
  // The statement runs in a child process, so the exit does not end the test program. The empty
  // pattern accepts whatever the child writes to standard error.
  EXPECT_EXIT(ret_cell(nullptr), testing::ExitedWithCode(1), "");
}

TEST(CellPoolDeathTest, AnEmptyFreeListEndsTheProgram) {
  board_array b = board_from_sfen(test::kEvenSfen);
  // The loop has no end of its own and relies on get_cell to exit with code 1 once the pool is
  // used up. A failed set-up leaves with 3, so it cannot be mistaken for the expected exit. The
  // pool is made in the child, so the parent's counts do not change.
  EXPECT_EXIT(
      {
        engine_position* pos = new_ban();
        if (pos == nullptr || load_ban(b, pos) != 0) std::exit(3);
        for (;;) (void)get_cell(pos, 1, 21, 0);
      },
      testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace mox

namespace mox {
namespace {

// The listing in board-array terms: every record it gives passes
// check_move, and the count matches the engine's own listing.
TEST(LegalMoves, RecordsPassCheckMove) {
  const char* sfens[] = {
      test::kEvenSfen,
      "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL - - 1",  // both sides may move
      "4k4/9/9/9/9/9/9/9/4K4 b RBGSNLP2p 1",
      "8k/9/6NG1/9/9/9/9/9/4K4 b P 1",
  };
  // The opening position has 30 moves. With the side not set both players' moves are listed, hence
  // 60. -1 means that the count is not compared and the list only has to be non-empty.
  const int counts[] = {30, 60, -1, -1};
  for (int i = 0; i < 4; ++i) {
    board_array b = board_from_sfen(sfens[i]);
    move_record records[kMaxLegalMoves];
    int n = legal_move_records(b, records, kMaxLegalMoves);
    ASSERT_GT(n, 0) << sfens[i];
    if (counts[i] >= 0) {
      EXPECT_EQ(n, counts[i]) << sfens[i];
    }
    int drops = 0;
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(check_move(b, records[k]), 0) << sfens[i] << " move " << k;
      // Drops are told from board moves by the units digit of the origin, as in the records built
      // by record_for.
      if (records[k].from % 10 == 1) {
        ++drops;
        int slot = records[k].from / 100, side = records[k].from / 10 % 10;
        // The units digit is a count in a hand word but a promoted flag in a piece code. Dividing
        // by 10 removes it and leaves side and kind to compare.
        EXPECT_EQ(b.w[kHandBase[side] + slot] / 10, records[k].piece_before / 10)
            << "the slot holds the kind";
      }
    }
    if (i == 2) {
      // The first player holds seven kinds and 79 squares are empty. Rook, bishop, gold and silver
      // can go to all 79, the knight to 62, and the lance and the pawn to 71 each, 520 in total.
      // The limit of 420 is a loose floor that a listing without one of the kinds may still pass.
      EXPECT_GT(drops, 7 * 60);
    }
  }
  board_array bad = board_from_sfen("4K4/9/9/9/9/9/9/9/4K4 b - 1");
  move_record r[4];
  // A refused set-up gives -1, which callers can tell from 0, a position without legal moves.
  // Nothing is listed in that case, so four records are room enough.
  EXPECT_EQ(legal_move_records(bad, r, 4), -1);
  EXPECT_EQ(pool_users(), 0);
}

}  // namespace
}  // namespace mox
