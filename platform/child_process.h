// Running other programs: an editor, a pager or a tool started as a child
// with an argument vector and waited for, and the replacement of the running
// program by another one. No shell is ever involved, so a file name with
// blanks, quotes or semicolons stays one argument and runs nothing.
#pragma once

#include <string>
#include <vector>

namespace mox {

// What run_program gives when the program could not be started at all
// (errno is then set: ENOENT, EACCES, ...).
inline constexpr int kRunNotStarted = -1;

// Starts argv[0] (looked up in PATH when it has no '/') with the arguments
// argv[1..] and waits for it. Standard output is flushed first. Returns its
// exit status 0..255, 128 + the signal number when a signal ended it, or
// kRunNotStarted with errno set when it could not be started (an empty
// argv included).
[[nodiscard]] int run_program(const std::vector<std::string>& argv);

// Replaces the running program with the one at `path` (no PATH search),
// argv[0] included in `argv`, after the hook of set_before_replace has run.
// Returns only when that fails: -1, errno set.
// What runs just before a replacement: the emulated machine, once started,
// hands its script position and clock over to the next program there
// (programs without the machine link none of it). Null: nothing.
void set_before_replace(void (*hook)());

[[nodiscard]] int replace_program(const std::string& path, const std::vector<std::string>& argv);

// The null-ended array of the C strings of `strings`, as the exec calls take
// it; valid while `strings` lives unchanged.
[[nodiscard]] std::vector<char*> exec_strings(const std::vector<std::string>& strings);

// A wait status as run_program tells it: the exit status 0..255, 128 + the
// signal number when a signal ended the child, else kRunNotStarted.
[[nodiscard]] int exit_code_of(int status);

// The words of a command setting such as EDITOR="vi -n": split at blanks
// and tabs, no quoting, no expansion. An empty or blank value gives none.
[[nodiscard]] std::vector<std::string> command_words(const char* value);

}  // namespace mox
