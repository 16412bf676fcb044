// bookbank end to end: the real program on the headless screen over a
// database made with GAMETOOL from the suite's CSA fixtures and a small book
// written with the book operations. Checked: the start-up screen, turning
// the board, the candidate list, the walk (its window, and no table touched
// by a walk), the value dialog's limits, registering marked games into the
// book (again, and stopped), and the game search.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/decimal_field.h"
#include "gamebank/game_list.h"
#include "tests/bookbank_screens/bookbank_fixture.h"
#include "tests/gamebank/gamebank_run.h"

namespace mox {
namespace {

using bookbank_fixture::after;
using bookbank_fixture::book_tables;
using bookbank_fixture::even_start;
using bookbank_fixture::spot;
using gamebank_fixture::game_db;
using gamebank_run::install;
using gamebank_run::kMenuY;
using gamebank_run::menu_x;
using gamebank_run::run;
using gamebank_run::shown;
using testing::read_text_file;
using testing::write_text_file;

const std::vector<std::string> kArgs = {"3", "20", "20", "10"};

std::string click(int x, int y, const char* button = "L") {
  return std::string("click ") + button + " " + std::to_string(x) + " " + std::to_string(y) +
         "\nwait 300\n";
}
std::string menu(int cell) { return click(menu_x(cell), kMenuY); }
// Button cell `cell` of a dialog whose text area starts at column, row.
std::string dialog_button(int column, int row, int cell) {
  return click((column + (cell % 4) * 11 + 2) * 8 + 39, (row + cell / 4 + 1) * 16 + 7);
}
const std::string kQuit = menu(7);
// A cell of the walk's sub-menu, which TAB brings up.
std::string walk_menu(int cell) { return "key <TAB>\nwait 300\n" + menu(cell); }
const std::string kWalkEnd = walk_menu(7);

std::string row_of(const std::string& text, int row) {
  std::size_t at = 0;
  for (int r = 0; r < row && at != std::string::npos; ++r) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return "";
  return text.substr(at, text.find('\n', at) - at);
}

bool has(const std::string& text, const char8_t* part) {
  return text.find(shown(part)) != std::string::npos;
}

// A database of the suite's games with the small book.
struct book_db : game_db {
  book_db() : game_db(gamebank_fixture::suite_paths()) {
    bookbank_fixture::create_book_table(dir);
    bookbank_fixture::write_small_book(dir);
  }
};

std::string file_bytes(const std::string& path) { return read_text_file(path); }

// The bytes of every table file of dir.
std::map<std::string, std::string> table_files(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("MOXDB_", 0) == 0) files[name] = file_bytes(entry.path().string());
  }
  return files;
}

// dbbno.mox in the program directory listing the games.
void write_results(const install& in, const std::vector<int>& games) {
  std::string bytes;
  for (int n : games) bytes += result_line(n, 0);
  write_text_file(in.path("dbbno.mox"), bytes);
}

