// The book walk and edit: moves played on the board are recorded in the
// game and, in edit mode, registered in the book; after every step the book
// moves of the position are listed in the 定跡手 window.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bookbank/screens/book_dialog.h"
#include "bookbank/screens/bookbank_screens.h"
#include "core/board_ops.h"
#include "core/board_reversal.h"
#include "core/view/board_view.h"
#include "core/view/move_window.h"
#include "core/view/pager.h"
#include "core/view/startup_args.h"
#include "gamebank/gamebank.h"
#include "gamebank/gamebank_state.h"
#include "gamebank/main_screen.h"
#include "gamebank/move_entry.h"
#include "screen/console.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {

namespace {

// Limit on the moves of a game: walk_enter_move() refuses at 800, so the last index used is 799.
constexpr int kCapacity = 800;
constexpr int kWindowLines = 9;
// One less than the window's lines, which leaves the ninth for the dots.
constexpr int kWindowShown = 8;  // candidates written before "..."
constexpr int kSideMarkBytes = 4;

// A label's place is its cell number. The blank labels keep the last entry at cell 7, the same as
// in the edit menu.
const char* const kWalkMenu[] = {" 座　反転 ", " 定跡編集 ", "  定跡手  ", "          ",
                                 "          ", "          ", "          ", " 終　　了 ",
                                 nullptr};
const char* const kEditMenu[] = {" 座　反転 ", " 定跡散策 ", " 値  設定 ", " 局面注釈 ",
                                 " 指手注釈 ", " 定跡削除 ", "          ", " 終　　了 ",
                                 nullptr};
// One numbering for both menus. kCellList lists the moves when walking but sets the values when
// editing, and cells 3 to 5 are blank when walking, so the loop tests the mode before it acts on
// them.
enum { kCellTurn, kCellMode, kCellList, kCellPositionNote, kCellMoveNote, kCellDelete,
       kCellQuit = 7 };

// Looked up afresh at each call, so drawing, selecting and clearing must all happen before the
// mode is switched.
menu_table walk_menu() { return book_edit.edit != 0 ? kEditMenu : kWalkMenu; }

void toggle_turn(board_array& board) {
  board.w[kSideToMoveWord] = static_cast<board_word>(board.w[kSideToMoveWord] == 0 ? 1 : 0);
}

// The caption names the mode, which is why a change of mode closes and reopens this window.
void open_book_status(const game_record* game) {
  (void)movewin_open(book_edit.edit != 0 ? "  定跡編集" : "  定跡散策", 3, 0);
  movewin_show_turn(view_board, 0);
  if (game->current > 0) movewin_show_move(game->moves[game->current - 1].text, game->current);
}

win_desc* open_book_window() {
  win_desc* w = win_new();
  if (w == nullptr) {
    (void)msg_show(kNoMemoryMessage);
    return nullptr;
  }
  const settings& s = g_settings;
  w->title = " ";
  w->column = 1;
  w->row = 15;
  w->width = 15;
  w->height = kWindowLines;
  w->margin_x = 1;
  w->margin_y = 2;
  w->face_color = s.Winfrclr;
  w->text_color = s.Winbkclr;
  w->top_color = w->left_color = s.Winfcclr;
  w->bottom_color = w->right_color = s.Winfdclr;
  if (!gamebank_open_window(w)) return nullptr;
  // The caption goes one row above the text area, and the window's own title is a single blank.
  con_locate(w->column, w->row - 1);
  con_color(s.Winmjclr);
  (void)con_puts("    定跡手");
  con_color(7);
  return w;
}

// Clears the caller's pointer, so closing again is harmless; a walk that lost its window still
// goes through here at its end.
void close_window(win_desc*& w) {
  if (w == nullptr) return;
  mouse_hide();
  win_dispose(w);
  mouse_show();
  w = nullptr;
}

// Row 1 of the console as the log of one registration: the parts of one
// registration run on in one line.
book_log row_log() {
  book_log log;
  log.mode = 0;
  log.write = [](const char* text) {
    std::string line = text;
    // The line end is not printed. It sends the cursor back to the start of row 1 instead, so the
    // next registration writes over this one.
    const bool ends = !line.empty() && line.back() == '\n';
    if (ends) line.pop_back();
    (void)con_puts(line.c_str());
    if (ends) con_locate(0, 1);
  };
  return log;
}

// The move before the game's current index, as shown.
bool previous_of(const game_record* game, move_record& shown) {
  if (game->current <= 0) return false;
  // The game keeps its moves in normal orientation, while the lists compare with the board as it
  // is shown.
  reverse_move(shown, game->moves[game->current - 1].move, board_reversed != 0 ? 1 : 0);
  return true;
}

// Takes the previous move from the game again, since replaying moved the index without touching
// walk.previous. The position's comment is shown after forward steps but not after backward ones.
void refill_after_step(book_walk& walk, bool forward) {
  walk.has_previous = previous_of(walk.game, walk.previous);
  (void)show_book_moves(walk, view_board, board_reversed != 0,
                        walk.has_previous ? &walk.previous : nullptr, forward);
}

// The list in the board's current orientation (after a deletion or a
// comment edit, which work on the game's board in normal orientation).
void refill_shown(book_walk& walk, bool show_position_comment) {
  walk.has_previous = previous_of(walk.game, walk.previous);
  (void)show_book_moves(walk, view_board, board_reversed != 0,
                        walk.has_previous ? &walk.previous : nullptr, show_position_comment);
}

// Steps back to the start of the game; the right button is polled after each step, so at least one
// step is made.
void run_back(game_record* game) {
  mouse_state m{};
  while (game->current > 0) {
    (void)replay_back(game, 2);
    (void)evt_poll(m.left, m.right, m.x, m.y);
    if (m.right != 0) return;
  }
}

// The counterpart of run_back(), up to the last recorded move.
void run_forward(game_record* game) {
  mouse_state m{};
  while (game->current < game->count) {
    (void)replay_forward(game, 1);
    (void)evt_poll(m.left, m.right, m.x, m.y);
    if (m.right != 0) return;
  }
}

void header_move_count(game_record* game) {
  char text[8];
  std::snprintf(text, sizeof text, "%d", game->count);
  set_header_text(game->header.move_count, 4, text);
}

// Whether the book holds `move` as a book move of the (real) board.
bool book_holds_move(rdb_table* a, rdb_table* e, const board_array& board, const move_record& move) {
  position_code code;
  if (pack_position(board, code) != kCodeOk) return false;
  // Moves are compared in packed form, and the packing depends on the position's code, so both
  // must come from the same board.
  const move_code wanted = pack_move_record(move, code);
  std::int16_t value = 0, attribute = 0;
  move_code mc = kNoMove;
  // DBE_NextBplay takes no position; it goes on with the scan that DBE_FirstBplay began. Any
  // nonzero code ends the scan, so a read error also counts as not held.
  for (rdb_code rc = DBE_FirstBplay(a, e, code, board.w[kSideToMoveWord] != 0 ? 1 : 0, value, mc,
                                    attribute);
       rc == 0; rc = DBE_NextBplay(value, mc, attribute))
    if (mc == wanted) return true;
  return false;
}

}  // namespace

