// The edit menu and the recording of moves.
#include "gamebank/game_editor.h"

#include <cstdio>

#include "core/board_ops.h"
#include "core/board_reversal.h"
#include "core/view/board_view.h"
#include "core/view/game_view.h"
#include "core/view/move_window.h"
#include "core/view/pager.h"
#include "core/view/startup_args.h"
#include "gamebank/gamebank_state.h"
#include "gamebank/header_form.h"
#include "gamebank/main_screen.h"
#include "gamebank/messages.h"
#include "gamebank/move_entry.h"
#include "gamebank/position_editor.h"
#include "screen/console.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {

namespace {

constexpr const char* kEditTitle = "  編集メニュー選択";
// The one list drives both drawing and hit testing in choose_edit_cell, so a cell added here also
// needs its label in edit_label and a case in edit_menu.
constexpr int kEditCells[] = {kEditCellStart, kEditCellHeader, kEditCellRecord, kEditCellComment,
                              kEditCellClear};
const char* edit_label(int cell) {
  switch (cell) {
    case kEditCellStart: return " 初期局面";
    case kEditCellHeader: return " 対局見出";
    case kEditCellRecord: return " 棋譜作成";
    case kEditCellComment: return " 指手注釈";
    case kEditCellClear: return " 棋譜消去";
    default: return "";
  }
}
// The cell the pointer starts on: the middle of the grid's third row.
constexpr int kEditPointerCell = 11;

const char* const kRecordMenu[] = {" 座　反転 ", " 指手注釈 ", " 終　　了 ", nullptr};
// The values are the positions of the labels in kRecordMenu, as menu_select returns them; reorder
// both together.
enum { kRecordTurn, kRecordComment, kRecordEnd };
constexpr const char* kRecordTitle = "  棋譜作成";
constexpr const char* kMovesFull = "指し手の記憶容量が満杯です";

void toggle_turn(board_array& board) {
  board.w[kSideToMoveWord] = static_cast<board_word>(board.w[kSideToMoveWord] == 0 ? 1 : 0);
}

// view_board from the game's board, turned when the board is shown turned,
// and drawn.
void show_game_board(const game_record* game) {
  // game->board is kept in the normal orientation and view_board in the shown one, so this is the
  // one-way refresh after the game's board was changed directly.
  reverse_board(view_board, game->board, board_reversed != 0 ? 1 : 0);
  draw_board(view_board);
}

// The move before the current one as shown, for 同; false at move 0.
bool previous_shown(const game_record* game, move_record& out) {
  if (game->current <= 0) return false;
  reverse_move(out, game->moves[game->current - 1].move, board_reversed != 0 ? 1 : 0);
  return true;
}

// The comment of move n (1..count) through the external editor; the
// modified flag is set when the text changed.
void edit_move_comment(game_record* game, std::int16_t& modified) {
  // current counts the moves made, so the current move sits at index current - 1, and at move 0
  // there is none to comment on.
  const int n = game->current;
  if (n <= 0) return;
  (void)screen_suspend();
  int changed = 0;
  // The entry's pointer is replaced by whatever edit_comment returns, so no copy of the old
  // pointer may be used after the call.
  move_entry& e = game->moves[n - 1];
  e.comment = edit_comment(e.comment, changed);
  if (changed != 0) modified = 1;
  (void)screen_resume(0);
}

// The turn is read from view_board but the move from the game, so both must already agree when
// this is called. At move 0 the move text is cleared instead.
void show_status_move(const game_record* game) {
  movewin_show_turn(view_board, 0);
  if (game->current > 0)
    movewin_show_move(game->moves[game->current - 1].text, game->current);
  else
    movewin_clear();
}

// The edit menu window: the chosen cell, or -1 (cancelled, or the window
// could not be opened).
int choose_edit_cell() {
  win_desc* w = gamebank_window(kEditTitle, 17, 6, 46, 5, 12, 12);
  if (w == nullptr || !gamebank_open_window(w)) return -1;
  mouse_hide();
  for (int cell : kEditCells) {
    btn_draw(*w, cell, 0);
    btn_label(w, cell, edit_label(cell));
  }
  mouse_show();
  int cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
  // The caller's clip is saved before the window's frame replaces it, and is restored after the
  // window is gone.
  evt_get_clip(cx1, cy1, cx2, cy2);
  evt_set_clip(w->frame_x1, w->frame_y1, w->frame_x2, w->frame_y2);
  int px = 0, py = 0;
  btn_cell_xy(*w, kEditPointerCell, px, py);
  mouse_set_pos(px + 39, py + 7);
  (void)evt_push_target(w, kTargetGrid2);
  wait_buttons_up();
  int chosen = -1;
  mouse_state m{};
  for (;;) {
    (void)evt_poll(m.left, m.right, m.x, m.y);
    // The right button is tested first, so it cancels even while the left one is down; chosen is
    // still -1 then.
    if (m.right != 0) break;
    if (m.left != 0) {
      int hit = -1;
      // A left press between the cells leaves hit at -1 and the menu stays open.
      for (int cell : kEditCells)
        if (btn_contains(*w, m.x, m.y, cell) != 0) hit = cell;
      if (hit >= 0) {
        mouse_hide();
        btn_draw(*w, hit, 1);
        mouse_show();
        btn_track(*w, hit);
        mouse_hide();
        btn_draw(*w, hit, 0);
        mouse_show();
        chosen = hit;
        break;
      }
    }
    con_delay_short();
  }
  // The press that ended the menu must be over before the next screen starts polling, or it would
  // be taken there as a new one.
  wait_buttons_up();
  mouse_hide();
  win_dispose(w);
  mouse_show();
  evt_set_clip(cx1, cy1, cx2, cy2);
  evt_pop_target();
  return chosen;
}

// 棋譜消去: a new empty game in place of the old one. When it cannot be had
// (its message was shown) the old game stays.
game_record* clear_game(game_record* game, std::int16_t& modified) {
  // The question is asked only when there are unsaved changes; a refusal returns the old game with
  // modified still set.
  if (modified != 0 && win_confirm(gamebank_message_text(kMsgModified)) == 0) return game;
  // The new game is allocated before the old one is freed, so a failed allocation leaves the
  // caller's pointer valid.
  game_record* fresh = game_new(nullptr, kGameGrowMoves);
  if (fresh == nullptr) return game;
  game_free(game);
  show_game_board(fresh);
  make_header_view(fresh->header, gb.view);
  modified = 0;
  return fresh;
}

}  // namespace

