// Test helpers for the command-line tools: run a real program of the
// program directory with chosen arguments, environment and working
// directory, on pipes or on a pseudo terminal, and take its standard output,
// standard error and exit code as bytes; make a scratch database directory
// with the shipped schemas; convert the UTF-8 of the test sources to the
// Shift-JIS that the programs write.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/console_text.h"

namespace mox::testing {

struct tool_result {
  std::string out;
  std::string err;
  int code = -1;       // exit code, or 128 + signal
};

struct tool_call {
  std::vector<std::string> args;               // after the program name
  std::map<std::string, std::string> env;      // set (LC_ALL defaults to C)
  std::vector<std::string> unset;              // removed from the environment
  std::string cwd;                             // empty: the test's own
  std::string stdout_path;                     // redirect standard output to this file
  std::string stdin_path;                      // standard input from this file (else /dev/null)
  bool broken_stdout = false;                  // standard output a pipe nobody reads (closed)
};

inline std::string program_path(const std::string& name) {
  return std::string(MOX_BIN_DIR) + "/" + name;
}

// The environment of a child: ours without MOXDB and the locale variables,
// then LC_ALL=C, then the call's settings.
inline std::vector<std::string> child_env(const tool_call& c) {
  std::vector<std::string> env;
  auto dropped = [&](const std::string& kv) {
    std::string name = kv.substr(0, kv.find('='));
    if (name == "MOXDB" || name == "LANG" || name == "LANGUAGE" || name.rfind("LC_", 0) == 0 ||
        name == "MOXBREAK")
      return true;
    for (const std::string& u : c.unset) {
      if (u == name) return true;
    }
    return c.env.count(name) > 0;
  };
  for (char** e = environ; *e != nullptr; ++e) {
    if (!dropped(*e)) env.emplace_back(*e);
  }
  if (c.env.count("LC_ALL") == 0) env.emplace_back("LC_ALL=C");
  for (const auto& [k, v] : c.env) env.push_back(k + "=" + v);
  return env;
}

inline void exec_child(const std::string& prog, const tool_call& c) {
  std::vector<std::string> env = child_env(c);
  std::vector<char*> argv{const_cast<char*>(prog.c_str())};
  for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  if (!c.cwd.empty() && chdir(c.cwd.c_str()) != 0) _exit(126);
  execve(prog.c_str(), argv.data(), envp.data());
  _exit(127);
}

inline int wait_code(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Runs the program at `prog` on pipes (standard input from /dev/null or the
// call's file).
inline tool_result run_program_at(const std::string& prog, const tool_call& c) {
  int out[2], err[2], broken[2];
  if (pipe(out) != 0 || pipe(err) != 0 || pipe(broken) != 0) return {};
  close(broken[0]);  // a write to broken[1] now fails with EPIPE (or SIGPIPE)
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(c.stdin_path.empty() ? "/dev/null" : c.stdin_path.c_str(), O_RDONLY);
    if (in >= 0) dup2(in, 0);
    if (c.broken_stdout) {
      dup2(broken[1], 1);
    } else if (!c.stdout_path.empty()) {
      int fd = open(c.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) _exit(126);
      dup2(fd, 1);
    } else {
      dup2(out[1], 1);
    }
    dup2(err[1], 2);
    close(out[0]);
    close(out[1]);
    close(err[0]);
    close(err[1]);
    close(broken[1]);
    exec_child(prog, c);
  }
  close(out[1]);
  close(err[1]);
  close(broken[1]);
  tool_result r;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_fds = 2;
  char buf[65536];
  while (open_fds > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  r.code = wait_code(pid);
  return r;
}

// Starts the program in the background, standard output and standard error
// to the given files; the child's pid (wait with wait_code).
inline pid_t start_tool(const std::string& name, const tool_call& c, const std::string& out_path,
                        const std::string& err_path) {
  std::string prog = program_path(name);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(c.stdin_path.empty() ? "/dev/null" : c.stdin_path.c_str(), O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    exec_child(prog, c);
  }
  return pid;
}

// The same for a program of the program directory.
inline tool_result run_tool(const std::string& name, const tool_call& c) {
  return run_program_at(program_path(name), c);
}

// Runs the program with standard output and standard error on one pseudo
// terminal (output post-processing off, so bytes arrive as written).
inline tool_result run_tool_on_terminal(const std::string& name, const tool_call& c) {
  std::string prog = program_path(name);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    termios t;
    if (tcgetattr(1, &t) == 0) {
      t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      tcsetattr(1, TCSANOW, &t);
    }
    int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    exec_child(prog, c);
  }
  tool_result r;
  char buf[4096];
  for (;;) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) {
      r.out.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EIO once the child has closed its side
  }
  close(master);
  r.code = wait_code(pid);
  return r;
}

// A command line for a tool's parse run in-process: the program name, then
// the words; *line gets the words joined, for failure messages.
inline std::vector<char*> in_process_argv(const char* program,
                                          const std::vector<const char*>& words,
                                          std::string* line) {
  std::vector<char*> argv{const_cast<char*>(program)};
  for (const char* a : words) {
    argv.push_back(const_cast<char*>(a));
    *line += std::string(a) + " ";
  }
  return argv;
}

// Test sources are compiled like the programs: a plain literal is already
// Shift-JIS, a u8 literal stays UTF-8 (the text a terminal types or shows).
inline std::string u8s(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// UTF-8 read at run time (golden files) to CP932, what the programs write
// when redirected.
inline std::string sj(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(text_utf8_to_cp932(utf8.data(), utf8.size(), &out)) << "no CP932 form: " << utf8;
  return out;
}

inline std::string read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_text_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A scratch database directory holding the six shipped schemas; removed at
// the end of the test.
struct scratch_db {
  std::string dir;
  scratch_db() {
    char tmpl[] = "/tmp/moxtool-XXXXXX";
    char* d = mkdtemp(tmpl);
    dir = d != nullptr ? d : "";
    for (const char* t : {"A", "B", "C", "D", "E", "F"}) {
      std::string name = std::string("MOXDB_") + t + ".scm";
      std::filesystem::copy_file(program_path(name), dir + "/" + name);
    }
  }
  ~scratch_db() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  scratch_db(const scratch_db&) = delete;
  scratch_db& operator=(const scratch_db&) = delete;
};

// A call on the database MOXDB names, run from the root directory so that
// only MOXDB can lead the program to the tables.
inline tool_call db_call(const scratch_db& db, std::vector<std::string> args,
                         std::map<std::string, std::string> env = {}) {
  tool_call c;
  c.args = std::move(args);
  c.env = std::move(env);
  c.env["MOXDB"] = db.dir;
  c.cwd = "/";
  return c;
}

}  // namespace mox::testing