// Starts from a blank walk and borrows the game. On failure the tables are closed again, so the
// caller has nothing to clean up.
bool open_book_walk(book_walk& walk, game_record* game) {
  walk = book_walk{};
  walk.game = game;
  if (open_book_tables_on_screen(walk.a, walk.e, walk.f) != 0) {
    close_book_tables(walk.a, walk.e, walk.f);
    return false;
  }
  walk.window = open_book_window();
  if (walk.window == nullptr) {
    close_book_tables(walk.a, walk.e, walk.f);
    return false;
  }
  return true;
}

// Also runs after a reopen that failed during the walk, when the window may already be gone.
void close_book_walk(book_walk& walk) {
  close_book_tables(walk.a, walk.e, walk.f);
  close_window(walk.window);
}

// board and previous are in the orientation that reversed names. Returns 1 when the moves cannot
// be collected, and the window then keeps its old contents. Without a window the comment can still
// be shown.
int show_book_moves(book_walk& walk, const board_array& board, bool reversed,
                    const move_record* previous, bool show_position_comment) {
  std::unique_ptr<candidate_list> list = collect_book_moves(walk.a, walk.e, board, reversed,
                                                            previous);
  if (list == nullptr) return 1;
  win_desc* w = walk.window;
  if (w != nullptr) {
    mouse_hide();
    win_clear(w);
    con_color(g_settings.Winmjclr);
    // Runs one past the limit to learn whether more follow: 12 candidates give eight lines and
    // "...", while exactly 8 give no dots.
    for (int i = 0; i < list->count && i <= kWindowShown; ++i) {
      if (i == kWindowShown) {
        (void)win_puts(w, "...");
        break;
      }
      const char* text = list->moves[i].text;
      const std::size_t n = std::strlen(text);
      // Leaves out the first four bytes of the move's text; a text no longer than that gives an
      // empty line.
      std::string line = n > kSideMarkBytes ? text + kSideMarkBytes : "";
      line += '\n';
      (void)win_puts(w, line.c_str());
    }
    con_color(7);
    mouse_show();
  }
  if (show_position_comment) {
    char* note = read_position_comment(walk.a, walk.e, walk.f, board, reversed);
    if (note != nullptr) {
      show_comment(note);
      DBF_Free(note);
    }
  }
  return 0;
}