// The game's arrays are changed only after the room check and the making of the text. The
// orientation is turned at the point of storing: shown and previous arrive as the board is shown,
// while the entry and game->board are written in the normal orientation.
int store_entered_move(game_record* game, const move_record& shown, const move_record* previous) {
  const int n = game->current;
  // An entry is written at index current, so current must be below capacity. Being at an earlier
  // move of a full game therefore still leaves room, because the later moves are dropped.
  if (game->moves == nullptr || n >= game->capacity) return 0;
  const int reversed = board_reversed != 0 ? 1 : 0;
  char text[kMoveTextBytes] = {};
  move_record m = shown;
  // The entered move is already on view_board, but its text is made from the position before it.
  // The move is therefore taken back for move_text and then made again.
  if (board_undo_move(view_board, m) == kBoardOk) {
    toggle_turn(view_board);
    (void)move_text(view_board, m, previous, text, reversed, 0);
    toggle_turn(view_board);
    (void)board_apply_move(view_board, m);
  }
  toggle_turn(view_board);
  (void)truncate_moves(game);
  move_entry& e = game->moves[n];
  reverse_move(e.move, m, reversed);
  std::snprintf(e.text, sizeof e.text, "%s", text);
  e.comment = nullptr;
  reverse_board(game->board, view_board, reversed);
  // The new move becomes both the current and the last one: entered at move 10 of 40, it leaves
  // current and count at 11.
  game->current = static_cast<std::int16_t>(n + 1);
  game->count = static_cast<std::int16_t>(n + 1);
  return 1;
}

