// The board screen, the shown position and the piece slide.
//
// The changing operations apply the board primitive of core/board_ops.cpp
// to the board and then redraw every square and stand slot whose word
// changed, so that what the screen shows can never drift from the board
// whatever slot layout the primitive chose.
#include "core/view/board_view.h"

#include <cstring>

#include "core/board_ops.h"
#include "core/view/view_drawing.h"
#include "screen/board_geometry.h"
#include "screen/console.h"
#include "screen/fonts.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {

// Keeps the shown board and draws it on two screen pages, with the pointer hidden meanwhile. The
// changing calls keep a copy of the board, apply the primitive and hand both boards to
// redraw_changes; whole moves are built from view_move_piece, which can run slide_piece between
// taking and placing. A slide flips between the pages and may end on either, so g_page records the
// one in use. Slides and the carried piece save the pixels under the glyph for each page and put
// them back before moving on.
board_array view_board = [] {
  board_array b;
  board_clear(b);
  return b;
}();
std::int16_t board_reversed = 0;

namespace {

using view_detail::on_both_pages;
using view_detail::pointer_hidden;

constexpr std::uint8_t kPointerBytes[64] = {
    0x00, 0x80, 0x01, 0xc0, 0x01, 0xc0, 0x01, 0x40, 0x01, 0x40, 0x03, 0x40, 0x03, 0x40, 0x03, 0x20,
    0x05, 0x20, 0x05, 0x20, 0x05, 0x20, 0x05, 0x20, 0x09, 0x2c, 0x09, 0x12, 0x09, 0x02, 0x11, 0x02,
    0x12, 0x09, 0x10, 0x55, 0x24, 0xa9, 0x24, 0x41, 0x24, 0x01, 0x22, 0x01, 0x20, 0x02, 0x10, 0x02,
    0x08, 0x04, 0x08, 0x08, 0x08, 0x08, 0x08, 0x10, 0x08, 0x10, 0x04, 0x08, 0x04, 0x04, 0x07, 0xfe};

// 0 or 1. It is also the index of the background buffers, and slide_piece changes it when a slide
// ends on the other page.
int g_page = 0;
void (*g_slide_observer)(const slide_report&) = nullptr;

// Indexed by 2 for a problem plus 1 for a reversed board.
const char* const kSideLabels[4] = {"先手", "後手", "攻方", "受方"};

void put_glyph(int x, int y, int code) {
  const unsigned char* glyph = piece_glyph(g_glyphs, code);
  if (glyph == nullptr) return;
  (void)gr_put_bitmap(x, y, glyph, g_settings.Banclr, g_settings.Colormode);
}

// Slots run three to a row, rightwards and down for side 0, leftwards and up for side 1. Slot 5 is
// column 1, row 1: (561, 316) for side 0 and (62, 100) for side 1.
void hand_count_origin(int slot, int side, int& x, int& y) {
  const int col = (slot - 1) % 3, row = (slot - 1) / 3;
  if (side == 0) {
    x = 521 + col * 40;
    y = 259 + row * 57;
  } else {
    x = 102 - col * 40;
    y = 157 - row * 57;
  }
}

// Keeps slot and side within the hand words and digit images they index.
bool slot_valid(int slot, int side) {
  return slot >= 1 && slot <= kHandSlots && (side == 0 || side == 1);
}

// A view's fill and border colour: none.
constexpr int kNoColour = 255;

// The crossings three squares in from each edge: 139 + 120 = 259 and 499 - 120 = 379 across, 35 +
// 120 = 155 and 395 - 120 = 275 down.
constexpr int kStarPoints[4][2] = {{259, 155}, {379, 155}, {259, 275}, {379, 275}};

void draw_star_points() {
  const settings& s = g_settings;
  for (const auto& p : kStarPoints) (void)gr_circle(p[0], p[1], 2, s.Banframe, s.Banframe);
}

// Empties the whole 39x39 cell of a square at (x, y) on the page in use, so
// that no pixel of a glyph survives, and puts back the corners of the star
// points that reach into the cell (drawn clipped to it, so that the
// neighbouring squares are not touched).
void erase_square_now(int x, int y) {
  const settings& s = g_settings;
  (void)gr_fill_box(x, y, x + 38, y + 38, s.Banclr, s.Banclr);
  int vx1, vy1, vx2, vy2;
  // The current view is read first and set again afterwards, so the clipping to one cell does not
  // leak into later drawing.
  gr_get_view(vx1, vy1, vx2, vy2);
  (void)gr_set_view(x, y, x + 38, y + 38, kNoColour, kNoColour);
  draw_star_points();
  (void)gr_set_view(vx1, vy1, vx2, vy2, kNoColour, kNoColour);
}

// The drawing of one place of a board on the page in use.
void draw_square_now(const board_array& board, int file, int rank) {
  int x, y;
  place_to_pixel(file, rank, kPlaceSquare, x, y);
  erase_square_now(x, y);
  const board_word piece = board.w[file * 10 + rank];
  if (piece != kNoPiece) put_glyph(x, y, piece);
}

// Counts outside 2 to 9 clear the 16x16 field instead, so a single piece shows no number and a
// number left from before disappears.
void draw_count_now(int slot, int side, int count) {
  int x, y;
  hand_count_origin(slot, side, x, y);
  const settings& s = g_settings;
  if (count >= 2 && count <= 9) {
    (void)gr_put_image(x, y, g_digits.slot[side][count], kDigitGlyphBytes, 0, 1, s.Sujiclr,
                       s.Daiclr);
  } else {
    (void)gr_fill_box(x, y, x + 15, y + 15, s.Daiclr, s.Daiclr);
  }
}

// A negative entry is an empty slot; otherwise its last decimal digit is the count. With glyph
// false the piece picture is left alone and only the count is drawn again.
void draw_slot_now(const board_array& board, int slot, int side, bool glyph) {
  const board_word entry = board.w[kHandBase[side] + slot];
  if (glyph) {
    int x, y;
    place_to_pixel(slot, side, kPlaceStand, x, y);
    (void)gr_fill_box(x, y, x + 38, y + 38, g_settings.Daiclr, g_settings.Daiclr);
    if (entry >= 0) put_glyph(x, y, make_piece(side, piece_kind_of(entry), 0));
  }
  draw_count_now(slot, side, entry >= 0 ? entry % 10 : 0);
}

// Redraws what differs between two boards: squares, and stand slots (the
// glyph when the slot's kind or emptiness changed, the count when the entry
// changed at all).
void redraw_changes(const board_array& before, const board_array& after) {
  pointer_hidden hidden;
  on_both_pages([&] {
    for (int file = 1; file <= 9; ++file)
      for (int rank = 1; rank <= 9; ++rank)
        if (before.w[file * 10 + rank] != after.w[file * 10 + rank])
          draw_square_now(after, file, rank);
    for (int side = 0; side < 2; ++side) {
      for (int slot = 1; slot <= kHandSlots; ++slot) {
        const board_word b = before.w[kHandBase[side] + slot];
        const board_word a = after.w[kHandBase[side] + slot];
        if (a == b) continue;
        // Emptiness is compared separately because -1 / 10 is 0, the same as for an entry of 1 to
        // 9. A change from 32 to 33 keeps the glyph and redraws the count.
        const bool glyph = (a < 0) != (b < 0) || a / 10 != b / 10;
        draw_slot_now(after, slot, side, glyph);
      }
    }
  });
}

// With any draw value but 1 the screen keeps its old picture, and the caller has to draw the board
// later.
void apply_draw(const board_array& before, const board_array& after, int draw) {
  if (draw == 1) redraw_changes(before, after);
}

// The slot of a hand that a piece of `kind` went into (highest changed
// slot holding the kind) or left (highest changed slot), between two boards.
int changed_slot(const board_array& before, const board_array& after, int side, int kind) {
  int any = 0;
  for (int slot = kHandSlots; slot >= 1; --slot) {
    const board_word b = before.w[kHandBase[side] + slot];
    const board_word a = after.w[kHandBase[side] + slot];
    if (a == b) continue;
    if (a >= 0 && piece_kind_of(a) == kind) return slot;
    // Needed when the last piece leaves a slot: the entry is then negative and can no longer match
    // the kind.
    if (any == 0) any = slot;
  }
  // If nothing changed, slot 1 still gives the caller a valid place.
  return any != 0 ? any : 1;
}

// The centre of a place for the slide; a stand place is the slot given.
void place_centre(int a, int b, int place, int& x, int& y) {
  // Slides work with centres, and the glyph and background helpers subtract the same 20 to get
  // back to the corner.
  place_to_pixel(a, b, place, x, y);
  x += 20;
  y += 20;
}

}  // namespace

