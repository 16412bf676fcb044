// The position editor.
#include "gamebank/position_editor.h"

#include <cstring>
#include <vector>

#include "core/board_ops.h"
#include "core/board_reversal.h"
#include "core/view/board_view.h"
#include "core/view/move_window.h"
#include "gamebank/gamebank_state.h"
#include "screen/console.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {

namespace {

const char* const kSetupMenu[] = {" 平手配置 ", " 駒台配置 ", " 座　反転 ", " 手番設定 ",
                                  " 中    止 ", " 終　　了 ", nullptr};
enum { kMenuEven, kMenuStand, kMenuTurn, kMenuSide, kMenuCancel, kMenuDone };

constexpr int kKeySpace = 32;
// Places as the board view gives them.
constexpr int kAtSquare = 0, kAtStand = 1, kAtBox = 2;

// The kind of place a piece sits on, for the rule that a carry picks up
// more pieces only from the same kind of place: the board, the first
// player's stand, the second player's stand, the piece box.
enum place_group { kOnBoard, kOnFirstStand, kOnSecondStand, kInBox, kNowhere };

place_group group_of(int place, int b) {
  if (place == kAtSquare) return kOnBoard;
  if (place == kAtStand) return b == 0 ? kOnFirstStand : kOnSecondStand;
  if (place == kAtBox) return kInBox;
  return kNowhere;
}

struct carried {
  int a, b, place;      // where it was picked up
  board_word original;  // its code then
  board_word code;      // its code now (turned over or changed side while carried)
};

board_word turned_over(board_word piece) {
  return make_piece(piece_side(piece), piece_kind_of(piece), 1 - piece_promoted(piece));
}
board_word side_changed(board_word piece) {
  return make_piece(1 - piece_side(piece), piece_kind_of(piece), piece_promoted(piece));
}

class carry_session {
 public:
  carry_session(board_array& board, move_record& last) : board_(board), last_(last) {}

  bool empty() const { return stack_.empty(); }
  int put_down() const { return put_; }

  void pick_up(int a, int b, int place, int x, int y) {
    board_word code = kNoPiece;
    if (place == kAtSquare) {
      code = view_take(board_, board_.w[a * 10 + b], a, b, kAtSquare, 1);
    } else {
      const board_word entry = board_get(board_, a, b, kAtStand);
      code = view_hand_take(board_, entry, a, b, 1);
    }
    if (code == kNoPiece) return;
    stack_.push_back({a, b, place, code, code});
    show(x, y);
  }

  // The carried piece under the pointer at (x, y).
  void show(int x, int y) {
    if (stack_.empty())
      carry_erase();
    else
      carry_draw(stack_.back().code, x, y);
  }

  void change_top(bool side) {
    carried& c = stack_.back();
    c.code = side ? side_changed(c.code) : turned_over(c.code);
  }

  // A left press (double: the second press of a double click) at (x, y).
  void left_press(int x, int y, bool double_click) {
    int a = 0, b = 0;
    const int place = view_place_at(x, y, a, b);
    const carried top = stack_.back();
    const int side = piece_side(top.code);
    const place_group source = group_of(top.place, top.b);
    const place_group target = group_of(place, b);
    carry_erase();
    if (place == kAtSquare) {
      const board_word there = board_.w[a * 10 + b];
      if (there != kNoPiece && piece_side(there) == side) {
        if (source == kOnBoard) pick_up(a, b, place, x, y);
      } else if (there != kNoPiece) {
        beep_if_set();
        // The captured piece goes unpromoted to the carrier's hand.
        (void)view_move_piece(board_, make_piece(side, piece_kind_of(there), 0), 0, side, kAtStand,
                              a, b, kAtSquare, 1, 1);
        put_top(a, b, kAtSquare);
      } else if (top.place == kAtSquare && top.a == a && top.b == b) {
        beep_if_set();
        change_top(false);
      } else {
        put_top(a, b, kAtSquare);
      }
    } else if (place == kAtStand) {
      const board_word entry = board_get(board_, a, b, kAtStand);
      if (target == source) {
        if (entry != kNoPiece && piece_side(entry) == side) pick_up(a, b, place, x, y);
      } else {
        put_top(0, b, kAtStand);
        while (double_click && !stack_.empty()) put_top(0, b, kAtStand, 2, x, y);
      }
    } else if (place == kAtBox) {
      put_top(0, 0, kAtBox);
      while (double_click && !stack_.empty()) put_top(0, 0, kAtBox, 2, x, y);
    }
    show(x, y);
  }

  // The right button: the top piece back (all of them for a double click).
  void right_press(int x, int y, bool double_click) {
    carry_erase();
    if (!put_back(x, y, 1)) con_beep();
    while (double_click && !stack_.empty())
      if (!put_back(x, y, 2)) break;
    show(x, y);
  }

