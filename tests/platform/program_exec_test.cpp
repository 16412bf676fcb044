// Resolution of DOS program paths ("%smoxmenu.exe") to the suite's files,
// which have no ".exe" and may differ in case, and the replacement's
// failure when nothing matches.
#include "platform/program_exec.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

namespace mox {
namespace {

struct ProgramExec : ::testing::Test {
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/program_exec.XXXXXX";
    dir = std::string(mkdtemp(tmpl)) + "/";
    for (const char* name : {"moxmenu", "TBLINFO", "probbank.exe"}) std::ofstream(dir + name) << "x";
    mkdir((dir + "gamebank").c_str(), 0755);  // a directory is no program
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
};

TEST_F(ProgramExec, DosNamesFindTheFiles) {
  struct {
    const char* asked;
    const char* found;  // "" for none
  } cases[] = {
      {"moxmenu.exe", "moxmenu"},    {"MOXMENU.EXE", "moxmenu"}, {"moxmenu", "moxmenu"},
      {"tblinfo.exe", "TBLINFO"},    {"TblInfo", "TBLINFO"},     {"probbank.exe", "probbank.exe"},
      {"gamebank.exe", ""},          {"bookbank.exe", ""},       {".exe", ""},
  };
  for (const auto& c : cases) {
    const std::string want = *c.found ? dir + c.found : "";
    EXPECT_EQ(program_resolve(dir + c.asked), want) << c.asked;
  }
}

TEST_F(ProgramExec, MissingProgramIsNotStarted) {
  const std::string path = dir + "bookbank.exe";
  const std::vector<std::string> argv = {path, "3"};
  errno = 0;
  EXPECT_EQ(program_replace(path, argv), -1);
  EXPECT_EQ(errno, ENOENT);
}

// A script that prints its working directory, two settings and its
// arguments (one a line), then ends with 3.
void write_recorder(const std::string& path) {
  std::ofstream(path) << "#!/bin/sh\npwd\necho \"MOXDB=$MOXDB KEEP=$KEEP\"\n"
                         "for a in \"$@\"; do echo \"$a\"; done\nexit 3\n";
  chmod(path.c_str(), 0755);
}

TEST_F(ProgramExec, ChildRunsInItsDirectoryWithItsSettings) {
  write_recorder(dir + "BOOKTOOL");
  mkdir((dir + "db").c_str(), 0755);
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  setenv("MOXDB", "relative", 1);
  setenv("KEEP", "kept", 1);
  std::string output;
  run_step failed = run_step::start;
  const int rc = run_program_in(dir + "booktool.exe", {"tool", "a b", "it's;x"}, dir + "db",
                                output, failed, {"MOXDB=" + dir + "db"});
  EXPECT_EQ(rc, 3);
  EXPECT_EQ(failed, run_step::none);
  EXPECT_EQ(output, dir + "db\nMOXDB=" + dir + "db KEEP=kept\na b\nit's;x\n");
  // Only the child's directory and setting changed.
  char after[4096];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(after, here);
  EXPECT_STREQ(getenv("MOXDB"), "relative");
  unsetenv("MOXDB");
  unsetenv("KEEP");
}

TEST_F(ProgramExec, DirectoryThatCannotBeEnteredRunsNothing) {
  write_recorder(dir + "BOOKTOOL");
  std::ofstream(dir + "plain") << "x";
  for (const std::string& where : {dir + "absent", dir + "plain"}) {
    std::string output = "old";
    run_step failed = run_step::none;
    errno = 0;
    EXPECT_EQ(run_program_in(dir + "booktool.exe", {"tool"}, where, output, failed), -1) << where;
    EXPECT_EQ(failed, run_step::enter_directory) << where;
    EXPECT_NE(errno, 0) << where;
    EXPECT_EQ(output, "") << where;  // the recorder never printed
  }
}

}  // namespace
}  // namespace mox
