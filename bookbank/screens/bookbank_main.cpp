// bookbank's start-up, main screen, game selection, other menu and way out.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bookbank/screens/batch_run.h"
#include "bookbank/screens/book_dialog.h"
#include "bookbank/screens/bookbank_screens.h"
#include "core/board_reversal.h"
#include "core/view/board_view.h"
#include "core/view/game_view.h"
#include "core/view/move_window.h"
#include "core/view/startup_args.h"
#include "gamebank/gamebank.h"
#include "gamebank/gamebank_state.h"
#include "gamebank/main_screen.h"
#include "gamebank/position_editor.h"
#include "platform/child_process.h"
#include "screen/console.h"
#include "screen/field_edit.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {

// Runs the main screen as a loop over menu cells. bookbank_main prepares the arguments, the table
// paths, the status window and a first game, then hands run_cell to board_main_loop until a cell
// answers false. Cells that need the screen take the menu and status window down first and rebuild
// them from the game afterwards. The shared state is gb, whose game pointer and open flags tell
// leave_program what to release, and view_board, the position as shown, which is turned against
// the game's own board while board_reversed is set.
book_edit_state book_edit;

namespace {

std::string table_e;

// The labels stand in the order of the kCell values below, so both lists must change together:
// 対局選択 is entry 5 and kCellSelect is 5. The null pointer ends the list and has to stay last.
const char* const kMainMenu[] = {" 盤　設定 ", " 座　反転 ", " 定跡散策 ", "  定跡手  ",
                                 " 対局検索 ", " 対局選択 ", "  その他  ", " 終    了 ",
                                 nullptr};
enum {
  kCellSetup,
  kCellTurn,
  kCellWalk,
  kCellList,
  kCellSearch,
  kCellSelect,
  kCellOther,
  kCellQuit,
};
constexpr int kCapacity = 800;
constexpr const char* kStatusTitle = "  定    跡";

// current counts the moves made, so the latest one is at index current - 1: with current 3,
// moves[2] is shown under number 3. At the start position current is 0, and the test keeps the
// index from becoming -1.
void show_current_move(const game_record* game) {
  if (game->current > 0) movewin_show_move(game->moves[game->current - 1].text, game->current);
}

void redraw_status() { (void)movewin_redraw(); }

void enter_book_screen(game_record* game) {
  // movewin_open answers 0 on success; the flag records that, so that leave_program closes the
  // window only if it was really opened.
  gb.status_open = movewin_open(kStatusTitle, 4, 0) == 0;
  (void)menu_draw(kMainMenu);
  gb.menu_open = true;
  movewin_show_turn(view_board, 0);
  show_current_move(game);
}

void leave_book_screen() {
  (void)menu_clear(kMainMenu);
  movewin_close();
  gb.status_open = gb.menu_open = false;
}

// Can be called at any stage of start-up, because the open flags limit the clean-up to what is on
// the screen. Control does not come back from exit_to_menu.
[[noreturn]] void leave_program(int status) {
  if (gb.menu_open) (void)menu_clear(kMainMenu);
  if (gb.status_open) movewin_close();
  gb.menu_open = gb.status_open = false;
  game_free(gb.game);
  gb.game = nullptr;
  exit_to_menu(status, "bookbank", gb.return_flag);
}

// Cell 5: the chosen game is loaded before the old one is released, so a
// game that does not load leaves the old one shown.
game_record* choose_book_game(game_record* game) {
  if (open_all_tables() != 0) return game;
  int index = -1;
  if (choose_game(index) != 0 || index < 0) return game;
  game_record* chosen = load_listed_game(index, kCapacity);
  if (chosen == nullptr) return game;
  // The record passed in is gone from here on, so the caller must replace its pointer with the
  // returned one.
  game_free(game);
  make_header_view(chosen->header, gb.view);
  return chosen;
}

void run_system_command() {
  (void)screen_suspend();
  // An unset SHELL and an empty one both fall back to /bin/sh.
  const char* shell = std::getenv("SHELL");
  (void)run_program({shell != nullptr && shell[0] != '\0' ? shell : "/bin/sh"});
  (void)screen_resume(0);
}

const char* const kOtherLabels[] = {" 見出表示", " 定跡登録", " 一括処理", " システム"};

void book_other_menu(game_record* game) {
  book_dialog d;
  if (!open_book_dialog(d, "  その他メニュー選択", 17, 6, 46, 3, 12, 12, 0)) return;
  mouse_hide();
  for (int cell = 0; cell < 4; ++cell) {
    btn_draw(*d.w, cell, 0);
    btn_label(d.w, cell, kOtherLabels[cell]);
  }
  mouse_show();
  const int cell = wait_dialog_cell(d, {0, 1, 2, 3}, true);
  // The dialog is closed before the choice is acted on, so its window does not lie under the
  // screens that the actions open.
  close_book_dialog(d);
  switch (cell) {
    case 0: {
      win_desc* w = open_header_window(*game, 0, -1);
      if (w != nullptr) {
        wait_click_prompt(false, false);
        win_dispose(w);
      }
      break;
    }
    case 1:
      register_games_to_book(game);
      break;
    case 2:
      book_batch();
      break;
    case 3:
      run_system_command();
      break;
    default:
      break;
  }
}

// Runs one chosen menu cell; false when the program is to end.
bool run_cell(int cell) {
  clear_message_row();
  switch (cell) {
    case kCellSetup:
      leave_book_screen();
      // Only the result 1 replaces the game's position; after any other result the game keeps its
      // board and its moves.
      if (position_setup(view_board, kSetupGameStart, kLabelsGame) == 1) {
        // The edited position, in normal orientation, is a game of no moves.
        reverse_board(gb.game->board, view_board, board_reversed != 0 ? 1 : 0);
        (void)clear_moves(gb.game);
      }
      enter_book_screen(gb.game);
      break;
    case kCellTurn:
      turn_view_board();
      break;
    case kCellWalk: {
      leave_book_screen();
      int changed = 0;
      book_browse_loop(gb.game, changed);
      enter_book_screen(gb.game);
      break;
    }
    case kCellList:
      leave_book_screen();
      book_move_list(gb.game);
      enter_book_screen(gb.game);
      break;
    case kCellSearch:
      leave_book_screen();
      book_game_search(gb.game->board);
      enter_book_screen(gb.game);
      if (open_all_tables() != 0) return false;
      break;
    case kCellSelect: {
      leave_book_screen();
      game_record* chosen = choose_book_game(gb.game);
      // An unchanged pointer means that nothing was chosen or loaded, and view_board can stay as
      // it is. A new game is copied to it in the orientation currently shown.
      if (chosen != gb.game) {
        gb.game = chosen;
        reverse_board(view_board, chosen->board, board_reversed != 0 ? 1 : 0);
      }
      draw_board(view_board);
      enter_book_screen(gb.game);
      show_comment(gb.game->comment);
      break;
    }
    case kCellOther:
      leave_book_screen();
      book_other_menu(gb.game);
      make_header_view(gb.game->header, gb.view);
      enter_book_screen(gb.game);
      break;
    case kCellQuit:
      return false;
    default:
      break;
  }
  return true;
}

}  // namespace

