// Registering games into the book: the settings dialog of 定跡登録, the run
// over the marked games of the last search (or the game in memory) and the
// registration of one game's stretch of moves.
#include <cstdio>
#include <vector>

#include "bookbank/screens/book_dialog.h"
#include "bookbank/screens/bookbank_screens.h"
#include "core/board_ops.h"
#include "core/text_helpers.h"
#include "core/view/pager.h"
#include "gamebank/gamebank.h"
#include "gamebank/gamebank_state.h"
#include "screen/console.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {

namespace {

constexpr int kCapacity = 800;

// Goes with each board_apply_move here, so that the side word names the player of the next move.
void toggle_turn(board_array& board) {
  board.w[kSideToMoveWord] = static_cast<board_word>(board.w[kSideToMoveWord] == 0 ? 1 : 0);
}

void window_text(win_desc* w, const char* text) {
  con_color(g_settings.Winmjclr);
  (void)win_puts(w, text);
  con_color(7);
}

// Zero is what sends the run to the game in memory instead of the listed ones.
int marked_count(const std::vector<result_entry>& entries) {
  int n = 0;
  for (const result_entry& e : entries) n += e.mark != 0 ? 1 : 0;
  return n;
}

// What one run of the dialog keeps between presses: the window, the four numbers and the search
// results with their marks. settings.start counts from 0 but is shown and typed from 1.
struct register_dialog {
  book_dialog d;
  book_registration settings;
  std::vector<result_entry> entries;

  void show_number(int cell, int offset, const char* format, int number) {
    char text[16];
    std::snprintf(text, sizeof text, format, number);
    dialog_text(d.w, cell, offset, text);
  }

  void show_items() {
    mouse_hide();
    const std::pair<int, const char*> buttons[] = {
        {0, " 形勢評価"}, {2, " 属    性"}, {8, " 開始手数"}, {9, " 登録範囲"},
        {16, " 棋譜選択"}, {24, " 登   録"}, {27, " 終　　了"}};
    for (const auto& [cell, label] : buttons) {
      btn_draw(*d.w, cell, 0);
      btn_label(d.w, cell, label);
    }
    mouse_show();
    dialog_sunken_field(*d.w, 1, 55);
    show_number(1, 0, "%5d", settings.value);
    dialog_sunken_field(*d.w, 3, 55);
    show_number(3, 0, "%5d", settings.attribute);
    dialog_sunken_field(*d.w, 10, 39);
    show_number(10, 0, "%4d", settings.start + 1);
    dialog_text(d.w, 10, 6, "手目から");
    dialog_sunken_field(*d.w, 11, 71, 32);
    show_number(11, 4, "%4d", settings.range);
    dialog_text(d.w, 11, 10, "手を登録");
    show_selection();
  }

  // Apart from show_items() so that choosing games can refresh this one field.
  void show_selection() {
    dialog_sunken_field(*d.w, 17, 327);
    const int n = marked_count(entries);
    char text[80];
    if (n > 0)
      std::snprintf(text, sizeof text, "データベースから %d 局 出力します。", n);
    else
      std::snprintf(text, sizeof text, "%s", "現在のバッファの内容を出力します。 ");
    dialog_text(d.w, 17, 1, text);
  }

  // Edits one of the four numbers two text rows below its field.
  void edit(int cell) {
    // field is the cell of the shown number plus 8: 1 gives 9, 3 gives 11, 10 gives 18 and 11
    // gives 19. The range uses offset 5 because its number is drawn four columns into its cell.
    int field = 0, offset = 1, columns = 3;
    long low = 1, high = kMaxBookValue;
    std::int16_t* target = nullptr;
    std::int16_t shown = 0;
    switch (cell) {
      case 0:
        field = 9, columns = 5, target = &settings.value;
        break;
      case 2:
        field = 11, columns = 5, target = &settings.attribute, high = kMaxBookAttribute;
        break;
      case 8:
        field = 18, target = &settings.start, high = 999;
        break;
      default:
        field = 19, offset = 5, target = &settings.range, high = 999;
        break;
    }
    // A stored start of 0 is edited as 1, and a typed 11 is stored as 10. With low at 1 the stored
    // start cannot go below 0.
    shown = cell == 8 ? static_cast<std::int16_t>(*target + 1) : *target;
    int column = 0, row = 0;
    btn_cell_pos(*d.w, field, column, row);
    const std::int16_t n = edit_number_window(d.w->column + column + offset, d.w->row + row,
                                              columns, shown, low, high);
    *target = cell == 8 ? static_cast<std::int16_t>(n - 1) : n;
    show_items();
  }
};

void register_marked_games(const book_registration& settings,
                           const std::vector<result_entry>& entries, game_record* in_memory) {
  // The dialog has confined the pointer to its frame, so the clip is widened to the 640 by 400
  // screen for the message window. Both ways out put it back.
  int clip[4];
  evt_get_clip(clip[0], clip[1], clip[2], clip[3]);
  evt_set_clip(0, 0, 639, 399);
  mouse_hide();
  win_desc* w = win_msg_open(64, 13, nullptr);
  mouse_show();
  if (w == nullptr) {
    evt_set_clip(clip[0], clip[1], clip[2], clip[3]);
    return;
  }
  std::int32_t total = 0;
  if (marked_count(entries) == 0) {
    (void)register_game_to_book(w, settings, in_memory, total);
  } else {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].mark == 0) continue;
      game_record* game = load_listed_game(static_cast<int>(i), kCapacity);
      // A game that cannot be loaded counts as result 1. Any nonzero result ends the run, but the
      // loaded game is freed first.
      const int rc = game != nullptr ? register_game_to_book(w, settings, game, total) : 1;
      game_free(game);
      if (rc != 0) break;
    }
    // The view is built again from the header of the game in memory, now that other games have
    // been loaded.
    make_header_view(in_memory->header, gb.view);
  }
  window_text(w, "\n");
  // Counts moves over all games of the run, not games.
  if (total > 0) {
    char line[80];
    std::snprintf(line, sizeof line, "トータル %ld 件 更新・登録しました。\n",
                  static_cast<long>(total));
    window_text(w, line);
  }
  (void)wait_click_in_window(w, 0, 1);
  mouse_hide();
  win_dispose(w);
  mouse_show();
  evt_set_clip(clip[0], clip[1], clip[2], clip[3]);
}

}  // namespace