const std::array<std::uint16_t, 32> kBoardPointer = [] {
  std::array<std::uint16_t, 32> out{};
  // Joins two bytes to a word, high byte first: 0x01 and 0xc0 become 0x01c0.
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::uint16_t>(kPointerBytes[2 * i] << 8 | kPointerBytes[2 * i + 1]);
  return out;
}();

int view_page() { return g_page; }
// Only records the page, masked to 0 or 1 to stay a valid buffer index; it does not switch the
// display.
void view_set_page(int page) { g_page = page & 1; }

// The observer is called after each animated slide, not for one skipped for lack of steps; a null
// pointer turns it off.
void set_slide_observer(void (*observer)(const slide_report&)) { g_slide_observer = observer; }

// ---- Drawing ------------------------------------------------------------------

void draw_board_frame() {
  const settings& s = g_settings;
  pointer_hidden hidden;
  on_both_pages([&] {
    gr_bevel_box(135, 32, 503, 399, 1, 1, s.Banfcclr, s.Banfcclr, s.Banfdclr, s.Banfdclr, s.Banclr);
    (void)gr_box(139, 35, 499, 395, s.Banframe);
    // Eight inner lines each way, at 75 to 355 down and 179 to 459 across; the box above supplies
    // the outer edges.
    for (int k = 0; k < 8; ++k) {
      (void)gr_line(139, 75 + 40 * k, 499, 75 + 40 * k, s.Banframe);
      (void)gr_line(179 + 40 * k, 35, 179 + 40 * k, 395, s.Banframe);
    }
    draw_star_points();
  });
}

