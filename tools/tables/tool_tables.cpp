// The table tools' shared verb steps.
#include "tools/tables/tool_tables.h"

#include <cstring>
#include <string>

#include "core/game_tables.h"
#include "engine/memory_block.h"
#include "engine/record_file.h"
#include "engine/table.h"

namespace mox {

// Selects rows of the main table for the verbs of the table tools. walk_selected_rows drives the
// work: it passes each row to a callback, either from a temporary file holding the finished result
// (the sorted_rows functions) or straight from the table (open_scan and the fetches). Paths, row
// sizes and the condition come from the global g_tool, which must be filled in before any call.
// Steps that fail write their own message and release what they had opened. The text returned by
// tool_build_select is allocated here and passes to the caller.
char* tool_build_select(int with_clause) {
  const char* path = g_tool.table_paths[kToolMainTable];
  const char* clause = tool_clause(&g_tool);
  std::size_t n =
      with_clause ? std::strlen(path) + std::strlen(clause) + 16 : std::strlen(path) + 15;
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

// Returns 0 also when the table cannot be opened for a reason other than being busy, so 0 does not
// prove that the table exists.
int check_main_table() {
  const char* path = g_tool.table_paths[kToolMainTable];
  if (table_path_unsafe(path)) {
    print_open_error(kToolMainTable);
    return 1;
  }
  rdb_table* t = rdb_open_table(path);
  if (t == nullptr && rdb_status == kRdbBusy) {
    tool_err("%s", kToolDatabaseBusy);
    return 1;
  }
  if (t == nullptr) return 0;
  // Must be read while the table is still open, as it is reached through t.
  int len = rdb_record_length(t->index_set->rf);
  (void)rdb_close_table(t);
  // The fetches of a scan fill a buffer of row_bytes without being told its size, so a table with
  // another row length is refused.
  if (len != g_tool.row_bytes[kToolMainTable]) {
    print_open_error(kToolMainTable);
    return 1;
  }
  return 0;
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
  // The select wrote through this same stream and left it at the end; reading needs it back at the
  // first row.
  std::rewind(s->fp);
  return 0;
}

int read_sorted_row(sorted_rows* s, std::uint8_t* row) {
  const int bytes = g_tool.row_bytes[kToolMainTable];
  // With a different row length, reads of row_bytes would drift out of step with the rows in the
  // file, so that is treated as a read failure too.
  if (s->res->row_length != bytes || std::fread(row, 1, static_cast<std::size_t>(bytes), s->fp) !=
                                         static_cast<std::size_t>(bytes)) {
    tool_err("検索応答ファイルの読み出しに失敗しました。\n");
    return 1;
  }
  return 0;
}

void close_sorted(sorted_rows* s) {
  if (s->fp != nullptr) std::fclose(s->fp);
  // Cleared so that a second close does not close the stream twice.
  s->fp = nullptr;
  rdb_result_free(s->res);
  s->res = nullptr;
}

// On success the caller owns both handles and frees the condition before the query it was compiled
// against. On failure both are null and nothing stays open.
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

void print_condition_error() { tool_err("検索条件(%s)が間違っています。\n", tool_clause(&g_tool)); }

// A non-zero value from fn ends the walk and becomes the result; a stop request gives 1. walked
// counts the rows fn accepted: if fn fails on the third row it is 2, but a stop seen after the
// third row leaves it at 3.
int walk_selected_rows(const char* select, bool sorted, walk_polls polls,
                       const std::function<int(const std::uint8_t* row, long index)>& fn,
                       long* walked, bool* search_failed) {
  if (search_failed != nullptr) *search_failed = false;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(g_tool.row_bytes[kToolMainTable]));
  long n = 0;
  int result = 0;
  if (sorted) {
    sorted_rows s;
    if (open_sorted(select, &s) != 0) {
      result = 1;
    } else {
      for (std::int32_t i = 0; i < s.res->count; ++i) {
        if (polls.sorted == row_poll::before_each && tool_must_stop()) {
          result = 1;
          break;
        }
        if (read_sorted_row(&s, row.data()) != 0) {
          result = 1;
          break;
        }
        if (int st = fn(row.data(), n); st != 0) {
          result = st;
          break;
        }
        ++n;
        // With three rows, between polls after the first and second only, so a stop request
        // arriving after the last row does not turn a finished walk into a failure.
        const bool more = i + 1 < s.res->count;
        if ((polls.sorted == row_poll::after_each || (polls.sorted == row_poll::between && more)) &&
            tool_must_stop()) {
          result = 1;
          break;
        }
      }
      close_sorted(&s);
    }
  } else {
    rdb_query* q;
    rdb_where* w;
    if (open_scan(select, &q, &w) != 0) {
      result = 1;
    } else {
      rdb_code st = rdb_fetch_first(w, row.data());
      while (st == kRdbOk) {
        if (polls.scan == row_poll::before_each && tool_must_stop()) {
          result = 1;
          break;
        }
        if (int rc = fn(row.data(), n); rc != 0) {
          result = rc;
          break;
        }
        ++n;
        if (polls.scan == row_poll::after_each && tool_must_stop()) {
          result = 1;
          break;
        }
        st = rdb_fetch_next(row.data());
        // Whether another row follows is known only after the fetch, so this poll comes after it,
        // unlike the after_each one.
        if (polls.scan == row_poll::between && st == kRdbOk && tool_must_stop()) {
          result = 1;
          break;
        }
      }
      // A walk ended by fn or by a stop request leaves st at kRdbOk. Without the test of result it
      // would be reported as a bad condition as well.
      if (result == 0 && st != kRdbNotFound) {
        // A failing fetch (a pattern that does not compile or runs too long,
        // a file failure) is a failed search, not an empty one.
        print_condition_error();
        result = 1;
        // Set for a failed fetch only; when opening fails, the result is 1 and this stays false.
        if (search_failed != nullptr) *search_failed = true;
      }
      rdb_where_free(w);
      rdb_query_close(q);
    }
  }
  if (walked != nullptr) *walked = n;
  return result;
}

// Appends the rows back to back, so with an empty vector at the start row i begins at i *
// row_bytes. After a failure the rows read so far are still in it, and the caller must go by the
// return value. The condition w stays the caller's to free.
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
