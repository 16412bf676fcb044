// moxmenu end to end, from a copy of the program directory in which shell
// scripts stand in for the programs it starts (they record their arguments,
// MOXDB and working directory): the programs of the main and maintenance
// menus, a program that is missing, the database directory set for the
// programs started later, and the table report run in that directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/script.h"
#include "tests/shell/shell_fixture.h"

namespace mox {
namespace {

using namespace shell_fixture;

// Centres of the buttons: the maintenance menu (text area at column 17,
// row 6) and the database settings (column 15, row 10).
std::string maintenance_button(int i) { return "click L " + std::to_string(((i % 4) * 11 + 19) * 8 + 39) + " 119\n"; }
std::string settings_button(int i) {
  return "click L " + std::to_string(((i % 4) * 11 + 17) * 8 + 39) + " " + std::to_string((i / 4 + 11) * 16 + 7) + "\n";
}
// The directory field edited: its text deleted, then `text` typed and Enter.
std::string type_directory(const std::string& text) {
  std::string s = settings_button(0);
  for (int i = 0; i < 40; ++i) s += "key <DEL>\n";
  if (!text.empty()) s += "key " + text + "\n";
  return s + "key <ENTER>\n";
}

struct Moxmenu : ::testing::Test {
  program_dir pd{"moxmenu"};
  void SetUp() override {
    pd.copy({"moxmenu", "komafnt.ft2", "sujifnt.ft1", "sysdef.mac"});
    for (const char* p : {"gamebank", "bookbank", "piecepad"}) pd.stub(p);
    pd.stub("TBLINFO", 0, "echo 'tables: 6'\necho 'sizes: 4096'\n");
  }
  run_result menu(const std::string& script, const std::vector<std::string>& env = {},
                  const std::vector<std::string>& args = {"3", "25", "30", "5"}) {
    // The first step waits for the menu to be up: keys pressed before the
    // suite's key layout is in force would send the console's own strings.
    return run(pd.bin() + "moxmenu", pd.dir, args, script.empty() ? "" : "wait 300\n" + script, env);
  }
  std::string got(const std::string& name, const char* what = "args") const {
    return read_file(pd.dir + "/" + name + "." + what);
  }
  std::string dump(const std::string& name) const { return utf8_to_sjis(read_file(pd.dir + "/" + name)); }
  std::string text_step(const std::string& name) const { return "text " + pd.dir + "/" + name + "\n"; }
};

TEST_F(Moxmenu, ProgramsStartWithTheNumbersAndTheReturnFlag) {
  struct {
    std::string script;
    const char* program;
  } cases[] = {
      {click_cell(0), "gamebank"},
      {"key <F1>\n", "gamebank"},
      {click_cell(2), "bookbank"},
      {click_cell(3) + maintenance_button(0), "piecepad"},
      {"key <F4>\n" + maintenance_button(0), "piecepad"},
  };
  for (const auto& c : cases) {
    for (const char* p : {"gamebank", "bookbank", "piecepad"}) std::remove((pd.dir + "/" + p + ".args").c_str());
    const run_result r = menu(c.script);
    EXPECT_EQ(r.code, 0) << c.program << r.err;
    EXPECT_EQ(got(c.program), "3\n25\n30\n5\n1\nMOXDB=\n") << c.script;
    EXPECT_EQ(got(c.program, "cwd"), pd.dir + "\n");
  }
}

TEST_F(Moxmenu, MissingProgramIsToldAndTheMenuGoesOn) {
  const run_result r = menu(click_cell(1) + "wait 1000\n" + text_step("t.txt") + "wait 3000\n" +
                            text_step("after.txt") + click_cell(4));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(dump("t.txt").find("コマンド(" + pd.bin() + "probbank.exe)が見つかりません。"), std::string::npos)
      << dump("t.txt");
  EXPECT_EQ(dump("after.txt").find("見つかりません"), std::string::npos);
  EXPECT_NE(dump("after.txt").find("終　　了"), std::string::npos);  // the bar is back
}

// A program that is there but cannot be started: the system's error under
// the menu's name, and the menu comes back.
TEST_F(Moxmenu, FailedStartBringsTheMenuBack) {
  chmod((pd.bin() + "bookbank").c_str(), 0644);
  const run_result r = menu(click_cell(2) + "wait 3000\n" + text_step("t.txt") + "key <F5>\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "moxmenu: Permission denied\n");
  EXPECT_EQ(got("bookbank"), "");
  EXPECT_NE(dump("t.txt").find(" 対    局"), std::string::npos) << dump("t.txt");
}

TEST_F(Moxmenu, EndsAndBlankButton) {
  EXPECT_EQ(menu("key <F5>\n").code, 0);
  const run_result r = menu(click_cell(3) + maintenance_button(2) + "wait 200\n" + text_step("t.txt") + "key <F5>\n");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(dump("t.txt").find(" 対    局"), std::string::npos);
  EXPECT_EQ(dump("t.txt").find("メンテナンスメニュー"), std::string::npos);
  EXPECT_EQ(got("piecepad"), "");
  const run_result refused = menu("", {}, {"3", "25", "30"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_EQ(refused.err, "起動エラーです。\n");
}

// The directory set in the settings is the next child's MOXDB: only the
// first word is taken; an empty field removes MOXDB (the field then shows
// the current directory); a directory longer than the field survives being
// merely confirmed.
TEST_F(Moxmenu, DatabaseDirectoryReachesTheNextProgram) {
  const std::string open_settings = click_cell(3) + maintenance_button(1);
  const std::string leave_and_start = settings_button(11) + click_cell(0);
  const std::string long_dir = "/srv/shogi/databases/" + std::string(60, 'd') + "/games";
  struct {
    const char* what;
    std::vector<std::string> env;
    std::string typed;  // "-": the field merely confirmed
    std::string moxdb;
  } cases[] = {
      {"set", {}, "/tmp/shogi/db extra words", "/tmp/shogi/db"},
      {"removed", {"MOXDB=/tmp/elsewhere"}, "", ""},
      {"long, confirmed", {"MOXDB=" + long_dir}, "-", long_dir},
      {"long, replaced", {"MOXDB=" + long_dir}, "rel/db", "rel/db"},
  };
  for (const auto& c : cases) {
    const std::string edit =
        c.typed == "-" ? settings_button(0) + "key <ENTER>\n" : type_directory(c.typed);
    const run_result r = menu(open_settings + edit + "wait 100\n" + text_step("t.txt") + leave_and_start, c.env);
    EXPECT_EQ(r.code, 0) << c.what << r.err;
    EXPECT_EQ(got("gamebank"), "3\n25\n30\n5\n1\nMOXDB=" + c.moxdb + "\n") << c.what;
    const std::string shown = c.moxdb.empty() ? pd.dir : c.moxdb.substr(0, 34);
    EXPECT_NE(dump("t.txt").find(shown), std::string::npos) << c.what << "\n" << dump("t.txt");
  }
}

// The table report: TBLINFO (any case of its name) runs in the database
// directory made absolute, its output is shown, and the menu's own working
// directory is unchanged (the next program starts in it).
TEST_F(Moxmenu, TableReportRunsInTheDatabaseDirectory) {
  mkdir((pd.dir + "/db").c_str(), 0755);
  const std::string script = click_cell(3) + maintenance_button(1) + settings_button(8) + "wait 300\n" +
                             text_step("report.txt") + "key x\nwait 300\n" + text_step("back.txt") +
                             settings_button(11) + click_cell(0);
  const run_result r = menu(script, {"MOXDB=db"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(got("TBLINFO", "cwd"), pd.dir + "/db\n");
  EXPECT_EQ(got("TBLINFO"), "MOXDB=db\n");  // no arguments
  const std::string report = dump("report.txt");
  EXPECT_NE(report.find("tables: 6"), std::string::npos) << report;
  EXPECT_NE(report.find("sizes: 4096"), std::string::npos) << report;
  EXPECT_NE(report.find("マウス釦、または何かキーを押してください。"), std::string::npos) << report;
  EXPECT_NE(dump("back.txt").find("将棋ＤＢの設定"), std::string::npos);
  EXPECT_EQ(got("gamebank", "cwd"), pd.dir + "\n");
}

TEST_F(Moxmenu, TableReportRefusals) {
  const std::string script = click_cell(3) + maintenance_button(1) + settings_button(8) + "wait 1000\n" +
                             text_step("report.txt") + "wait 3000\nkey x\n" + settings_button(11) + "wait 300\nkey <F5>\n";
  // A directory that cannot be entered: the report is not started at all.
  run_result r = menu(script, {"MOXDB=/nonexistent/shogi"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(got("TBLINFO"), "");
  EXPECT_NE(dump("report.txt").find("chdir /nonexistent/shogi: "), std::string::npos) << dump("report.txt");
  // No TBLINFO in the program directory.
  std::remove((pd.bin() + "TBLINFO").c_str());
  r = menu(script);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(dump("report.txt").find("ユーティリティ(" + pd.bin() + "tblinfo.exe)が見つかりません。"),
            std::string::npos)
      << dump("report.txt");
}

}  // namespace
}  // namespace mox
