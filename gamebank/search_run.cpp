// One run of the game search.
#include "gamebank/search_run.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/decimal_field.h"
#include "engine/query.h"
#include "engine/sort_store.h"
#include "engine/table.h"
#include "gamebank/game_list.h"
#include "gamebank/gamebank_state.h"
#include "gamebank/messages.h"
#include "gamebank/search_condition.h"
#include "gamebank/side_windows.h"
#include "screen/console.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {

// Runs the kept search condition over the games table and sends each hit to the list window and
// the result file. run_search prepares the table paths, clause, output file and statement, then
// takes one of two ways. With an order-by part the engine writes the sorted rows to a temporary
// file that is read back; otherwise rows are fetched one by one and may also be tested against the
// position filter. Both ways pass their hits through write_result_line and poll check_break as
// they go, so a run can be stopped between games.
position_filter* gb_position_filter = nullptr;

namespace {

int filter_mode() { return gb_position_filter != nullptr ? gb_position_filter->mode() : 0; }

// Tells why the sorted selection gave no result, with its status: a
// condition the engine refuses is message 5; the games table that cannot
// be opened, the sort store's temporary file and read failures of the
// tables have messages of their own.
void sorted_failure(rdb_code status) {
  int message = kMsgGamesRead;
  if (status == kRdbBadArgument) {
    message = kMsgConditionBad;
  } else if (status == kRdbSortNoQuery) {
    // The query did not open: the games table, or the statement itself.
    rdb_table* b = rdb_open_table(gb.table_b.c_str());
    // Opening the table once more tells the two causes apart: if it opens now, the statement was
    // at fault.
    message = b == nullptr ? kMsgGamesOpen : kMsgConditionBad;
    if (b != nullptr) (void)rdb_close_table(b);
  } else if (status == kRdbOpenFailed) {
    message = kMsgTempOpen;
  } else if (status == kRdbSortRead) {
    message = kMsgTempRead;
  }
  (void)msg_show_code(status, gamebank_message_text(message));
}

void window_text(win_desc* w, const char* text) {
  con_color(g_settings.Winmjclr);
  (void)win_puts(w, text);
  con_color(7);
}

}  // namespace

int check_break(win_desc* list) {
  mouse_state m{};
  const key_code key = evt_poll(m.left, m.right, m.x, m.y);
  if (m.right == 0 && key != 27) return 0;
  if (list->cursor_column != 0) (void)win_putc(list, '\n');
  window_text(list, "Terminated by Break\n");
  // Without this wait a right button still held could be taken as the answer to the prompt that
  // follows. When ESC alone was typed, the button is up and the wait has nothing to do.
  wait_buttons_up(kRightButton);
  return 1;
}

int write_result_line(win_desc* list, const game_header& header, std::FILE* out, int move) {
  show_list_line(list, header, false);
  // The number is taken from gb.view, not from header, so the view has to hold this game by now;
  // keep this after show_list_line.
  const std::string line = result_line(digits_to_long(gb.view.number, 6), move);
  // Flushing at each hit brings a write error to light at the hit that met it, and gets the lines
  // out of the buffer before a run is stopped.
  if (std::fwrite(line.data(), 1, line.size(), out) != line.size() || std::fflush(out) != 0) {
    (void)gamebank_message(kMsgResultWrite);
    return 1;
  }
  return 0;
}

int search_sorted(std::int32_t& count, std::FILE* out, win_desc* list) {
  count = 0;
  if (filter_mode() != 0) {
    // Column 12 is just behind the 検索中です。 that run_search wrote at column 0: six full-width
    // characters of two columns each.
    con_locate(12, 1);
    (void)con_puts("('order by' 指定があると「局面指定」は無効です)");
    win_locate(list, 0, 0);
  }
  std::FILE* temp = std::tmpfile();
  if (temp == nullptr) {
    (void)gamebank_message(kMsgTempOpen);
    return 1;
  }
  rdb_result* result = rdb_select_to_file(gb_search.statement.c_str(), temp);
  if (result == nullptr) {
    std::fclose(temp);
    sorted_failure(rdb_errno);
    return 1;
  }
  std::rewind(temp);
  int status = 0;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(result->row_length));
  for (std::int32_t i = 0; i < result->count; ++i) {
    if (check_break(list) != 0) {
      status = 1;
      break;
    }
    // The header is the front part of a row; with a shorter row the memcpy below would read past
    // the buffer.
    if (std::fread(row.data(), 1, row.size(), temp) != row.size() ||
        row.size() < sizeof(game_header)) {
      (void)gamebank_message(kMsgTempRead);
      status = 1;
      break;
    }
    game_header header;
    std::memcpy(&header, row.data(), sizeof header);
    if (write_result_line(list, header, out, 0) != 0) {
      status = 1;
      break;
    }
    ++count;
  }
  // Each break out of the loop comes through here too; closing a tmpfile also deletes it.
  std::fclose(temp);
  rdb_result_free(result);
  return status;
}