// Position comments are stored as kind 1 and move comments as kind 2. The caller owns the returned
// text and frees it with DBF_Free. Null means that no key was found or that the read gave nothing.
char* read_position_comment(rdb_table* a, rdb_table* e, rdb_table* f, const board_array& board,
                            bool reversed) {
  position_id id = -1;
  int turned = 0;
  std::string key;
  if (book_position_key(a, e, board, reversed, id, turned, &key) != 0) return nullptr;
  return DBF_Read(f, 1, key.c_str());
}

// board is the position before the move, because the key is made from that position and the move
// together.
char* read_move_comment(rdb_table* a, rdb_table* e, rdb_table* f, const board_array& board,
                        bool reversed, const move_record& move) {
  position_id id = -1;
  move_code stored = 0;
  std::string key;
  if (book_move_key(a, e, board, reversed, move, id, stored, &key) != 0) return nullptr;
  return DBF_Read(f, 2, key.c_str());
}

// Expects view_board to be the position before the move, and the move in the shown orientation.
// Text, comment and registration all need that position, so they come before the move is applied.
// Returns false with board and game untouched when the game is full.
bool walk_enter_move(book_walk& walk, const move_record& move, int draw) {
  game_record* game = walk.game;
  const int n = game->current;
  if (n >= kCapacity) {
    con_locate(0, 1);
    (void)con_puts("指し手の記憶容量が満杯です");
    (void)con_wait_seconds(3);
    clear_message_row();
    return false;
  }
  const bool reversed = board_reversed != 0;
  move_record shown = move;
  char text[kMoveTextBytes] = {};
  (void)move_text(view_board, shown, walk.has_previous ? &walk.previous : nullptr, text,
                  reversed ? 1 : 0, 0);
  // Read in both modes: the comment goes into the game's entry and, when editing, back into the
  // registration.
  char* note = read_move_comment(walk.a, walk.e, walk.f, view_board, reversed, shown);
  if (book_edit.edit != 0) {
    char* position_note = read_position_comment(walk.a, walk.e, walk.f, view_board, reversed);
    con_locate(0, 1);
    con_clear_eol();
    (void)register_book_move(row_log(), walk.a, walk.e, walk.f, view_board, reversed, shown,
                             walk.has_previous ? &walk.previous : nullptr, book_edit.value,
                             book_edit.attribute, position_note, note);
    DBF_Free(position_note);
  }
  (void)view_apply_move(view_board, shown, draw, 1);
  toggle_turn(view_board);
  movewin_show_turn(view_board, 0);
  movewin_show_move(text, n + 1);
  // Replaced after the move's text and registration, which both needed the move before this one.
  walk.previous = shown;
  walk.has_previous = true;

  (void)truncate_moves(game);
  // Entering a move drops whatever followed the current index: at index 10 of a 30-move game it is
  // stored at 10 and the count becomes 11.
  move_entry& entry = game->moves[n];
  reverse_move(entry.move, shown, reversed ? 1 : 0);
  std::memcpy(entry.text, text, sizeof entry.text);
  // The entry takes over the comment, so it is not freed here, unlike the position's.
  entry.comment = note;
  // The game's board is taken from the shown one, turned back if necessary, instead of playing the
  // move a second time.
  reverse_board(game->board, view_board, reversed ? 1 : 0);
  game->current = static_cast<std::int16_t>(n + 1);
  game->count = static_cast<std::int16_t>(n + 1);
  walk.changed = 1;
  if (note != nullptr) show_comment(note);
  (void)show_book_moves(walk, view_board, reversed, &walk.previous, true);
  return true;
}

