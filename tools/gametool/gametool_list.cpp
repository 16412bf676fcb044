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

int list_games() {
  if (check_main_table() != 0) return 1;
  long handled = 0;
  bool sorted = g_tool.option != kToolOptCount && g_tool.order_by;
  char* select = tool_build_select(sorted ? 1 : 0);
  if (select == nullptr) return 1;
  // ls -n counts without printing; the sorted path is never taken for it.
  const int result = walk_selected_rows(
      select, sorted, kListingPolls,
      [](const std::uint8_t* row, long index) {
        if (g_tool.option == kToolOptNone) print_game_line(row, index == 0 ? 1 : 0);
        return 0;
      },
      &handled);
  dos_free(select);
  if (handled != 0) {
    tool_out("%ld件 検索しました。\n", handled);
  } else {
    tool_out("該当レコードは見つかりません。\n");
  }
  return result;
}

}  // namespace mox