// The 定跡手 window's lines (rows 15 to 23, columns 1 to 15).
std::vector<std::string> book_window(const std::string& text) {
  std::vector<std::string> lines;
  for (int row = 15; row < 24; ++row) {
    std::string line = row_of(text, row);
    // The window's text is at the row start; the board lies to its right.
    const std::size_t end = line.find("  ", 1);
    line = line.substr(0, end);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty() && line[0] == ' ') line.erase(0, 1);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> shown_lines(std::initializer_list<const char8_t*> parts) {
  std::vector<std::string> lines;
  for (const char8_t* p : parts) lines.push_back(shown(p));
  return lines;
}

// Choosing listed game line `line` from the main menu; a right click closes
// the game comment's window.
std::string choose_game(int line) {
  return menu(5) + click(gamebank_run::kListX, gamebank_run::list_y(line)) + click(300, 250, "R");
}

// ---- start, turn, candidate list -----------------------------------------------------

TEST(BookbankStart, MenuAndStatusWindowQuitWithoutAsking) {
  install in("bookbank");
  book_db db;
  const auto r = run(in, kArgs, db.dir, "wait 300\ntext start.txt\n" + kQuit);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  const std::string& t = r.texts.at("start.txt");
  EXPECT_EQ(row_of(t, 0), shown(u8" 盤　設定  座　反転  定跡散策   定跡手   対局検索  対局選択   "
                                u8"その他   終    了"));
  EXPECT_TRUE(has(t, u8"定    跡"));
  EXPECT_TRUE(has(t, u8"手番：先　手"));
}

TEST(BookbankStart, TooFewNumbersIsAStartError) {
  install in("bookbank");
  const auto r = run(in, {"3", "20", "20"}, "/nonexistent", "");
  EXPECT_EQ(r.result.code, 1);
  EXPECT_EQ(r.result.err, "起動エラーです。\n");
}

TEST(BookbankStart, ReturnFlagHandsTheNumbersToTheMenu) {
  install in("bookbank");
  book_db db;
  const auto r = run(in, {"3", "20", "20", "10", "1"}, db.dir, "wait 300\n" + kQuit);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_EQ(read_text_file(in.path("menu.txt")), "3\n20\n20\n10\n");
}

TEST(BookbankCandidates, ListSortedByValueAfterTheMoveThenAttribute) {
  install in("bookbank");
  book_db db;
  const auto r = run(in, kArgs, db.dir,
                     "wait 300\n" + menu(3) + "text list.txt\nshot " + in.path("list.png") + "\n" +
                         click(300, 250) + kQuit);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  const std::string& t = r.texts.at("list.txt");
  EXPECT_TRUE(has(t, u8"形勢(現在,指し手後)  属性   棋譜"));
  const std::size_t first = t.find(shown(u8"105,120        150    先手７六歩"));
  const std::size_t second = t.find(shown(u8"105,100        100    先手２六歩"));
  const std::size_t third = t.find(shown(u8"105,100        90     先手５六歩"));
  ASSERT_NE(first, std::string::npos) << t;
  ASSERT_NE(second, std::string::npos) << t;
  ASSERT_NE(third, std::string::npos) << t;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
}

TEST(BookbankCandidates, PositionWithoutBookMovesSaysSo) {
  install in("bookbank");
  game_db db(gamebank_fixture::suite_paths());
  bookbank_fixture::create_book_table(db.dir);
  const auto r = run(in, kArgs, db.dir, "wait 300\n" + menu(3) + "text none.txt\n" +
                                            click(300, 250) + kQuit);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_TRUE(has(r.texts.at("none.txt"), u8"定跡はありません。"));
}

// ---- the walk --------------------------------------------------------------------------

TEST(BookbankWalk, WindowListsTheBookMovesInTheShownOrientation) {
  install in("bookbank");
  book_db db;
  const auto r = run(in, kArgs, db.dir,
                     "wait 300\n" + menu(2) + "text walk.txt\nkey <TAB>\nwait 300\ntext menu.txt\n" +
                         menu(7) +
                         "key <F2>\nwait 300\n" + menu(2) + "text turned.txt\n" + kWalkEnd + kQuit);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  const std::string& walk = r.texts.at("walk.txt");
  EXPECT_EQ(row_of(walk, 0), "");  // the sub-menu comes with TAB
  EXPECT_EQ(row_of(r.texts.at("menu.txt"), 0),
            shown(u8" 座　反転  定跡編集   定跡手                                "
                  u8"           終　　了"));
  EXPECT_TRUE(has(walk, u8"定跡散策"));
  EXPECT_TRUE(has(walk, u8"    定跡手"));
  EXPECT_EQ(book_window(walk), shown_lines({u8"７六歩", u8"２六歩", u8"５六歩"}));
  // F2 turned the board: the position is found as it really stands, and the
  // moves keep their names.
  EXPECT_EQ(book_window(r.texts.at("turned.txt")),
            shown_lines({u8"７六歩", u8"２六歩", u8"５六歩"}));
}

TEST(BookbankWalk, SteppingThroughAGameLeavesEveryTableAsItWas) {
  install in("bookbank");
  book_db db;
  write_results(in, {0});
  const auto before = table_files(db.dir);
  const auto r = run(in, kArgs, db.dir,
                     "wait 300\n" + choose_game(0) + menu(2) + click(300, 250) +
                         click(300, 250, "R") + "text one.txt\n" +
                         click(300, 250, "R") + "text back.txt\n" + walk_menu(0) + kWalkEnd + kQuit);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  // After the game's first move (its comment closed with the right button)
  // the position has no book move; back at the start the even position's
  // moves are listed again.
  EXPECT_TRUE(book_window(r.texts.at("one.txt")).empty()) << r.texts.at("one.txt");
  EXPECT_EQ(book_window(r.texts.at("back.txt")), shown_lines({u8"７六歩", u8"２六歩", u8"５六歩"}))
      << r.texts.at("one.txt") << r.texts.at("back.txt");
  EXPECT_EQ(table_files(db.dir), before);
}

// Centre of a square as shown (file 1 on the right, rank 1 at the top).
int square_x(int file) { return 520 - 40 * file; }
int square_y(int rank) { return 40 * rank + 16; }
// Presses on the piece, moves with it and presses on the destination.
std::string drag_square(int ff, int fr, int tf, int tr) {
  return click(square_x(ff), square_y(fr)) + "move " + std::to_string(square_x(tf)) + " " +
         std::to_string(square_y(tr)) + "\nwait 100\n" + click(square_x(tf), square_y(tr));
}

TEST(BookbankWalk, DraggingAMoveShowsItsStatusAndTheNextBookMovesAndWritesNothing) {
  install in("bookbank");
  book_db db;
  const auto before = table_files(db.dir);
  // 7g7f has a book comment, shown in its window and closed with the right
  // button.
  const auto r = run(in, kArgs, db.dir,
                     "wait 300\n" + menu(2) + drag_square(7, 7, 7, 6) + "wait 300\ntext moved.txt\n" +
                         click(300, 250, "R") + "text after.txt\n" + kWalkEnd + kQuit);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  const std::string& moved = r.texts.at("moved.txt");
  EXPECT_TRUE(has(moved, u8"角道を開ける")) << moved;
  const std::string& after = r.texts.at("after.txt");
  EXPECT_TRUE(has(after, u8"手番：後　手")) << after;
  EXPECT_TRUE(has(after, u8"先手   1 手目")) << after;
  EXPECT_TRUE(has(after, u8"７六歩")) << after;
  EXPECT_EQ(book_window(after), shown_lines({u8"３四歩"})) << after;
  EXPECT_EQ(table_files(db.dir), before);
}

TEST(BookbankEditMode, ADraggedMoveIsRegisteredWithItsMessageOnRow1) {
  install in("bookbank");
  book_db db;
  const auto r = run(in, kArgs, db.dir,
                     "wait 300\n" + menu(2) + walk_menu(1) + "key Y\nwait 300\n" +
                         drag_square(2, 7, 2, 6) + "wait 300\ntext moved.txt\n" + kWalkEnd + kQuit);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  // The even start was in the book: its value is updated; 2g2f was there
  // too: its attribute is set to the edit attribute.
  EXPECT_TRUE(has(row_of(r.texts.at("moved.txt"), 1), u8"評値100)更新,定跡手:先手２六歩(属性100)を更新しました。"))
      << r.texts.at("moved.txt");
  book_tables t(db.dir);
  const auto list = collect_book_moves(t.a, t.e, even_start().board(), false, nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 3);
  EXPECT_EQ(list->value, 100);
  int found = 0;
  for (int i = 0; i < list->count; ++i) {
    if (std::strcmp(list->moves[i].text, "先手２六歩") == 0) {
      EXPECT_EQ(list->moves[i].attribute, 100);
      ++found;
    }
  }
  EXPECT_EQ(found, 1);
  bookbank_fixture::expect_invariants(db.dir);
}

// The value dialog of edit mode (walk, 定跡編集 confirmed, 値設定).
const std::string kValueDialog = menu(2) + walk_menu(1) + "key Y\nwait 300\n" + walk_menu(2);
std::string edit_value(int cell, const std::string& typed) {
  return dialog_button(16, 9, cell) + "key <HOME>\n" + "key " + typed + "\nkey <ENTER>\nwait 300\n";
}

TEST(BookbankWalk, ValueDialogAcceptsAValueAndRefusesZeroAndAnOversizeAttribute) {
  install in("bookbank");
  book_db db;
  const auto r = run(in, kArgs, db.dir,
                     "wait 300\n" + kValueDialog + "text dialog.txt\n" +
                         edit_value(0, "0    ") + "text zero.txt\n" + "key <HOME>\nkey 120  \n" +
                         "key <ENTER>\nwait 300\n" + edit_value(8, "16384") +
                         "text attribute.txt\n" + "key <HOME>\nkey 200  \nkey <ENTER>\nwait 300\n" +
                         "text values.txt\n" + click(300, 120, "R") + kWalkEnd + kQuit);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  const std::string& dialog = r.texts.at("dialog.txt");
  EXPECT_TRUE(has(dialog, u8"定跡編集値の設定"));
  EXPECT_TRUE(has(dialog, u8"   100"));
  EXPECT_TRUE(has(dialog, u8"劣勢 < 100 < 優勢"));
  EXPECT_TRUE(has(dialog, u8"手の評価値 1～16383"));
  // A refused number is not taken and the editing starts again on the old
  // one, so the next typing still goes into the same field.
  EXPECT_FALSE(has(r.texts.at("zero.txt"), u8"     0 ")) << r.texts.at("zero.txt");
  EXPECT_TRUE(has(r.texts.at("attribute.txt"), u8"   100        手の評価値"))
      << r.texts.at("attribute.txt");
  EXPECT_FALSE(has(r.texts.at("attribute.txt"), u8"16384")) << r.texts.at("attribute.txt");
  const std::string& values = r.texts.at("values.txt");
  EXPECT_TRUE(has(values, u8"   120")) << values;
  EXPECT_TRUE(has(values, u8"   200")) << values;
}

// ---- edit mode: comments and deletion -------------------------------------------------

// Walk, then edit mode confirmed.
const std::string kEditMode = menu(2) + walk_menu(1) + "key Y\nwait 300\n";

std::string position_note(const std::string& dir, const spot& at) {
  book_tables t(dir);
  position_id id = -1;
  int turned = 0;
  std::string key;
  if (book_position_key(t.a, t.e, at.board(), false, id, turned, &key) != 0) return "(none)";
  char* text = DBF_Read(t.f, 1, key.c_str());
  std::string s = text != nullptr ? text : "";
  DBF_Free(text);
  return s;
}

TEST(BookbankEditMode, CommentOfAMoveNotInTheBookIsRefusedAndAPositionCommentIsWritten) {
  install in("bookbank");
  book_db db;
  write_results(in, {0});
  const std::string editor =
      in.tool("editor", "echo \"$1\" >> \"$(dirname \"$0\")/edited\"\nprintf 'JOSEKI NOTE\\r\\n' > \"$1\"\n");
  const auto f_before = file_bytes(db.path("MOXDB_F.dat"));
  // Move 1 of game 0 (4958KI) is not in the book: its comment is not edited.
  auto r = run(in, kArgs, db.dir,
               "wait 300\n" + choose_game(0) + kEditMode + click(300, 250) +
                   click(300, 250, "R") + walk_menu(4) + "wait 4000\ntext after.txt\n" + kWalkEnd +
                   kQuit,
               {{"EDITOR", editor}});
  EXPECT_EQ(r.result.code, 0) << r.result.err << r.texts["after.txt"];
  EXPECT_NE(r.result.out.find("この指し手は定跡にありません。"), std::string::npos) << r.result.out;
  EXPECT_EQ(read_text_file(in.tools + "edited"), "");
  EXPECT_EQ(file_bytes(db.path("MOXDB_F.dat")), f_before);
  // The even start is in the book: its comment goes in under the book's key.
  // The new comment is shown in its window, closed with the right button.
  r = run(in, kArgs, db.dir,
          "wait 300\n" + kEditMode + walk_menu(3) + "wait 1000\n" + click(300, 250, "R") + kWalkEnd +
              kQuit,
          {{"EDITOR", editor}});
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_NE(read_text_file(in.tools + "edited"), "");
  EXPECT_EQ(position_note(db.dir, even_start()), "JOSEKI NOTE");
  bookbank_fixture::expect_invariants(db.dir);
}

TEST(BookbankEditMode, DeletingAMarkedCandidateRefillsTheTurnedBoardsWindow) {
  install in("bookbank");
  book_db db;
  // The candidate list's lines start at text row 7; line 2 is 5g5f.
  const auto r = run(in, kArgs, db.dir,
                     "wait 300\nkey <F2>\nwait 300\n" + kEditMode + walk_menu(5) +
                         click(300, 9 * 16 + 8) + menu(7) + "key Y\nwait 300\ntext deleted.txt\n" +
                         kWalkEnd + kQuit);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_EQ(book_window(r.texts.at("deleted.txt")), shown_lines({u8"７六歩", u8"２六歩"}))
      << r.texts.at("deleted.txt");
  book_tables t(db.dir);
  const auto list = collect_book_moves(t.a, t.e, even_start().board(), false, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count, 2);
}

// ---- registering games into the book --------------------------------------------------

// The number of book moves (used slots) in MOXDB_E.
int book_moves(const std::string& dir) {
  int n = 0;
  for (const auto& [rn, row] : bookbank_fixture::rows_of(dir + "/MOXDB_E")) {
    for (int slot = 0; slot < kBookSlots; ++slot) {
      std::int16_t attribute = 0;
      std::memcpy(&attribute, row.data() + 11 + slot * 4, 2);
      if (attribute != -1) ++n;
    }
  }
  return n;
}

// Other menu, 定跡登録; start 11 (10 moves played), range 5; games 0 and 2
// marked in the list; 登録.
std::string register_script() {
  const std::string run_button = dialog_button(12, 8, 24);
  return "wait 300\n" + menu(6) + dialog_button(17, 6, 1) + "text dialog.txt\n" +
         dialog_button(12, 8, 8) + "key <HOME>\nkey 11 \nkey <ENTER>\nwait 300\n" +
         dialog_button(12, 8, 9) + "key <HOME>\nkey 5  \nkey <ENTER>\nwait 300\n" +
         "text settings.txt\n" + dialog_button(12, 8, 16) +
         click(gamebank_run::kListX, gamebank_run::list_y(0)) +
         click(gamebank_run::kListX, gamebank_run::list_y(1)) + menu(7) + "text marked.txt\n" +
         run_button + "wait 1000\ntext run.txt\n" + click(300, 250) +
         dialog_button(12, 8, 27) + kQuit;
}

TEST(BookbankRegister, TwoMarkedGamesFromMove11Over5MovesAndAgainAsUpdates) {
  install in("bookbank");
  game_db db(gamebank_fixture::suite_paths());
  bookbank_fixture::create_book_table(db.dir);
  write_results(in, {0, 2});
  auto r = run(in, kArgs, db.dir, register_script());
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_TRUE(has(r.texts.at("dialog.txt"), u8"現在のバッファの内容を出力します。"));
  EXPECT_TRUE(has(r.texts.at("settings.txt"), u8"  11  手目から")) << r.texts.at("settings.txt");
  EXPECT_TRUE(has(r.texts.at("settings.txt"), u8"   5  手を登録")) << r.texts.at("settings.txt");
  EXPECT_TRUE(has(r.texts.at("marked.txt"), u8"データベースから 2 局 出力します。"));
  const std::string& first = r.texts.at("run.txt");
  EXPECT_TRUE(has(first, u8"を定跡として登録します。")) << first;
  EXPECT_TRUE(has(first, u8"トータル 10 件 更新・登録しました。")) << first;
  EXPECT_EQ(book_moves(db.dir), 10);
  bookbank_fixture::expect_invariants(db.dir);
  const auto rows = bookbank_fixture::rows_of(db.dir + "/MOXDB_E");

  r = run(in, kArgs, db.dir, register_script());
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  const std::string& again = r.texts.at("run.txt");
  EXPECT_TRUE(has(again, u8"更新,")) << again;
  EXPECT_FALSE(has(again, u8"登録,")) << again;
  EXPECT_TRUE(has(again, u8"トータル 10 件 更新・登録しました。")) << again;
  EXPECT_EQ(bookbank_fixture::rows_of(db.dir + "/MOXDB_E"), rows);
}

// ---- game search -----------------------------------------------------------------------

TEST(BookbankSearch, FindsTheGamesThatReachTheBoardsPositionAsGamebankDoes) {
  install in("bookbank");
  book_db db;
  // The games that start from the even position (and so reach it at move 0).
  std::string expected;
  {
    book_tables t(db.dir);
    const position_id even = DBA_GetId(t.a, even_start().code);
    for (const auto& [n, row] : bookbank_fixture::rows_of(db.dir + "/MOXDB_B")) {
      game_header h;
      std::memcpy(&h, row.data(), sizeof h);
      if (digits_to_long(h.start_id, 8) == even && h.side == '0') expected += result_line(n, 0);
    }
  }
  ASSERT_FALSE(expected.empty());
  write_text_file(in.path("sqltext.mox"), "");
  // The search window is at column 15, row 6.
  const std::string search_button_0 = click(((0 % 4) * 11 + 17) * 8 + 39, 7 * 16 + 7);
  const std::string search_button_2 = click(((2 % 4) * 11 + 17) * 8 + 39, 7 * 16 + 7);
  const auto r = run(in, kArgs, db.dir,
                     "wait 300\n" + menu(4) + search_button_0 + "wait 4000\n" + click(300, 250) +
                         search_button_2 + "text back.txt\n" + kQuit);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_EQ(read_text_file(in.path("dbbno.mox")), expected);
  EXPECT_TRUE(has(r.texts.at("back.txt"), u8" 盤　設定 ")) << r.texts.at("back.txt");
  // gamebank on the condition bookbank wrote finds the same games.
  const std::string condition = read_text_file(in.path("kyinfo.mox"));
  ASSERT_EQ(condition.size(), 250u);
  install gb_in;
  write_text_file(gb_in.path("kyinfo.mox"), condition);
  write_text_file(gb_in.path("sqltext.mox"), "");
  const auto g = run(gb_in, kArgs, db.dir,
                     "wait 300\n" + menu(0) + search_button_0 + "wait 4000\n" + click(300, 250) +
                         search_button_2 + kQuit);
  EXPECT_EQ(g.result.code, 0) << g.result.err;
  EXPECT_EQ(read_text_file(gb_in.path("dbbno.mox")), expected);
}

TEST(BookbankSearch, PositionDialogOffersNoPatternEditing) {
  install in("bookbank");
  book_db db;
  // Cell 18 of the search window (column 15, row 6) opens the dialog; its
  // cell 26 ends it.
  const std::string position_cell = click(((18 % 4) * 11 + 17) * 8 + 39, (18 / 4 + 7) * 16 + 7);
  const std::string leave = click(((2 % 4) * 11 + 17) * 8 + 39, 7 * 16 + 7);
  const auto r = run(in, kArgs, db.dir,
                     "wait 300\n" + menu(4) + position_cell + "text dialog.txt\n" +
                         // 新規入力 would stand at cell 24: a press there is
                         // ignored. The dialog's text area is at column 11, row 14.
                         dialog_button(11, 14, 24) + "text pressed.txt\n" +
                         dialog_button(11, 14, 26) + "text closed.txt\n" + leave + kQuit);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  const std::string& t = r.texts.at("dialog.txt");
  EXPECT_TRUE(has(t, u8"局面一致")) << t;
  EXPECT_TRUE(has(t, u8"局面の一致で検索する")) << t;
  EXPECT_TRUE(has(t, u8"  60  手を検索する")) << t;
  EXPECT_FALSE(has(t, u8"新規入力")) << t;
  EXPECT_FALSE(has(t, u8"修正入力")) << t;
  EXPECT_TRUE(has(r.texts.at("pressed.txt"), u8"局面の設定")) << r.texts.at("pressed.txt");
  EXPECT_FALSE(has(r.texts.at("closed.txt"), u8"局面の設定")) << r.texts.at("closed.txt");
}

TEST(BookbankRegister, WithoutAResultFileTheGameInMemoryIsRegistered) {
  install in("bookbank");
  game_db db(gamebank_fixture::suite_paths());
  bookbank_fixture::create_book_table(db.dir);
  // No dbbno.mox: an empty list; the (empty) game in memory has nothing to
  // register.
  const auto r = run(in, kArgs, db.dir,
                     "wait 300\n" + menu(6) + dialog_button(17, 6, 1) + "text dialog.txt\n" +
                         dialog_button(12, 8, 24) + "wait 300\ntext run.txt\n" + click(300, 250) +
                         dialog_button(12, 8, 27) + kQuit);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_TRUE(has(r.texts.at("dialog.txt"), u8"現在のバッファの内容を出力します。"));
  EXPECT_TRUE(has(r.texts.at("run.txt"), u8"には登録する指し手はありません。")) << r.texts.at("run.txt");
  EXPECT_TRUE(bookbank_fixture::rows_of(db.dir + "/MOXDB_E").empty());
}

TEST(BookbankStart, LongDatabaseDirectoryIsUsedWhole) {
  install in("bookbank");
  book_db db;
  // A database directory reached through a path of more than 200 bytes.
  std::string deep = db.dir;
  for (int i = 0; i < 12; ++i) deep += "/long-directory-name-" + std::to_string(i);
  std::filesystem::create_directories(deep);
  for (const auto& entry : std::filesystem::directory_iterator(db.dir))
    if (entry.is_regular_file())
      std::filesystem::copy_file(entry.path(), deep + "/" + entry.path().filename().string());
  ASSERT_GT(deep.size(), 200u);
  const auto r = run(in, kArgs, deep, "wait 300\n" + menu(3) + "text list.txt\n" +
                                          click(300, 250) + kQuit);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_TRUE(has(r.texts.at("list.txt"), u8"先手７六歩")) << r.texts.at("list.txt");
}

// ---- failures the program survives -------------------------------------------------------

TEST(BookbankSelect, AGameThatDoesNotLoadLeavesTheShownGame) {
  install in("bookbank");
  book_db db;
  write_results(in, {0});
  // The games' moves cannot be read: the game is listed but does not load.
  std::filesystem::rename(db.path("MOXDB_D.dat"), db.path("MOXDB_D.away"));
  const auto r = run(in, kArgs, db.dir,
                     "wait 300\n" + menu(5) + click(gamebank_run::kListX, gamebank_run::list_y(0)) +
                         "wait 4000\ntext failed.txt\n" + click(300, 250, "R") + menu(3) +
                         "text list.txt\n" + click(300, 250) + kQuit);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  // The program goes on with the game it showed: the book list of its
  // position (the even start) comes up.
  EXPECT_TRUE(has(r.texts.at("list.txt"), u8"先手７六歩"))
      << r.texts.at("failed.txt") << r.texts.at("list.txt");
}

TEST(BookbankEditMode, TablesThatCannotBeOpenedAfterTheEditorEndTheWalk) {
  install in("bookbank");
  book_db db;
  // The editor takes the book table away while it runs.
  const std::string editor =
      in.tool("editor", "mv \"$MOXDB/MOXDB_E.dat\" \"$MOXDB/MOXDB_E.away\"\nprintf 'X\\r\\n' > \"$1\"\n");
  const auto r = run(in, kArgs, db.dir,
                     "wait 300\n" + kEditMode + walk_menu(3) + "wait 4000\ntext after.txt\n" + kQuit,
                     {{"EDITOR", editor}});
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  // Back on the main screen: nothing was written under a key found before.
  EXPECT_TRUE(has(row_of(r.texts.at("after.txt"), 0), u8" 盤　設定 ")) << r.texts.at("after.txt");
  std::filesystem::rename(db.path("MOXDB_E.away"), db.path("MOXDB_E.dat"));
  EXPECT_EQ(position_note(db.dir, even_start()), "");
}

}  // namespace
}  // namespace mox
