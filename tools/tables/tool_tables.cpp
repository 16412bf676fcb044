// The table tools' shared verb steps and main.
#include "tools/tables/tool_tables.h"

#include <cstring>
#include <string>

#include "core/game_tables.h"
#include "engine/memory_block.h"
#include "engine/record_file.h"
#include "engine/table.h"
#include "platform/console_text.h"
#include "platform/file_io.h"

namespace mox {

int tool_main(const tool_program& p, int argc, char** argv) {
  console_setup();
  tool_frame* f = &g_tool;
  int rc = 0;
  for (int t = 0; t < kToolTables; ++t) {
    f->table_names[t] = p.table_names[t];
    f->row_bytes[t] = p.row_bytes[t];
  }
  bool ready = get_db_directory(f) == 0;
  for (int t = 0; ready && t < kToolTables; ++t) ready = tool_table_path(f, t, p.table_names[t]) == 0;
  if (!ready) {
    rc = 1;
  } else if (p.parse(f, argc, argv) != 0) {
    p.usage();
  } else {
    install_break_handler();
    rc = p.run(f);
  }
  if (break_pending()) tool_err("%s", kToolTerminated);
  restore_break_handler();
  if (console_flush() != 0) {
    // Standard output could not take the listing (full disk, closed pipe).
    int err = 0;
    (void)console_out_failed(&err);
    tool_err("%s: %s\n", p.name, std::strerror(err));
    rc = 1;
  }
  tool_frame_release(f);
  return rc;
}

char* tool_build_select(int with_clause) {
  const char* path = g_tool.table_paths[kToolMainTable];
  const char* clause = tool_clause(&g_tool);
  std::size_t n = with_clause ? std::strlen(path) + std::strlen(clause) + 16
                              : std::strlen(path) + 15;
  char* text = static_cast<char*>(dos_alloc(n));
  if (text == nullptr) {
    tool_err("%s", kToolNoMemory);
    return nullptr;
  }
  if (with_clause) {
    std::snprintf(text, n, "select * from %s %s", path, clause);
  } else {
    std::snprintf(text, n, "select * from %s", path);
  }
  return text;
}

void print_open_error(int table) {
  tool_err("%s(%s) オープンエラー\n", g_tool.table_names[table], g_tool.table_paths[table]);
}

int check_main_table() {
  const char* path = g_tool.table_paths[kToolMainTable];
  if (table_path_unsafe(path)) {
    print_open_error(kToolMainTable);
    return 1;
  }
  rdb_table* t = rdb_open_table(path);
  if (t == nullptr) return 0;
  int len = rdb_record_length(t->index_set->rf);
  (void)rdb_close_table(t);
  if (len != g_tool.row_bytes[kToolMainTable]) {
    print_open_error(kToolMainTable);
    return 1;
  }
  return 0;
}

rdb_table* open_tool_table(int table, bool create) {
  const char* path = g_tool.table_paths[table];
  rdb_table* t = rdb_open_table(path);
  if (t == nullptr && create) {
    std::string dat = std::string(path) + ".dat";
    std::string bmp = std::string(path) + ".bmp";
    if (!file_exists(dat.c_str()) && !file_exists(bmp.c_str())) t = rdb_create_table(path);
  }
  if (t != nullptr && rdb_record_length(t->index_set->rf) != g_tool.row_bytes[table]) {
    (void)rdb_close_table(t);
    t = nullptr;
  }
  if (t == nullptr) print_open_error(table);
  return t;
}

void close_tool_table(rdb_table*& t) {
  if (t == nullptr) return;
  DBD_Forget(t);
  (void)rdb_close_table(t);
  t = nullptr;
}

bool verb_must_stop() {
  if (break_pending()) {
    tool_err("%s", kToolTerminated);
    return true;
  }
  return tool_output_failed();
}

int open_sorted(const char* select, sorted_rows* s) {
  s->fp = std::tmpfile();
  if (s->fp == nullptr) {
    tool_err("テンポラリファイルがオープンできません。\n");
    return 1;
  }
  s->res = rdb_select_to_file(select, s->fp);
  if (s->res == nullptr) {
    tool_err("検索に失敗しました。(rdb_errno=%d)\n", rdb_errno);
    close_sorted(s);
    return 1;
  }
  std::rewind(s->fp);
  return 0;
}

int read_sorted_row(sorted_rows* s, std::uint8_t* row) {
  const int bytes = g_tool.row_bytes[kToolMainTable];
  if (s->res->row_length != bytes ||
      std::fread(row, 1, static_cast<std::size_t>(bytes), s->fp) != static_cast<std::size_t>(bytes)) {
    tool_err("検索応答ファイルの読み出しに失敗しました。\n");
    return 1;
  }
  return 0;
}

void close_sorted(sorted_rows* s) {
  if (s->fp != nullptr) std::fclose(s->fp);
  s->fp = nullptr;
  rdb_result_free(s->res);
  s->res = nullptr;
}

int open_scan(const char* select, rdb_query** q, rdb_where** w) {
  *w = nullptr;
  *q = rdb_query_open(select, 0);
  if (*q == nullptr) {
    tool_err("データベース(%s)のオープンに失敗しました。\n", g_tool.table_paths[kToolMainTable]);
    return 1;
  }
  *w = rdb_where_compile(*q, tool_clause(&g_tool));
  if (*w == nullptr) {
    print_condition_error();
    rdb_query_close(*q);
    *q = nullptr;
    return 1;
  }
  return 0;
}

void print_condition_error() {
  tool_err("検索条件(%s)が間違っています。\n", tool_clause(&g_tool));
}

int collect_scan_rows(rdb_where* w, std::vector<std::uint8_t>* rows) {
  const int bytes = g_tool.row_bytes[kToolMainTable];
  std::vector<std::uint8_t> row(static_cast<std::size_t>(bytes));
  rdb_code st = rdb_fetch_first(w, row.data());
  while (st == kRdbOk) {
    rows->insert(rows->end(), row.begin(), row.end());
    st = rdb_fetch_next(row.data());
  }
  if (st != kRdbNotFound) {
    // A failing fetch is a failed search: nothing is changed.
    print_condition_error();
    return 1;
  }
  return 0;
}

}  // namespace mox
