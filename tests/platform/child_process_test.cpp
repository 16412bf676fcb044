// Child programs started with an argument vector, the program replacement,
// the words of a command setting, and the working-file write that replaces
// whatever stood at the path.
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/temp_file.h"

namespace mox {
namespace {

struct scratch {
  std::string dir;
  scratch() {
    char t[] = "/tmp/moxchild XXXXXX";  // a blank in the directory's name
    dir = std::string(mkdtemp(t)) + "/";
  }
  ~scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A script that writes each of its arguments on a line of the record file.
std::string recorder(const scratch& s) {
  const std::string path = s.dir + "record.sh";
  write(path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$RECORD\"\nexit \"$CODE\"\n");
  chmod(path.c_str(), 0755);
  return path;
}

// Hostile file names stay one argument each and run nothing.
TEST(RunProgram, PassesEveryArgumentAsItIs) {
  scratch s;
  const std::string rec = recorder(s);
  setenv("RECORD", (s.dir + "out.txt").c_str(), 1);
  setenv("CODE", "0", 1);
  const std::string evil = s.dir + "a b; touch " + s.dir + "pwned $(id) `id` 'q\"";
  EXPECT_EQ(run_program({rec, evil, "", "-x"}), 0);
  EXPECT_EQ(slurp(s.dir + "out.txt"), evil + "\n\n-x\n");
  EXPECT_FALSE(std::filesystem::exists(s.dir + "pwned"));
}

TEST(RunProgram, GivesTheExitStatusOrTheSignal) {
  scratch s;
  const std::string rec = recorder(s);
  setenv("RECORD", (s.dir + "out.txt").c_str(), 1);
  setenv("CODE", "3", 1);
  EXPECT_EQ(run_program({rec}), 3);
  EXPECT_EQ(run_program({"sh", "-c", "kill -TERM $$"}), 128 + SIGTERM);
  // Found through PATH.
  EXPECT_EQ(run_program({"true"}), 0);
}

TEST(RunProgram, TellsAProgramThatCannotStart) {
  scratch s;
  errno = 0;
  EXPECT_EQ(run_program({s.dir + "no such program"}), kRunNotStarted);
  EXPECT_EQ(errno, ENOENT);
  write(s.dir + "plain", "not a program");
  chmod((s.dir + "plain").c_str(), 0644);
  errno = 0;
  EXPECT_EQ(run_program({s.dir + "plain"}), kRunNotStarted);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(run_program({}), kRunNotStarted);
}

TEST(ReplaceProgram, BecomesTheProgramOrReportsWhy) {
  scratch s;
  const std::string rec = recorder(s);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("RECORD", (s.dir + "out.txt").c_str(), 1);
    setenv("CODE", "5", 1);
    (void)replace_program(rec, {"argv zero", "one two"});
    _exit(99);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 5);
  EXPECT_EQ(slurp(s.dir + "out.txt"), "one two\n");

  errno = 0;
  EXPECT_EQ(replace_program(s.dir + "missing", {"missing"}), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(CommandWords, SplitAtBlanksOnly) {
  struct {
    const char* value;
    std::vector<std::string> words;
  } cases[] = {{"vi", {"vi"}},
               {"  emacs\t-nw  ", {"emacs", "-nw"}},
               {"less -R +G", {"less", "-R", "+G"}},
               {"", {}},
               {"   ", {}},
               {nullptr, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(null)");
    EXPECT_EQ(command_words(c.value), c.words);
  }
}

// A symbolic link planted at the working file's name is replaced by the new
// file; the file it pointed to is not written.
TEST(ReplaceContents, NeverWritesThroughALink) {
  scratch s;
  const std::string victim = s.dir + "victim.txt";
  write(victim, "precious");
  const std::string path = s.dir + "comment.mox";
  ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
  ASSERT_EQ(file_replace_contents(path.c_str(), "new text\r\n", 10), 0);
  EXPECT_EQ(slurp(victim), "precious");
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(slurp(path), "new text\r\n");
  // Only the two files: no fresh file left behind.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(s.dir)) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 2);
}

TEST(ReplaceContents, ReportsADirectoryItCannotWrite) {
  scratch s;
  const std::string path = s.dir + "missing dir/comment.mox";
  errno = 0;
  EXPECT_EQ(file_replace_contents(path.c_str(), "x", 1), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace mox
