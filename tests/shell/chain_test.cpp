// The start-up chain with one input script across every program
// replacement: moxboot -> moxintro (title shown, speed and sense measured
// on the machine's clock) -> moxmenu -> the game-database cell -> back to
// the menu -> the book cell -> back -> 終了. gamebank and bookbank are
// stand-ins that record what they were started with and return to the menu
// the way the real programs do, by starting it with the four numbers.
#include <gtest/gtest.h>

#include <string>

#include "platform/script.h"
#include "tests/shell/shell_fixture.h"

namespace mox {
namespace {

using namespace shell_fixture;

TEST(Chain, BootIntroMenuAndBackFromEachProgram) {
  program_dir pd("chain");
  pd.copy({"moxboot", "moxintro", "moxmenu", "komafnt.ft2", "sujifnt.ft1", "title.wb"});
  // The file's mode is 3; it sets M_sense (so the measured sense is not
  // used) and Dspcounter, and leaves Komaspeed to the measurement.
  write_file(pd.bin() + "sysdef.mac", "Colormode=3;\r\nM_sense=24;\r\nDspcounter=12;\r\n");
  const std::string back = "exec '" + pd.bin() + "moxmenu' \"$1\" \"$2\" \"$3\" \"$4\"\n";
  pd.stub("gamebank", 0, back);
  pd.stub("bookbank", 0, back);
  const std::string title = pd.dir + "/title.png", menu = pd.dir + "/menu.txt", end = pd.dir + "/end.txt";
  const std::string script = "wait 100\nshot " + title + "\n"
                             "wait 5000\ntext " + menu + "\n" +
                             click_cell(0) + "wait 1000\n" +
                             click_cell(2) + "wait 1000\ntext " + end + "\n" +
                             click_cell(4);
  const run_result r = run(pd.bin() + "moxboot", pd.dir, {}, script);
  EXPECT_EQ(r.code, 0) << r.err;
  // The title screen was up: white pixels of the picture's frame.
  const std::vector<std::uint32_t> px = read_png(title);
  ASSERT_EQ(px.size(), 640u * 400u);
  EXPECT_EQ(px[((400 - 150) / 3) * 640 + 100], 0xFFFFFFu);
  // The menu after the title, then each program with the four numbers in
  // force (the measured speed, the file's sense and wait) and the return
  // flag, and the menu again after each.
  EXPECT_NE(utf8_to_sjis(read_file(menu)).find(" 対    局"), std::string::npos);
  EXPECT_EQ(read_file(pd.dir + "/gamebank.args"), "3\n24\n100\n12\n1\nMOXDB=\n");
  EXPECT_EQ(read_file(pd.dir + "/bookbank.args"), "3\n24\n100\n12\n1\nMOXDB=\n");
  EXPECT_NE(utf8_to_sjis(read_file(end)).find(" 対    局"), std::string::npos);
}

// The same chain with the real programs: the menu's game-database cell
// starts gamebank with the four numbers and the return flag, gamebank opens
// its board screen on the database directory, and its last cell (終了)
// hands back to the menu; the book cell does the same with bookbank; then
// the menu ends.
TEST(Chain, MenuStartsTheRealProgramsAndGetsBackFromThem) {
  program_dir pd("chain-real");
  pd.copy({"moxboot", "moxintro", "moxmenu", "gamebank", "bookbank", "komafnt.ft2", "sujifnt.ft1",
           "title.wb", "DBBSQL.HLP"});
  write_file(pd.bin() + "sysdef.mac", "Colormode=3;\r\nM_sense=24;\r\nDspcounter=12;\r\n");
  const std::string db = pd.dir + "/db";
  mkdir(db.c_str(), 0755);
  for (const char* t : {"A", "B", "C", "D", "E", "F"}) {
    const std::string scm = std::string("MOXDB_") + t + ".scm";
    write_file(db + "/" + scm, read_file(kBin + scm));
  }
  const std::string board = pd.dir + "/board.txt", book = pd.dir + "/book.txt",
                    end = pd.dir + "/end.txt";
  const std::string script = "wait 5100\n" + click_cell(0) + "wait 3000\ntext " + board + "\n" +
                             click_cell(7) + "wait 2000\n" + click_cell(2) + "wait 3000\ntext " +
                             book + "\n" + click_cell(7) + "wait 2000\ntext " + end + "\n" +
                             click_cell(4);
  const run_result r = run(pd.bin() + "moxboot", pd.dir, {}, script, {"MOXDB=" + db});
  EXPECT_EQ(r.code, 0) << r.err;
  // gamebank's own screen: its menu bar, the side to move and the empty
  // header of a new game.
  const std::string shown = utf8_to_sjis(read_file(board));
  EXPECT_NE(shown.find("対局検索"), std::string::npos) << shown;
  EXPECT_NE(shown.find("手番：先　手"), std::string::npos);
  EXPECT_NE(shown.find("対局者不詳"), std::string::npos);
  // bookbank's own screen: its menu bar and the book's status window.
  const std::string walk = utf8_to_sjis(read_file(book));
  EXPECT_NE(walk.find("定跡散策"), std::string::npos) << walk;
  EXPECT_NE(walk.find("定跡手"), std::string::npos);
  // Back in the menu after bookbank's 終了.
  EXPECT_NE(utf8_to_sjis(read_file(end)).find(" 対    局"), std::string::npos);
}

}  // namespace
}  // namespace mox