// Edits the comment of the last move when which is 1, else that of the current position. The
// tables and both windows are closed while the editor has the screen and are opened again
// afterwards. Returns false when that reopening fails, and the caller must then end the walk. With
// no move played there is nothing to edit, which counts as success.
bool edit_book_comment(book_walk& walk, int which) {
  game_record* game = walk.game;
  const int n = game->current;
  if (which == 1 && n <= 0) return true;
  // For a move comment this copy is taken back by one move and its turn, giving the position under
  // which the book stores the move.
  board_array before = game->board;
  if (which == 1) {
    (void)board_undo_move(before, game->moves[n - 1].move);
    toggle_turn(before);
  }
  close_window(walk.window);
  movewin_close();
  (void)screen_suspend();
  bool position_changed = false, move_changed = false;
  bool reopened = true;
  // Both branches call this once the editor or message is over; a failure is remembered and
  // reported after the screen is back.
  auto reopen = [&]() {
    if (open_book_tables_on_screen(walk.a, walk.e, walk.f) != 0) {
      close_book_tables(walk.a, walk.e, walk.f);
      reopened = false;
    }
  };
  if (which == 1) {
    // The move's key is needed before the editor runs: a move that is not
    // in the book has no key to write under.
    position_id id = -1;
    move_code stored = 0;
    std::string key;
    const move_record& played = game->moves[n - 1].move;
    rdb_code found = book_move_key(walk.a, walk.e, before, false, played, id, stored, &key);
    // Having a key does not show that the move is listed for this position, so the listing is
    // checked too.
    if (found == 0 && !book_holds_move(walk.a, walk.e, before, played)) found = kRdbNotFound;
    close_book_tables(walk.a, walk.e, walk.f);
    if (found != 0) {
      // Plain output, since the dialog screen is suspended at this point.
      std::printf("%s\n", "この指し手は定跡にありません。");
      std::fflush(stdout);
      (void)con_wait_seconds(3);
      reopen();
    } else {
      int changed = 0;
      move_entry& entry = game->moves[n - 1];
      entry.comment = edit_comment(entry.comment, changed);
      reopen();
      // Without the tables the new comment stays in the game alone.
      if (changed != 0 && reopened) {
        // The old comment is deleted first, and having none is no error. An emptied comment is
        // then simply not written, which removes it from the book.
        rdb_code rc = DBF_Delete(walk.f, 2, key.c_str());
        if (rc == kRdbNotFound) rc = 0;
        if (rc == 0 && entry.comment != nullptr && entry.comment[0] != '\0')
          rc = DBF_Write(walk.f, 2, key.c_str(), entry.comment);
        if (rc != 0) {
          std::printf("注釈文の更新に失敗しました。(DBF_Write=%d)\n", rc);
          std::fflush(stdout);
          (void)con_wait_seconds(3);
        }
        // Set even if the book refused the text, because the game's own comment has changed.
        walk.changed = 1;
      }
      move_changed = changed != 0;
    }
  } else {
    position_id id = -1;
    int turned = 0;
    std::string key;
    // The game's board is in normal orientation, hence false whatever way the shown board is
    // turned.
    const rdb_code found = book_position_key(walk.a, walk.e, game->board, false, id, turned, &key);
    // Null both for a missing key and for a position without a comment; in the second case the
    // editor starts from nothing.
    char* note = found == 0 ? DBF_Read(walk.f, 1, key.c_str()) : nullptr;
    close_book_tables(walk.a, walk.e, walk.f);
    if (found != 0) {
      std::printf("%s\n", "この局面は定跡にありません。");
      std::fflush(stdout);
      (void)con_wait_seconds(3);
      reopen();
    } else {
      int changed = 0;
      note = edit_comment(note, changed);
      reopen();
      if (changed != 0 && reopened) {
        // Replaced in the same way as a move's comment, under kind 1.
        rdb_code rc = DBF_Delete(walk.f, 1, key.c_str());
        if (rc == kRdbNotFound) rc = 0;
        if (rc == 0 && note != nullptr && note[0] != '\0') rc = DBF_Write(walk.f, 1, key.c_str(), note);
        if (rc != 0) {
          std::printf("局面の注釈文の更新に失敗しました。(DBF_Write=%d)\n", rc);
          std::fflush(stdout);
          (void)con_wait_seconds(3);
        }
        position_changed = true;
      }
    }
    // The game has no place for a position comment, so the text is released here after the write.
    DBF_Free(note);
  }
  (void)screen_resume(0);
  // Both windows were closed before the editor ran and are built anew, even if the tables did not
  // reopen.
  open_book_status(game);
  walk.window = open_book_window();
  if (!reopened || walk.window == nullptr) return false;
  refill_shown(walk, position_changed);
  if (move_changed) show_comment(game->moves[n - 1].comment);
  return true;
}