void draw_lower_stand() {
  const settings& s = g_settings;
  pointer_hidden hidden;
  on_both_pages([&] {
    gr_bevel_box(508, 216, 632, 399, 3, 3, s.Daifcclr, s.Daifcclr, s.Daifdclr, s.Daifdclr,
                 s.Daiclr);
  });
}

void draw_upper_stand() {
  const settings& s = g_settings;
  pointer_hidden hidden;
  on_both_pages([&] {
    gr_bevel_box(6, 32, 130, 215, 3, 3, s.Daifcclr, s.Daifcclr, s.Daifdclr, s.Daifdclr, s.Daiclr);
  });
}

void draw_board_screen() {
  const settings& s = g_settings;
  pointer_hidden hidden;
  // The background covers everything from row 32 down, so it has to come before the board and the
  // stands.
  on_both_pages([&] { (void)gr_fill_box(0, 32, 639, 399, s.Backframe, s.Backclr); });
  draw_board_frame();
  draw_lower_stand();
  draw_upper_stand();
  on_both_pages([&] {
    gr_bevel_box(607, 16, 632, 30, 2, 2, s.Kboxfcclr, s.Kboxfcclr, s.Kboxfdclr, s.Kboxfdclr,
                 s.Kboxclr);
  });
}

// Clears pixels only; the board's words stay as they are. Coordinates out of range and places
// other than a square or a stand are ignored.
void erase_place(int a, int b, int place) {
  const settings& s = g_settings;
  int x, y;
  if (place == kPlaceSquare) {
    if (a < 1 || a > 9 || b < 1 || b > 9) return;
    place_to_pixel(a, b, kPlaceSquare, x, y);
    pointer_hidden hidden;
    on_both_pages([&] { erase_square_now(x, y); });
  } else if (place == kPlaceStand) {
    if (!slot_valid(a, b)) return;
    place_to_pixel(a, b, kPlaceStand, x, y);
    pointer_hidden hidden;
    on_both_pages([&] { (void)gr_fill_box(x, y, x + 38, y + 38, s.Daiclr, s.Daiclr); });
  }
}

