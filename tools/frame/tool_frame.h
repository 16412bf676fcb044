// The frame that the table tools share: the database directory from MOXDB,
// the default path of every table a tool touches, the -K condition clause,
// the Ctrl-C guard, and the two output streams (listings and exports on
// standard output, every error sentence on standard error, both Shift-JIS
// and converted only for a UTF-8 terminal).
//
// The values of one run live in one tool_frame that main sets up, the
// argument parser fills and the verbs read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/schema.h"

namespace mox {

inline constexpr int kToolTables = 4;

// Option states (the character codes of the flag options).
inline constexpr int kToolOptNone = 0;
inline constexpr int kToolOptCount = 'n';
inline constexpr int kToolOptCsa = 'c';
inline constexpr int kToolOptForce = 'f';

struct tool_frame {
  // Empty (the current directory) or MOXDB ending in a path separator; a
  // block of its own, or nullptr while empty.
  char* database_dir = nullptr;
  // Base paths of the tool's tables, completed by the engine with ".scm",
  // ".dat", ".bmp" and ".ix%d". A default path is a block (path_block true);
  // a path given by option is the command-line word itself.
  char* table_paths[kToolTables] = {};
  bool path_block[kToolTables] = {};
  const char* verb_text = nullptr;
  int verb = -1;                      // index in the tool's verb table
  int option = kToolOptNone;
  char* clause = nullptr;             // condition clause block; nullptr = empty
  bool order_by = false;              // the -K text holds order by
  const char* file_argument = nullptr;
  bool file_block = false;            // file_argument is a block of its own
};

// The program-wide frame of the running tool.
extern tool_frame g_tool;

// Sets the database directory from MOXDB: unset or empty gives the empty
// text (the current directory); any other value is taken with a '/' appended
// unless it already ends in '/' or '\'. 0, or 1 after "メモリが足りません。".
[[nodiscard]] int get_db_directory(tool_frame* f);

// Releases the block that *path holds (when it is one) and sets it to the
// directory followed by name in a new block. 0, or 1 after
// "メモリが足りません。".
[[nodiscard]] int tool_table_path(tool_frame* f, int table, const char* name);

// Makes a path given by option the table's path (the word itself, not
// joined to the directory), releasing a default block.
void tool_set_table_path(tool_frame* f, int table, const char* word);

// The condition clause of a -K text: leading blanks and tabs skipped; a text
// that begins with "order by" is the clause alone, any other is "where "
// followed by it; the order-by flag is set when the text holds "order by"
// (all lower or all capital letters, as whole words outside double-quoted
// literals, so a literal such as "order by" does not count). 0, or 1 after
// "メモリが足りません。".
[[nodiscard]] int build_condition_clause(tool_frame* f, const char* text);

// The clause text ("" while none).
[[nodiscard]] const char* tool_clause(const tool_frame* f);

// True when a -K text holds nothing but blanks and tabs (or nothing).
[[nodiscard]] bool condition_text_empty(const char* text);

// True when a table path would change what a statement that names it does:
// it holds a blank, a tab, a line end or a comma.
[[nodiscard]] bool table_path_unsafe(const char* path);

// The CSA file of a file argument: the name itself when it contains ".csa"
// anywhere, else the name with ".csa" appended (a block of its own). 0, or 1
// after "メモリが足りません。".
[[nodiscard]] int csa_file_argument(tool_frame* f, const char* name);

// Opens a table of the tool: the table, or nullptr after "NAME(path)
// オープンエラー" on standard error. With create, a table neither of whose
// files (.dat, .bmp) exists is made from its schema; an existing table that
// does not open is reported, never made anew (which would wipe it). A table
// whose rows are not row_bytes long is closed again and refused the same way.
[[nodiscard]] rdb_table* tool_open_table(const char* name, const char* path, int row_bytes,
                                         bool create);

// True (after "Terminated by Control C") when Ctrl-C came, or when standard
// output failed: the verb stops with 1.
[[nodiscard]] bool tool_must_stop();

// The end of a tool's run: the Ctrl-C line when a Ctrl-C is still pending,
// the guard removed, standard output flushed (when it could not take
// everything: "PROGRAM: " and the system's error text on standard error, and
// exit code 1), the frame's blocks released. Returns the exit code.
[[nodiscard]] int tool_finish(tool_frame* f, const char* program, int rc);

// Releases the frame's blocks.
void tool_frame_release(tool_frame* f);

// The Ctrl-C guard: install saves the current handler and puts the flag
// handler in its place (unless one is installed); break_pending returns the
// flag and clears it; restore puts the saved handler back.
void install_break_handler();
[[nodiscard]] int break_pending();
void restore_break_handler();

// Output: tool_out on standard output, tool_err on standard error.
void tool_out(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void tool_err(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void tool_out_bytes(const char* bytes, std::size_t n);

// Writes what standard output holds now (progress lines). 0, or -1 once a
// write has failed.
int tool_flush();

// True when the verb must stop at its next row: standard output cannot be
// written any more (full disk, closed pipe).
[[nodiscard]] bool tool_output_failed();

// The memory message of the frame.
inline constexpr const char* kToolNoMemory = "メモリが足りません。\n";
// The line of a run stopped by Ctrl-C.
inline constexpr const char* kToolTerminated = "Terminated by Control C\n";

}  // namespace mox
