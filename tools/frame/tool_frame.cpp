// The table tools' frame: directory, paths, condition clause, Ctrl-C guard
// and output.
#include "tools/frame/tool_frame.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/index_set.h"
#include "engine/memory_block.h"
#include "engine/parser.h"
#include "engine/record_file.h"
#include "engine/table.h"
#include "platform/break_signal.h"
#include "platform/console_text.h"
#include "platform/file_io.h"

namespace mox {

tool_frame g_tool;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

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
      bool lower = p[0] == 'o';
      const char* by = lower ? "by" : "BY";
      bool end = q[2] == '\0' || is_blank(q[2]) || q[2] == ',';
      if (q[0] == by[0] && q[1] == by[1] && end) return p;
    }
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
  f->table_paths[table] = const_cast<char*>(word);
  f->path_block[table] = false;
}

int build_condition_clause(tool_frame* f, const char* text) {
  while (is_blank(*text)) ++text;
  const char* ob = find_order_by(text);
  if (ob != nullptr) f->order_by = true;
  char* clause = copy_block(ob == text ? "" : "where ", text, "");
  if (clause == nullptr) {
    tool_err("%s", kToolNoMemory);
    return 1;
  }
  dos_free(f->clause);
  f->clause = clause;
  return 0;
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

int csa_file_argument(tool_frame* f, const char* name) {
  if (f->file_block) dos_free(const_cast<char*>(f->file_argument));
  f->file_argument = nullptr;
  f->file_block = false;
  if (std::strstr(name, ".csa") != nullptr) {
    f->file_argument = name;
    return 0;
  }
  char* p = copy_block(name, ".csa", "");
  if (p == nullptr) {
    tool_err("%s", kToolNoMemory);
    return 1;
  }
  f->file_argument = p;
  f->file_block = true;
  return 0;
}

rdb_table* tool_open_table(const char* name, const char* path, int row_bytes, bool create) {
  rdb_table* t = rdb_open_table(path);
  if (t == nullptr && create) {
    std::string dat = std::string(path) + ".dat";
    std::string bmp = std::string(path) + ".bmp";
    if (!file_exists(dat.c_str()) && !file_exists(bmp.c_str())) t = rdb_create_table(path);
  }
  if (t != nullptr && rdb_record_length(t->index_set->rf) != row_bytes) {
    (void)rdb_close_table(t);
    t = nullptr;
  }
  if (t == nullptr) tool_err("%s(%s) オープンエラー\n", name, path);
  return t;
}

bool tool_must_stop() {
  if (break_pending()) {
    tool_err("%s", kToolTerminated);
    return true;
  }
  return tool_output_failed();
}

int tool_finish(tool_frame* f, const char* program, int rc) {
  if (break_pending()) tool_err("%s", kToolTerminated);
  restore_break_handler();
  if (console_flush() != 0) {
    // Standard output could not take the listing (full disk, closed pipe).
    int err = 0;
    (void)console_out_failed(&err);
    tool_err("%s: %s\n", program, std::strerror(err));
    rc = 1;
  }
  tool_frame_release(f);
  return rc;
}

void tool_frame_release(tool_frame* f) {
  for (int i = 0; i < kToolTables; ++i) {
    if (f->path_block[i]) dos_free(f->table_paths[i]);
    f->table_paths[i] = nullptr;
    f->path_block[i] = false;
  }
  dos_free(f->database_dir);
  f->database_dir = nullptr;
  dos_free(f->clause);
  f->clause = nullptr;
  if (f->file_block) dos_free(const_cast<char*>(f->file_argument));
  f->file_argument = nullptr;
  f->file_block = false;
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

void tool_out_bytes(const char* bytes, std::size_t n) {
  console_write(console_stream::out, bytes, n);
}

int tool_flush() { return console_flush(); }

bool tool_output_failed() { return console_out_failed(); }

}  // namespace mox
