// The table tools' frame: directory, paths, condition clause, Ctrl-C guard
// and output.
#include "tools/frame/tool_frame.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/game_tables.h"
#include "engine/db_guard.h"
#include "engine/index_set.h"
#include "engine/memory_block.h"
#include "engine/parser.h"
#include "engine/record_file.h"
#include "engine/table.h"
#include "platform/break_signal.h"
#include "platform/console_text.h"
#include "platform/file_io.h"

namespace mox {

// Carries one tool run from the command line to the exit code. tool_main puts default table paths
// into g_tool, lets the tool's parser replace them and add the condition, verb and flags, then
// runs the verb under the Ctrl-C guard and ends in tool_finish. The helpers for verbs find tables
// by their place in this frame and wrap the work in the database lock. Text built by copy_block
// belongs to the frame, while words from argv are only pointed to; path_block and file_block
// record the difference for tool_frame_release.
tool_frame g_tool;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Joins three strings into one new block, which the caller must give back with dos_free. Returns
// nullptr when memory runs out; callers print the message.
char* copy_block(const char* a, const char* b, const char* c) {
  std::size_t la = std::strlen(a), lb = std::strlen(b), lc = std::strlen(c);
  char* p = static_cast<char*>(dos_alloc(la + lb + lc + 1));
  if (p == nullptr) return nullptr;
  std::memcpy(p, a, la);
  std::memcpy(p + la, b, lb);
  std::memcpy(p + la + lb, c, lc);
  p[la + lb + lc] = '\0';
  return p;
}

// Where "order by" begins in text as two whole words outside literals (in
// lower or in capital letters, the same for both words), or nullptr.
const char* find_order_by(const char* text) {
  const char* from = text;
  while (const char* p = rdb_keyword_find(from, kKwOrder)) {
    const char* q = p + 5;
    if (is_blank(*q)) {
      while (is_blank(*q)) ++q;
      // The first letter of "order" fixes the case expected of "by", so "order BY" is not
      // accepted.
      bool lower = p[0] == 'o';
      const char* by = lower ? "by" : "BY";
      bool end = q[2] == '\0' || is_blank(q[2]) || q[2] == ',';
      if (q[0] == by[0] && q[1] == by[1] && end) return p;
    }
    // An "order" without its "by" is passed over and the search goes on, so a later "order by" is
    // still found.
    from = p + 5;
  }
  return nullptr;
}

}  // namespace

int get_db_directory(tool_frame* f) {
  const char* env = std::getenv("MOXDB");
  if (env == nullptr || *env == '\0') {
    // The current directory: every default path is the bare table name.
    f->database_dir = nullptr;
    return 0;
  }
  // The empty value has already returned, so n is at least 1 and env[n - 1] exists.
  std::size_t n = std::strlen(env);
  bool has_sep = env[n - 1] == '/' || env[n - 1] == '\\';
  f->database_dir = copy_block(env, has_sep ? "" : "/", "");
  if (f->database_dir == nullptr) {
    tool_err("%s", kToolNoMemory);
    return 1;
  }
  return 0;
}

int tool_table_path(tool_frame* f, int table, const char* name) {
  if (f->path_block[table]) dos_free(f->table_paths[table]);
  // Cleared before the new block is requested; if that fails, tool_frame_release must not free the
  // old path again.
  f->table_paths[table] = nullptr;
  f->path_block[table] = false;
  char* p = copy_block(f->database_dir != nullptr ? f->database_dir : "", name, "");
  if (p == nullptr) {
    tool_err("%s", kToolNoMemory);
    return 1;
  }
  f->table_paths[table] = p;
  f->path_block[table] = true;
  return 0;
}

void tool_set_table_path(tool_frame* f, int table, const char* word) {
  if (f->path_block[table]) dos_free(f->table_paths[table]);
  // The cast only fits the field's type. With path_block false the word is never freed, and it
  // must outlive the frame's use of it.
  f->table_paths[table] = const_cast<char*>(word);
  f->path_block[table] = false;
}

int build_condition_clause(tool_frame* f, const char* text) {
  while (is_blank(*text)) ++text;
  const char* ob = find_order_by(text);
  if (ob != nullptr) f->order_by = true;
  // "a = 1 order by b" becomes "where a = 1 order by b", while a text starting with "order by"
  // gets no "where", as it holds no condition.
  char* clause = copy_block(ob == text ? "" : "where ", text, "");
  if (clause == nullptr) {
    tool_err("%s", kToolNoMemory);
    return 1;
  }
  // The old clause is dropped only once the new one exists, so a failed allocation leaves the
  // frame's clause usable.
  dos_free(f->clause);
  f->clause = clause;
  return 0;
}

int csa_file_argument(tool_frame* f, const char* name) {
  dos_free(f->file_block);
  f->file_block = nullptr;
  f->file_argument = nullptr;
  if (std::strstr(name, ".csa") != nullptr) {
    // Here the frame borrows name, which must stay valid; file_block remains null so that nothing
    // is freed for it.
    f->file_argument = name;
    return 0;
  }
  char* full = copy_block(name, ".csa", "");
  if (full == nullptr) {
    tool_err("%s", kToolNoMemory);
    return 1;
  }
  f->file_block = full;
  f->file_argument = full;
  return 0;
}

