// bookbank's batch display and deletion end to end: the real program on the
// headless screen, with BOOKTOOL in its program directory either a recording
// stand-in (its arguments, working directory, MOXDB and the sysban.csa it
// was given) or the real tool over a small book. The database directory is
// named relative to the program's working directory, as a user may set it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gamebank/game_list.h"
#include "tests/bookbank_screens/bookbank_fixture.h"
#include "tests/gamebank/gamebank_run.h"

namespace mox {
namespace {

using bookbank_fixture::book_tables;
using bookbank_fixture::even_start;
using gamebank_fixture::game_db;
using gamebank_run::install;
using gamebank_run::run;
using gamebank_run::shown;
using testing::read_text_file;

const std::vector<std::string> kArgs = {"3", "20", "20", "10"};

std::string click(int x, int y, const char* button = "L") {
  return std::string("click ") + button + " " + std::to_string(x) + " " + std::to_string(y) +
         "\nwait 300\n";
}
std::string menu(int cell) { return click(gamebank_run::menu_x(cell), gamebank_run::kMenuY); }
// Cell `cell` of the batch dialog (text area at column 18, row 10).
std::string batch_button(int cell) {
  return click((18 + (cell % 4) * 11) * 8 + 39, (10 + cell / 4) * 16 + 7);
}
// Other menu (its text area at column 19, row 7), cell 2 一括処理.
const std::string kBatchFromMenu = menu(6) + click((19 + 2 * 11) * 8 + 39, 7 * 16 + 7);
const std::string kOpenBatch = "wait 300\n" + kBatchFromMenu;
const std::string kRange5 = batch_button(0) + "key <HOME>\nkey 5  \nkey <ENTER>\nwait 300\n";
// The tool's output is captured, then a key gives the screen back.
const std::string kAfterRun = "wait 500\ntext output.txt\nkey <ENTER>\nwait 500\ntext back.txt\n";
const std::string kLeave = batch_button(11) + menu(7);

bool has(const std::string& text, const char8_t* part) {
  return text.find(shown(part)) != std::string::npos;
}

// The database directory as the program's working directory reaches it.
std::string relative_to(const install& in, const std::string& dir) {
  return std::filesystem::relative(dir, in.dir).string();
}
std::string canonical(const std::string& dir) { return std::filesystem::canonical(dir).string(); }

// A BOOKTOOL that writes, for its n-th run, seen.N.args (its arguments one a
// line, MOXDB, its working directory) and seen.N.csa (a copy of sysban.csa
// as it found it there) in the program directory, and prints one line.
void install_recorder(const install& in) {
  install::write_script(
      in.path("BOOKTOOL"),
      "rec=\"$(dirname \"$0\")\"\nn=$(ls \"$rec\" | grep -c '^seen\\..*args$')\n"
      "{ printf '%s\\n' \"$@\"; echo \"MOXDB=$MOXDB\"; pwd; } > "
      "\"$rec/seen.$n.args\"\ncp sysban.csa \"$rec/seen.$n.csa\"\necho 'recorder ran'\n");
}
bool ran(const install& in, int n) {
  return std::filesystem::exists(in.path("seen." + std::to_string(n) + ".args"));
}

// The even start after 4958KI (game 0's first move), second player to move.
const std::string kAfter4958KI =
    "P1-KY-KE-GI-KI-OU-KI-GI-KE-KY\r\n"
    "P2 * -HI *  *  *  *  * -KA * \r\n"
    "P3-FU-FU-FU-FU-FU-FU-FU-FU-FU\r\n"
    "P4 *  *  *  *  *  *  *  *  * \r\n"
    "P5 *  *  *  *  *  *  *  *  * \r\n"
    "P6 *  *  *  *  *  *  *  *  * \r\n"
    "P7+FU+FU+FU+FU+FU+FU+FU+FU+FU\r\n"
    "P8 * +KA *  * +KI *  * +HI * \r\n"
    "P9+KY+KE+GI+KI+OU * +GI+KE+KY\r\n"
    "-\r\n";

TEST(BookbankBatch, ShowAndDeleteRunTheToolWithItsWordsInTheDatabaseDirectory) {
  struct {
    const char* name;
    std::string choose;  // from the dialog to the run
    std::vector<std::string> words;
  } cases[] = {
      {"show", batch_button(9), {"kf", "sysban.csa", "-n", "5"}},
      {"delete", batch_button(8) + "text confirm.txt\nkey Y\nwait 300\n",
       {"rm", "-f", "sysban.csa", "-n", "5"}},
  };
  for (const auto& c : cases) {
    install in("bookbank");
    install_recorder(in);
    game_db db(gamebank_fixture::suite_paths());
    bookbank_fixture::create_book_table(db.dir);
    const auto r = run(in, kArgs, relative_to(in, db.dir),
                       kOpenBatch + "text dialog.txt\n" + kRange5 + "text range.txt\n" + c.choose +
                           kAfterRun + kLeave);
    EXPECT_EQ(r.result.code, 0) << c.name << r.result.err;
    const std::string& dialog = r.texts.at("dialog.txt");
    EXPECT_TRUE(has(dialog, u8"一括処理(現局面以降の定跡を一括処理します)")) << dialog;
    EXPECT_TRUE(has(dialog, u8"  1  手先まで")) << dialog;
    EXPECT_TRUE(has(dialog, u8"( 一括処理中は CTRL-C で中止できます。)")) << dialog;
    EXPECT_TRUE(has(r.texts.at("range.txt"), u8"  5  手先まで")) << r.texts.at("range.txt");
    if (r.texts.count("confirm.txt") != 0) {
      EXPECT_TRUE(has(r.texts.at("confirm.txt"), u8"現局面以下 5 手先までの定跡を全て削除します。"))
          << r.texts.at("confirm.txt");
    }
    // Words apart (no command line to split), MOXDB whole, run in the
    // database directory; the program's own directory is left alone.
    std::string expected;
    for (const std::string& w : c.words) expected += w + "\n";
    expected += "MOXDB=" + canonical(db.dir) + "\n" + canonical(db.dir) + "\n";
    EXPECT_EQ(read_text_file(in.path("seen.0.args")), expected) << c.name;
    EXPECT_FALSE(ran(in, 1)) << c.name;
    EXPECT_EQ(read_text_file(db.dir + "/sysban.csa"), read_text_file(in.path("seen.0.csa")));
    // The output stays on the text screen until the key; then the dialog.
    EXPECT_TRUE(has(r.texts.at("output.txt"), u8"recorder ran")) << r.texts.at("output.txt");
    EXPECT_TRUE(has(r.texts.at("output.txt"), u8"マウス釦、または何かキーを押してください。"));
    EXPECT_TRUE(has(r.texts.at("back.txt"), u8"  5  手先まで")) << r.texts.at("back.txt");
    EXPECT_FALSE(has(r.texts.at("back.txt"), u8"recorder ran")) << r.texts.at("back.txt");
  }
}

TEST(BookbankBatch, PositionFileHoldsTheBoardUnturnedRunAfterRun) {
  install in("bookbank");
  install_recorder(in);
  game_db db(gamebank_fixture::suite_paths());
  bookbank_fixture::create_book_table(db.dir);
  testing::write_text_file(in.path("dbbno.mox"), result_line(0, 0));
  // Game 0 (its comment closed), one move on (its comment closed), the
  // board turned; 表示 twice.
  const std::string script = "wait 300\n" + menu(5) +
                             click(gamebank_run::kListX, gamebank_run::list_y(0)) +
                             click(300, 250, "R") + click(300, 250) + click(300, 250, "R") + menu(1) + kBatchFromMenu +
                             batch_button(9) + kAfterRun + batch_button(9) + kAfterRun + kLeave;
  const auto r = run(in, kArgs, db.dir, script);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  ASSERT_TRUE(ran(in, 1));
  EXPECT_EQ(read_text_file(in.path("seen.0.csa")), kAfter4958KI);
  EXPECT_EQ(read_text_file(in.path("seen.1.csa")), kAfter4958KI);
  EXPECT_EQ(read_text_file(db.dir + "/sysban.csa"), kAfter4958KI);
}

TEST(BookbankBatch, DeleteAnsweredNoRunsNothing) {
  install in("bookbank");
  install_recorder(in);
  game_db db(gamebank_fixture::suite_paths());
  bookbank_fixture::create_book_table(db.dir);
  const auto r = run(in, kArgs, db.dir,
                     kOpenBatch + batch_button(8) + "key N\nwait 300\ntext after.txt\n" + kLeave);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_FALSE(ran(in, 0));
  EXPECT_FALSE(std::filesystem::exists(db.dir + "/sysban.csa"));
  EXPECT_TRUE(has(r.texts.at("after.txt"), u8"一括処理(現局面以降の定跡を一括処理します)"));
}

// Each refusal is shown for 3 seconds, runs nothing and brings the dialog
// back: a program directory without the tool, a database directory where
// sysban.csa cannot be written.
TEST(BookbankBatch, RefusalsAreShownAndRunNothing) {
  for (const bool tool_there : {false, true}) {
    install in("bookbank");
    if (tool_there) install_recorder(in);
    game_db db(gamebank_fixture::suite_paths());
    bookbank_fixture::create_book_table(db.dir);
    const std::string where = tool_there ? db.dir + "/absent" : db.dir;
    const auto r = run(in, kArgs, where,
                       kOpenBatch + batch_button(9) + "wait 500\ntext refused.txt\nwait 3000\n" +
                           "text back.txt\n" + kLeave);
    EXPECT_EQ(r.result.code, 0) << r.result.err;
    const std::string& t = r.texts.at("refused.txt");
    const std::string message =
        tool_there ? shown(u8"ファイル ") + where + "/sysban.csa" + shown(u8" がオープンできません")
                   : shown(u8"ユーティリティ(") + in.dir + "booktool.exe" +
                         shown(u8")が見つかりません。");
    EXPECT_NE(t.find(message), std::string::npos) << t;
    EXPECT_FALSE(std::filesystem::exists(db.dir + "/sysban.csa"));
    EXPECT_FALSE(ran(in, 0));
    EXPECT_TRUE(has(r.texts.at("back.txt"), u8"一括処理(現局面以降の定跡を一括処理します)"));
  }
}

TEST(BookbankBatch, RealToolListsThenDeletesTheBookBelowTheStart) {
  install in("bookbank");
  std::filesystem::copy_file(testing::program_path("BOOKTOOL"), in.path("BOOKTOOL"));
  std::filesystem::permissions(in.path("BOOKTOOL"), std::filesystem::perms::owner_all);
  game_db db(gamebank_fixture::suite_paths());
  bookbank_fixture::create_book_table(db.dir);
  bookbank_fixture::write_small_book(db.dir);
  const std::string where = relative_to(in, db.dir);
  auto r = run(in, kArgs, where, kOpenBatch + kRange5 + batch_button(9) + kAfterRun + kLeave);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  const std::string& listed = r.texts.at("output.txt");
  // Three book moves of the start and the one reply below 7g7f.
  EXPECT_TRUE(has(listed, u8"4手 検索しました。")) << listed;
  {
    book_tables t(db.dir);
    const auto list = collect_book_moves(t.a, t.e, even_start().board(), false, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count, 3);
  }

  r = run(in, kArgs, where,
          kOpenBatch + kRange5 + batch_button(8) + "key Y\nwait 300\n" + kAfterRun + kLeave);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_TRUE(has(r.texts.at("output.txt"), u8"4手 削除しました。")) << r.texts.at("output.txt");
  book_tables t(db.dir);
  const auto list = collect_book_moves(t.a, t.e, even_start().board(), false, nullptr);
  EXPECT_TRUE(list == nullptr || list->count == 0);
  const auto reply = collect_book_moves(t.a, t.e, bookbank_fixture::after(even_start(), "+7776FU").board(),
                                        false, nullptr);
  EXPECT_TRUE(reply == nullptr || reply->count == 0);
}

}  // namespace
}  // namespace mox
