// GAMETOOL ls: the games that the condition selects, one line each, or their
// count; and the steps that every verb of the games table shares.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/memory_block.h"
#include "engine/record_file.h"
#include "engine/table.h"
#include "platform/file_io.h"
#include "tools/gametool/gametool.h"
#include "tools/gametool/gametool_verbs.h"
#include "tools/gametool/header_text.h"

namespace mox {
namespace {

const char* const kTableNames[kToolTables] = {"MOXDB_A", "MOXDB_B", "MOXDB_D", "MOXDB_F"};
const int kTableRowBytes[kToolTables] = {kPositionRowBytes, kGameRowBytes, kMoveBlockRowBytes,
                                         kCommentRowBytes};

}  // namespace

char* tool_build_select(int with_clause) {
  const char* path = g_tool.table_paths[kGameTableB];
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
  tool_err("%s(%s) オープンエラー\n", kTableNames[table], g_tool.table_paths[table]);
}

int check_games_table() {
  const char* path = g_tool.table_paths[kGameTableB];
  if (table_path_unsafe(path)) {
    print_open_error(kGameTableB);
    return 1;
  }
  rdb_table* t = rdb_open_table(path);
  if (t == nullptr) return 0;
  int len = rdb_record_length(t->index_set->rf);
  (void)rdb_close_table(t);
  if (len != kGameRowBytes) {
    print_open_error(kGameTableB);
    return 1;
  }
  return 0;
}

rdb_table* open_game_table(int table, bool create) {
  return tool_open_table(kTableNames[table], g_tool.table_paths[table], kTableRowBytes[table],
                         create);
}

bool verb_must_stop() { return tool_must_stop(); }

namespace {

// Appends to `out` the row's field (cut to max bytes without splitting a
// double-byte character; `fallback` when empty), padded with spaces to
// `pad` bytes.
char* put_field(char* out, const std::uint8_t* row, int offset, int width, std::size_t max,
                const char* fallback, std::size_t pad) {
  const char* p = reinterpret_cast<const char*>(row + offset);
  std::size_t n = sjis_cut_length(p, header_field_length(row, offset, width), max);
  if (n == 0 && fallback != nullptr) {
    p = fallback;
    n = std::strlen(fallback);
  }
  std::memcpy(out, p, n);
  out += n;
  for (; n < pad; ++n) *out++ = ' ';
  return out;
}

}  // namespace

// One listing line, put together byte by byte: a listing prints thousands
// of them, and formatting through printf cost a quarter of its time.
void print_game_line(const std::uint8_t* row, int header) {
  if (header == 1) {
    tool_out("対局日   対局者              試合結果 戦型       棋戦名       対局番号\n");
    tool_out("----------------------------------------------------------------------\n");
  }
  char line[128];
  char* out = line;
  // yy/mm/dd of yyyymmdd, right-aligned in 8 columns and ending at a NUL
  // inside a short date; blank when there is no date.
  const char* date = reinterpret_cast<const char*>(row + kHdrDate);
  const char shown[8] = {date[2], date[3], '/', date[4], date[5], '/', date[6], date[7]};
  std::size_t n = date[0] == '\0' ? 0 : strnlen(shown, sizeof shown);
  std::memset(out, ' ', 8 - n);
  std::memcpy(out + 8 - n, shown, n);
  out += 8;
  *out++ = ' ';
  out = put_field(out, row, kHdrPlayers, kHdrPlayersWidth, 21, nullptr, 21);
  *out++ = ' ';
  out = put_field(out, row, kHdrResult, kHdrResultWidth, kHdrResultWidth, "勝敗？", 6);
  *out++ = ' ';
  out = put_field(out, row, kHdrOpening, kHdrOpeningWidth, 10, "戦型不詳", 10);
  *out++ = ' ';
  out = put_field(out, row, kHdrEvent, kHdrEventWidth, 12, "棋戦不詳", 12);
  *out++ = ' ';
  out = put_field(out, row, kHdrNumber, kHdrNumberWidth, kHdrNumberWidth, nullptr, 0);
  *out++ = '\n';
  tool_out_bytes(line, static_cast<std::size_t>(out - line));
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
  if (s->res->row_length != kGameRowBytes ||
      std::fread(row, 1, kGameRowBytes, s->fp) != static_cast<std::size_t>(kGameRowBytes)) {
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
    tool_err("データベース(%s)のオープンに失敗しました。\n", g_tool.table_paths[kGameTableB]);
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

namespace {

// ls through the sorted selection (the clause holds order by).
long list_sorted(const char* select, int* result) {
  long listed = 0;
  sorted_rows s;
  if (open_sorted(select, &s) != 0) {
    *result = 1;
    return 0;
  }
  std::uint8_t row[kGameRowBytes];
  for (std::int32_t i = 0; i < s.res->count; ++i) {
    if (verb_must_stop() || read_sorted_row(&s, row) != 0) {
      *result = 1;
      break;
    }
    print_game_line(row, i == 0 ? 1 : 0);
    ++listed;
  }
  close_sorted(&s);
  return listed;
}

// ls and ls -n through the fetch cursor.
long list_scan(const char* select, int* result) {
  long found = 0;
  rdb_query* q;
  rdb_where* w;
  if (open_scan(select, &q, &w) != 0) {
    *result = 1;
    return 0;
  }
  std::uint8_t row[kGameRowBytes];
  rdb_code st = rdb_fetch_first(w, row);
  while (st == kRdbOk) {
    ++found;
    if (g_tool.option == kToolOptNone) print_game_line(row, found == 1 ? 1 : 0);
    st = rdb_fetch_next(row);
    if (st == kRdbOk && verb_must_stop()) {
      *result = 1;
      break;
    }
  }
  if (st != kRdbOk && st != kRdbNotFound) {
    // A failing fetch (a pattern that does not compile, a file failure) is
    // a failed search, not an empty one.
    print_condition_error();
    *result = 1;
  }
  rdb_where_free(w);
  rdb_query_close(q);
  return found;
}

}  // namespace

int list_games() {
  if (check_games_table() != 0) return 1;
  int result = 0;
  long handled;
  bool sorted = g_tool.option != kToolOptCount && g_tool.order_by;
  char* select = tool_build_select(sorted ? 1 : 0);
  if (select == nullptr) return 1;
  handled = sorted ? list_sorted(select, &result) : list_scan(select, &result);
  dos_free(select);
  if (handled != 0) {
    tool_out("%ld件 検索しました。\n", handled);
  } else {
    tool_out("該当レコードは見つかりません。\n");
  }
  return result;
}

}  // namespace mox