// Returns 0 when the stretch is done, -1 when there is nothing to register, 1 when the tables do
// not open or the user stops, and otherwise the code of the failed registration. total is added to
// and never reset, so the caller can sum over several games.
int register_game_to_book(win_desc* window, const book_registration& settings, game_record* game,
                          std::int32_t& total) {
  if (game == nullptr) return -1;
  header_view view{};
  make_header_view(game->header, view);
  char line[160];
  // start is an index: with 50 moves, 49 still registers the last one and 50 registers none.
  if (settings.start >= game->count) {
    std::snprintf(line, sizeof line, "対局棋譜(%s-%s)には登録する指し手はありません。\n",
                  view.first, view.second);
    window_text(window, line);
    return -1;
  }
  std::snprintf(line, sizeof line, "対局棋譜(%s-%s)を定跡として登録します。\n", view.first,
                view.second);
  window_text(window, line);
  rdb_table *a = nullptr, *e = nullptr, *f = nullptr;
  if (open_book_tables_on_screen(a, e, f) != 0) {
    // The pointers began as null, so the close gets whatever the failed open left in them.
    close_book_tables(a, e, f);
    return 1;
  }
  board_array board{};
  (void)get_start_board(board, *game);
  // Plays the moves before the stretch without registering them, to reach the position in which
  // the first registered move was made.
  for (int c = 0; c < settings.start; ++c) {
    (void)board_apply_move(board, game->moves[c].move);
    toggle_turn(board);
  }
  book_log log;
  log.mode = 1;
  log.write = [window](const char* text) { window_text(window, text); };
  int result = 0;
  // Ends at the range or at the game's end, whichever comes first: start 10, range 20 and 25 moves
  // register indexes 10 to 24.
  for (int c = settings.start; c < settings.start + settings.range && c < game->count; ++c) {
    const move_entry& m = game->moves[c];
    // The game's move comment replaces the book's; a move without one keeps
    // what the book holds.
    const rdb_code rc = register_book_move(log, a, e, f, board, false, m.move,
                                           c > 0 ? &game->moves[c - 1].move : nullptr,
                                           settings.value, settings.attribute, nullptr, m.comment,
                                           true);
    // Moves registered before the failure stay in the book and in total.
    if (rc != 0) {
      result = rc;
      break;
    }
    (void)board_apply_move(board, m.move);
    // The board moves on after the registration, because a book move belongs to the position
    // before it.
    toggle_turn(board);
    ++total;
    mouse_state ms{};
    (void)evt_poll(ms.left, ms.right, ms.x, ms.y);
    // The right button is looked at once per move, so a stop falls between two registrations and
    // never inside one.
    if (ms.right != 0) {
      const int stop = win_confirm("定跡登録を中断します。");
      // The question was drawn over the log, whose text has to be restored whether or not the run
      // goes on.
      win_redraw_text(window, g_settings.Winmjclr);
      if (stop != 0) {
        window_text(window, "定跡登録を中断しました。\n");
        // Keeps the held button from reaching the click that closes the window afterwards.
        wait_buttons_up();
        result = 1;
        break;
      }
    }
  }
  close_book_tables(a, e, f);
  return result;
}

void register_games_to_book(game_record* game) {
  register_dialog r;
  // A missing result file is an empty list: the game in memory is
  // registered.
  if (std::FILE* probe = std::fopen(result_file_path().c_str(), "rb"); probe != nullptr) {
    std::fclose(probe);
    // A result file that exists but does not load ends the command before the dialog opens.
    if (load_result_list(r.entries) < 0) return;
  }
  if (!open_book_dialog(r.d, "  定跡登録の設定(対局棋譜を定跡として登録します)", 12, 8, 55, 9,
                        12, 12, 27))
    return;
  r.show_items();
  for (;;) {
    // The right button does not cancel here; cell 27 is the way out.
    const int cell = wait_dialog_cell(r.d, {0, 2, 8, 9, 16, 24, 27}, false);
    if (cell == 27) break;
    switch (cell) {
      case 0:
      case 2:
      case 8:
      case 9:
        r.edit(cell);
        break;
      case 16:
        if (r.entries.empty()) {
          (void)msg_show("検索レコードが一件もありません");
          break;
        }
        (void)select_games(r.entries, true);
        r.show_selection();
        break;
      case 24:
        register_marked_games(r.settings, r.entries, game);
        break;
      default:
        break;
    }
    // Editing, choosing games and messages may each have taken the pointer, so the dialog claims
    // it back after every press.
    reactivate_book_dialog(r.d);
  }
  close_book_dialog(r.d);
}

}  // namespace mox
