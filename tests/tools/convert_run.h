// Test helpers for the converters: a scratch directory to hold the input
// files, and a run of a converter with that directory as its current one.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace mox::testing {

struct scratch_dir {
  std::string dir;
  scratch_dir() {
    char tmpl[] = "/tmp/moxconv-XXXXXX";
    char* d = mkdtemp(tmpl);
    dir = d != nullptr ? d : "";
  }
  ~scratch_dir() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  // Writes the bytes (test literals are already Shift-JIS) under name.
  std::string write(const std::string& name, const std::string& bytes) const {
    write_text_file(path(name), bytes);
    return path(name);
  }
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
};

// Lines joined with CR LF, as the DOS programs wrote their files.
inline std::string crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// Runs a converter in dir with the arguments.
inline tool_result run_in(const scratch_dir& dir, const std::string& program,
                          std::vector<std::string> args, const std::string& stdin_path = "") {
  tool_call c;
  c.args = std::move(args);
  c.cwd = dir.dir;
  c.stdin_path = stdin_path;
  return run_tool(program, c);
}

}  // namespace mox::testing