bool take_path_option(tool_frame* f, const char* letters, int argc, char** argv, int* i) {
  const char c = argv[*i][1];
  // strchr also finds the terminating zero, so a lone "-" has to be ruled out before the search.
  const char* at = c != '\0' ? std::strchr(letters, c) : nullptr;
  if (at == nullptr) return false;
  // The letter's position is the table index: in "ABDF", D is at 2 and sets table 2.
  if (*i + 1 < argc) tool_set_table_path(f, static_cast<int>(at - letters), argv[++*i]);
  return true;
}

int take_common_option(tool_frame* f, int argc, char** argv, int* i) {
  const char* a = argv[*i];
  char c = a[1];
  if (c == 'K') {
    if (*i + 1 >= argc) return 1;
    std::string text = console_argument_text(argv[++*i]);
    if (condition_text_empty(text.c_str())) return 1;
    // The limit applies to the text returned by console_argument_text, not to the raw command-line
    // word.
    if (text.size() > kMaxConditionBytes) {
      tool_err("検索条件が長すぎます(%zuバイト、%zuバイトまで)。\n", text.size(), kMaxConditionBytes);
      return 2;
    }
    return build_condition_clause(f, text.c_str()) != 0 ? 1 : 0;
  }
  if (c == 'c' || c == 'f' || c == 'n') {
    // Any second flag is refused, even a repeat of the same one, because option holds a single
    // value.
    if (a[2] != '\0' || f->option != kToolOptNone) return 1;
    f->option = c;
    return 0;
  }
  return -1;
}

int check_verb_option(tool_frame* f) {
  static const char* const verbs[] = {"ls", "kf", "rm", "wt"};
  f->verb = -1;
  for (int v = 0; v < 4; ++v) {
    if (f->verb_text != nullptr && std::strcmp(f->verb_text, verbs[v]) == 0) f->verb = v;
  }
  // The case numbers are positions in verbs, so reordering that array changes which options a verb
  // accepts.
  switch (f->verb) {
    case 0:
      return f->option == kToolOptNone || f->option == kToolOptCount ? 0 : 1;
    case 1:
      return f->option == kToolOptNone || f->option == kToolOptCsa ? 0 : 1;
    case 2:
      // Unlike the other verbs, rm has no form without a flag: a plain rm ends in the usage and
      // deletes nothing.
      return f->option == kToolOptForce ? 0 : 1;
    case 3:
      return f->option == kToolOptNone ? 0 : 1;
    default:
      return 1;
  }
}

const char* tool_clause(const tool_frame* f) { return f->clause != nullptr ? f->clause : ""; }

bool condition_text_empty(const char* text) {
  if (text == nullptr) return true;
  while (is_blank(*text)) ++text;
  return *text == '\0';
}

bool table_path_unsafe(const char* path) {
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == ',') return true;
  }
  return false;
}

void print_open_error(int table) {
  tool_err("%s(%s) オープンエラー\n", g_tool.table_names[table], g_tool.table_paths[table]);
}

rdb_table* open_tool_table(int table, bool create) {
  const char* path = g_tool.table_paths[table];
  rdb_table* t = create ? rdb_open_or_create_table(path) : rdb_open_table(path);
  // A busy database gets its own line and returns here, so it is not also reported as an open
  // error.
  if (t == nullptr && rdb_status == kRdbBusy) {
    tool_err("%s", kToolDatabaseBusy);
    return nullptr;
  }
  if (t != nullptr && rdb_record_length(t->index_set->rf) != g_tool.row_bytes[table]) {
    (void)rdb_close_table(t);
    // Nulling t sends a table with the wrong row length through the same error line as one that
    // did not open.
    t = nullptr;
  }
  if (t == nullptr) print_open_error(table);
  return t;
}

void close_tool_table(rdb_table*& t) {
  if (t == nullptr) return;
  // Cached rows are dropped while t still points to an open table. The caller's pointer is then
  // nulled, so closing twice does nothing.
  DBD_Forget(t);
  (void)rdb_close_table(t);
  t = nullptr;
}

bool tool_unit_refused(int status) {
  if (status == 0) return false;
  if (status == kRdbBusy) {
    tool_err("%s", kToolDatabaseBusy);
  } else {
    tool_err("データベースの更新に失敗しました。(%d)\n", status);
  }
  return true;
}