// Moves are entered on view_board and stored in game, and each branch of the loop has to leave the
// two showing the same position. previous is the last move in the shown orientation, handed on for
// the text of the next one; has_previous says whether it can be used.
void record_moves(game_record* game, std::int16_t& modified) {
  (void)movewin_open(kRecordTitle, 3, 1);
  show_status_move(game);
  move_record previous{};
  bool has_previous = false;
  for (;;) {
    entered_move entered;
    const int action = enter_move_on_board(view_board, board_reversed != 0 ? 1 : 0, entered);
    if (action == kEntryMove) {
      const move_record shown = entered_record(entered);
      if (store_entered_move(game, shown, has_previous ? &previous : nullptr) == 1) {
        previous = shown;
        has_previous = true;
        modified = 1;
        show_status_move(game);
      } else {
        clear_message_row();
        (void)con_puts(kMovesFull);
        (void)con_wait_seconds(3);
        // enter_move_on_board has already made the move on view_board, so when the game cannot
        // take it, it is undone there; otherwise the board would be one move ahead of the record.
        clear_message_row();
        (void)view_undo_move(view_board, shown, 1, 2);
      }
      continue;
    }
    if (action == kEntryMenu) {
      clear_message_row();
      // previous is in the orientation the board had when it was taken. The menu can turn the
      // board, so the kept move is not carried across it.
      has_previous = false;
      (void)menu_draw(kRecordMenu);
      std::int16_t left = 0, right = 0;
      const int cell = menu_select(kRecordMenu, left, right);
      (void)menu_clear(kRecordMenu);
      if (cell == kRecordEnd) break;
      if (cell == kRecordTurn) {
        // flip_board takes an int reference while board_reversed is 16 bits wide, so the flag goes
        // through a local and is written back.
        int reversed = board_reversed;
        flip_board(view_board, reversed);
        board_reversed = static_cast<std::int16_t>(reversed);
        draw_board(view_board);
        draw_side_label(board_reversed, 0);
      } else if (cell == kRecordComment && game->current > 0) {
        // The move window is closed before the editor suspends the screen and opened again
        // afterwards, with its contents redrawn from the game.
        movewin_close();
        edit_move_comment(game, modified);
        (void)movewin_open(kRecordTitle, 3, 1);
        show_status_move(game);
      }
      continue;
    }
    // Stepping through the game as on the main screen.
    mouse_state m{};
    switch (action) {
      case kEntryBack:
        (void)replay_back(game, 1);
        break;
      case kEntryForward:
        (void)replay_forward(game, 1);
        break;
      // Both runs poll the mouse after each step, so a right press stops them at the move just
      // reached.
      case kEntryRunBack:
        while (game->current > 0) {
          (void)replay_back(game, 2);
          (void)evt_poll(m.left, m.right, m.x, m.y);
          if (m.right != 0) break;
        }
        break;
      case kEntryRunForward:
        while (game->current < game->count) {
          (void)replay_forward(game, 1);
          (void)evt_poll(m.left, m.right, m.x, m.y);
          if (m.right != 0) break;
        }
        break;
      default:
        break;
    }
    // Stepping changed the current move, so the move before it is fetched anew from the game and
    // turned as the board is shown; at move 0 there is none.
    has_previous = previous_shown(game, previous);
  }
  movewin_close();
  if (modified != 0) set_move_count_field(*game);
}

// The result is 1 as soon as the moves were cleared or an edited position was accepted. On a
// refusal to clear, neither the editor nor any change follows, and the last redraw brings back the
// current position instead of the start position shown for the question.
int set_initial_position(game_record* game) {
  const int reversed = board_reversed != 0 ? 1 : 0;
  board_array start{};
  (void)get_start_board(start, *game);
  reverse_board(view_board, start, reversed);
  draw_board(view_board);
  int result = 0;
  // The editor runs at once for a game without moves; with moves it waits until they have been
  // cleared, since they would not fit another start position.
  bool edit = game->count == 0;
  if (game->count > 0) {
    if (win_confirm(gamebank_message_text(kMsgEraseMoves)) != 0) {
      (void)clear_moves(game);
      // The board stood at the current move; with the moves gone it must go back to the start
      // position, in the normal orientation.
      game->board = start;
      result = 1;
      edit = true;
    }
  }
  if (edit) {
    // The editor works on a copy, so unless it ends with 1 game->board is untouched and
    // show_game_board below redraws from that.
    board_array edited = view_board;
    const int ended = position_setup(edited, kSetupGameStart, kLabelsGame);
    if (ended == 1) {
      // board_reversed is read again rather than taken from reversed, so the turning back matches
      // its value after position_setup ran.
      reverse_board(game->board, edited, board_reversed != 0 ? 1 : 0);
      // The moves cleared above are a change even when the editor is
      // left with the position as it was.
      if (result == 0) result = ended;
    }
  }
  show_game_board(game);
  return result;
}

// The caller must go on with the returned pointer: clearing may have freed the game passed in. A
// cancelled menu gives code -1, which reaches the default case and returns the same game.
game_record* edit_menu(game_record* game, std::int16_t& modified, int& code) {
  code = choose_edit_cell();
  switch (code) {
    case kEditCellStart:
      if (set_initial_position(game) > 0) modified = 1;
      break;
    case kEditCellHeader:
      if (header_form(*game) != 0) {
        modified = 1;
        // gb.view is a display copy of the header, so it has to be rebuilt whenever the header
        // changes.
        make_header_view(game->header, gb.view);
      }
      break;
    case kEditCellRecord:
      record_moves(game, modified);
      break;
    case kEditCellComment:
      edit_move_comment(game, modified);
      break;
    case kEditCellClear:
      game = clear_game(game, modified);
      break;
    default:
      break;
  }
  return game;
}

}  // namespace mox