 private:
  // Puts the top piece at a place; with slide, it first slides there from
  // the pointer at (x, y).
  void put_top(int a, int b, int place, int slide = 0, int x = 0, int y = 0) {
    const carried c = stack_.back();
    board_word code = c.code;
    if (place == kAtStand) code = make_piece(b, piece_kind_of(code), 0);
    if (slide != 0 && place != kAtBox) {
      int tx = 0, ty = 0;
      view_place_centre(a == 0 ? 1 : a, b, place, tx, ty);
      slide_piece(c.code, tx, ty, x, y,
                  slide == 2 ? g_settings.Komaspeed / 4 : g_settings.Komaspeed, 1);
    }
    if (place == kAtStand)
      (void)view_hand_add(board_, code, 0, b, 1);
    else
      (void)view_put(board_, code, a, b, place, 1);
    make_move_record(last_, c.a, c.b, c.place, c.original, a, b, place, code, kNoPiece);
    stack_.pop_back();
    ++put_;
  }

  // The top piece back to where it came from, as it was picked up; false
  // when its square has been taken meanwhile (it stays carried).
  bool put_back(int x, int y, int slide) {
    const carried c = stack_.back();
    if (c.place == kAtSquare && board_.w[c.a * 10 + c.b] != kNoPiece) return false;
    if (slide != 0) {
      int tx = 0, ty = 0;
      view_place_centre(c.a, c.b, c.place, tx, ty);
      slide_piece(c.code, tx, ty, x, y,
                  slide == 2 ? g_settings.Komaspeed / 4 : g_settings.Komaspeed, 1);
    }
    if (c.place == kAtSquare)
      (void)view_put(board_, c.original, c.a, c.b, kAtSquare, 1);
    else
      (void)view_hand_add(board_, c.original, 0, c.b, 1);
    stack_.pop_back();
    return true;
  }

  board_array& board_;
  move_record& last_;
  std::vector<carried> stack_;
  int put_ = 0;
};

}  // namespace

int edit_board_pieces(board_array& board, move_record& last) {
  wait_buttons_up();
  mouse_state m{};
  for (;;) {
    if (!wait_press_or_tab(m)) return kEditMenu;
    int a = 0, b = 0;
    const int place = view_place_at(m.x, m.y, a, b);
    if (m.left != 0) {
      if (place == kAtBox) {
        beep_if_set();
        return kEditMenu;
      }
      const bool on_square = place == kAtSquare && board.w[a * 10 + b] != kNoPiece;
      const bool on_stand = place == kAtStand && board_get(board, a, b, kAtStand) != kNoPiece;
      if (on_square || on_stand) break;
      wait_buttons_up();
      continue;
    }
    // The right button on a piece of the board.
    if (place != kAtSquare || board.w[a * 10 + b] == kNoPiece) {
      wait_buttons_up();
      continue;
    }
    beep_if_set();
    const int square = a * 10 + b;
    const board_word piece = board.w[square];
    if (m.right == -2) {
      (void)view_put(board, side_changed(piece), a, b, kAtSquare, 1);
      return kEditSideChanged;
    }
    (void)view_put(board, turned_over(piece), a, b, kAtSquare, 1);
    return kEditTurnedOver;
  }

  // A piece picked up: carried until every piece of the stack is down.
  beep_if_set();
  carry_session carry(board, last);
  int a = 0, b = 0;
  const int place = view_place_at(m.x, m.y, a, b);
  carry.pick_up(a, b, place, m.x, m.y);
  if (carry.empty()) return 0;
  evt_set_clip(20, 20, 619, 379);
  // Released on another place than it was pressed on: a drag, and the piece
  // is put down there as by a press.
  std::int16_t rx = 0, ry = 0;
  evt_get_pos(rx, ry);
  int ra = 0, rb = 0;
  const int released = view_place_at(rx, ry, ra, rb);
  if (released >= 0 && (released != place || ra != a || rb != b)) carry.left_press(rx, ry, false);
  wait_buttons_up(kLeftButton);
  while (!carry.empty()) {
    const key_code key = evt_poll_dblclick(m.left, m.right, m.x, m.y);
    if (key == kKeySpace) {
      beep_if_set();
      carry.change_top((key_shift_state() & 1) != 0);
      carry_erase();
    }
    if (m.left != 0) {
      carry.left_press(m.x, m.y, m.left == -2);
      if (!carry.empty()) wait_buttons_up();
    } else if (m.right != 0) {
      carry.right_press(m.x, m.y, m.right == -2);
      if (!carry.empty()) wait_buttons_up();
    } else {
      carry.show(m.x, m.y);
      con_delay_short();
    }
  }
  carry_erase();
  evt_set_clip(0, 0, 639, 399);
  return carry.put_down();
}

