// gamebank's start-up, main screen and way out.
#include "gamebank/main_screen.h"

#include <cstdio>

#include "core/board_reversal.h"
#include "core/view/board_view.h"
#include "core/view/game_view.h"
#include "core/view/move_window.h"
#include "core/view/startup_args.h"
#include "gamebank/game_editor.h"
#include "gamebank/gamebank.h"
#include "gamebank/gamebank_state.h"
#include "gamebank/messages.h"
#include "gamebank/other_menu.h"
#include "gamebank/position_condition.h"
#include "gamebank/search_run.h"
#include "gamebank/search_screen.h"
#include "screen/console.h"
#include "screen/field_edit.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {

namespace {

// Runs the browser from start-up to the hand-over: gamebank_main prepares paths and windows and
// loads a game, then board_main_loop sends menu cells to run_cell and clicks to the replay
// functions. Two boards are kept in step: view_board is the one on screen, turned when
// board_reversed is set, and game->board is always the unturned one. The game's current field
// counts the moves played, so the last one is moves[current - 1] and the next moves[current]. The
// open flags in gb tell leave_program what remains to be closed.
const char* const kMainMenu[] = {" 対局検索 ", " 対局選択 ", " 対局見出 ",
                                 " 棋譜表示 ", " 座  反転 ", " 編    集 ",
                                 "  その他  ", " 終    了 ", nullptr};
// These values index kMainMenu, so both lists must change together; the null entry ends the menu.
enum {
  kCellSearch,
  kCellSelect,
  kCellHeader,
  kCellMoves,
  kCellTurn,
  kCellEdit,
  kCellOther,
  kCellQuit,
};
constexpr int kMainCapacity = 800;
constexpr const char* kStatusTitle = "  対    局";

void toggle_turn(board_array& board) {
  // Sets 0 to 1 and any other value to 0.
  board.w[kSideToMoveWord] = static_cast<board_word>(board.w[kSideToMoveWord] == 0 ? 1 : 0);
}

// The game's board from view_board (turned back when the board is turned).
void board_from_view(game_record* game) {
  reverse_board(game->board, view_board, board_reversed != 0 ? 1 : 0);
}

// Moves are stored for the unturned board, so one has to be turned like view_board before it is
// played or undone there. The stored move is not altered.
move_record shown_move(const game_record* game, int index) {
  move_record m{};
  reverse_move(m, game->moves[index].move, board_reversed != 0 ? 1 : 0);
  return m;
}

void show_current_move(const game_record* game) {
  // With no move played there is no moves[current - 1], and nothing is shown; after five moves
  // this shows moves[4] under number 5.
  if (game->current > 0) movewin_show_move(game->moves[game->current - 1].text, game->current);
}

void redraw_status() { (void)movewin_redraw(); }

}  // namespace

int enter_main_screen(game_record* game) {
  gb.status_open = movewin_open(kStatusTitle, 4, 0) == 0;
  (void)menu_draw(kMainMenu);
  gb.menu_open = true;
  (void)open_info_panel(*game);
  gb.info_open = true;
  movewin_show_turn(view_board, 0);
  show_current_move(game);
  return 0;
}

void leave_main_screen() {
  close_info_panel();
  (void)menu_clear(kMainMenu);
  movewin_close();
  // Clearing the flags keeps leave_program from closing these parts a second time.
  gb.info_open = gb.status_open = gb.menu_open = false;
}

void show_game_end(const char* text) {
  // The result goes on the fourth line, row offset 3, so a move window with fewer lines does not
  // show it. movewin_clear_line(3) takes it away again.
  if (movewin_lines() <= 3) return;
  char line[64];
  std::snprintf(line, sizeof line, "まで %s", text);
  con_locate(kMoveWindowColumn, kMoveWindowRow + 3);
  con_color(g_settings.Winmjclr);
  (void)con_puts(line);
  con_color(7);
}

// Plays moves[current] on view_board, passes the turn and derives game->board from the outcome.
// current is raised last because the move is looked up by its old value: from 4 of 10 it plays
// moves[4] and returns 5. At the end of the game nothing changes.
int step_forward(game_record* game, int draw, int slide) {
  if (game->current >= game->count) return game->current;
  (void)view_apply_move(view_board, shown_move(game, game->current), draw, slide);
  toggle_turn(view_board);
  board_from_view(game);
  return ++game->current;
}

// The mirror of step_forward: from 5 it undoes moves[4] and returns 4. At the start of the game
// nothing changes.
int step_back(game_record* game, int draw, int slide) {
  if (game->current <= 0) return game->current;
  (void)view_undo_move(view_board, shown_move(game, game->current - 1), draw, slide);
  toggle_turn(view_board);
  board_from_view(game);
  return --game->current;
}