// Works on the game's board, so the listed move codes fit the position code packed below.
// Cancelling, marking nothing or declining the question returns 0 with the book unchanged.
int delete_book_moves(book_walk& walk) {
  game_record* game = walk.game;
  const move_record* previous = game->current > 0 ? &game->moves[game->current - 1].move : nullptr;
  std::unique_ptr<candidate_list> list =
      collect_book_moves(walk.a, walk.e, game->board, false, previous);
  if (list == nullptr) return 1;
  if (list->count == 0) {
    show_no_book_moves();
    return 0;
  }
  std::vector<std::int16_t> marks;
  if (show_candidate_list(*list, 1, marks) != 0) return 1;
  int marked = 0;
  // A cancelled list comes back with every mark cleared, so this count covers that case too.
  for (std::int16_t mark : marks) marked += mark != 0 ? 1 : 0;
  if (marked == 0) return 0;
  char question[64];
  std::snprintf(question, sizeof question, "%d 件削除します。", marked);
  if (win_confirm(question) == 0) return 0;
  position_code code;
  if (pack_position(game->board, code) != kCodeOk) return 1;
  const int side = game->board.w[kSideToMoveWord] != 0 ? 1 : 0;
  for (int i = 0; i < list->count; ++i) {
    // marks and the candidates share one index.
    if (marks[static_cast<std::size_t>(i)] == 0) continue;
    const rdb_code rc = remove_book_move(walk.a, walk.e, walk.f, code, list->moves[i].move, side);
    if (rc != 0) {
      char line[96];
      std::snprintf(line, sizeof line, "定跡手の削除に失敗しました。(rc=%d)", rc);
      (void)msg_show(line);
      // Stops at the first failure; the moves already removed stay removed.
      break;
    }
  }
  return 0;
}