int set_side_to_move(board_array& board, int mode, int label_kind) {
  const bool pattern = mode == kSetupPattern;
  win_desc* w = gamebank_open("  手番指定", pattern ? 22 : 28, 6, pattern ? 35 : 24, 3, 12, 12);
  if (w == nullptr) return 0;
  const char* const labels[2][3] = {{" 先    手", " 後　　手", " 未　設定"},
                                    {" 攻    方", " 受    方", " 未　設定"}};
  const int cells = pattern ? 3 : 2;
  mouse_hide();
  for (int cell = 0; cell < cells; ++cell) {
    btn_draw(*w, cell, 0);
    btn_label(w, cell, labels[label_kind == kLabelsProblem ? 1 : 0][cell]);
  }
  mouse_show();
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  evt_get_clip(x1, y1, x2, y2);
  evt_set_clip(w->frame_x1, w->frame_y1, w->frame_x2, w->frame_y2);
  const int side = board.w[kSideToMoveWord];
  int current = side == 0 || side == 1 ? side : 2;
  int x = 0, y = 0;
  if (current < cells) {
    mouse_hide();
    btn_draw(*w, current, 1);
    mouse_show();
    btn_cell_xy(*w, current, x, y);
  } else {
    btn_cell_xy(*w, 0, x, y);
  }
  mouse_set_pos(x + 39, y + 7);
  (void)evt_push_target(w, kTargetGrid2);

  wait_buttons_up();
  mouse_state m{};
  for (bool done = false; !done;) {
    (void)evt_poll(m.left, m.right, m.x, m.y);
    if (m.right != 0) break;
    if (m.left != 0) {
      for (int cell = 0; cell < cells; ++cell) {
        if (btn_contains(*w, m.x, m.y, cell) == 0) continue;
        mouse_hide();
        if (current < cells) btn_draw(*w, current, 0);
        btn_draw(*w, cell, 1);
        mouse_show();
        btn_track(*w, cell);
        mouse_hide();
        btn_draw(*w, cell, 0);
        mouse_show();
        current = cell;
        done = true;
        break;
      }
    }
    con_delay_short();
  }
  const board_word chosen = static_cast<board_word>(current == 2 ? -1 : current);
  const board_word before = static_cast<board_word>(side == 0 || side == 1 ? side : -1);
  const int changed = chosen != before ? 1 : 0;
  board.w[kSideToMoveWord] = chosen;
  wait_buttons_up();
  win_dispose(w);
  evt_set_clip(x1, y1, x2, y2);
  evt_pop_target();
  return changed;
}

namespace {

// A set-up is made in the normal orientation; on a board shown turned it is
// turned to the screen's orientation before it is drawn.
template <class F>
void set_up(board_array& edit, int reversed, F make) {
  make(edit, reversed != 0 ? 0 : 1);
  if (reversed != 0) {
    reverse_board(edit, edit, 1);
    draw_board(edit);
  }
}

}  // namespace

int position_setup(board_array& board, int mode, int label_kind) {
  board_array edit = board;
  if (edit.w[kSideToMoveWord] != 0 && edit.w[kSideToMoveWord] != 1) edit.w[kSideToMoveWord] = -1;
  int reversed = board_reversed;
  const int problem = label_kind == kLabelsProblem ? 1 : 0;
  (void)movewin_open("  局面設定", 1, 1);
  movewin_show_turn(edit, problem);
  int result = -1;
  move_record last{};
  while (result < 0) {
    if (edit_board_pieces(edit, last) != kEditMenu) continue;
    (void)menu_draw(kSetupMenu);
    int cell = -1;
    for (;;) {
      std::int16_t left = 0, right = 0;
      cell = menu_select(kSetupMenu, left, right);
      if (cell >= 0 || right != 0) break;
    }
    (void)menu_clear(kSetupMenu);
    const board_word start_side = mode == kSetupGameStart ? 0 : -1;
    switch (cell) {
      case kMenuEven:
        set_up(edit, reversed, [](board_array& e, int draw) { set_even_game(e, draw); });
        edit.w[kSideToMoveWord] = start_side;
        movewin_show_turn(edit, problem);
        break;
      case kMenuStand:
        set_up(edit, reversed, [](board_array& e, int draw) { set_all_on_stand(e, draw); });
        edit.w[kSideToMoveWord] = start_side;
        movewin_show_turn(edit, problem);
        break;
      case kMenuTurn:
        flip_board(edit, reversed);
        draw_board(edit);
        draw_side_label(reversed, problem);
        break;
      case kMenuSide:
        if (set_side_to_move(edit, mode, label_kind) != 0) movewin_show_turn(edit, problem);
        break;
      case kMenuCancel:
        result = 0;
        break;
      case kMenuDone:
        board = edit;
        board_reversed = static_cast<std::int16_t>(reversed);
        result = 1;
        break;
      default:  // a right click beside the menu: back to the board
        break;
    }
  }
  movewin_close();
  edit.w[kSideToMoveWord] = board.w[kSideToMoveWord];
  if (std::memcmp(edit.w, board.w, sizeof edit.w) != 0) draw_board(board);
  if (reversed != board_reversed) draw_side_label(board_reversed, problem);
  return result;
}

}  // namespace mox