int tool_register_run(const std::function<int()>& open, const std::function<int()>& body) {
  // All paths are checked before open runs, so a bad path in the last table stops the run before
  // any table is created.
  for (int t = 0; t < kToolTables && g_tool.table_names[t] != nullptr; ++t) {
    if (table_path_unsafe(g_tool.table_paths[t])) {
      print_open_error(t);
      return 1;
    }
  }
  // Forgets earlier write errors, so the reason printed below can only come from this run.
  file_clear_write_error();
  int result = open();
  if (result == 0) {
    rdb_guard_keep_between_units(true);
    result = body();
    rdb_guard_keep_between_units(false);
  }
  // Both conditions are needed: a failure without a refused write has no system reason to give.
  if (result != 0 && file_last_write_error() != 0) {
    tool_err("%s: %s\n", g_tool.program, std::strerror(file_last_write_error()));
  }
  return result;
}

int tool_hold_run(const std::function<int()>& body) {
  // If the lock is refused, body never runs and there is no hold to end.
  if (tool_unit_refused(rdb_guard_hold_begin())) return 1;
  const int result = body();
  rdb_guard_hold_end();
  return result;
}

bool tool_must_stop() {
  // break_pending clears the flag, so a given Ctrl-C is reported once. The verb must stop on true,
  // as the next call may return false.
  if (break_pending()) {
    tool_err("%s", kToolTerminated);
    return true;
  }
  return tool_output_failed();
}

int tool_finish(tool_frame* f, const char* program, int rc) {
  // Catches a Ctrl-C that no tool_must_stop call has consumed. It prints the line but leaves rc as
  // the verb set it.
  if (break_pending()) tool_err("%s", kToolTerminated);
  restore_break_handler();
  if (console_flush() != 0) {
    // Standard output could not take the listing (full disk, closed pipe).
    int err = 0;
    (void)console_out_failed(&err);
    tool_err("%s: %s\n", program, std::strerror(err));
    rc = 1;
  }
  // Comes last because it resets the whole frame, including the paths and program name used in
  // messages.
  tool_frame_release(f);
  return rc;
}

void each_text_line(const std::string& text, bool keep_empty,
                    const std::function<void(const std::string& line)>& fn) {
  std::size_t i = 0;
  while (i < text.size()) {
    // "a\n\nb\n" yields "a" and "b", with an empty line between them when keep_empty is set. A
    // last line without a newline is still passed on.
    std::size_t nl = text.find('\n', i);
    if (nl == std::string::npos) nl = text.size();
    if (nl > i || keep_empty) fn(text.substr(i, nl - i));
    i = nl + 1;
  }
}

bool tool_read_comment(rdb_table* f, int kind, const char* key, std::string* out) {
  char* text = DBF_Read(f, kind, key);
  if (text == nullptr) return false;
  *out = text;
  // The block from DBF_Read is released once copied. When there is no comment, *out keeps its
  // former value.
  DBF_Free(text);
  return true;
}

int tool_main(const tool_program& p, int argc, char** argv) {
  console_setup();
  tool_frame* f = &g_tool;
  int rc = 0;
  f->program = p.name;
  for (int t = 0; t < kToolTables; ++t) {
    f->table_names[t] = p.table_names[t];
    f->row_bytes[t] = p.row_bytes[t];
  }
  // Defaults are set before parsing so that path options can replace them; the first failure skips
  // the remaining tables and the parser.
  bool ready = get_db_directory(f) == 0;
  for (int t = 0; ready && t < kToolTables && p.table_names[t] != nullptr; ++t) {
    ready = tool_table_path(f, t, p.table_names[t]) == 0;
  }
  if (!ready) {
    rc = 1;
  } else if (int bad = p.parse(f, argc, argv); bad != 0) {
    // Only code 2 makes the run fail; other parse errors print the usage and leave rc at 0.
    if (bad == 2) {
      rc = 1;
    } else {
      p.usage();
    }
  } else {
    install_break_handler();
    rc = p.run(f);
  }
  return tool_finish(f, p.name, rc);
}

void tool_frame_release(tool_frame* f) {
  for (int i = 0; i < kToolTables; ++i) {
    // Only paths the frame allocated are freed; the others are command-line words.
    if (f->path_block[i]) dos_free(f->table_paths[i]);
    f->table_paths[i] = nullptr;
    f->path_block[i] = false;
  }
  dos_free(f->database_dir);
  f->database_dir = nullptr;
  dos_free(f->clause);
  f->clause = nullptr;
  dos_free(f->file_block);
  // Everything else back to the start too, so that a next run in the same
  // process begins from a clean frame.
  *f = tool_frame{};
}

void install_break_handler() { break_signal_install(); }

int break_pending() { return break_signal_take() ? 1 : 0; }

void restore_break_handler() { break_signal_restore(); }

void tool_out(const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  console_vprintf(console_stream::out, fmt, ap);
  va_end(ap);
}

void tool_err(const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  console_vprintf(console_stream::err, fmt, ap);
  va_end(ap);
}

// Takes a length instead of a format, so a '%' in the bytes is not read as a conversion.
void tool_out_bytes(const char* bytes, std::size_t n) {
  console_write(console_stream::out, bytes, n);
}

int tool_flush() { return console_flush(); }

bool tool_output_failed() { return console_out_failed(); }

}  // namespace mox
