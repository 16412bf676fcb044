// Starting the next program of the suite in place of the running one.
//
// The programs build the path of the next one as their directory plus a DOS
// file name ("moxmenu.exe"). DOS names are blind to case and the suite's
// files here have no ".exe", so a path is resolved: as given when such a
// file exists, else in its directory without a trailing ".exe" and without
// regard to case.
#pragma once

#include <string>
#include <vector>

namespace mox {

// The file that a DOS program path names, or "" when there is none.
[[nodiscard]] std::string program_resolve(const std::string& path);

// Replaces the running program with the one the DOS path names
// (replace_program of platform/child_process.h), argv[0] included in
// `argv`. Returns only on failure: -1 with errno set (ENOENT when the path
// names no file).
int program_replace(const std::string& path, const std::vector<std::string>& argv);

// Which step of run_program_in failed.
enum class run_step { none, enter_directory, start };

// Runs the program the DOS path names as a child whose working directory is
// `dir`, with the argument vector `argv` (argv[0] included), and waits for
// it; everything it writes on standard output and error is collected into
// `output`. The child's environment is this program's with the "NAME=value"
// entries of `env` set over it (this program's own stays as it is).
// Returns its exit status (128 + the signal number when a signal ended it),
// or -1 with errno set and `failed` telling the step when it did not run: a
// directory that cannot be entered means the program is not started at all.
[[nodiscard]] int run_program_in(const std::string& path, const std::vector<std::string>& argv,
                                 const std::string& dir, std::string& output, run_step& failed,
                                 const std::vector<std::string>& env = {});

}  // namespace mox
