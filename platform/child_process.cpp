// Child programs through fork/execvp and the program replacement through
// execv. The child reports a failed exec through a close-on-exec pipe, so
// that "could not start" is told apart from a program that ran and failed.
#include "platform/child_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace mox {
namespace {

// Starts other programs either as a child that is waited for or in place of the running one. Both
// ways flush the stdio buffers and pass an array from exec_strings that points into the caller's
// strings. The hook kept here is one for the whole process, and only replace_program runs it.
void (*g_before_replace)() = nullptr;

}  // namespace

std::vector<char*> exec_strings(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  // Nothing is copied; the const_cast only meets the type that the exec calls ask for.
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kRunNotStarted;
}

int run_program(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) {
    errno = ENOENT;
    return kRunNotStarted;
  }
  std::vector<char*> args = exec_strings(argv);
  // Text still buffered would otherwise appear after the child's own output.
  std::fflush(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return kRunNotStarted;
  const pid_t pid = fork();
  if (pid < 0) {
    const int e = errno;
    close(report[0]);
    close(report[1]);
    errno = e;
    return kRunNotStarted;
  }
  if (pid == 0) {
    close(report[0]);
    execvp(args[0], args.data());
    const int e = errno;
    (void)!write(report[1], &e, sizeof e);
    // _exit skips the exit handlers and stdio buffers inherited from the parent.
    _exit(127);
  }
  // While the parent holds this end open, the read below would never see end of file after a
  // successful exec.
  close(report[1]);
  int exec_errno = 0;
  ssize_t got;
  do {
    got = read(report[0], &exec_errno, sizeof exec_errno);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  int status = 0;
  pid_t w;
  do {
    // Done even when the exec failed, so that no zombie stays behind.
    w = waitpid(pid, &status, 0);
  } while (w < 0 && errno == EINTR);
  // A successful exec closes the pipe and the read gives 0; a whole int means that exec failed.
  if (got == static_cast<ssize_t>(sizeof exec_errno)) {
    errno = exec_errno;
    return kRunNotStarted;
  }
  if (w < 0) return kRunNotStarted;
  return exit_code_of(status);
}

void set_before_replace(void (*hook)()) { g_before_replace = hook; }

int replace_program(const std::string& path, const std::vector<std::string>& argv) {
  std::vector<char*> args = exec_strings(argv);
  std::fflush(nullptr);
  // Its effects remain if execv then fails and this returns.
  if (g_before_replace != nullptr) g_before_replace();
  execv(path.c_str(), args.data());
  return -1;
}

std::vector<std::string> command_words(const char* value) {
  std::vector<std::string> words;
  if (value == nullptr) return words;
  std::string word;
  for (const char* p = value;; ++p) {
    if (*p == '\0' || *p == ' ' || *p == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
      if (*p == '\0') break;
    } else {
      word.push_back(*p);
    }
  }
  return words;
}

}  // namespace mox