// Draws over what is there without erasing it, so a place that held another piece needs
// erase_place first.
void draw_place_piece(int a, int b, int place, int piece) {
  if (piece < 0) return;
  int x, y;
  int code = piece;
  if (place == kPlaceSquare) {
    if (a < 1 || a > 9 || b < 1 || b > 9) return;
  } else if (place == kPlaceStand) {
    if (!slot_valid(a, b)) return;
    // A piece on a stand is shown unpromoted and as belonging to the stand's side, whatever the
    // given code says.
    code = make_piece(b, piece_kind_of(static_cast<board_word>(piece)), 0);
  } else {
    return;
  }
  place_to_pixel(a, b, place, x, y);
  pointer_hidden hidden;
  on_both_pages([&] { put_glyph(x, y, code); });
}

void draw_hand_count(int slot, int side, int count) {
  if (!slot_valid(slot, side)) return;
  pointer_hidden hidden;
  on_both_pages([&] { draw_count_now(slot, side, count); });
}

void draw_hands(const board_array& board, int which) {
  pointer_hidden hidden;
  on_both_pages([&] {
    for (int side = 0; side < 2; ++side) {
      // which is 0 or 1 for one side's stand and 2 for both.
      if (which != 2 && which != side) continue;
      for (int slot = 1; slot <= kHandSlots; ++slot) draw_slot_now(board, slot, side, true);
    }
  });
}

void draw_board(const board_array& board) {
  pointer_hidden hidden;
  on_both_pages([&] {
    for (int rank = 9; rank >= 1; --rank)
      for (int file = 1; file <= 9; ++file) draw_square_now(board, file, rank);
  });
  draw_hands(board, 2);
}

void draw_side_label(int reversed, int problem) {
  const int index = (problem != 0 ? 2 : 0) + (reversed != 0 ? 1 : 0);
  const settings& s = g_settings;
  pointer_hidden hidden;
  on_both_pages([&] { (void)gr_text(512, 192, kSideLabels[index], 0, s.Backmjclr, s.Backclr); });
}

// ---- Changing a board and the screen ----------------------------------------

board_word view_take(board_array& board, board_word piece, int a, int b, int place, int draw) {
  // The primitive changes board in place, so the old state must be copied first. If it changes
  // nothing, the two boards compare equal and nothing is drawn.
  const board_array before = board;
  const board_word taken = board_take(board, piece, a, b, place);
  apply_draw(before, board, draw);
  return taken;
}

int view_put(board_array& board, board_word piece, int a, int b, int place, int draw) {
  const board_array before = board;
  const int status = board_put(board, piece, a, b, place);
  apply_draw(before, board, draw);
  return status;
}

int view_hand_add(board_array& board, board_word piece, int slot, int side, int draw) {
  const board_array before = board;
  const int status = hand_add(board, piece, slot, side);
  apply_draw(before, board, draw);
  return status;
}

board_word view_hand_take(board_array& board, board_word piece, int slot, int side, int draw) {
  const board_array before = board;
  const board_word taken = hand_take(board, piece, slot, side);
  apply_draw(before, board, draw);
  return taken;
}

// Works on three states: board as it was, taken with the piece lifted from its source, and after
// with the move done. The move is tried on after first, so a refusal returns its status with board
// and screen untouched.
int view_move_piece(board_array& board, board_word piece, int to_a, int to_b, int to_place,
                    int from_a, int from_b, int from_place, int draw, int slide) {
  board_array after = board;
  const int status =
      board_move_piece(after, piece, to_a, to_b, to_place, from_a, from_b, from_place);
  if (status != kBoardOk) return status;
  // The board with the piece taken from its source: what the screen shows
  // while the piece slides.
  board_array taken = board;
  board_word placed = piece;
  if (from_place != kPlaceBox) {
    const board_word t = board_take(taken, piece, from_a, from_b, from_place);
    // The kind comes from what was really taken, the side and promotion from the piece asked for.
    placed = make_piece(piece_side(piece), piece_kind_of(t), piece_promoted(piece));
  }
  // Clears the source before the slide saves its background; otherwise the piece would seem to
  // stay behind while its copy moves.
  apply_draw(board, taken, draw);
  if (draw == 1 && slide != 0) {
    const int speed = g_settings.Komaspeed;
    // Fewer steps mean longer ones, so mode 2 is faster. A speed below 4 gives 0 steps and no
    // animation.
    const int steps = slide == 2 ? speed / 4 : speed;
    const int kind = piece_kind_of(placed);
    int fa = from_a, ta = to_a;
    // The primitive chooses the stand slot, so the slot given may not be the one that changed;
    // comparing the boards finds the real end of the slide.
    if (from_place == kPlaceStand) fa = changed_slot(board, taken, from_b, kind);
    if (to_place == kPlaceStand) ta = changed_slot(taken, after, to_b, kind);
    int fx, fy, tx, ty;
    place_centre(fa, from_b, from_place, fx, fy);
    place_centre(ta, to_b, to_place, tx, ty);
    slide_piece(placed, tx, ty, fx, fy, steps, 1);
  }
  apply_draw(taken, after, draw);
  board = after;
  return kBoardOk;
}

