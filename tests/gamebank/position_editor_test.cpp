// The position editor driven in-process on the headless screen: each case
// is what a person does with the mouse and the keys, and the board array
// and the reversed flag it leaves.
#include "gamebank/position_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/board_ops.h"
#include "core/view/board_view.h"
#include "gamebank/gamebank_state.h"
#include "gamebank/position_dialog.h"
#include "tests/screen/screen_fixture.h"
#include "tests/tools/tool_run.h"

namespace mox {
namespace {

// Centre of square (file, rank) as the board screen lays it out.
std::string at(int file, int rank) {
  return std::to_string(520 - 40 * file) + " " + std::to_string(40 * rank + 16);
}
std::string click(const std::string& where, const char* button = "L") {
  return std::string("click ") + button + " " + where + "\nwait 100\n";
}
std::string dblclick(const std::string& where, const char* button = "L") {
  return std::string("dblclick ") + button + " " + where + "\nwait 100\n";
}
std::string drag(const std::string& from, const std::string& to) {
  return "move " + from + "\npress L\nwait 50\nmove " + to + "\nwait 50\nrelease L\nwait 100\n";
}
std::string menu(int cell) {
  return "key <TAB>\nwait 100\n" + click(std::to_string(cell * 80 + 40) + " 8");
}
const std::string kDone = menu(5);
const std::string kCancel = menu(4);
// Slot 4 (the first slot after the kings and the pawns) of each stand.
const std::string kFirstStand = "531 298";
const std::string kSecondStand = "109 135";
const std::string kBox = "615 23";

board_array even() {
  board_array b;
  even_game_board(b);
  b.w[kSideToMoveWord] = 0;
  return b;
}

// Runs the editor on `start` with the script; the result and the board.
int edit(board_array& board, const std::string& script, int mode = kSetupGameStart,
         int reversed = 0) {
  screen_fixture::start_screen(3, "wait 100\n" + script);
  board_reversed = static_cast<std::int16_t>(reversed);
  view_board = board;
  draw_board(view_board);
  return position_setup(board, mode, kLabelsGame);
}

int hand_count(const board_array& b, int side, int kind) {
  int n = 0;
  for (int s = 1; s <= 9; ++s) {
    const board_word e = b.w[kHandBase[side] + s];
    if (e >= 0 && e / 10 % 10 == kind) n += e % 10;
  }
  return n;
}

TEST(PositionEditor, EditingActions) {
  struct edit_case {
    const char* name;
    std::string script;
    void (*expect)(board_array& b);  // turns the even position into the expected one
  } cases[] = {
      {"PickUpAndPutDown", click(at(7, 7)) + click(at(7, 5)) + kDone,
       [](board_array& b) {
         b.w[77] = -1;
         b.w[75] = 70;
       }},
      {"DragAndDrop", drag(at(7, 7), at(7, 5)) + kDone,
       [](board_array& b) {
         b.w[77] = -1;
         b.w[75] = 70;
       }},
      {"DragOntoAnOpponentCaptures", drag(at(8, 8), at(2, 2)) + kDone,
       [](board_array& b) {
         b.w[88] = -1;
         b.w[22] = 20;
         b.w[kHandBase[0] + 4] = 21;
       }},
      {"RightClickTurnsOver", click(at(2, 8), "R") + kDone, [](board_array& b) { b.w[28] = 11; }},
      {"RightDoubleClickChangesSide", dblclick(at(2, 8), "R") + kDone,
       [](board_array& b) { b.w[28] = 110; }},
      {"TwoPickedUpGoBackOnRightDoubleClick",
       click(at(7, 7)) + click(at(2, 7)) + dblclick(at(5, 5), "R") + kDone, [](board_array&) {}},
      {"RightClickPutsTheTopBackOnly",
       click(at(7, 7)) + click(at(2, 7)) + click(at(5, 5), "R") + click(at(5, 5)) + kDone,
       [](board_array& b) {
         b.w[77] = -1;
         b.w[55] = 70;
       }},
      {"DroppedIntoTheBoxIsRemoved", click(at(8, 8)) + click(kBox) + kDone,
       [](board_array& b) { b.w[88] = -1; }},
      {"CaptureGoesToTheCarriersHand", click(at(7, 7)) + click(at(7, 3)) + kDone,
       [](board_array& b) {
         b.w[77] = -1;
         b.w[73] = 70;
         b.w[kHandBase[0] + 2] = 71;
       }},
      {"OntoTheSourceSquareTurnsOver", click(at(7, 7)) + click(at(7, 7)) + click(at(7, 6)) + kDone,
       [](board_array& b) {
         b.w[77] = -1;
         b.w[76] = 71;
       }},
      {"SpaceTurnsTheCarriedPieceOver",
       click(at(8, 8)) + "key <SPACE>\nwait 100\n" + click(at(5, 5)) + kDone,
       [](board_array& b) {
         b.w[88] = -1;
         b.w[55] = 21;
       }},
      {"ShiftSpaceChangesItsSide",
       click(at(8, 8)) + "shift down\nkey <SPACE>\nshift up\nwait 100\n" + click(at(5, 5)) + kDone,
       [](board_array& b) {
         b.w[88] = -1;
         b.w[55] = 120;
       }},
      {"ToTheOpponentsStandChangesSide", click(at(2, 8)) + click(kSecondStand) + kDone,
       [](board_array& b) {
         b.w[28] = -1;
         b.w[kHandBase[1] + 4] = 111;
       }},
      {"FromAStandOntoTheBoard",
       click(at(2, 8)) + click(kFirstStand) + click(kFirstStand) + click(at(5, 5)) + kDone,
       [](board_array& b) {
         b.w[28] = -1;
         b.w[55] = 10;
       }},
      {"LeftDoubleClickOnAStandTakesEveryCarriedPiece",
       click(at(7, 7)) + click(at(6, 7)) + dblclick(kFirstStand) + kDone,
       [](board_array& b) {
         b.w[77] = b.w[67] = -1;
         b.w[kHandBase[0] + 2] = 72;
       }},
  };
  for (const auto& c : cases) {
    board_array board = even();
    board_array expected = even();
    c.expect(expected);
    EXPECT_EQ(edit(board, c.script), 1) << c.name;
    for (int i = 0; i < kBoardWords; ++i)
      EXPECT_EQ(board.w[i], expected.w[i]) << c.name << " word " << i;
    const board_array start = even();
    EXPECT_EQ(std::memcmp(view_board.w, start.w, sizeof start.w), 0) << c.name;
  }
}

TEST(PositionEditor, CancelAfterChangesAndATurnLeavesEverythingAsItWas) {
  board_array board = even();
  const board_array before = board;
  EXPECT_EQ(edit(board, click(at(7, 7)) + click(at(7, 5)) + menu(2) + kCancel), 0);
  EXPECT_EQ(std::memcmp(board.w, before.w, sizeof board.w), 0);
  EXPECT_EQ(board_reversed, 0);
}

TEST(PositionEditor, TurnThenDoneHandsBackTheFlagAndTheTurnedBoard) {
  board_array board = even();
  board.w[77] = -1;
  EXPECT_EQ(edit(board, menu(2) + kDone), 1);
  EXPECT_EQ(board_reversed, 1);
  EXPECT_EQ(board.w[33], -1);  // the empty square turned
  EXPECT_EQ(board.w[77], 70);  // the second player's pawn of 3三, sides exchanged
}

TEST(PositionEditor, EvenSetUpAndSideToMoveByMode) {
  // Mode 0: the first player moves after 平手配置.
  board_array board;
  board_clear(board);
  EXPECT_EQ(edit(board, menu(0) + kDone, kSetupGameStart), 1);
  EXPECT_EQ(board.w[kSideToMoveWord], 0);
  EXPECT_EQ(board.w[77], 70);
  // Mode 1: the side stays unset, and 未　設定 can be chosen back after 後手.
  board_clear(board);
  EXPECT_EQ(edit(board, menu(0) + kDone, kSetupPattern), 1);
  EXPECT_EQ(board.w[kSideToMoveWord], -1);
  // The side window of mode 1 is 35 columns at column 22, row 6: cell 1 at
  // column 35, cell 2 at column 46 of text row 7.
  const std::string second = click(std::to_string(36 * 8 + 39) + " 119");
  const std::string unset = click(std::to_string(47 * 8 + 39) + " 119");
  board_clear(board);
  EXPECT_EQ(edit(board, menu(3) + second + kDone, kSetupPattern), 1);
  EXPECT_EQ(board.w[kSideToMoveWord], 1);
  EXPECT_EQ(edit(board, menu(3) + unset + kDone, kSetupPattern), 1);
  EXPECT_EQ(board.w[kSideToMoveWord], -1);
  // Mode 0 has no third cell: a right click keeps the side.
  board = even();
  EXPECT_EQ(edit(board, menu(3) + click(std::to_string(47 * 8 + 39) + " 119", "R") + kDone), 1);
  EXPECT_EQ(board.w[kSideToMoveWord], 0);
}

TEST(PositionEditor, AllOnTheSecondPlayersStand) {
  board_array board = even();
  EXPECT_EQ(edit(board, menu(1) + kDone), 1);
  for (int f = 1; f <= 9; ++f)
    for (int r = 1; r <= 9; ++r) EXPECT_EQ(board.w[f * 10 + r], -1);
  const int counts[8] = {2, 2, 2, 4, 4, 4, 4, 18};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(hand_count(board, 1, k), counts[k]) << k;
    EXPECT_EQ(hand_count(board, 0, k), 0) << k;
  }
  // On a board shown turned the screen's lower hand is the second player's:
  // the pieces go there, so that the stored pattern has them in the second
  // player's hand.
  board = even();
  EXPECT_EQ(edit(board, menu(1) + kDone, kSetupGameStart, 1), 1);
  EXPECT_EQ(board_reversed, 1);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(hand_count(board, 0, k), counts[k]) << k;
    EXPECT_EQ(hand_count(board, 1, k), 0) << k;
  }
}

