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

}  // namespace
}  // namespace mox