namespace {

// The places of a move record as (a, b, place) digits.
struct move_places {
  int to_a, to_b, to_where, from_a, from_b, from_where;
  explicit move_places(const move_record& move) {
    split_place(move.to, to_a, to_b, to_where);
    split_place(move.from, from_a, from_b, from_where);
  }
};

}  // namespace

int view_apply_move(board_array& board, const move_record& move, int draw, int slide) {
  // Checked on a copy first: a refused move draws nothing.
  board_array check = board;
  if (const int status = board_apply_move(check, move); status != kBoardOk) return status;
  const move_places p(move);
  const int mover = piece_side(move.piece_before);
  // The captured piece goes to the mover's stand first, which empties the target square before the
  // mover arrives.
  if (move.captured != kNoPiece) {
    (void)view_move_piece(board, move.captured, 0, mover, kPlaceStand, p.to_a, p.to_b, p.to_where,
                          draw, slide);
  }
  (void)view_move_piece(board, move.piece_after, p.to_a, p.to_b, p.to_where, p.from_a, p.from_b,
                        p.from_where, draw, slide);
  return kBoardOk;
}

int view_undo_move(board_array& board, const move_record& move, int draw, int slide) {
  board_array check = board;
  if (const int status = board_undo_move(check, move); status != kBoardOk) return status;
  const move_places p(move);
  // The reverse order of view_apply_move: the mover leaves the square first, so that the captured
  // piece can return to it.
  const int mover = piece_side(move.piece_before);
  (void)view_move_piece(board, move.piece_before, p.from_a, p.from_b, p.from_where, p.to_a, p.to_b,
                        p.to_where, draw, slide);
  if (move.captured != kNoPiece) {
    (void)view_move_piece(board, move.captured, p.to_a, p.to_b, p.to_where, 0, mover, kPlaceStand,
                          draw, slide);
  }
  return kBoardOk;
}

// ---- Set-ups and the screen ---------------------------------------------------

namespace {

void fill_minus_one(board_array& board) {
  for (board_word& w : board.w) w = kNoPiece;
}

// Neither draws nor slides; the set-up functions draw the finished board once at the end.
void from_box(board_array& board, int side, int kind, int file, int rank) {
  (void)view_move_piece(board, make_piece(side, kind, 0), file, rank, kPlaceSquare, 0, 0, kPlaceBox,
                        0, 0);
}

}  // namespace

void set_even_game(board_array& board, int draw) {
  fill_minus_one(board);
  struct start {
    int kind, file, rank;
  };
  // The first player's pieces; the second player's stand on the mirror squares.
  constexpr start kFirst[] = {{kBishop, 8, 8}, {kRook, 2, 8},   {kKing, 5, 9},   {kGold, 6, 9},
                              {kGold, 4, 9},   {kSilver, 7, 9}, {kSilver, 3, 9}, {kKnight, 2, 9},
                              {kKnight, 8, 9}, {kLance, 9, 9},  {kLance, 1, 9}};
  for (int side = 0; side < 2; ++side) {
    for (const start& p : kFirst) {
      // Turning the board round maps file and rank to 10 minus each, so the bishop on 8, 8 gives
      // the other side's on 2, 2.
      const int file = side == 0 ? p.file : 10 - p.file;
      const int rank = side == 0 ? p.rank : 10 - p.rank;
      from_box(board, side, p.kind, file, rank);
    }
    for (int file = 1; file <= 9; ++file) from_box(board, side, kPawn, file, side == 0 ? 7 : 3);
  }
  if (draw == 1) draw_board(board);
}