int replay_forward(game_record* game, int slide) {
  if (game->current >= game->count) {
    con_beep();
    return game->current;
  }
  (void)step_forward(game, 1, slide);
  movewin_show_turn(view_board, 0);
  show_current_move(game);
  // current has already been raised by the step, so current - 1 is the move just played.
  show_comment(game->moves[game->current - 1].comment);
  if (game->current == game->count) show_game_end(gb.view.result);
  return game->current;
}

int replay_back(game_record* game, int slide) {
  if (game->current <= 0) {
    con_beep();
    return game->current;
  }
  // The result line has to go before the step, while current still equals count; afterwards the
  // test would no longer hold.
  if (game->current == game->count) movewin_clear_line(3);
  (void)step_back(game, 1, slide);
  if (game->current == 0)
    movewin_clear();
  else
    show_current_move(game);
  movewin_show_turn(view_board, 0);
  return game->current;
}

// Takes over current and returns the game to use from now on. When a new game is loaded the old
// one is freed here, so the caller must replace its pointer with the result; a cancelled choice or
// a failed load returns current untouched.
game_record* select_and_load_game(game_record* current, int capacity, int& index) {
  const int chosen = choose_game(index);
  redraw_info_panel();
  (void)movewin_redraw();
  if (chosen != 0 || index < 0) return current;
  // The new game is loaded first: when that fails the old one stays.
  game_record* game = load_listed_game(index, capacity);
  if (game == nullptr) return current;
  game_free(current);
  close_info_panel();
  gb.info_open = open_info_panel(*game) == 0;
  // Here the copy runs from the game to the screen, the opposite of board_from_view, and keeps the
  // turning the user had chosen.
  reverse_board(view_board, game->board, board_reversed != 0 ? 1 : 0);
  draw_board(view_board);
  movewin_clear();
  movewin_clear_line(3);
  movewin_show_turn(view_board, 0);
  show_current_move(game);
  show_comment(game->comment);
  make_header_view(game->header, gb.view);
  return game;
}

namespace {

// The way out: closes what is open, releases the game and ends through the
// hand-over.
[[noreturn]] void leave_program(int status) {
  // Each part is closed only if its flag is set, so this also serves a start-up that stopped
  // halfway.
  if (gb.info_open) close_info_panel();
  if (gb.menu_open) (void)menu_clear(kMainMenu);
  if (gb.status_open) movewin_close();
  gb.info_open = gb.menu_open = gb.status_open = false;
  game_free(gb.game);
  gb.game = nullptr;
  exit_to_menu(status, "gamebank", gb.return_flag);
}

// The other menu, and the main screen redrawn for the game it leaves.
void show_other_menu() {
  game_record* shown = other_menu(gb.game, gb.modified);
  if (shown == nullptr) {
    // The old game is gone and no new one could be made.
    gb.game = show_game(nullptr);
    if (gb.game == nullptr) leave_program(0);
  } else {
    gb.game = shown;
  }
  make_header_view(gb.game->header, gb.view);
  (void)menu_draw(kMainMenu);  // the game list draws its own bar there
  // The panel still belongs to the game shown before, so it is opened again for the one now in
  // gb.game.
  close_info_panel();
  gb.info_open = open_info_panel(*gb.game) == 0;
  (void)movewin_redraw();
  movewin_clear();
  movewin_clear_line(3);
  movewin_show_turn(view_board, 0);
  show_current_move(gb.game);
}

// Runs one chosen menu cell; false when the program is to end.
bool run_cell(int cell) {
  clear_message_row();
  switch (cell) {
    case kCellSearch:
      leave_main_screen();
      search_screen();
      (void)enter_main_screen(gb.game);
      break;
    case kCellSelect: {
      (void)menu_clear(kMainMenu);
      // A confirm result of 0 keeps the edited game: the menu is drawn again and no list is
      // opened.
      if (gb.modified != 0 && win_confirm(gamebank_message_text(kMsgModified)) == 0) {
        (void)menu_draw(kMainMenu);
        break;
      }
      int index = -1;
      game_record* shown = select_and_load_game(gb.game, kMainCapacity, index);
      // Only a new game in place of the edited one clears the modified flag.
      if (shown != gb.game) gb.modified = 0;
      gb.game = shown;
      (void)menu_draw(kMainMenu);
      break;
    }
    case kCellHeader: {
      win_desc* w = open_header_window(*gb.game, 0, -1);
      if (w != nullptr) {
        wait_click_prompt(false, false);
        win_dispose(w);
      }
      // The header window covered these parts of the screen.
      redraw_info_panel();
      (void)movewin_redraw();
      break;
    }
    case kCellMoves:
      (void)menu_clear(kMainMenu);
      (void)move_list(*gb.game, gb.game->current);
      (void)menu_draw(kMainMenu);
      break;
    case kCellTurn:
      turn_view_board();
      break;
    case kCellEdit: {
      // The main screen is taken down for the edit menu and built again from the game it returns,
      // which may be another one.
      leave_main_screen();
      int code = -1;
      gb.game = edit_menu(gb.game, gb.modified, code);
      (void)enter_main_screen(gb.game);
      // The move comment is shown again only when the edit menu ended on its comment cell, a move
      // has been played and the game is modified.
      if (code == kEditCellComment && gb.game->current > 0 && gb.modified != 0)
        show_comment(gb.game->moves[gb.game->current - 1].comment);
      break;
    }
    case kCellOther:
      show_other_menu();
      break;
    case kCellQuit:
      // True keeps the loop running. An unmodified game ends it without a question; a modified one
      // stays when the confirmation gives 0.
      return gb.modified != 0 && win_confirm(gamebank_message_text(kMsgModified)) == 0;
    default:
      break;
  }
  return true;
}

// A left double click runs to the last move, a right one back to the start;
// the right button (or ESC) stops either.
void run_moves(bool forward) {
  game_record* game = gb.game;
  mouse_state m{};
  for (;;) {
    // The bounds are tested before each step, so the run ends quietly instead of reaching the bell
    // in replay_forward or replay_back.
    if (forward ? game->current >= game->count : game->current <= 0) return;
    if (forward)
      (void)replay_forward(game, 1);
    else
      (void)replay_back(game, 2);
    (void)evt_poll(m.left, m.right, m.x, m.y);
    if (m.right != 0) return;
  }
}

}  // namespace

