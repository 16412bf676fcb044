// The frame that the table tools (GAMETOOL, PROBTOOL, BOOKTOOL) share: the
// database directory from MOXDB, the default path of every table a tool
// touches, the command-line words they read alike (path options, -K and the
// flags, the CSA file), opening their tables, the tool main around a verb,
// the Ctrl-C guard and stop check, and the two output streams (listings and exports on
// standard output, every error sentence on standard error, both Shift-JIS
// and converted only for a UTF-8 terminal).
//
// The values of one run live in one tool_frame that main sets up, the
// argument parser fills and the verbs read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/game_tables.h"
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
  // The tool's tables: their names ("MOXDB_A" ...) and row lengths, in the
  // order of the paths. Index 1 is the table the verbs select from.
  const char* table_names[kToolTables] = {};
  int row_bytes[kToolTables] = {};
  const char* verb_text = nullptr;
  int verb = -1;  // index in the tool's verb table
  int option = kToolOptNone;
  char* clause = nullptr;  // condition clause block; nullptr = empty
  bool order_by = false;   // the -K text holds order by
  // The CSA file named on the command line (completed by
  // csa_file_argument); file_block is its block when one was taken.
  const char* file_argument = nullptr;
  char* file_block = nullptr;
  // The running tool's name ("GAMETOOL"): the prefix of system error lines.
  const char* program = "";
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

// The CSA file argument: the name itself when it holds ".csa" anywhere,
// else the name with ".csa" appended (in a block of the frame). 0, or 1
// after "メモリが足りません。".
[[nodiscard]] int csa_file_argument(tool_frame* f, const char* name);

// A table path option at argv[*i] (a word beginning with '-'): the letter
// after the '-' at place t of letters (GAMETOOL "ABDF": -A is table 0, -B
// table 1 ...) makes the next word table t's path (consumed; a path option
// that is the last word is ignored). True when the word was one.
[[nodiscard]] bool take_path_option(tool_frame* f, const char* letters, int argc, char** argv,
                                    int* i);

// The longest -K condition taken.
inline constexpr std::size_t kMaxConditionBytes = 16384;

// The options both table tools read alike, at argv[*i] (a word beginning
// with '-'): -K with its value (the next word, consumed; a missing or blank
// value is a usage error, since it would select every row), and the flag
// options -c, -f, -n (the whole word, at most one of them). 0 taken, 1 a
// usage error, 2 after a line on standard error for a condition over
// kMaxConditionBytes (the run fails without the usage), -1 when the word is
// none of these.
[[nodiscard]] int take_common_option(tool_frame* f, int argc, char** argv, int* i);

// The verb text looked up in the verb table "ls", "kf", "rm", "wt" (f->verb
// set, -1 when absent) and the option each verb takes: ls none or -n, kf
// none or -c, rm -f, wt none. 0, or 1 for the usage.
[[nodiscard]] int check_verb_option(tool_frame* f);

// The clause text ("" while none).
[[nodiscard]] const char* tool_clause(const tool_frame* f);

// True when a -K text holds nothing but blanks and tabs (or nothing).
[[nodiscard]] bool condition_text_empty(const char* text);

// True when a table path would change what a statement that names it does:
// it holds a blank, a tab, a line end or a comma.
[[nodiscard]] bool table_path_unsafe(const char* path);

// The open-error line of a table ("MOXDB_B(%s) オープンエラー").
void print_open_error(int table);

// Opens a table of the tool by its place in the frame (name, path and row
// length from the frame): the table, or nullptr after the open-error line.
// With create, a table neither of whose files (.dat, .bmp) exists is made
// from its schema (under the database lock, so that two programs do not
// both make it); an existing table that does not open is reported, never
// made anew (which would wipe it). A table whose rows are not the layout's
// length is closed again and refused the same way. When another program
// kept the database past the wait, the line is kToolDatabaseBusy instead.
[[nodiscard]] rdb_table* open_tool_table(int table, bool create = false);

// Closes a table opened by open_tool_table (nothing when null), forgetting
// the move layer's cached rows of it.
void close_tool_table(rdb_table*& t);

// True after its line when a changing unit could not begin (status is a
// journal_scope's status()): kToolDatabaseBusy when another program kept
// the database past the wait, else the failure of rolling back a unit that
// died. False for status 0.
[[nodiscard]] bool tool_unit_refused(int status);

// A registering verb (wt): every table path of the tool is checked first
// (one that the other verbs could not name is refused with its open-error
// line, so that nothing is stored where they cannot reach it), then open
// opens the tables (0, or 1 after its line), then body registers one unit
// after another with the database lock kept between the units while no
// other program waits for it. When the run fails after a table write that
// the system refused (a full disk), the system's reason follows on standard
// error. 0, or open's or body's failure, or 1.
[[nodiscard]] int tool_register_run(const std::function<int()>& open,
                                    const std::function<int()>& body);

// A deleting verb around body, which walks its selection and deletes: the
// exclusive lock is held for the whole of body, so that no other program
// changes a chosen row before it is deleted. body's result, or 1 after
// kToolDatabaseBusy (or the failure line) when the lock could not be had.
[[nodiscard]] int tool_hold_run(const std::function<int()>& body);

// True (after "Terminated by Control C") when Ctrl-C came, or when standard
// output failed: the verb stops with 1.
[[nodiscard]] bool tool_must_stop();

// The end of a tool's run: the Ctrl-C line when a Ctrl-C is still pending,
// the guard removed, standard output flushed (when it could not take
// everything: "PROGRAM: " and the system's error text on standard error, and
// exit code 1), the frame released. Returns the exit code.
[[nodiscard]] int tool_finish(tool_frame* f, const char* program, int rc);

// What a tool gives the shared main. The table names end at the first null
// (a tool of three tables leaves the last one empty).
struct tool_program {
  const char* name;  // "GAMETOOL": the prefix of system error lines
  const char* table_names[kToolTables];
  int row_bytes[kToolTables];
  // 0, or 1 for the usage, or 2 when a line already said why the command
  // line is refused (the run fails without the usage).
  int (*parse)(tool_frame* f, int argc, char** argv);
  void (*usage)();
  int (*run)(tool_frame* f);  // the verb: its result is the exit code
};

// The whole run: directory and default paths, arguments (the usage and 0 on
// a usage error; 1 on a refused one), Ctrl-C guard, verb, then tool_finish.
[[nodiscard]] int tool_main(const tool_program& p, int argc, char** argv);

// Releases the frame's blocks and sets every value back to its start.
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

// The lines of a text: each line without its newline, empty lines included
// only when keep_empty (a last newline ends the text, no empty line after it).
void each_text_line(const std::string& text, bool keep_empty,
                    const std::function<void(const std::string& line)>& fn);

// The stored comment of kind under key in the comments table: true with its
// text, false when there is none.
[[nodiscard]] bool tool_read_comment(rdb_table* f, int kind, const char* key, std::string* out);

// The memory message of the frame.
inline constexpr const char* kToolNoMemory = "メモリが足りません。\n";
// The line of a run that did not get the database's lock in time.
inline constexpr const char* kToolDatabaseBusy = kDatabaseBusyLine;
// The line of a run stopped by Ctrl-C.
inline constexpr const char* kToolTerminated = "Terminated by Control C\n";

}  // namespace mox
