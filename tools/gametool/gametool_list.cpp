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

int list_games() {
  if (check_main_table() != 0) return 1;
  long handled = 0;
  bool failed = false;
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
      &handled, &failed);
  dos_free(select);
  if (failed) return result;  // a failed search has no count
  if (handled != 0) {
    tool_out("%ld件 検索しました。\n", handled);
  } else {
    tool_out("該当レコードは見つかりません。\n");
  }
  return result;
}

}  // namespace mox