// The pattern of the position condition corrected on a board shown turned:
// the editor shows it turned, and what is stored is in the normal
// orientation again; 中止 stores nothing.
TEST(PatternEditing, CorrectionOnATurnedBoard) {
  testing::scratch_db dir;
  gamebank_set_work_dir(dir.dir);
  position_condition c = default_position_condition();
  c.mode = 2;
  c.pattern.w[76] = 70;  // the first player's pawn on 7六
  struct pattern_case {
    const char* name;
    std::string script;
    int result;
    int from, to;  // the square emptied and the one now holding the pawn
  } cases[] = {
      // Shown turned, the pawn stands on 3四 as the lower side's piece.
      {"DragThenDone", drag(at(3, 4), at(3, 5)) + kDone, 1, 76, 75},
      {"DragThenCancel", drag(at(3, 4), at(3, 5)) + kCancel, 0, 0, 76},
      {"TurnedBackInTheEditorThenDone", menu(2) + drag(at(7, 6), at(7, 5)) + kDone, 1, 76, 75},
  };
  for (const auto& pc : cases) {
    ASSERT_EQ(kyinfo_write(c), 0);
    const std::string before = testing::read_text_file(dir.path("kyinfo.mox"));
    screen_fixture::start_screen(3, "wait 100\n" + pc.script);
    board_reversed = 1;
    view_board = even();
    draw_board(view_board);
    EXPECT_EQ(edit_position_pattern(kPosfilterCorrect), pc.result) << pc.name;
    position_condition after;
    ASSERT_EQ(kyinfo_read(after), 0);
    if (pc.result == 0) {
      EXPECT_EQ(testing::read_text_file(dir.path("kyinfo.mox")), before) << pc.name;
    } else {
      EXPECT_EQ(after.pattern.w[pc.from], -1) << pc.name;
      EXPECT_EQ(after.pattern.w[pc.to], 70) << pc.name;
      EXPECT_EQ(after.mode, 2) << pc.name;
    }
    EXPECT_EQ(board_reversed, 1) << pc.name;  // the screen's flag is kept
    const board_array start = even();
    EXPECT_EQ(std::memcmp(view_board.w, start.w, sizeof start.w), 0) << pc.name;
  }
  gamebank_set_work_dir("");
}

}  // namespace
}  // namespace mox
