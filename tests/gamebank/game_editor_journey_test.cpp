// The edit menu of gamebank end to end: moves entered by dragging pieces on
// the headless board (a promotion chosen in its window, a capture, a drop, a
// refused move with its rule message, the board turned), as the main screen
// shows them afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamebank/game_editor.h"
#include "gamebank/game_list.h"
#include "gamebank/header_form.h"
#include "core/game_record.h"
#include "tests/gamebank/gamebank_fixture.h"
#include "tests/gamebank/gamebank_run.h"

namespace mox {
namespace {

using gamebank_fixture::game_db;
using namespace gamebank_run;

// Centre of a square as shown (file 1 on the right, rank 1 at the top).
int square_x(int file) { return 520 - 40 * file; }
int square_y(int rank) { return 40 * rank + 16; }
// Centre of slot s of the first player's stand (lower right).
int stand_x(int slot) { return 531 + (slot - 1) % 3 * 40; }
int stand_y(int slot) { return 241 + (slot - 1) / 3 * 57; }

// Presses on the piece, moves with it and presses on the destination.
std::string drag(int from_x, int from_y, int to_x, int to_y) {
  return click(from_x, from_y) + "move " + std::to_string(to_x) + " " + std::to_string(to_y) +
         "\nwait 100\n" + click(to_x, to_y);
}
std::string drag_square(int ff, int fr, int tf, int tr) {
  return drag(square_x(ff), square_y(fr), square_x(tf), square_y(tr));
}

// 編集, then 棋譜作成 in the edit menu (window at column 17, row 6).
const std::string kRecord = menu(5) + button(17, 6, 2);
// TAB opens the recording menu; its third cell ends the recording.
const std::string kEndRecording = "key <TAB>\nwait 300\n" + click(200, kMenuY);
const std::string kRecordTurn = "key <TAB>\nwait 300\n" + click(40, kMenuY);
// Quitting with a changed game: the yes/no box is answered yes with Enter.
const std::string kQuitChanged = kQuit + "key <ENTER>\nwait 300\n";

TEST(MoveEntry, PromotionCaptureAndDropAreRecorded) {
  install in;
  game_db db({});
  // The promotion window of 2b stands at column 51, row 5: its left half
  // (the promoted glyph) is where the pointer is put.
  const std::string script = "wait 300\n" + kRecord + drag_square(7, 7, 7, 6) +
                             drag_square(3, 3, 3, 4) + drag_square(8, 8, 2, 2) +
                             click(51 * 8 + 20, 5 * 16 + 24) + drag_square(3, 1, 2, 2) +
                             // The bishop taken on 2b is dragged from the stand, turned
                             // over with the space bar and pressed on 5e: a drop never
                             // promotes, so it is refused and the drag goes on.
                             click(stand_x(4), stand_y(4)) + "move " +
                             std::to_string(square_x(5)) + " " + std::to_string(square_y(5)) +
                             "\nwait 100\nkey <SPACE>\nwait 100\n" +
                             click(square_x(5), square_y(5)) + "text refused\nwait 2500\n" +
                             "key <SPACE>\nwait 100\n" + click(square_x(5), square_y(5)) +
                             kEndRecording + "text done\n" + kQuitChanged;
  const auto r = run(in, kArgs, db.dir, script);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_EQ(row_of(r.texts.at("refused"), 1), shown(u8"成れません"));
  const std::string& t = r.texts.at("done");
  EXPECT_TRUE(has(t, u8"手番：後　手"));
  EXPECT_TRUE(has(t, u8"先手   5 手目"));
  // No other bishop can reach 5e, so the drop is written without 打.
  EXPECT_TRUE(has(t, u8"５五角")) << t;
}

TEST(MoveEntry, PromotionWindowRightHalfKeepsThePieceUnpromoted) {
  install in;
  game_db db({});
  const std::string script = "wait 300\n" + kRecord + drag_square(7, 7, 7, 6) +
                             drag_square(3, 3, 3, 4) + drag_square(8, 8, 2, 2) +
                             click(51 * 8 + 60, 5 * 16 + 24) + kEndRecording + "text done\n" +
                             kQuitChanged;
  const auto r = run(in, kArgs, db.dir, script);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  const std::string& t = r.texts.at("done");
  EXPECT_TRUE(has(t, u8"先手   3 手目"));
  EXPECT_TRUE(has(t, u8"２二角不成")) << t;
}

struct refused_case {
  const char* name;
  int from_file, from_rank, to_file, to_rank;
  const char8_t* message;
};

void PrintTo(const refused_case& c, std::ostream* os) { *os << c.name; }

class RefusedMove : public ::testing::TestWithParam<refused_case> {};

// A refused move shows its rule message on row 1 and the drag goes on: the
// same piece is then put on 7f (or back with the right button).
TEST_P(RefusedMove, ShowsItsRuleMessageAndTheDragGoesOn) {
  const refused_case& c = GetParam();
  install in;
  game_db db({});
  const std::string script =
      "wait 300\n" + kRecord + drag_square(c.from_file, c.from_rank, c.to_file, c.to_rank) +
      "text refused\nwait 2500\ntext later\n" + click(square_x(7), square_y(5), "R") + "wait 500\n" +
      drag_square(7, 7, 7, 6) + kEndRecording + "text done\n" + kQuitChanged;
  const auto r = run(in, kArgs, db.dir, script);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_EQ(row_of(r.texts.at("refused"), 1), shown(c.message));
  EXPECT_EQ(row_of(r.texts.at("later"), 1), "");  // cleared after two seconds
  EXPECT_TRUE(has(r.texts.at("done"), u8"７六歩"));
  EXPECT_TRUE(has(r.texts.at("done"), u8"先手   1 手目"));
}

INSTANTIATE_TEST_SUITE_P(
    Moves, RefusedMove,
    ::testing::Values(refused_case{"wrong_side", 3, 3, 3, 4, u8"手番が違います"},
                      refused_case{"two_squares", 7, 7, 7, 5, u8"動けません"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MoveEntry, TurnedBoardStoresTheSameMoves) {
  install in;
  game_db db({});
  // Turned, the first player's 7g pawn stands on the shown square 3c.
  const std::string script = "wait 300\n" + kRecord + kRecordTurn + drag_square(3, 3, 3, 4) +
                             drag_square(7, 7, 7, 6) + kRecordTurn + drag_square(2, 8, 7, 8) +
                             kEndRecording + "text done\n" + kQuitChanged;
  const auto r = run(in, kArgs, db.dir, script);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  const std::string& t = r.texts.at("done");
  EXPECT_TRUE(has(t, u8"先手   3 手目")) << t;
  EXPECT_TRUE(has(t, u8"７八飛")) << t;
}

}  // namespace
}  // namespace mox

namespace mox {
namespace {

// The edit menu's cells (window at column 17, row 6): cell c at text
// column (c mod 4) * 11 + 19 and text row c div 4 + 7.
std::string edit_cell(int cell) {
  return click(((cell % 4) * 11 + 19) * 8 + 39, (cell / 4 + 7) * 16 + 7);
}
// The header form (column 14, row 3): cell c at text column
// (c mod 4) * 11 + 16 and text row c div 4 + 4.
std::string form_cell(int cell) {
  return click(((cell % 4) * 11 + 16) * 8 + 39, (cell / 4 + 4) * 16 + 7);
}
// Replaces the entry of the open input window (overwrite mode: the old
// text is deleted first) and confirms it. The text is typed as the script
// writes it (UTF-8).
std::string entry(const std::string& text, int deletes = 14) {
  std::string s;
  for (int i = 0; i < deletes; ++i) s += "key <DEL>\n";
  if (!text.empty()) s += "key " + text + "\n";
  return s + "key <ENTER>\nwait 300\n";
}

TEST(HeaderFormJourney, AcceptsAndRefusesAsTheChecksSay) {
  install in;
  game_db db({});
  const std::string script =
      "wait 300\n" + menu(5) + edit_cell(1) +
      // A date of 7 digits is refused and edited again; 8 digits pass.
      form_cell(4) + entry("1995041") + "text date_refused\n" + entry("19950401") +
      "text date_done\n" +
      // A name of full-width spaces is refused; then the name is given.
      form_cell(0) + entry(shown(u8"　　")) + "text name_refused\n" + entry(shown(u8"羽生善治")) +
      // Byoyomi "3a" is refused, "3" is stored as two digits.
      form_cell(7) + entry("3a") + entry("3") + form_cell(12) + entry(shown(u8"名人戦")) +
      "text form\n" + form_cell(19) + "text main\n" + menu(2) + "text header\n" +
      click(300, 250) + kQuitChanged;
  const auto r = run(in, kArgs, db.dir, script);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  // Still editing: the date's help text stands in the input window.
  EXPECT_TRUE(has(r.texts.at("date_refused"), u8"対局日(yyyymmdd)"));
  EXPECT_FALSE(has(r.texts.at("date_done"), u8"対局日(yyyymmdd)"));
  EXPECT_TRUE(has(r.texts.at("name_refused"), u8"先手対局者名(必須項目)"));
  const std::string& h = r.texts.at("header");
  EXPECT_TRUE(has(h, u8"羽生善治")) << h;
  EXPECT_TRUE(has(h, u8"名人戦")) << h;
  EXPECT_TRUE(has(h, u8"95/04/01")) << h;
  // The info panel took the new names.
  EXPECT_TRUE(has(r.texts.at("main"), u8"羽生善治"));
}

TEST(HeaderFormJourney, ClosingWithoutChangesLeavesTheGameUnmodified) {
  install in;
  game_db db({});
  // The name's field is confirmed unchanged; then quitting asks nothing.
  const std::string script = "wait 300\n" + menu(5) + edit_cell(1) +
                             form_cell(0) + "key <ENTER>\nwait 300\n" + form_cell(19) +
                             menu(7) + "text after_quit\n";
  const auto r = run(in, kArgs, db.dir, script);
  EXPECT_EQ(r.result.code, 0) << r.result.err << r.texts.at("after_quit");
}

}  // namespace
}  // namespace mox

namespace mox {
namespace {

using gamebank_run::kListX;
using gamebank_run::list_y;

// Loads game `number` of the database at move `move` through the game list.
std::string load_game_script(const install& in, int number, int move) {
  testing::write_text_file(in.path("dbbno.mox"), result_line(number, move));
  return menu(1) + click(kListX, list_y(0));
}

const std::string kAnswerYes = "key y\nwait 300\n";
const std::string kAnswerNo = "key n\nwait 300\n";
// The position editor's menu (TAB) and its 中止.
const std::string kSetupCancel = "key <TAB>\nwait 300\n" + click(menu_x(4), kMenuY);

TEST(InitialPosition, AnsweringNoChangesNothing) {
  install in;
  game_db db(gamebank_fixture::suite_paths());
  const std::string script = "wait 300\n" + load_game_script(in, 1, 10) + "text loaded\n" + menu(5) +
                             edit_cell(kEditCellStart) + "text asked\n" + kAnswerNo +
                             "text after\n" + menu(7) + "text quit\n";
  const auto r = run(in, kArgs, db.dir, script);
  // Nothing was changed: quitting asks nothing.
  EXPECT_EQ(r.result.code, 0) << r.texts.at("quit");
  EXPECT_TRUE(has(r.texts.at("asked"), u8"指し手を全て消去します。"));
  EXPECT_EQ(row_of(r.texts.at("after"), 5), row_of(r.texts.at("loaded"), 5));
  EXPECT_TRUE(has(r.texts.at("after"), u8"10 手目"));
}

// Clearing the moves and then leaving the position editor with 中止 is a
// change all the same: the moves are gone.
TEST(InitialPosition, ClearedMovesCountAsAChangeAfterTheEditorIsCancelled) {
  install in;
  game_db db(gamebank_fixture::suite_paths());
  const std::string script = "wait 300\n" + load_game_script(in, 1, 10) + menu(5) +
                             edit_cell(kEditCellStart) + kAnswerYes + kSetupCancel +
                             "text after\n" + menu(7) + "text quit\n" + "key <ENTER>\nwait 300\n";
  const auto r = run(in, kArgs, db.dir, script);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_FALSE(has(r.texts.at("after"), u8"手目"));
  EXPECT_EQ(row_of(r.texts.at("after"), 1), "");  // no stepping hint: no moves
  EXPECT_TRUE(has(r.texts.at("quit"), u8"データが更新されています。"));
}

TEST(ClearGame, WithoutChangesClearsWithoutAsking) {
  install in;
  game_db db(gamebank_fixture::suite_paths());
  const std::string script = "wait 300\n" + load_game_script(in, 1, 10) + menu(5) +
                             edit_cell(kEditCellClear) + "text cleared\n" + kQuitChanged;
  const auto r = run(in, kArgs, db.dir, script);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  const std::string& t = r.texts.at("cleared");
  EXPECT_TRUE(has(t, u8"手番：先　手"));
  EXPECT_FALSE(has(t, u8"手目"));
  EXPECT_EQ(row_of(t, 15), shown(u8"  対局者不詳"));
}

TEST(ClearGame, AfterChangesAsksFirstAndNoKeepsTheGame) {
  install in;
  game_db db({});
  const std::string script = "wait 300\n" + kRecord + drag_square(7, 7, 7, 6) + kEndRecording +
                             menu(5) + edit_cell(kEditCellClear) + "text asked\n" + kAnswerNo +
                             "text kept\n" + kQuitChanged;
  const auto r = run(in, kArgs, db.dir, script);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_TRUE(has(r.texts.at("asked"), u8"データが更新されています。"));
  EXPECT_TRUE(has(r.texts.at("kept"), u8"７六歩"));
}

// A game of 800 moves (the kings step back and forth) loaded at its end:
// the 801st move is refused with its message and taken back.
TEST(RecordMoves, The801stMoveIsRefused) {
  install in;
  std::string csa = "N+A\r\nN-B\r\nPI\r\n+\r\n";
  for (int i = 0; i < 200; ++i) csa += "+5958OU\r\n-5152OU\r\n+5859OU\r\n-5251OU\r\n";
  testing::write_text_file(in.path("long.csa"), csa);
  game_db db({in.path("long.csa")});
  const std::string script = "wait 300\n" + load_game_script(in, 0, 800) + "text loaded\n" +
                             kRecord + drag_square(5, 9, 5, 8) + "text refused\nwait 3000\n" +
                             kEndRecording + "text after\n" + menu(7);
  const auto r = run(in, kArgs, db.dir, script);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_TRUE(has(r.texts.at("loaded"), u8"800 手目")) << r.texts.at("loaded");
  EXPECT_EQ(row_of(r.texts.at("refused"), 1), shown(u8"指し手の記憶容量が満杯です"));
  EXPECT_TRUE(has(r.texts.at("after"), u8"800 手目"));
  EXPECT_TRUE(has(r.texts.at("after"), u8"手番：先　手"));
}

}  // namespace
}  // namespace mox

namespace mox {
namespace {

// An editor that puts comment.txt of the program directory into the file.
std::string comment_editor(const install& in, const char* text) {
  testing::write_text_file(in.path("comment.txt"), text);
  return in.tool("editor", "cp \"$(dirname \"$1\")/comment.txt\" \"$1\"\n");
}

TEST(EditComments, TheMoveCommentIsEditedAndShown) {
  install in;
  game_db db({});
  const std::string editor = comment_editor(in, "角道を開ける\r\n");
  const std::string script = "wait 300\n" + kRecord + drag_square(7, 7, 7, 6) + kEndRecording +
                             menu(5) + edit_cell(kEditCellComment) + "text shown\n" +
                             click(300, 250, "R") + kQuitChanged;
  const auto r = run(in, kArgs, db.dir, script, {{"EDITOR", editor}});
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_TRUE(has(r.texts.at("shown"), u8"角道を開ける")) << r.texts.at("shown");
}

TEST(EditComments, TheGameCommentFromTheHeaderFormIsAChange) {
  install in;
  game_db db({});
  const std::string editor = comment_editor(in, "名局\r\n");
  const std::string script = "wait 300\n" + menu(5) + edit_cell(kEditCellHeader) +
                             form_cell(kFormComment) + form_cell(kFormEnd) + menu(2) +
                             "text header\n" + click(300, 250) + menu(7) + "text quit\n" +
                             "key <ENTER>\nwait 300\n";
  const auto r = run(in, kArgs, db.dir, script, {{"EDITOR", editor}});
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_TRUE(has(r.texts.at("header"), u8"名局")) << r.texts.at("header");
  EXPECT_TRUE(has(r.texts.at("quit"), u8"データが更新されています。"));
}

// The modified flag after an edit: choosing a game that cannot be loaded
// keeps the edited game and its flag, so quitting still asks; choosing one
// that loads replaces the edited game and clears the flag, so quitting does
// not ask.
TEST(ModifiedFlag, ClearedOnlyWhenANewGameReplacedTheEditedOne) {
  install in;
  game_db db(gamebank_fixture::suite_paths());
  // Game 1's header names a start position that is not stored.
  std::string games = testing::read_text_file(db.path("MOXDB_B.dat"));
  games.replace(kGameHeaderBytes * 1 + 227, 8, "99999999");
  testing::write_text_file(db.path("MOXDB_B.dat"), games);
  testing::write_text_file(in.path("dbbno.mox"), result_line(2, 5) + result_line(1, 0));
  const std::string edit = kRecord + drag_square(7, 7, 7, 6) + kEndRecording;
  // Choosing asks first (the game was changed); Enter goes on.
  const std::string choose = menu(1) + "key <ENTER>\nwait 300\n";
  const auto failed = run(in, kArgs, db.dir,
                          "wait 300\n" + edit + choose + click(kListX, list_y(1)) +
                              "wait 4000\n" + kQuit + "text asked\nkey <ENTER>\nwait 300\n");
  ASSERT_EQ(failed.result.code, 0) << failed.result.err;
  EXPECT_TRUE(has(failed.texts.at("asked"), u8"データが更新されています。"))
      << failed.texts.at("asked");
  const auto loaded = run(in, kArgs, db.dir,
                          "wait 300\n" + edit + choose + click(kListX, list_y(0)) +
                              "text chosen\n" + kQuit);
  EXPECT_EQ(loaded.result.code, 0) << loaded.result.err;
  EXPECT_FALSE(has(loaded.texts.at("chosen"), u8"データが更新されています。")) << loaded.texts.at("chosen");
}

}  // namespace
}  // namespace mox
