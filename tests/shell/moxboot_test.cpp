// moxboot end to end: its command line, the program it starts with which
// numbers (stand-ins for moxintro and moxmenu record what they get), and
// its refusals.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/script.h"
#include "tests/shell/shell_fixture.h"

namespace mox {
namespace {

using namespace shell_fixture;

struct Moxboot : ::testing::Test {
  program_dir pd{"moxboot"};
  void SetUp() override {
    pd.copy({"moxboot"});
    // The file's mode is 1, so its other settings count only in mode 1.
    write_file(pd.bin() + "sysdef.mac", "Colormode=1;\r\nM_sense=31;\r\nKomaspeed=17;\r\nDspcounter=4;\r\n");
    pd.stub("moxintro");
    pd.stub("moxmenu");
  }
  run_result boot(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                  const std::string& script = "") {
    std::remove((pd.dir + "/moxintro.args").c_str());
    std::remove((pd.dir + "/moxmenu.args").c_str());
    return run(pd.bin() + "moxboot", pd.dir, args, script, env);
  }
  std::string started(const char* name) const { return read_file(pd.dir + "/" + name + ".args"); }
};

TEST_F(Moxboot, ArgumentTable) {
  struct {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int code;
    const char* program;  // the stand-in started, or "" for none
    const char* numbers;  // what it got (MOXDB line not included)
  } cases[] = {
      {{"2"}, {}, 0, "moxintro", "2\n1\n"},
      {{}, {}, 0, "moxintro", "1\n1\n"},
      {{"-q"}, {}, 0, "moxmenu", "1\n31\n17\n4\n"},
      {{"2", "-q"}, {}, 0, "moxmenu", "2\n20\n20\n10\n"},  // another mode: the file's values are not taken
      {{"-x", "3"}, {}, 0, "moxintro", "3\n1\n"},
      {{"123456789"}, {}, 0, "moxintro", "1\n1\n"},         // too long: ignored
      {{"7"}, {}, 0, "moxintro", "3\n1\n"},                 // the mode the hardware takes
      {{"3"}, {"MOXHW=no16"}, 0, "moxintro", "2\n1\n"},     // no sixteen colours fitted
      {{"1", "2"}, {}, 1, "", ""},
      {{"1x"}, {}, 1, "", ""},
      {{"-h"}, {}, 0, "", ""},
      {{"3", "-h"}, {}, 0, "", ""},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    const run_result r = boot(c.args, c.env);
    EXPECT_EQ(r.code, c.code) << what << r.err;
    EXPECT_EQ(started("moxintro"), std::string(c.program) == "moxintro" ? c.numbers + std::string("MOXDB=\n") : "") << what;
    EXPECT_EQ(started("moxmenu"), std::string(c.program) == "moxmenu" ? c.numbers + std::string("MOXDB=\n") : "") << what;
    if (*c.program == '\0') {
      const std::string& usage = c.code == 0 ? r.out : r.err;
      EXPECT_EQ(usage, "usage: moxboot [colormode] [-q]\n") << what;
    }
  }
}

TEST_F(Moxboot, NoMouseDriverShowsTheMessageAndEnds) {
  const std::string text = pd.dir + "/t.txt";
  const run_result r = boot({"2"}, {"MOXHW=nomouse"}, "wait 1500\ntext " + text + "\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(started("moxintro"), "");
  const std::string shown = utf8_to_sjis(read_file(text));
  EXPECT_NE(shown.find(" 0001 :マウスのデバイスドライバーが組み込まれていません"), std::string::npos) << shown;
}

// The program directory comes from the running executable, not from the
// command line's first word: started as a bare "moxboot" from another
// directory, moxboot still finds sysdef.mac and moxintro beside itself.
TEST_F(Moxboot, FindsItsDirectoryWhateverItsFirstWord) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir("/") != 0) _exit(120);
    setenv("MOXSCREEN", "headless", 1);
    for (const char* name : {"MOXSCRIPT", "MOXSCRIPT_STATE", "MOXHW", "MOXDB"}) unsetenv(name);
    const std::string program = pd.bin() + "moxboot";
    char* argv[] = {const_cast<char*>("moxboot"), nullptr};
    execv(program.c_str(), argv);
    _exit(121);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(started("moxintro"), "1\n1\nMOXDB=\n");  // the mode of the copy's sysdef.mac
}

TEST_F(Moxboot, NextProgramMissing) {
  std::remove((pd.bin() + "moxintro").c_str());
  const run_result r = boot({"2"});
  EXPECT_EQ(r.code, 255);
  EXPECT_EQ(r.err.rfind("moxboot: ", 0), 0u) << r.err;
}

}  // namespace
}  // namespace mox
