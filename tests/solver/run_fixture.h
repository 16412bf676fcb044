// Test helpers for the tests that run moxsolve or read and write its files:
// a scratch directory, whole files as strings, and the program started with
// its arguments.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace mox::run_fixture
