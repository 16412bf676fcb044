// A scratch program directory for the view tests: a copy of view_probe with
// the shipped fonts and sysdef.mac beside it, and stub programs (shell
// scripts) that record the arguments and environment they were started
// with.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/tools/tool_run.h"

namespace mox::testing {

// A fresh directory under /tmp (its name may hold blanks), removed at the end.
struct scratch_dir {
  std::string dir;  // with a trailing '/'
  explicit scratch_dir(const char* pattern = "moxview-XXXXXX") {
    std::string t = std::string("/tmp/") + pattern;
    char* d = mkdtemp(t.data());
    dir = d != nullptr ? std::string(d) + "/" : "";
  }
  ~scratch_dir() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string path(const std::string& name) const { return dir + name; }
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
};

// Writes an executable shell script.
inline void write_script(const std::string& path, const std::string& body) {
  write_text_file(path, "#!/bin/sh\n" + body);
  ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

// A stub program that writes each argument on a line of `record` (argv[0]
// first), then "MOXDB=" and the variable's value, and exits with `code`.
inline void write_recording_stub(const std::string& path, const std::string& record, int code = 0) {
  write_script(path, "{ printf '%s\\n' \"$0\" \"$@\"; printf 'MOXDB=%s\\n' \"$MOXDB\"; } > '" +
                         record + "'\nexit " + std::to_string(code) + "\n");
}

// The probe installed in a scratch program directory with its data files.
struct probe_install {
  scratch_dir root;
  std::string program;
  probe_install() {
    program = root.path("view_probe");
    std::filesystem::copy_file(MOX_VIEW_PROBE, program);
    chmod(program.c_str(), 0755);
    for (const char* f : {"komafnt.ft2", "sujifnt.ft1", "sysdef.mac"})
      std::filesystem::copy_file(program_path(f), root.path(f));
  }
};

}  // namespace mox::testing
