// GAMETOOL ls: the games that the condition selects, one line each, or their
// count.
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
void print_game_line(const std::uint8_t* row, int header) {
  const char* r = reinterpret_cast<const char*>(row);
  if (header == 1) {
    tool_out("対局日   対局者              試合結果 戦型       棋戦名       対局番号\n");
    tool_out("----------------------------------------------------------------------\n");
  }
  std::string date;
  if (r[kHdrDate] != '\0') {
    date.assign(r + kHdrDate + 2, 2);
    date += '/';
    date.append(r + kHdrDate + 4, 2);
    date += '/';
    date.append(r + kHdrDate + 6, 2);
  }
  std::string players = header_field_cut(row, kHdrPlayers, kHdrPlayersWidth, 21);
  std::string result = header_field(row, kHdrResult, kHdrResultWidth);
  if (result.empty()) result = "勝敗？";
  std::string opening = header_field_cut(row, kHdrOpening, kHdrOpeningWidth, 10);
  if (opening.empty()) opening = "戦型不詳";
  std::string event = header_field_cut(row, kHdrEvent, kHdrEventWidth, 12);
  if (event.empty()) event = "棋戦不詳";
  std::string number = header_field(row, kHdrNumber, kHdrNumberWidth);
  tool_out("%8s %-21s %-6s %-10s %-12s %s\n", date.c_str(), players.c_str(), result.c_str(),
           opening.c_str(), event.c_str(), number.c_str());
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
    if (tool_must_stop() || read_sorted_row(&s, row) != 0) {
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
    if (st == kRdbOk && tool_must_stop()) {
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
  if (check_main_table() != 0) return 1;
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