void set_all_on_stand(board_array& board, int draw) {
  fill_minus_one(board);
  struct group {
    int kind, count;
  };
  // Forty pieces with both kings, all given to side 1 one at a time so that board_move_piece
  // builds the stand entries.
  constexpr group kPieces[] = {{kPawn, 18}, {kKing, 2},   {kRook, 2},   {kBishop, 2},
                               {kGold, 4},  {kSilver, 4}, {kKnight, 4}, {kLance, 4}};
  for (const group& g : kPieces)
    for (int i = 0; i < g.count; ++i)
      (void)view_move_piece(board, make_piece(1, g.kind, 0), 0, 1, kPlaceStand, 0, 0, kPlaceBox, 0,
                            0);
  if (draw == 1) draw_board(board);
}

void setup_board_pointer() {
  const settings& s = g_settings;
  mouse_set_shape(kBoardPointerHotX, kBoardPointerHotY, kBoardPointer.data());
  mouse_set_screen(s.M_screen);
  mouse_set_sense(s.M_sense);
  mouse_set_ratio(6, 8);
}

// A nonzero status from an earlier step is handed back before anything is touched. Otherwise the
// result is that of loading the fonts, and the label is drawn whatever that result is.
int setup_board_screen(int status) {
  if (status != 0) return status;
  setup_board_pointer();
  draw_board_screen();
  evt_set_clip(0, 0, 639, 399);
  // The middle of the small box that draw_board_screen draws at the top right.
  mouse_set_pos(619, 23);
  // Matches the empty board just drawn, so later calls compare against what is on the screen.
  fill_minus_one(view_board);
  const int fonts = scr_load_fonts();
  draw_side_label(board_reversed, 0);
  return fonts;
}

// ---- Slide animation ----------------------------------------------------------------

void save_piece_bg(int x, int y, std::uint8_t* buffer) {
  (void)gr_get_image(x - 20, y - 20, x + 18, y + 18, buffer, kSlideBufferBytes);
}

// x and y must be those given to save_piece_bg, or the pixels land in the wrong place.
void restore_piece_bg(int x, int y, const std::uint8_t* buffer) {
  (void)gr_put_image(x - 20, y - 20, buffer, kSlideBufferBytes, 0, 0, 0, 0);
}

namespace {

// Position and background are kept per page, because during a slide the two pages show different
// frames.
struct slide_state {
  int piece = kNoPiece;
  int x[2] = {0, 0}, y[2] = {0, 0};
  std::uint8_t buffer[2][kSlideBufferBytes] = {};
};

void draw_slide_piece(const slide_state& s, int x, int y) { put_glyph(x - 20, y - 20, s.piece); }

void start_slide(slide_state& s, int x, int y) {
  // The page in use comes last, so it stays selected and alone receives the piece. The other page
  // has its background saved too, which makes its first restore in the loop harmless.
  for (int page : {1 - g_page, g_page}) {
    gr_access_page(page);
    save_piece_bg(x, y, s.buffer[page]);
    s.x[page] = x;
    s.y[page] = y;
  }
  draw_slide_piece(s, x, y);
}

// One coordinate's step: towards the destination, never past it.
int step_towards(int p, int d, int to) {
  // At 95 with a step of 11 and a target of 100, next is 106 and the result is 100.
  const int next = p + d;
  return d >= 0 ? (next > to ? to : next) : (next < to ? to : next);
}

// One more than the quotient, away from zero, so the step is never 0 and the target is reached
// within steps frames. From 100 to 200 in 30 steps, 3 becomes 4 and the slide takes 25 frames.
// steps must not be 0.
int step_length(int to, int from, int steps) {
  const int q = (to - from) / steps;
  return to >= from ? q + 1 : q - 1;
}

}  // namespace

