// Test helpers for the tests that run moxsolve or read and write its files:
// a scratch directory, whole files as strings, and the program started with
// its arguments.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mox::run_fixture {

// A directory under /tmp named from `prefix`, removed with its files at the
// end; path("") is the directory with a trailing slash.
struct scratch {
  std::string dir;
  explicit scratch(const char* prefix) {
    std::string tmpl = std::string("/tmp/") + prefix + ".XXXXXX";
    dir = mkdtemp(tmpl.data());
  }
  ~scratch() { std::system(("rm -rf '" + dir + "'").c_str()); }
  scratch(const scratch&) = delete;
  scratch& operator=(const scratch&) = delete;
  std::string path(const std::string& name) const { return dir + "/" + name; }
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// In a forked child: replaces the process with `program` and the arguments;
// exit code 121 when it cannot be started.
[[noreturn]] inline void exec_program(const std::string& program,
                                      const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(121);
}

struct run_result {
  int code = -1000;
  std::string out, err;  // standard output and error, Shift-JIS bytes
};

// Runs a program of the emulated screen headless in `cwd` with the
// arguments; `script` (when not empty) is its input script, `env` more
// NAME=VALUE settings. Standard input is /dev/null; nothing of the caller's
// MOXSCRIPT_STATE, MOXHW, MOXSHOT or MOXDB reaches it.
inline run_result run_headless(const std::string& program, const std::string& cwd,
                               const std::vector<std::string>& args, const std::string& script = "",
                               const std::vector<std::string>& env = {}) {
  const std::string out_path = cwd + "/stdout.bin", err_path = cwd + "/stderr.bin";
  const std::string script_path = cwd + "/script.txt";
  if (!script.empty()) write_file(script_path, script);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (chdir(cwd.c_str()) != 0) _exit(120);
    setenv("MOXSCREEN", "headless", 1);
    for (const char* name : {"MOXSCRIPT_STATE", "MOXHW", "MOXSHOT", "MOXDB"}) unsetenv(name);
    if (!script.empty()) setenv("MOXSCRIPT", script_path.c_str(), 1);
    else unsetenv("MOXSCRIPT");
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    exec_program(program, args);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run_result r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  std::remove(out_path.c_str());
  std::remove(err_path.c_str());
  return r;
}

}  // namespace mox::run_fixture