// Begins in walk mode whatever mode was left before. changed stays 0 if the walk cannot open, and
// otherwise reports whether the game was altered.
void book_browse_loop(game_record* game, int& changed) {
  book_edit.edit = 0;
  changed = 0;
  book_walk walk;
  if (!open_book_walk(walk, game)) return;
  open_book_status(game);
  (void)show_book_moves(walk, view_board, board_reversed != 0, nullptr, true);
  bool running = true;
  while (running) {
    entered_move entered;
    const int action = enter_move_on_board(view_board, board_reversed != 0 ? 1 : 0, entered);
    if (action == kEntryMove) {
      // The drag made the move on view_board; the walk records it from the
      // position before it.
      const move_record shown = entered_record(entered);
      (void)view_undo_move(view_board, shown, 0, 0);
      // On a refusal the screen still shows the dragged move. It is therefore put back on the
      // board without drawing and then undone with drawing.
      if (!walk_enter_move(walk, shown, 0)) {
        (void)view_apply_move(view_board, shown, 0, 0);
        (void)view_undo_move(view_board, shown, 1, 2);
      }
      continue;
    }
    clear_message_row();
    if (action != kEntryMenu) {
      const int before = game->current;
      bool forward = false;
      switch (action) {
        case kEntryForward:
          (void)replay_forward(game, 1);
          forward = true;
          break;
        case kEntryRunForward:
          run_forward(game);
          forward = true;
          break;
        case kEntryBack:
          (void)replay_back(game, 1);
          break;
        case kEntryRunBack:
          run_back(game);
          break;
        default:
          // Leaves the switch for the outer loop, so an unknown action refreshes nothing.
          continue;
      }
      // At either end of the game a step changes nothing, and the list is left alone.
      if (game->current != before) refill_after_step(walk, forward);
      continue;
    }
    (void)menu_draw(walk_menu());
    int cell = -1;
    for (;;) {
      std::int16_t left = 0, right = 0;
      cell = menu_select(walk_menu(), left, right);
      // A right press leaves the menu with cell at -1, which the switch below ignores.
      if (cell >= 0 || right != 0) break;
    }
    (void)menu_clear(walk_menu());
    switch (cell) {
      case kCellTurn: {
        turn_view_board();
        // The stored move is in the orientation the board had before the turn, so it no longer
        // matches what is shown.
        walk.has_previous = false;
        break;
      }
      case kCellMode:
        // Turning editing on needs a confirmation, because every move entered from then on is
        // registered; turning it off does not.
        if (book_edit.edit == 0 && win_confirm("これからの指し手入力は定跡DBを更新します。") == 0)
          break;
        book_edit.edit = static_cast<std::int16_t>(book_edit.edit == 0 ? 1 : 0);
        movewin_close();
        open_book_status(game);
        break;
      case kCellList:
        if (book_edit.edit != 0) {
          set_book_values();
        } else {
          // book_move_list() opens the tables itself, so the walk gives up its own for that time
          // and ends if it cannot get them back.
          close_book_tables(walk.a, walk.e, walk.f);
          book_move_list(game);
          if (open_book_tables_on_screen(walk.a, walk.e, walk.f) != 0) running = false;
        }
        break;
      case kCellPositionNote:
        if (book_edit.edit != 0 && !edit_book_comment(walk, 0)) running = false;
        break;
      case kCellMoveNote:
        if (book_edit.edit != 0 && !edit_book_comment(walk, 1)) running = false;
        break;
      case kCellDelete:
        if (book_edit.edit != 0) {
          (void)delete_book_moves(walk);
          // Refreshed whatever the deletion returned, since part of the marked moves may be gone.
          refill_shown(walk, false);
        }
        break;
      case kCellQuit:
        running = false;
        break;
      default:
        break;
    }
  }
  movewin_close();
  changed = walk.changed;
  // Entering a move can shorten or lengthen the game, so the header's count is brought into line
  // before returning.
  if (changed != 0) header_move_count(game);
  close_book_walk(walk);
}

// Writes straight into book_edit, so each accepted number counts for the next registration;
// leaving with the right button does not take it back.
void set_book_values() {
  book_dialog d;
  if (!open_book_dialog(d, "  定跡編集値の設定", 16, 9, 48, 5, 12, 12, 0)) return;
  auto show = [&]() {
    mouse_hide();
    btn_draw(*d.w, 0, 0);
    btn_label(d.w, 0, " 形勢評価");
    btn_draw(*d.w, 8, 0);
    btn_label(d.w, 8, " 属    性");
    mouse_show();
    dialog_sunken_field(*d.w, 1, 55);
    dialog_sunken_field(*d.w, 2, 183);
    dialog_sunken_field(*d.w, 9, 55);
    dialog_sunken_field(*d.w, 10, 183);
    char text[16];
    std::snprintf(text, sizeof text, "%6d", book_edit.value);
    dialog_text(d.w, 1, 0, text);
    dialog_text(d.w, 2, 1, "劣勢 < 100 < 優勢");
    std::snprintf(text, sizeof text, "%6d", book_edit.attribute);
    dialog_text(d.w, 9, 0, text);
    dialog_text(d.w, 10, 1, "手の評価値 1～16383 ");
  };
  show();
  for (;;) {
    const int cell = wait_dialog_cell(d, {0, 8}, true);
    if (cell < 0) break;
    int column = 0, row = 0;
    // The number's field is the cell after its button: 1 for button 0 and 9 for button 8.
    btn_cell_pos(*d.w, cell + 1, column, row);
    const bool value = cell == 0;
    std::int16_t& target = value ? book_edit.value : book_edit.attribute;
    // The editor lies over the field itself, one column in: the number is drawn six wide, and the
    // five columns edited are its last five.
    target = edit_number_window(d.w->column + column + 1, d.w->row + row, 5, target, 1,
                                value ? kMaxBookValue : kMaxBookAttribute);
    show();
  }
  close_book_dialog(d);
}

}  // namespace mox