void turn_view_board() {
  // flip_board updates an int, while board_reversed is 16 bits wide, so a local carries the value
  // across. Only the shown board is turned; game->board stays as it is.
  int reversed = board_reversed;
  flip_board(view_board, reversed);
  board_reversed = static_cast<std::int16_t>(reversed);
  draw_board(view_board);
  draw_side_label(board_reversed, 0);
}

void board_main_loop(menu_table menu, bool (*run_cell)(int)) {
  for (;;) {
    // The hint is written on every pass because run_cell clears the message row. gb.game is also
    // read afresh, since a menu cell may have replaced it.
    if (gb.game->count > 0) show_hint(49, "-左 右クリックで前進 後退-");
    std::int16_t left = 0, right = 0;
    const int cell = menu_select(menu, left, right);
    if (cell >= 0) {
      if (!run_cell(cell)) return;
      continue;
    }
    // Without a chosen cell the buttons tell what happened: -1 is a single click and moves one
    // step, -2 a double click and runs to the end or the start.
    if (left == -1)
      (void)replay_forward(gb.game, 1);
    else if (right == -1)
      (void)replay_back(gb.game, 1);
    else if (left == -2)
      run_moves(true);
    else if (right == -2)
      run_moves(false);
  }
}

int gamebank_main(int argc, char** argv) {
  if (const int refused = check_startup_args(argc); refused != 0) return refused;
  int return_flag = 0;
  const int status = parse_startup_args(argc, argv, return_flag);
  gb.return_flag = static_cast<std::int16_t>(return_flag);
  // Nothing is open yet at this point, so the hand-over is called directly rather than through
  // leave_program.
  if (status != 0) exit_to_menu(status, "gamebank", return_flag);
  redraw_status_window = redraw_status;
  gb_position_filter = kyinfo_position_filter();
  refresh_database_dir();
  // The paths must stand before show_game looks for a game.
  if (rebuild_table_paths() != 0) leave_program(0);
  gb.status_open = movewin_open(kStatusTitle, 4, 0) == 0;
  fld_set_overwrite(1);
  (void)menu_draw(kMainMenu);
  gb.menu_open = true;
  gb.game = show_game(nullptr);
  if (gb.game == nullptr) leave_program(0);
  make_header_view(gb.game->header, gb.view);
  // gb.game is already set, so leave_program releases it if the panel fails; info_open is still
  // false and the panel is not closed.
  if (open_info_panel(*gb.game) != 0) leave_program(0);
  gb.info_open = true;
  board_main_loop(kMainMenu, run_cell);
  leave_program(0);
}

}  // namespace mox
