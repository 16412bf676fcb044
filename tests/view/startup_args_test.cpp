// The shared command line, the start of a graphical program and its end
// through exit_to_menu, run as a real program (view_probe) installed in a
// scratch program directory beside a stub moxmenu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/view/startup_args.h"
#include "tests/view/view_install.h"

namespace mox {
namespace {

using testing::probe_install;
using testing::read_text_file;
using testing::tool_call;
using testing::tool_result;

struct probe_run {
  tool_result result;
  std::string report;  // the probe's line, empty when it did not get that far
  std::string menu;    // what the stub moxmenu recorded, empty when not started
};

probe_run run_probe(probe_install& in, const std::vector<std::string>& args,
                    std::map<std::string, std::string> env = {}) {
  tool_call c;
  c.args = args;
  env.emplace("MOXSCREEN", "headless");
  env.emplace("MOXPROBE_REPORT", in.root.path("report.txt"));
  env.emplace("MOXDB", "/data/games db");
  c.env = env;
  c.unset = {"MOXSCRIPT", "MOXSHOT", "MOXSCRIPT_STATE", "MOXHW"};
  probe_run r;
  r.result = testing::run_program_at(in.program, c);
  r.report = read_text_file(in.root.path("report.txt"));
  r.menu = read_text_file(in.root.path("menu.txt"));
  return r;
}

TEST(StartupNumber, IsTheUsualDecimalConversion) {
  struct {
    const char* word;
    int value;
  } cases[] = {{"30", 30},   {"  7", 7},    {"-4", -4},       {"+12", 12},     {"12abc", 12},
               {"abc", 0},   {"", 0},       {"- 3", 0},       {"99999", 32767}, {"-99999", -32768},
               {nullptr, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word != nullptr ? c.word : "(null)");
    EXPECT_EQ(startup_number(c.word), c.value);
  }
}

TEST(StartupWords, WriteTheNumbersAsDecimal) {
  startup_args a{3, 30, -40, 5, 1};
  EXPECT_EQ(startup_words(a, false), (std::vector<std::string>{"3", "30", "-40", "5"}));
  EXPECT_EQ(startup_words(a, true), (std::vector<std::string>{"3", "30", "-40", "5", "1"}));
}

// The command line decides the settings over the defaults and sysdef.mac;
// without a nonzero return flag the program just ends.
TEST(StartupArgs, CommandLineTable) {
  struct {
    std::vector<std::string> args;
    std::string report;
  } cases[] = {
      {{"3", "30", "40", "5"}, "status=0 mode=3 sense=30 speed=40 counter=5 return=0\n"},
      {{"1", "abc", "40", "5"}, "status=0 mode=1 sense=0 speed=40 counter=5 return=0\n"},
      {{"3", "30", "-8", "x"}, "status=0 mode=3 sense=30 speed=-8 counter=0 return=0\n"},
      {{"0", "30", "40", "5", "0"}, "status=0 mode=0 sense=30 speed=40 counter=5 return=0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2] + " " + c.args[3]);
    probe_install in;
    testing::write_recording_stub(in.root.path("moxmenu"), in.root.path("menu.txt"));
    // The file's own numbers lose against the command line.
    testing::write_text_file(in.root.path("sysdef.mac"),
                             "Colormode=3;M_sense=99;Komaspeed=77;Dspcounter=66;\r\n");
    const probe_run r = run_probe(in, c.args);
    EXPECT_EQ(r.result.code, 0) << r.result.err;
    EXPECT_EQ(r.report, c.report);
    EXPECT_EQ(r.menu, "") << "the menu must not start without the return flag";
  }
}

TEST(StartupArgs, FewerThanFourNumbersAreRefused) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{}, {"3"}, {"3", "30"}, {"3", "30", "40"}}) {
    SCOPED_TRACE(args.size());
    probe_install in;
    testing::write_recording_stub(in.root.path("moxmenu"), in.root.path("menu.txt"));
    const probe_run r = run_probe(in, args);
    EXPECT_EQ(r.result.code, 1);
    EXPECT_EQ(r.result.err, "起動エラーです。\n");
    EXPECT_EQ(r.report, "");
    EXPECT_EQ(r.menu, "");
  }
}

// A sixth argument 1: the program ends by becoming the menu, which gets its
// path as argv[0] and the four numbers in force, and the environment.
TEST(ExitToMenu, StartsTheMenuWithTheNumbersInForce) {
  probe_install in;
  testing::write_recording_stub(in.root.path("moxmenu"), in.root.path("menu.txt"), 7);
  const probe_run r = run_probe(in, {"3", "30", "40", "5", "1"});
  EXPECT_EQ(r.report, "status=0 mode=3 sense=30 speed=40 counter=5 return=1\n");
  EXPECT_EQ(r.menu, in.root.path("moxmenu") + "\n3\n30\n40\n5\nMOXDB=/data/games db\n");
  // The process became the stub: its exit code is the stub's.
  EXPECT_EQ(r.result.code, 7);
}

// The values in force include what the start changed: a machine whose ROM
// cannot draw sixteen colours runs mode 3 as mode 2, and the menu gets 2.
TEST(ExitToMenu, PassesTheColourModeTheHardwareGave) {
  probe_install in;
  testing::write_recording_stub(in.root.path("moxmenu"), in.root.path("menu.txt"));
  const probe_run r = run_probe(in, {"3", "30", "40", "5", "1"}, {{"MOXHW", "rom8"}});
  EXPECT_EQ(r.report, "status=0 mode=2 sense=30 speed=40 counter=5 return=1\n");
  EXPECT_EQ(r.menu, in.root.path("moxmenu") + "\n2\n30\n40\n5\nMOXDB=/data/games db\n");
  EXPECT_EQ(r.result.code, 0);
}

// The menu cannot be started: the system's error text with the program's
// name on standard error and a non-zero exit code.
TEST(ExitToMenu, FailedReplacementEndsWithAnErrorCode) {
  probe_install in;
  const probe_run r = run_probe(in, {"3", "30", "40", "5", "1"});
  EXPECT_EQ(r.result.code, kMenuExecFailed);
  EXPECT_EQ(r.result.err, "gamebank: No such file or directory\n");
}

// A start-up step that fails ends the program with its code, and never
// starts the menu: a missing font file (2), a missing mouse driver (1).
TEST(ExitToMenu, FailedStartEndsWithItsCode) {
  {
    probe_install in;
    testing::write_recording_stub(in.root.path("moxmenu"), in.root.path("menu.txt"));
    std::filesystem::remove(in.root.path("komafnt.ft2"));
    const probe_run r = run_probe(in, {"3", "30", "40", "5", "1"});
    EXPECT_EQ(r.result.code, 2);
    EXPECT_EQ(r.report.substr(0, 9), "status=2 ");
    EXPECT_EQ(r.menu, "");
  }
  {
    probe_install in;
    testing::write_recording_stub(in.root.path("moxmenu"), in.root.path("menu.txt"));
    const probe_run r = run_probe(in, {"3", "30", "40", "5", "1"}, {{"MOXHW", "nomouse"}});
    EXPECT_EQ(r.result.code, 1);
    EXPECT_EQ(r.report.substr(0, 9), "status=1 ");
    EXPECT_EQ(r.menu, "");
  }
}

}  // namespace
}  // namespace mox