int search_scan(std::int32_t& count, std::FILE* out, win_desc* list) {
  count = 0;
  // On this path the statement carries no clause: the condition is compiled separately from
  // gb_search.clause.
  rdb_query* q = rdb_query_open(gb_search.statement.c_str(), 0);
  if (q == nullptr) {
    (void)gamebank_message(kMsgGamesOpen);
    return 1;
  }
  rdb_where* w = rdb_where_compile(q, gb_search.clause.c_str());
  if (w == nullptr) {
    rdb_query_close(q);
    (void)gamebank_message(kMsgConditionBad);
    return 1;
  }
  rdb_table* a = nullptr;
  rdb_table* d = nullptr;
  // The compiled condition goes before the query it was made from; a table pointer still null was
  // not opened.
  auto finish = [&](int status) {
    rdb_where_free(w);
    rdb_query_close(q);
    if (d != nullptr) (void)rdb_close_table(d);
    if (a != nullptr) (void)rdb_close_table(a);
    return status;
  };
  const bool filtered = filter_mode() != 0;
  if (filtered) {
    d = rdb_open_table(gb.table_d.c_str());
    if (d == nullptr) {
      (void)gamebank_message(kMsgMovesOpen);
      return finish(1);
    }
    a = rdb_open_table(gb.table_a.c_str());
    if (a == nullptr) {
      (void)gamebank_message(kMsgPositionsOpen);
      return finish(1);
    }
  }
  std::vector<std::uint8_t> row(static_cast<std::size_t>(rdb_query_row_length(q)));
  if (row.size() < sizeof(game_header)) return finish(1);
  // When no row fits, the first fetch already gives kRdbNotFound: the loop is skipped and the
  // result is 0 with count 0.
  rdb_code st = rdb_fetch_first(w, row.data());
  while (st == kRdbOk) {
    game_header header;
    std::memcpy(&header, row.data(), sizeof header);
    int move = 0;
    int hit = 1;
    if (filtered) {
      hit = gb_position_filter->match(header, a, d, move);
      if (hit == 99) return finish(99);
    }
    if (hit == 1) {
      if (write_result_line(list, header, out, move) != 0) return finish(1);
      ++count;
    }
    if (check_break(list) != 0) {
      rdb_fetch_end();
      return finish(1);
    }
    st = rdb_fetch_next(row.data());
  }
  // 10 is the normal end; a pattern the engine cannot compile is the
  // condition's fault, any other code a failure of the tables.
  if (st == kRdbBadArgument) {
    (void)gamebank_message(kMsgConditionBad);
    return finish(1);
  }
  if (st != kRdbNotFound) {
    (void)msg_show_code(st, gamebank_message_text(kMsgGamesRead));
    return finish(1);
  }
  return finish(0);
}

int run_search() {
  con_cursor_off();
  mouse_hide();
  con_locate(0, 1);
  (void)con_puts("検索中です。");
  win_desc* list = open_list_window(10);
  if (list == nullptr) {
    mouse_show();
    return 1;
  }
  int status = 1;
  bool has_order = false;
  // Opened only after the condition was read, since "wb" empties the file: a run that fails before
  // that leaves the previous results in place.
  std::FILE* out = nullptr;
  bool prompt = true;
  if (rebuild_table_paths() != 0 || load_search_condition(has_order) != 0) {
    // A condition that cannot be read ends the run: the previous one is not
    // run in its place.
    prompt = false;
  } else if ((out = std::fopen(result_file_path().c_str(), "wb")) == nullptr) {
    (void)gamebank_message(kMsgResultOpen);
    prompt = false;
  } else {
    std::int32_t count = 0;
    (void)build_select(has_order);
    status = has_order ? search_sorted(count, out, list) : search_scan(count, out, list);
    if (status == 0) {
      if (list->cursor_column != 0) (void)win_putc(list, '\n');
      char text[64];
      if (count > 0)
        std::snprintf(text, sizeof text, "%ld件 検索しました。\n", static_cast<long>(count));
      else
        std::snprintf(text, sizeof text, "該当レコードは見つかりません。\n");
      window_text(list, text);
    }
  }
  // A stopped or failed search prompts too, so that its window can be read before it closes; a
  // failed preparation has listed no games.
  if (prompt) {
    clear_message_row();
    wait_click_prompt(true, true);
  }
  if (out != nullptr) std::fclose(out);
  clear_message_row();
  close_list_window(list);
  con_cursor_off();
  mouse_show();
  return status;
}

}  // namespace mox
