// Resolution of DOS program paths and the replacement of the running program.
#include "platform/program_exec.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/child_process.h"

namespace mox {
namespace {

// This program's environment with the "NAME=value" entries of `set` in
// place of (or beside) those of the same name.
std::vector<std::string> child_environment(const std::vector<std::string>& set) {
  std::vector<std::string> out;
  // An entry without '=' makes find return npos, so the whole entry counts as its name.
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& s : set) replaced = replaced || name_of(s) == name_of(entry);
    if (!replaced) out.push_back(entry);
  }
  for (const std::string& s : set) out.push_back(s);
  return out;
}

// stat follows links, so a symbolic link to a regular file passes, while a directory does not.
bool regular_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// The exact checks come before the directory scan: for "bin/MOXMENU.EXE" it tries that path, then
// "bin/MOXMENU", then looks through "bin/" for a name such as "moxmenu".
std::string program_resolve(const std::string& path) {
  if (regular_file(path)) return path;
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The suffix goes only when something remains before it, so a file name of just ".exe" is kept
  // whole.
  if (name.size() > 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0)
    name.resize(name.size() - 4);
  if (name.empty()) return "";
  if (regular_file(dir + name)) return dir + name;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return "";
  std::string found;
  while (const dirent* e = ::readdir(d)) {
    // The file test passes over a directory of a matching name; among files that differ only in
    // case, the first one readdir yields wins.
    if (::strcasecmp(e->d_name, name.c_str()) == 0 && regular_file(dir + e->d_name)) {
      found = dir + e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

int program_replace(const std::string& path, const std::vector<std::string>& argv) {
  const std::string file = program_resolve(path);
  if (file.empty()) {
    errno = ENOENT;
    return -1;
  }
  return replace_program(file, argv);
}

int run_program_in(const std::string& path, const std::vector<std::string>& argv,
                   const std::string& dir, std::string& output, run_step& failed,
                   const std::vector<std::string>& env) {
  output.clear();
  failed = run_step::none;
  const std::string file = program_resolve(path);
  if (file.empty()) {
    failed = run_step::start;
    errno = ENOENT;
    return -1;
  }
  std::vector<char*> args = exec_strings(argv);
  // Made before the fork: the child only changes directory and starts.
  const std::vector<std::string> environment = child_environment(env);
  std::vector<char*> envp = exec_strings(environment);
  std::fflush(nullptr);
  // out: the child's standard output and error; report: the failed step
  // and its errno, closed unwritten by a successful exec.
  int out[2], report[2];
  // The started program must not inherit these pipe ends: an open report[1] would keep the parent
  // waiting for end of file. Copies made by dup2 do not carry the flag, so 1 and 2 survive the
  // exec.
  if (::pipe2(out, O_CLOEXEC) != 0) {
    failed = run_step::start;
    return -1;
  }
  if (::pipe2(report, O_CLOEXEC) != 0) {
    const int e = errno;
    ::close(out[0]);
    ::close(out[1]);
    failed = run_step::start;
    errno = e;
    return -1;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    ::close(report[0]);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    // Assumes that chdir fails; the step changes to start only past execve, which returns only on
    // failure.
    int why[2] = {static_cast<int>(run_step::enter_directory), 0};
    if (::chdir(dir.c_str()) == 0) {
      ::execve(file.c_str(), args.data(), envp.data());
      why[0] = static_cast<int>(run_step::start);
    }
    why[1] = errno;
    (void)!::write(report[1], why, sizeof why);
    ::_exit(127);
  }
  const int fork_errno = errno;
  ::close(out[1]);
  ::close(report[1]);
  if (pid < 0) {
    ::close(out[0]);
    ::close(report[0]);
    failed = run_step::start;
    errno = fork_errno;
    return -1;
  }
  char buffer[4096];
  // Drains the output before waitpid, since a child blocked on a full pipe would never exit. End
  // of file comes once every write end is closed, which is why the parent closed its own above.
  for (;;) {
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
  ::close(out[0]);
  int why[2] = {0, 0};
  ssize_t got;
  do {
    got = ::read(report[0], why, sizeof why);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  int status = 0;
  // Reaps the child on the failure path too, so no zombie stays behind.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A successful exec leaves `got` at 0; a full record means the child stopped before running the
  // program.
  if (got == static_cast<ssize_t>(sizeof why)) {
    failed = static_cast<run_step>(why[0]);
    errno = why[1];
    return -1;
  }
  return exit_code_of(status);
}

}  // namespace mox
