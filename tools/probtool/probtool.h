// PROBTOOL: lists, exports, deletes and registers the mate problems of the
// problems table MOXDB_C from the command line.
//
//   PROBTOOL ls [file[.csa]] [-K cond] [-A|-C|-D|-F path]  one problem a diagram
//   PROBTOOL ls -n ...                                     the count only
//   PROBTOOL kf [file[.csa]] ...                           problems in the standard text form
//   PROBTOOL kf -c [file[.csa]] ...                        problems in CSA form
//   PROBTOOL rm -f [file[.csa]] ...                        deletes the problems
//   PROBTOOL wt file[.csa] ...                             registers the problems of a CSA file
//
// With a CSA file the verbs act on the problems whose diagram is the
// position of a diagram of the file (one problem a diagram); with -K on the
// problems the condition selects; with neither on every problem. A file and
// -K together are a usage error.
//
// Exit codes: 0 success and every usage error (the usage is printed); 1 a
// failure, Ctrl-C or a failed write to standard output; other values are
// statuses that a verb passes on (a search status, a failed move append).
#pragma once

#include "tools/frame/tool_frame.h"

namespace mox::probtool {

// The tables, in the order of their default paths.
inline constexpr int kTableA = 0;  // positions MOXDB_A
inline constexpr int kTableC = 1;  // problems  MOXDB_C
inline constexpr int kTableD = 2;  // moves     MOXDB_D
inline constexpr int kTableF = 3;  // comments  MOXDB_F

// The verbs, in the order of the verb table.
inline constexpr int kVerbLs = 0;
inline constexpr int kVerbKf = 1;
inline constexpr int kVerbRm = 2;
inline constexpr int kVerbWt = 3;

// Reads the command line into f. 0 when it is valid; 1 when the usage must
// be shown; 2 after a line on standard error for a condition over
// kMaxConditionBytes (the run fails without the usage).
[[nodiscard]] int parse_tool_args(tool_frame* f, int argc, char** argv);

// The usage text on standard output.
void print_usage();

// The whole program; the exit code.
[[nodiscard]] int probtool_main(int argc, char** argv);

}  // namespace mox::probtool
