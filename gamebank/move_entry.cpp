// Move entry by dragging a piece on the board screen.
#include "gamebank/move_entry.h"

#include <cstdint>
#include <cstdio>

#include "core/board_ops.h"
#include "core/board_reversal.h"
#include "core/rules.h"
#include "core/view/board_view.h"
#include "gamebank/gamebank_state.h"
#include "screen/console.h"
#include "screen/fonts.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "screen/settings.h"
#include "screen/window.h"
#include "screen/windows.h"

namespace mox {

namespace {

// Lets the user make one move with the mouse and tells the caller what the action was.
// enter_move_on_board sorts a press into a request code or a piece to drag; drag_piece carries
// that piece, has check_entered test the chosen square and makes a legal move on the board. Board
// and move stay in screen orientation except inside the legality test. The event clip rectangle is
// shared state: the drag and the promotion window each narrow it and must set it back before they
// return.
constexpr int kKeySpace = ' ';
constexpr int kShiftBit = 1;
// Places as view_place_at gives them.
constexpr int kWhereSquare = 0, kWhereStand = 1, kWhereBox = 2;

struct rule_text {
  int code;
  const char* text;
};
// A code missing from this table is still reported, through the numbered fallback text of
// rule_message_text.
const rule_text kRuleTexts[] = {
    {kRuleDoublePawn, "二歩です"},
    {kRuleCannotDrop, "打てません"},
    {kRuleCannotPromote, "成れません"},
    {kRuleMustPromote, "不成りはできません"},
    {kRuleCannotMove, "動けません"},
    {kRulePawnDropMate, "打ち歩詰めです"},
    {kRuleStillInCheck, "王手です"},
    {kRuleKingAttacked, "相手の駒が利いています"},
    {kRuleWrongSide, "手番が違います"},
    {kRuleMalformed, "ルール違反です"},
    {kRuleTooMany, "駒数が多すぎます"},
    {kRuleSquareTaken, "多重配置エラーです"},
    {kRuleOffBoard, "盤位置エラーです"},
    {kRuleDoublePawnSet, "二歩があります"},
    {kRuleKingsOneSide, "不要な玉は駒箱へ入れてください"},
    {kRuleDeadPiece, "行き所のない駒があります"},
};

// King and gold have no promoted face.
bool can_turn_over(board_word piece) {
  const int kind = piece_kind_of(piece);
  return kind != kKing && kind != kGold;
}

// Relies on a promoted piece's code being one above its plain code, so a second call undoes the
// first.
board_word turned_over(board_word piece) {
  if (!can_turn_over(piece)) return piece;
  return static_cast<board_word>(piece_promoted(piece) != 0 ? piece - 1 : piece + 1);
}

void put_piece_glyph(int x, int y, board_word piece) {
  const unsigned char* glyph = piece_glyph(g_glyphs, piece);
  if (glyph != nullptr) (void)gr_put_bitmap(x, y, glyph, g_settings.Banclr, g_settings.Colormode);
}

// The legality test on the normal orientation. A board move that must
// promote is tried again promoted; a drop never promotes, so a promoted
// drop is refused outright and a drop gets no second try.
int check_entered(const board_array& rules, int reversed, entered_move& m) {
  if (m.from_place == kWhereStand && piece_promoted(m.piece_after) != 0) return kRuleCannotPromote;
  move_record normal{};
  // The rules board was turned by the same flag when the drag began; a move left unturned would
  // name the wrong squares on it.
  reverse_move(normal, entered_record(m), reversed);
  int code = check_move(rules, normal);
  if (code == kRuleMustPromote && m.from_place == kWhereSquare && can_turn_over(m.piece_after)) {
    entered_move retry = m;
    retry.piece_after = turned_over(m.piece_after);
    reverse_move(normal, entered_record(retry), reversed);
    if (check_move(rules, normal) == kRuleLegal) {
      // Only a successful retry changes the caller's move. can_promote then finds piece_after
      // promoted and gives 0, so a forced promotion opens no window.
      m = retry;
      code = kRuleLegal;
    }
  }
  return code;
}

// The drag of the piece taken from (a, b, place): a move made (1) or the
// piece put back after a right press (0).
int drag_piece(board_array& board, int reversed, int a, int b, int place, board_word piece,
               int start_x, int start_y, entered_move& out) {
  beep_if_set();
  clear_message_row();
  board_array rules{};
  // Copied before view_take lifts the piece, so the legality test sees the position with the piece
  // still at its origin. The copy stays unchanged for every square tried during this drag.
  reverse_board(rules, board, reversed);
  (void)view_take(board, piece, a, b, place, 1);
  evt_set_clip(20, 20, 619, 379);
  board_word carried = piece;
  carry_draw(carried, start_x, start_y);
  // The piece is carried with the buttons up and set down by a second press. Without this wait the
  // press that picked it up would count as that second press.
  wait_buttons_up();
  mouse_state m{};
  int result = 0;
  for (;;) {
    const key_code key = evt_poll(m.left, m.right, m.x, m.y);
    carry_draw(carried, m.x, m.y);
    if (key == kKeySpace && (key_shift_state() & kShiftBit) == 0) {
      carried = turned_over(carried);
    } else if (m.right != 0) {
      carry_erase();
      int tx = 0, ty = 0;
      view_place_centre(a, b, place, tx, ty);
      // The piece goes home with the face it was taken with, however often it was turned over on
      // the way.
      slide_piece(piece, tx, ty, m.x, m.y, g_settings.Komaspeed, 1);
      (void)view_put(board, piece, a, b, place, 1);
      result = 0;
      break;
    } else if (m.left != 0) {
      int ta = 0, tb = 0;
      const int where = view_place_at(m.x, m.y, ta, tb);
      if (where == kWhereSquare) {
        const board_word target = board_get(board, ta, tb, kWhereSquare);
        // Tested before the target, because the square the piece has just left could otherwise
        // pass for an empty destination.
        if (place == kWhereSquare && ta == a && tb == b) {
          // A press on the square it came from turns the piece over.
          beep_if_set();
          carried = turned_over(carried);
        } else if (target == kNoPiece ||
                   (place == kWhereSquare && piece_side(target) != piece_side(carried))) {
          entered_move mv;
          mv.from_file = a;
          mv.from_rank = b;
          mv.from_place = place;
          mv.piece_before = piece;
          mv.to_file = ta;
          mv.to_rank = tb;
          mv.to_place = kWhereSquare;
          mv.piece_after = carried;
          mv.captured = target;
          const int code = check_entered(rules, reversed, mv);
          if (code != kRuleLegal) {
            // A refusal does not end the drag: the piece stays in hand and another square can be
            // tried.
            show_rule_message(code);
          } else {
            beep_if_set();
            carry_erase();
            // Squares are packed as file * 10 + rank, so file 2, rank 3 becomes 23. For a drop the
            // packed source means nothing, but can_promote gives 0 on the place before it looks at
            // the square.
            if (can_promote(a * 10 + b, place, mv.piece_before, ta * 10 + tb, kWhereSquare,
                            mv.piece_after) != 0)
              mv.piece_after = choose_promotion(ta * 10 + tb, mv.piece_after);
            const int mover = piece_side(mv.piece_after);
            // The captured piece leaves for the mover's stand, unpromoted and on the mover's side,
            // before the moving piece is put on the same square. mv.captured keeps the piece as it
            // stood on the board.
            if (target != kNoPiece)
              (void)view_move_piece(board, make_piece(mover, piece_kind_of(target), 0), 0, mover,
                                    kWhereStand, ta, tb, kWhereSquare, 1, 1);
            (void)view_put(board, mv.piece_after, ta, tb, kWhereSquare, 1);
            out = mv;
            result = 1;
            break;
          }
        }
      }
      // Every other press (a stand, the box, outside the board, an own
      // piece, an occupied square for a drop) is ignored.
      wait_buttons_up();
    }
    con_delay_short();
  }
  evt_set_clip(0, 0, 639, 399);
  wait_buttons_up();
  return result;
}

}  // namespace

move_record entered_record(const entered_move& m) {
  move_record r{};
  make_move_record(r, m.from_file, m.from_rank, m.from_place, m.piece_before, m.to_file, m.to_rank,
                   m.to_place, m.piece_after, m.captured);
  return r;
}

const char* rule_message_text(int code, char* buffer, int size) {
  if (code == kRuleLegal) return nullptr;
  for (const rule_text& t : kRuleTexts)
    if (t.code == code) return t.text;
  // Here the result points into the caller's buffer, which must outlive its use; the table texts
  // need no buffer.
  std::snprintf(buffer, static_cast<std::size_t>(size), "指し手ルール異常です(%d)", code);
  return buffer;
}

void show_rule_message(int code) {
  char buffer[64];
  const char* text = rule_message_text(code, buffer, sizeof buffer);
  if (text == nullptr) return;
  clear_message_row();
  (void)con_puts(text);
  con_beep();
  (void)con_wait_seconds(2);
  clear_message_row();
}

int can_promote(int from_square, int from_place, board_word piece_before, int to_square,
                int to_place, board_word piece_after) {
  if (from_place != kWhereSquare || to_place != kWhereSquare) return 0;
  if (piece_promoted(piece_before) != 0 || piece_promoted(piece_after) != 0) return 0;
  const int kind = piece_kind_of(piece_before);
  if (kind == kKing || kind == kGold) return 0;
  const int side = piece_side(piece_before);
  // Either end of the move is enough. For side 0, 24 to 23 qualifies by its destination (rank 3)
  // and 23 to 24 by its source, while 25 to 24 does not.
  auto in_zone = [side](int square) {
    const int rank = square % 10;
    return side == 0 ? rank >= 1 && rank <= 3 : rank >= 7 && rank <= 9;
  };
  return in_zone(from_square) || in_zone(to_square) ? 1 : 0;
}

board_word choose_promotion(int to_square, board_word piece) {
  const int file = to_square / 10, rank = to_square % 10;
  // Rank 9 is placed like rank 8: the window then starts at text row (320 + 11) / 16 = 20 instead
  // of 23, which keeps it higher on the 400-line screen.
  const int shown_rank = rank == 9 ? 8 : rank;
  win_desc* w = gamebank_window(nullptr, (488 - 40 * file) / 8, (40 * shown_rank + 11) / 16, 10,
                                3, 1, 1);
  if (w == nullptr) return piece;
  (void)evt_push_target(w, kTargetWindow);
  if (!gamebank_open_window(w)) {
    evt_pop_target();
    return piece;
  }
  int cx1 = 0, cy1 = 0, cx2 = 0, cy2 = 0;
  // The caller's clip is saved because a drag is still running with its own; it is put back on the
  // way out.
  evt_get_clip(cx1, cy1, cx2, cy2);
  evt_set_clip(w->frame_x1, w->frame_y1, w->frame_x2, w->frame_y2);
  const int left = w->column * 8, top = w->row * 16;
  const int kind = piece_kind_of(piece);
  mouse_hide();
  put_piece_glyph(left, top + 4, make_piece(0, kind, 1));
  put_piece_glyph(left + 39, top + 4, make_piece(0, kind, 0));
  mouse_show();
  // The pointer starts on the promoted glyph, so a press without moving the mouse promotes.
  mouse_set_pos(left + 20, top + 24);
  mouse_state m{};
  for (;;) {
    (void)evt_poll(m.left, m.right, m.x, m.y);
    // Either button makes the choice; the right one does not cancel, as the move has already been
    // accepted.
    if (m.left != 0 || m.right != 0) break;
    con_delay_short();
  }
  const int middle = (w->frame_x1 + w->frame_x2) / 2;
  board_word chosen = piece;
  if (m.x < middle && piece_promoted(piece) == 0) chosen = static_cast<board_word>(piece + 1);
  wait_buttons_up();
  mouse_hide();
  win_dispose(w);
  mouse_show();
  evt_pop_target();
  evt_set_clip(cx1, cy1, cx2, cy2);
  return chosen;
}

int enter_move_on_board(board_array& board, int reversed, entered_move& out) {
  for (;;) {
    wait_buttons_up();
    mouse_state m{};
    if (!wait_press_or_tab(m)) return kEntryMenu;
    // A double click arrives as -2, which is also nonzero, so it has to be tested before the
    // single click.
    if (m.right == -2) {
      beep_if_set();
      return kEntryRunBack;
    }
    if (m.right != 0) {
      beep_if_set();
      return kEntryBack;
    }
    if (m.left == -2) {
      beep_if_set();
      return kEntryRunForward;
    }
    int a = 0, b = 0;
    const int place = view_place_at(m.x, m.y, a, b);
    if (place == kWhereBox) {
      beep_if_set();
      return kEntryMenu;
    }
    const board_word piece =
        place == kWhereSquare || place == kWhereStand ? board_get(board, a, b, place) : kNoPiece;
    // A press outside the board and the stands ends up here too, since it leaves piece at
    // kNoPiece, and counts as a step forward.
    if (piece == kNoPiece) {
      beep_if_set();
      return kEntryForward;
    }
    // A piece put back gives 0, and the loop waits for the next press without returning to the
    // caller.
    if (drag_piece(board, reversed, a, b, place, piece, m.x, m.y, out) == 1) return kEntryMove;
  }
}

}  // namespace mox
