// BOOKTOOL: lists, deletes and registers the opening book (MOXDB_A, MOXDB_E,
// MOXDB_F) from a CSA file of positions.
//
//   BOOKTOOL kf file[.csa] [-n N]        the book below each position, as text
//   BOOKTOOL kf -c file[.csa] [-n N]     the same as a book file (CSA)
//   BOOKTOOL rm -f file[.csa] [-n N]     deletes what kf would list
//   BOOKTOOL wt file[.csa] [-n N] [-e V] [-a A]   registers a book file
//   with [-A path] [-E path] [-F path] for the tables.
//
// -n is the number of plies from each position (default 1 for kf and rm,
// every ply of the file for wt; at most 300); -e and -a are the value and
// the attribute of whatever the file does not give one (default 100).
//
// Exit codes: 0 success and every usage error (the usage is printed); 1 a
// file that cannot be read, a wt file that registers no move, a table or
// file error, Ctrl-C, or a failed write to standard output.
#pragma once

#include <cstdint>

#include "tools/frame/tool_frame.h"

namespace mox {

// The tables, in the order of their default paths.
inline constexpr int kBookTableA = 0;  // positions MOXDB_A
inline constexpr int kBookTableE = 1;  // book      MOXDB_E
inline constexpr int kBookTableF = 2;  // comments  MOXDB_F
inline constexpr int kBookTables = 3;

// The verbs, in the order of the verb table.
inline constexpr int kBookVerbKf = 0;
inline constexpr int kBookVerbRm = 1;
inline constexpr int kBookVerbWt = 2;

inline constexpr int kMaxBookRange = 300;
inline constexpr int kDefaultBookValue = 100;

// The options of one run beside the frame's.
struct booktool_options {
  int range = 0;                               // -n; 0 until given (wt: every ply)
  std::int16_t value = kDefaultBookValue;      // -e
  std::int16_t attribute = kDefaultBookValue;  // -a
};
extern booktool_options g_book;

// Reads the command line into f and g_book. 0 when it is valid; 1 when the
// usage must be shown (a -n above 300 prints its message first).
[[nodiscard]] int parse_booktool_args(tool_frame* f, int argc, char** argv);

// The usage text on standard output.
void print_booktool_usage();

// The whole program: frame, verb, Ctrl-C line; the exit code.
[[nodiscard]] int booktool_main(int argc, char** argv);

}  // namespace mox