int open_all_tables() {
  // The path of table E is kept in this file and is made separately, after the other paths; a
  // failure of either step gives 1.
  if (rebuild_table_paths() != 0) return 1;
  return make_table_path(table_e, "MOXDB_E") != 0 ? 1 : 0;
}

const std::string& book_table_e_path() { return table_e; }

int open_book_tables_on_screen(rdb_table*& a, rdb_table*& e, rdb_table*& f) {
  if (open_all_tables() != 0) return 1;
  message_sink row1;
  row1.write = [](const char* text) {
    con_locate(0, 1);
    con_clear_eol();
    con_beep();
    std::string line = text;
    // One trailing newline is cut off so that the message stays on its row and the later
    // con_clear_eol on row 1 removes it.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    (void)con_puts(line.c_str());
    (void)con_wait_seconds(3);
    con_locate(0, 1);
    con_clear_eol();
  };
  return open_book_tables(&row1, a, e, f);
}

int bookbank_main(int argc, char** argv) {
  if (const int refused = check_startup_args(argc); refused != 0) return refused;
  int return_flag = 0;
  const int status = parse_startup_args(argc, argv, return_flag);
  // Stored before anything can fail further down, because leave_program passes it on to
  // exit_to_menu.
  gb.return_flag = static_cast<std::int16_t>(return_flag);
  if (status != 0) exit_to_menu(status, "bookbank", return_flag);
  redraw_status_window = redraw_status;
  refresh_database_dir();
  if (open_all_tables() != 0) leave_program(0);
  gb.status_open = movewin_open(kStatusTitle, 4, 0) == 0;
  fld_set_overwrite(1);
  (void)menu_draw(kMainMenu);
  gb.menu_open = true;
  gb.game = show_game(nullptr);
  // Without a game there is nothing for the cells to work on: run_cell uses gb.game without
  // testing it for null.
  if (gb.game == nullptr) leave_program(0);
  make_header_view(gb.game->header, gb.view);
  board_main_loop(kMainMenu, run_cell);
  leave_program(0);
}

}  // namespace mox