// Coordinates are centres. Afterwards neither page holds the piece, so the caller draws it at its
// destination. The pointer is shown between frames and at the end only when pointer is 1.
void slide_piece(int piece, int to_x, int to_y, int from_x, int from_y, int steps, int pointer) {
  mouse_hide();
  // No steps, or a negative Komaspeed: nothing is animated (a negative step
  // count would send the piece away from its destination for ever).
  if (steps > 0) {
    const int dx = step_length(to_x, from_x, steps);
    const int dy = step_length(to_y, from_y, steps);
    // Static, so one slide's state is shared by all calls; start_slide sets both pages anew each
    // time.
    static slide_state s;
    s.piece = piece;
    int page = g_page;
    start_slide(s, from_x, from_y);
    int frames = 0;
    while (s.x[page] != to_x || s.y[page] != to_y) {
      if (pointer == 1) mouse_show();
      con_delay(g_settings.Dspcounter);
      if (pointer == 1) mouse_hide();
      const int other = page;
      page = 1 - page;
      gr_access_page(page);
      // The hidden page still holds the frame before the shown one, so its own old position is
      // restored, while the new one is counted from the page on display.
      restore_piece_bg(s.x[page], s.y[page], s.buffer[page]);
      s.x[page] = step_towards(s.x[other], dx, to_x);
      s.y[page] = step_towards(s.y[other], dy, to_y);
      // The background must be saved before the piece is drawn, or the glyph itself would be
      // stored and left as a trail.
      save_piece_bg(s.x[page], s.y[page], s.buffer[page]);
      draw_slide_piece(s, s.x[page], s.y[page]);
      // The page is displayed only once its frame is complete.
      gr_display_page(page);
      ++frames;
    }
    restore_piece_bg(s.x[page], s.y[page], s.buffer[page]);
    gr_access_page(1 - page);
    restore_piece_bg(s.x[1 - page], s.y[1 - page], s.buffer[1 - page]);
    gr_access_page(page);
    // An odd number of frames ends on the other page: 25 frames from page 0 finish on page 1.
    g_page = page;
    if (g_slide_observer != nullptr) g_slide_observer({piece, from_x, from_y, to_x, to_y, frames});
  }
  if (pointer == 1) mouse_show();
}

// ---- The carried piece -------------------------------------------------------------

namespace {

// One position is enough here, since both pages show the piece at the same place; the pixels
// beneath are still kept per page.
struct carried_state {
  int piece = kNoPiece;
  int x = 0, y = 0;
  std::uint8_t buffer[2][kSlideBufferBytes] = {};
};
carried_state g_carried;

}  // namespace

int view_place_at(int x, int y, int& a, int& b) { return pixel_to_place(x, y, a, b); }

void view_place_centre(int a, int b, int place, int& x, int& y) {
  place_to_pixel(a, b, place, x, y);
  x += 20;
  y += 20;
}

// Call it before changing the screen under the carried piece; a later call would put the old
// pixels back over the change. A second call does nothing, as the piece is reset to kNoPiece.
void carry_erase() {
  if (g_carried.piece == kNoPiece) return;
  view_detail::pointer_hidden hidden;
  const int page = g_page;
  for (int p : {1 - page, page}) {
    gr_access_page(p);
    restore_piece_bg(g_carried.x, g_carried.y, g_carried.buffer[p]);
  }
  g_carried.piece = kNoPiece;
}

void carry_draw(int piece, int x, int y) {
  if (piece == kNoPiece) {
    carry_erase();
    return;
  }
  // An unchanged piece and position need no redraw, which avoids flicker while the pointer rests.
  if (piece == g_carried.piece && x == g_carried.x && y == g_carried.y) return;
  view_detail::pointer_hidden hidden;
  // The old picture must go before the new background is saved; where the two overlap, the buffer
  // would otherwise keep part of the old glyph.
  carry_erase();
  const int page = g_page;
  for (int p : {1 - page, page}) {
    gr_access_page(p);
    save_piece_bg(x, y, g_carried.buffer[p]);
    put_glyph(x - 20, y - 20, piece);
  }
  g_carried.piece = piece;
  g_carried.x = x;
  g_carried.y = y;
}

int carry_piece() { return g_carried.piece; }

}  // namespace mox
