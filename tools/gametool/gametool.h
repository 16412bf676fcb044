// GAMETOOL: lists, exports, deletes and registers the games of the game
// tables from the command line.
//
//   GAMETOOL ls    [-K cond] [-A|-B|-D|-F path]   one line a game
//   GAMETOOL ls -n [-K cond] ...                  the count only
//   GAMETOOL kf    [-K cond] ...                  games in the standard text form
//   GAMETOOL kf -c [-K cond] ...                  games in CSA form
//   GAMETOOL rm -f [-K cond] ...                  deletes the games
//   GAMETOOL wt file[.csa]   ...                  registers the games of a CSA file
//
// Exit codes: 0 success and every usage error (the usage is printed); 1 a
// failure, Ctrl-C or a failed write to standard output; other values are
// statuses that a verb passes on (a failed move append, a fetch status).
#pragma once

#include "tools/frame/tool_frame.h"

namespace mox {

// The tables, in the order of their default paths.
inline constexpr int kGameTableA = 0;  // positions MOXDB_A
inline constexpr int kGameTableB = 1;  // games     MOXDB_B
inline constexpr int kGameTableD = 2;  // moves     MOXDB_D
inline constexpr int kGameTableF = 3;  // comments  MOXDB_F

// The verbs, in the order of the verb table.
inline constexpr int kVerbLs = 0;
inline constexpr int kVerbKf = 1;
inline constexpr int kVerbRm = 2;
inline constexpr int kVerbWt = 3;

// Reads the command line into f. 0 when it is valid; 1 when the usage must be
// shown (a condition text that cannot be held prints "メモリが足りません。"
// first); 2 after a line on standard error for a condition over
// kMaxConditionBytes (the run fails without the usage).
[[nodiscard]] int parse_tool_args(tool_frame* f, int argc, char** argv);

// The usage text on standard output.
void print_usage();

// The whole program: frame, verb, Ctrl-C line; the exit code.
[[nodiscard]] int gametool_main(int argc, char** argv);

}  // namespace mox
