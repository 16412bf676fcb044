// The game deletion screen.
#include "gamebank/delete_screen.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/game_registration.h"
#include "core/view/message_window.h"
#include "core/view/pager.h"
#include "gamebank/messages.h"
#include "platform/file_io.h"
#include "screen/console.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {

void delete_games_screen() {
  std::vector<result_entry> entries;
  const int n = load_result_list(entries);
  if (n < 0) return;
  if (n == 0) {
    (void)gamebank_message(kMsgNoGames);
    return;
  }
  if (select_games(entries, true) != 0) return;
  int marked = 0;
  for (const result_entry& e : entries) marked += e.mark != 0 ? 1 : 0;
  if (marked == 0) return;
  // The yes/no box adds its own "よろしいですか？" line under the text.
  char question[64];
  std::snprintf(question, sizeof question, "%d 件削除します。", marked);
  if (win_confirm(question) != 0) (void)delete_marked_games(entries);
}

int delete_marked_games(const std::vector<result_entry>& entries) {
  win_desc* w = win_msg_open(70, 10, nullptr);
  if (w == nullptr) return 1;
  con_color(g_settings.Winmjclr);
  const message_sink sink = window_sink(w);
  game_tables tables;
  int status = open_game_tables(&sink, tables);
  std::vector<bool> deleted(entries.size(), false);
  for (std::size_t i = 0; status == 0 && i < entries.size(); ++i) {
    const result_entry& e = entries[i];
    if (e.mark == 0) continue;
    game_header row{};
    if (const rdb_code read = read_listed_header(sink, tables, e.number, row); read != kRdbOk) {
      if (read == kRdbNotFound) continue;
      // A game that cannot be read is still stored: the run stops, as at a
      // failed deletion, rather than pass it over as deleted.
      status = read;
      break;
    }
    // The deletion is one journalled unit: on a failure nothing of this
    // game is gone, so the run stops with dbbno.mox still listing it.
    status = delete_stored_game(&sink, tables, row);
    deleted[i] = status == 0;
    if (status == 0)
      sink_printf(&sink, "対局(対局番号=%06ld)を削除しました。\n", static_cast<long>(e.number));
  }
  close_game_tables(tables);
  // After a complete run the list keeps the unmarked games; after a failed
  // deletion every game still stored stays listed and only those deleted
  // before it leave, so the list never names a game this run removed.
  const bool failed = status != 0;
  if (!failed || std::find(deleted.begin(), deleted.end(), true) != deleted.end()) {
    std::string kept;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const result_entry& e = entries[i];
      if (failed ? !deleted[i] : e.mark == 0) kept += result_line(e.number, e.move);
    }
    const std::string path = result_file_path();
    // Written whole into place: the file holds the old list or the new one.
    if (file_replace_whole(path.c_str(), kept.data(), kept.size()) != 0) {
      (void)gamebank_message(kMsgResultWrite);
      if (status == 0) status = 3;
    }
  }
  (void)win_puts(w, "\n");
  (void)wait_click_in_window(w, 0, 1);
  win_dispose(w);
  con_color(7);
  return status;
}

}  // namespace mox
