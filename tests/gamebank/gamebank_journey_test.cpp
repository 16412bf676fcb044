// gamebank end to end: the real program on the headless screen, driven by
// input scripts over a database made with GAMETOOL from the suite's CSA
// fixtures. Checked: the start-up screen, the hand-over and the refused
// command line; the search run (list lines, count, the exact bytes of
// dbbno.mox); choosing and replaying a game; the side windows; the editor
// and the pager started as argument vectors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gamebank/game_list.h"
#include "platform/file_io.h"
#include "tests/gamebank/gamebank_fixture.h"
#include "tests/gamebank/gamebank_run.h"

namespace mox {
namespace {

using gamebank_fixture::fixture_csa;
using gamebank_fixture::game_db;
using namespace gamebank_run;
using testing::read_text_file;
using testing::write_text_file;

// Each test lays its inputs in a scratch `install`, either a condition file for the search or a
// ready dbbno.mox for the selection, and hands `run` a script of clicks, waits and captures. `run`
// plays the script against the real program and returns the exit code, the error text and the
// captures by name. The checks then compare fixed rows and byte offsets of those captures, and
// files left in the program directory, with expected text; this helper builds the expected
// dbbno.mox from game numbers that share one move. File checks must come before the end of the
// test body, because `install` deletes its directories when it goes out of scope. Scripts close
// whatever window is open before the click on 終了, since the menu line serves the open window
// first.
std::string results(const std::vector<int>& numbers, int move = 0) {
  std::string s;
  for (int n : numbers) s += result_line(n, move);
  return s;
}

// ---- start-up and way out ---------------------------------------------------------

TEST(GamebankStart, ShowsMenuTurnAndInfoPanelAndQuits) {
  install in;
  game_db db(gamebank_fixture::suite_paths());
  const auto r = run(in, kArgs, db.dir, "wait 300\ntext start.txt\n" + kQuit);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  const std::string& t = r.texts.at("start.txt");
  // The menu has eight cells of 80 pixels, and menu(n) clicks the centre of cell n in this order:
  // 0 is 対局検索, 1 is 対局選択 and 7 is 終了, at x = 7 * 80 + 40 = 600. A change in the order of the cells
  // breaks the scripts of the other tests too.
  EXPECT_EQ(row_of(t, 0), shown(u8" 対局検索  対局選択  対局見出  棋譜表示  座  反転  編    集   "
                                u8"その他   終    了"));
  EXPECT_TRUE(has(t, u8"手番：先　手"));
  EXPECT_EQ(row_of(t, 1), "");  // no stepping hint for a game without moves
  EXPECT_EQ(row_of(t, 14), shown(u8" 先手:"));
  EXPECT_EQ(row_of(t, 15), shown(u8"  対局者不詳"));
  EXPECT_EQ(row_of(t, 22), shown(u8" 対局NO:"));
  // The stub moxmenu writes at least a newline to menu.txt whenever it runs, even without
  // arguments, so an empty text here means that it was not started.
  EXPECT_FALSE(testing::read_text_file(in.path("menu.txt")).size() > 0);
}

TEST(GamebankStart, ReturnFlagHandsTheFourNumbersToTheMenu) {
  install in;
  game_db db({});
  // The fifth argument is the return flag. The stub writes one argument to a line, so the four
  // expected lines also show that the flag itself is not passed on.
  const auto r = run(in, {"3", "20", "20", "10", "1"}, db.dir, "wait 300\n" + kQuit);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_EQ(read_text_file(in.path("menu.txt")), "3\n20\n20\n10\n");
}

TEST(GamebankStart, TooFewNumbersIsAStartError) {
  install in;
  // Three numbers are one short of what kArgs gives. The directory does not exist and the script
  // is empty, so the expected text must come from the check of the arguments and not from opening
  // a database.
  const auto r = run(in, {"3", "20", "20"}, "/nonexistent", "");
  EXPECT_EQ(r.result.code, 1);
  EXPECT_EQ(r.result.err, "起動エラーです。\n");
  EXPECT_EQ(read_text_file(in.path("menu.txt")), "");
}

// ---- search -----------------------------------------------------------------------

// One search run with sqltext.mox holding `condition`; the text plane just
// after the run (before its prompt is answered) is "run".
std::string search_script() {
  // The click on the board answers the prompt and button 2 leaves the search window; after that
  // the click on 終了 reaches the menu line. The long wait gives the run time to finish before the
  // capture.
  return "wait 300\n" + menu(0) + search_button(0) + "wait 4000\ntext run\nshot list.png\n" +
         click(kBoardX, kBoardY) + search_button(2) + kQuit;
}

struct search_case {
  const char* name;
  // The text "(missing)" is a marker and not a condition: the test then writes no sqltext.mox
  // before the run. An empty string is a different case, a file that exists with no bytes.
  std::string condition;
  std::vector<int> games;  // in list order
  const char8_t* closing;  // the window's last text, null: none
};

// GoogleTest finds this overload through the namespace of the type and prints the case's name in a
// failure message, where it would otherwise dump the bytes of the struct.
void PrintTo(const search_case& c, std::ostream* os) { *os << c.name; }

// The class carries nothing but the parameter. The install and the database are made in the test
// body, so a result file of one case cannot reach the next.
class SearchRun : public ::testing::TestWithParam<search_case> {};

TEST_P(SearchRun, ListCountAndResultFile) {
  const search_case& c = GetParam();
  install in;
  game_db db(gamebank_fixture::suite_paths());
  if (c.condition != "(missing)") write_text_file(in.path("sqltext.mox"), c.condition);
  const auto r = run(in, kArgs, db.dir, search_script());
  ASSERT_EQ(r.result.code, 0) << r.result.err;
  // The comparison covers order as well as content: for "OrderByDesc" the file must hold games 1,
  // 4, 3, 2, 5, 0 in that sequence. Without hits, `results` gives an empty string, and the file
  // must read as empty.
  EXPECT_EQ(read_text_file(in.path("dbbno.mox")), results(c.games));
  const std::string& t = r.texts.at("run");
  // The list window's lines start at text row 10, one a hit.
  for (std::size_t i = 0; i < c.games.size(); ++i) {
    // Six digits and the terminator take 7 of the 8 bytes. Game 4 becomes "000004", and with the
    // six blanks before it the compared part of the row is 12 bytes long.
    char number[8];
    std::snprintf(number, sizeof number, "%06d", c.games[i]);
    EXPECT_EQ(row_of(t, 10 + static_cast<int>(i)).substr(0, 12), std::string("      ") + number)
        << "line " << i;
  }
  // The closing text follows the last hit directly: six hits fill rows 10 to 15 and put it on row
  // 16, while a search without hits has it on row 10. The first 6 bytes are skipped, as they are
  // the margin that also stands before the game numbers.
  if (c.closing != nullptr) {
    EXPECT_EQ(tail(row_of(t, 10 + static_cast<int>(c.games.size())), 6), shown(c.closing));
  } else {
    // A condition the engine refuses ends the run without a closing line
    // (message 5 has come and gone on the message line; the in-process test
    // of the run reads it).
    EXPECT_FALSE(has(t, u8"件 検索しました")) << t;
    EXPECT_FALSE(has(t, u8"該当レコードは見つかりません")) << t;
    // A refused condition must still stop at the prompt; otherwise the script's next click would
    // not be taken as the answer to it.
    EXPECT_TRUE(has(t, u8"マウス釦、または何かキーを押してください。")) << t;
  }
  // A missing condition file is created empty.
  EXPECT_EQ(read_text_file(in.path("sqltext.mox")), c.condition == "(missing)" ? "" : c.condition);
  // The text comparison above cannot tell an empty file from an absent one, so the existence of
  // the file is checked on its own.
  EXPECT_TRUE(file_exists(in.path("sqltext.mox").c_str()));
}

// The cases separate what looks alike on the screen. ORDER BY is accepted in small letters and in
// capitals, but "Order By" is refused; a date without quotes is refused too. Both refused cases
// have a null `closing`, whereas "NothingFound" is a valid condition with zero hits and has its
// own closing text. The last argument turns `name` into part of the test's name, so names must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Conditions, SearchRun,
    ::testing::Values(
        search_case{
            "MissingFileSelectsEveryGame", "(missing)", {0, 1, 2, 3, 4, 5}, u8"6件 検索しました。"},
        search_case{"EmptyFile", "", {0, 1, 2, 3, 4, 5}, u8"6件 検索しました。"},
        search_case{
            "CommentLinesOnly", "# 全対局\r\n#\r\n", {0, 1, 2, 3, 4, 5}, u8"6件 検索しました。"},
        search_case{"DateFrom2000",
                    "# 新しい順ではない\r\n対局日 >= \"20000101\"\r\n",
                    {1, 2, 3, 4},
                    u8"4件 検索しました。"},
        search_case{
            "OrderByDesc", "order by 対局日 desc\r\n", {1, 4, 3, 2, 5, 0}, u8"6件 検索しました。"},
        search_case{"CapitalsAndOr",
                    "手合 = \"平手\" OR 手合 MATCHES \"^指定\"\r\nORDER BY 戦型, 対局日 DESC\r\n",
                    {0, 5},
                    u8"2件 検索しました。"},
        search_case{"MixedCaseOrderByIsAnError", "Order By 対局日\r\n", {}, nullptr},
        search_case{"UnquotedValueIsAnError", "対局日 >= 20000101\r\n", {}, nullptr},
        search_case{
            "NothingFound", "戦型 = \"振り飛車\"\r\n", {}, u8"該当レコードは見つかりません。"}),
    [](const ::testing::TestParamInfo<search_case>& i) { return std::string(i.param.name); });

// The multi fixture holds three games and the even one a single game, so the database has 1 + 4 *
// 3 = 13 games, numbered 0 to 12. The selection's window shows 12 lines, which leaves exactly one
// game for the second page.
TEST(SearchRunPages, ThirteenHitsListOnTwoPages) {
  install in;
  const std::string multi = fixture_csa("suite-multi.csa");
  game_db db({fixture_csa("suite-even.csa"), multi, multi, multi, multi});
  // Menu cell 0 has two meanings here: at the start it opens the search, but while the game list
  // is open it is 次頁. The right click at the end closes the list, so that kQuit again meets the
  // main menu.
  const std::string script = "wait 300\n" + menu(0) + search_button(0) + "wait 4000\ntext run\n" +
                             click(kBoardX, kBoardY) + search_button(2) + menu(1) + "text page1\n" +
                             menu(0) + "text page2\n" + menu(0) + "text after_last\n" +
                             click(kBoardX, kBoardY, "R") + kQuit;
  const auto r = run(in, kArgs, db.dir, script);
  ASSERT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_EQ(read_text_file(in.path("dbbno.mox")),
            results({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_TRUE(has(r.texts.at("run"), u8"13件 検索しました。"));
  // The selection's list window: text rows 6 to 17.
  const std::string& p1 = r.texts.at("page1");
  EXPECT_EQ(row_of(p1, 6).substr(0, 12), "      000000");
  // (the info panel's text stands left of the window from row 14 on)
  EXPECT_NE(row_of(p1, 17).find(" 000011 00/01/02"), std::string::npos) << p1;
  const std::string& p2 = r.texts.at("page2");
  EXPECT_EQ(row_of(p2, 6).substr(0, 12), "      000012");
  // Game 12 is alone on its page. The next row must be blank from byte 6 on, or a line of the
  // first page has been left standing.
  EXPECT_EQ(row_of(p2, 7).find_first_not_of(' ', 6), std::string::npos);
  // 次頁 on the last page changes nothing.
  EXPECT_EQ(r.texts.at("after_last"), p2);
}

TEST(SearchRunBreak, RightButtonStopsAndKeepsThePartialFile) {
  install in;
  const std::string multi = fixture_csa("suite-multi.csa");
  // Four copies of the three-game fixture give 12 games, enough for the run to be still going when
  // the button is pressed.
  game_db db({multi, multi, multi, multi});
  // The click on the search button is written out because `search_button` would add a wait of 300
  // after it. The right button has to go down while the search is running, and that wait could let
  // it finish first.
  const std::string script = "wait 300\n" + menu(0) + "click L " + std::to_string(search_x(0)) +
                             " " + std::to_string(search_y(0)) + "\npress R\nrelease R\n" +
                             "wait 4000\ntext run\n" + click(kBoardX, kBoardY) + search_button(2) +
                             kQuit;
  const auto r = run(in, kArgs, db.dir, script);
  ASSERT_EQ(r.result.code, 0) << r.result.err;
  const std::string file = read_text_file(in.path("dbbno.mox"));
  const std::string all = results({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  // How many hits are written before the stop depends on timing, so no fixed count is expected.
  // The file must have something in it, be shorter than the full result and agree with the
  // beginning of the full result byte for byte.
  EXPECT_GT(file.size(), 0u);
  EXPECT_LT(file.size(), all.size());
  EXPECT_EQ(all.substr(0, file.size()), file);
  EXPECT_TRUE(has(r.texts.at("run"), u8"Terminated by Break"));
  EXPECT_FALSE(has(r.texts.at("run"), u8"検索しました"));
}

// ---- choosing and replaying ---------------------------------------------------------

TEST(SelectAndReplay, OpensAtTheMatchedMoveAndStepsBothWays) {
  install in;
  game_db db(gamebank_fixture::suite_paths());
  write_text_file(in.path("dbbno.mox"), result_line(3, 10) + result_line(1, 30) +
                                            result_line(1, 40) + result_line(2, 60));
  const std::string script = "wait 300\n" + menu(1) + "text list\nshot select.png\n" +
                             click(kListX, list_y(0)) + "text at10\n" + click(kBoardX, kBoardY) +
                             "text at11\n" + click(kBoardX, kBoardY, "R") + "text back10\n" +
                             // The handicap game at move 30, then a double click runs to its end.
                             menu(1) + click(kListX, list_y(1)) + "text at30\n" + "dblclick L " +
                             std::to_string(kBoardX) + " " + std::to_string(kBoardY) +
                             "\nwait 3000\ntext end\n" + "shot replay.png\n" +
                             // A right double click runs back to the start.
                             "dblclick R " + std::to_string(kBoardX) + " " +
                             std::to_string(kBoardY) + "\nwait 3000\ntext start\n" +
                             // Matched at its final position: it opens there.
                             menu(1) + click(kListX, list_y(2)) + "text final\n" +
                             // A move beyond the game's length opens at the start.
                             menu(1) + click(kListX, list_y(3)) + "text beyond\n" + kQuit;
  const auto r = run(in, kArgs, db.dir, script);
  ASSERT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_TRUE(has(r.texts.at("list"), u8"000003 00/01/02 甲22-乙22"));
  // The move status window: text rows 4 (turn), 5 (mark and number), 6, 7.
  EXPECT_EQ(tail(row_of(r.texts.at("at10"), 5), 64), shown(u8"後手  10 手目"));
  EXPECT_EQ(tail(row_of(r.texts.at("at10"), 4), 64), shown(u8"手番：先　手"));
  EXPECT_TRUE(has(row_of(r.texts.at("at10"), 1), u8"-左 右クリックで前進 後退-"));
  EXPECT_EQ(tail(row_of(r.texts.at("at11"), 5), 64), shown(u8"先手  11 手目"));
  EXPECT_EQ(tail(row_of(r.texts.at("at11"), 4), 64), shown(u8"手番：後　手"));
  // The whole captures are compared: a step forward and a step back must restore the entire text
  // plane, including the move number and the turn.
  EXPECT_EQ(r.texts.at("back10"), r.texts.at("at10"));
  // In this handicap game 後手 makes move 1, so even moves belong to 先手. That is the reverse of the
  // game above, where move 10 was 後手's.
  EXPECT_EQ(tail(row_of(r.texts.at("at30"), 5), 64), shown(u8"先手  30 手目"));
  const std::string& end = r.texts.at("end");
  EXPECT_EQ(tail(row_of(end, 5), 64), shown(u8"先手  40 手目"));
  EXPECT_EQ(tail(row_of(end, 7), 64), shown(u8"まで 上手勝"));
  // The handicap game's second player moves first.
  EXPECT_EQ(tail(row_of(r.texts.at("start"), 4), 64), shown(u8"手番：後　手"));
  // At the start no move has been made, so the number row is blank, and the result text shown at
  // the end must be gone from row 7.
  EXPECT_EQ(tail(row_of(r.texts.at("start"), 5), 64), "");
  EXPECT_EQ(tail(row_of(r.texts.at("start"), 7), 64), "");
  EXPECT_EQ(tail(row_of(r.texts.at("final"), 5), 64), shown(u8"先手  40 手目"))
      << r.texts.at("final");
  // Move 60 is past the end of game 2. The blank number row shows the start position, and the game
  // number in the next check shows that the game was loaded all the same.
  EXPECT_EQ(tail(row_of(r.texts.at("beyond"), 5), 64), "");
  EXPECT_TRUE(has(r.texts.at("beyond"), u8"000002"));
}

TEST(SelectAndReplay, RunStopsOnTheRightButtonOrEscNotOnTheLeft) {
  // The three cases differ only in the input sent during the run. The left button is the one that
  // started the run, and pressing it again must not end it.
  struct {
    const char* during;  // script lines right after the double click
    bool stops;          // the run ends before the game's last move (52)
  } cases[] = {
      {"press R\nrelease R\n", true},
      {"key <ESC>\n", true},
      {"press L\nrelease L\n", false},
  };
  for (const auto& c : cases) {
    install in;
    game_db db(gamebank_fixture::suite_paths());
    write_text_file(in.path("dbbno.mox"), result_line(3, 10));
    // The input of the case follows the double click without a wait, so it arrives while the moves
    // are running. The long wait after it gives the left button case time to play from move 10 to
    // move 52.
    const std::string script = "wait 300\n" + menu(1) + click(kListX, list_y(0)) + "dblclick L " +
                               std::to_string(kBoardX) + " " + std::to_string(kBoardY) + "\n" +
                               c.during + "wait 5000\ntext run\n" + kQuit;
    const auto r = run(in, kArgs, db.dir, script);
    ASSERT_EQ(r.result.code, 0) << c.during << r.result.err;
    const std::string at = tail(row_of(r.texts.at("run"), 5), 64);
    // "先手  11 手目": the number after the side mark.
    const int move = std::atoi(at.substr(at.find("  ") + 2).c_str());
    if (c.stops) {
      // The run starts from move 10, so a larger number shows that it had begun before it was
      // stopped. The upper bound of 20 leaves room for a few moves of delay and still lies far
      // from the end at 52.
      EXPECT_GT(move, 10) << c.during;
      EXPECT_LT(move, 20) << c.during;
    } else {
      EXPECT_EQ(move, 52) << c.during;
    }
  }
}

TEST(SelectAndReplay, AGameThatFailsToLoadKeepsTheShownOne) {
  install in;
  game_db db(gamebank_fixture::suite_paths());
  // Game 1's header names a start position that is not stored.
  std::string games = read_text_file(db.path("MOXDB_B.dat"));
  // Header records have a fixed length, so game 1 starts one record into the file. The new text
  // has the same 8 bytes as the part it replaces, which keeps the position of everything after it.
  games.replace(kGameHeaderBytes * 1 + 227, 8, "99999999");
  write_text_file(db.path("MOXDB_B.dat"), games);
  write_text_file(in.path("dbbno.mox"), result_line(0, 5) + result_line(1, 0));
  // Choosing game 0 opens its comment window, and the right click closes it without stepping back:
  // the later capture still shows move 5. The second choice is the one that fails to load.
  const std::string script =
      "wait 300\n" + menu(1) + click(kListX, list_y(0)) + click(kBoardX, kBoardY, "R") +
      "text first\n" + menu(1) + click(kListX, list_y(1)) + "wait 4000\ntext kept\n" +
      click(kBoardX, kBoardY) + "text stepped\n" + click(kBoardX, kBoardY, "R") + kQuit;
  const auto r = run(in, kArgs, db.dir, script);
  ASSERT_EQ(r.result.code, 0) << r.result.err;
  const std::string& kept = r.texts.at("kept");
  // The name belongs to game 0, so the info panel must not have taken over anything from the game
  // that failed.
  EXPECT_TRUE(has(kept, u8"  山田太郎"));
  EXPECT_EQ(tail(row_of(kept, 5), 64), shown(u8"先手   5 手目"));
  // The old game is still there to step through.
  EXPECT_EQ(tail(row_of(r.texts.at("stepped"), 5), 64), shown(u8"後手   6 手目"));
}

TEST(SelectAndReplay, TurnedBoardStaysTurnedWhenAnotherGameIsChosen) {
  install in;
  game_db db(gamebank_fixture::suite_paths());
  write_text_file(in.path("dbbno.mox"), result_line(3, 10));
  const std::string select = menu(1) + click(kListX, list_y(0));
  // The pointer goes to one fixed point before each picture, because the steps leave it on a list
  // line in one run and on the menu in another. The pictures are compared byte for byte, so a
  // pointer drawn at different places would make them differ.
  const std::string end = "move 600 300\nwait 300\nshot " + in.path("%s.png") + "\n" + kQuit;
  auto shot_script = [&](const std::string& steps, const char* name) {
    // Each run works on its own copy of the ending and puts its picture name in place of "%s", so
    // the three pictures do not overwrite each other in the shared install.
    std::string e = end;
    e.replace(e.find("%s"), 2, name);
    return "wait 300\n" + steps + e;
  };
  // Turned first, then chosen; and chosen first, then turned: the same screen.
  const auto a = run(in, kArgs, db.dir, shot_script(menu(4) + select, "turn_then_select"));
  const auto b = run(in, kArgs, db.dir, shot_script(select + menu(4), "select_then_turn"));
  const auto c = run(in, kArgs, db.dir, shot_script(select, "upright"));
  ASSERT_EQ(a.result.code, 0);
  ASSERT_EQ(b.result.code, 0);
  ASSERT_EQ(c.result.code, 0);
  const std::string turned = read_text_file(in.path("turn_then_select.png"));
  // Two pictures that were never written would both read as empty and pass as equal, so one of
  // them is checked for content first.
  ASSERT_FALSE(turned.empty());
  EXPECT_EQ(turned, read_text_file(in.path("select_then_turn.png")));
  // The upright picture shows that menu cell 4 does something: if turning had no effect, the
  // comparison before this would hold as well.
  EXPECT_NE(turned, read_text_file(in.path("upright.png")));
}

TEST(SideWindows, CommentMoveListAndHeaderShowTheirTexts) {
  install in;
  game_db db(gamebank_fixture::suite_paths());
  // Game 0 at move 0 opens at its start, and its comment window comes up with the choice, before
  // any other click. A right click then closes each window before the menu opens the next.
  write_text_file(in.path("dbbno.mox"), result_line(0, 0));
  const std::string script = "wait 300\n" + menu(1) + click(kListX, list_y(0)) +
                             "text game_comment\n" + click(kBoardX, kBoardY, "R") + menu(3) +
                             "text moves\n" + click(kBoardX, kBoardY, "R") + menu(2) +
                             "text header\n" + click(kBoardX, kBoardY) + click(kBoardX, kBoardY) +
                             "text move_comment\n" + click(kBoardX, kBoardY, "R") + kQuit;
  const auto r = run(in, kArgs, db.dir, script);
  ASSERT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_TRUE(has(r.texts.at("game_comment"), u8"序盤は定跡通りの進行。"));
  const std::string& moves = r.texts.at("moves");
  EXPECT_TRUE(has(moves, u8"  1:５八金右"));
  EXPECT_TRUE(has(moves, u8" 20:"));
  // The game has 64 moves, but the move list first shows 20 of them, so move 21 must not be on the
  // screen yet.
  EXPECT_FALSE(has(moves, u8" 21:"));
  EXPECT_TRUE(has(r.texts.at("header"), u8"先　手　　山田太郎 七段"));
  EXPECT_TRUE(has(r.texts.at("header"), u8"試合結果　64 手  先手勝"));
  EXPECT_TRUE(has(r.texts.at("header"), u8"対局注釈 「序盤は定跡通りの進行。」"));
  // Two left clicks lead only to move 1, because the first of them closes the header window and
  // the second makes the step.
  EXPECT_EQ(tail(row_of(r.texts.at("move_comment"), 5), 64), shown(u8"先手   1 手目"));
}

// ---- editor and pager ------------------------------------------------------------------

TEST(ExternalPrograms, EditorGetsTheConditionFileAsOneArgument) {
  install in;
  game_db db(gamebank_fixture::suite_paths());
  write_text_file(in.path("condition.txt"), "戦型 = \"矢倉\"\r\n");
  // The stub records the number of its arguments and the first one, then copies the prepared
  // condition over the file it was given. The install's path holds a blank, so an editor started
  // through an unquoted command line would get the path in two pieces and a count of 2.
  const std::string editor =
      in.tool("editor",
              "d=\"$(dirname \"$1\")\"\nprintf '%s\\n' \"$#\" \"$1\" > \"$d/args.txt\"\n"
              "cp \"$d/condition.txt\" \"$1\"\n");
  const std::string script = "wait 300\n" + menu(0) + search_button(16) + "text edited\n" +
                             search_button(0) + "wait 4000\ntext run\n" + click(kBoardX, kBoardY) +
                             search_button(2) + kQuit;
  // `run` adds its own settings with emplace, which leaves existing keys alone, so entries passed
  // here win over its defaults.
  const auto r = run(in, kArgs, db.dir, script, {{"EDITOR", editor}});
  ASSERT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_EQ(read_text_file(in.path("args.txt")), "1\n" + in.path("sqltext.mox") + "\n");
  // The search window must read the file again once the editor has ended. The search after it has
  // to use the new text too, and finds game 5 alone.
  EXPECT_TRUE(has(r.texts.at("edited"), u8"戦型 = \"矢倉\""));
  EXPECT_EQ(read_text_file(in.path("dbbno.mox")), results({5}));
  EXPECT_TRUE(has(r.texts.at("run"), u8"1件 検索しました。"));
}

TEST(ExternalPrograms, HelpGoesThroughThePager) {
  install in;
  game_db db({});
  // The stub copies the file it is given to paged.txt in that file's own directory. The later
  // comparison can therefore hold only if the pager received a file from the program directory
  // with the same bytes as DBBSQL.HLP.
  const std::string pager = in.tool("pager", "cp \"$1\" \"$(dirname \"$1\")/paged.txt\"\n");
  const std::string script =
      "wait 300\n" + menu(0) + search_button(1) + "text back\n" + search_button(2) + kQuit;
  const auto r = run(in, kArgs, db.dir, script, {{"PAGER", pager}});
  ASSERT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_EQ(read_text_file(in.path("paged.txt")), read_text_file(in.path("DBBSQL.HLP")));
  // After the pager ends, the search window must be drawn again and accept button 2, or the script
  // could not reach 終了.
  EXPECT_TRUE(has(r.texts.at("back"), u8"将棋データベースの検索"));
}

// ---- the database directory --------------------------------------------------------------

TEST(GamebankDatabaseDir, LongMoxdbIsUsedWholeAndEnterKeepsIt) {
  install in;
  game_db db(gamebank_fixture::suite_paths());
  // (a statement cannot name a table path with a blank, so the deep
  // directory lies under the database's own scratch directory)
  std::string deep = db.dir + "/";
  // Each level adds 27 bytes: 25 for the fixed text, one digit and the slash. Six levels come to
  // 162 bytes, which is over 160 before the scratch directory's own path is counted.
  for (int i = 0; i < 6; ++i) deep += "database-directory-level-" + std::to_string(i) + "/";
  std::filesystem::create_directories(deep);
  // The deep directory lies inside the directory being listed, so the test for regular files is
  // needed to keep its top level out of the copying.
  for (const auto& e : std::filesystem::directory_iterator(db.dir))
    if (e.is_regular_file())
      std::filesystem::copy_file(e.path(), deep + e.path().filename().string());
  ASSERT_GT(deep.size(), 160u);
  // Button 8 opens the directory entry, and ENTER confirms it unedited. The field has room for
  // just part of the path, so the search that follows finds its six games only if the full path
  // was kept and not the visible part.
  const std::string script = "wait 300\n" + menu(0) + search_button(8) + "key <ENTER>\nwait 300\n" +
                             "text field\n" + search_button(0) + "wait 4000\ntext run\n" +
                             click(kBoardX, kBoardY) + search_button(2) + kQuit;
  const auto r = run(in, kArgs, deep, script);
  ASSERT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_TRUE(has(r.texts.at("field"), u8"将棋ＤＢ   /tmp/moxtool-"));
  EXPECT_TRUE(has(r.texts.at("run"), u8"6件 検索しました。"));
  EXPECT_EQ(read_text_file(in.path("dbbno.mox")), results({0, 1, 2, 3, 4, 5}));
}

TEST(GamebankDatabaseDir, EmptyEntryMakesTheCurrentDirectoryTheDatabase) {
  install in;
  game_db db(gamebank_fixture::suite_paths());
  // The tables stand in the program's current directory (the install).
  for (const auto& e : std::filesystem::directory_iterator(db.dir))
    std::filesystem::copy_file(e.path(), in.path(e.path().filename().string()));
  std::string erase;
  // The entry starts with the 15 characters of "/nonexistent-db". Twenty deletions empty it with
  // some to spare, and those on the empty field must do no harm.
  for (int i = 0; i < 20; ++i) erase += "key <DEL>\n";
  const std::string script = "wait 300\n" + menu(0) + "text before\n" + search_button(8) + erase +
                             "key <ENTER>\nwait 300\ntext after\n" + search_button(0) +
                             "wait 4000\ntext run\n" + click(kBoardX, kBoardY) + search_button(2) +
                             kQuit;
  // `run` starts the program with the install as its current directory, which is where the tables
  // were copied. The directory passed here does not exist, so the six games can only come from the
  // emptied entry.
  const auto r = run(in, kArgs, "/nonexistent-db", script);
  ASSERT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_TRUE(has(r.texts.at("before"), u8"将棋ＤＢ   /nonexistent-db"));
  // The field shows the current directory (the install's path, cut to 35 bytes).
  EXPECT_TRUE(has(r.texts.at("after"), u8"将棋ＤＢ   /tmp/gamebank run-"));
  EXPECT_TRUE(has(r.texts.at("run"), u8"6件 検索しました。"));
  EXPECT_EQ(read_text_file(in.path("dbbno.mox")), results({0, 1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace mox
