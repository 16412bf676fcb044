// The board view: the 640x400 board screen of the graphical programs (the
// board with its grid, the two piece stands with the count of each kind in
// hand, the piece box and the side label), the position shown on it
// (view_board), and drawing twins of the board-array primitives that change
// the board and the screen together, sliding a moving piece across.
//
// Screen elements (every one drawn on both graphics pages):
//
//   element                  pixels                                colours (settings)
//   background               filled box 0,32-639,399               border Backframe, fill Backclr
//   board                    bevel 135,32-503,399, edges 1x1       Banfcclr / Banfdclr, face Banclr
//   grid                     box 139,35-499,395, lines every 40    Banframe
//   star points              radius 2 at (259|379, 155|275)        Banframe
//   first player's stand     bevel 508,216-632,399, edges 3x3      Daifcclr / Daifdclr, face Daiclr
//   second player's stand    bevel 6,32-130,215, edges 3x3         as the first player's
//   piece box                bevel 607,16-632,30, edges 2x2        Kboxfcclr / Kboxfdclr, face
//   Kboxclr side label               text at (512, 192)                    Backmjclr on Backclr
//   empty square             the square's 39x39 cell               Banclr
//   empty stand slot         the slot's 39x39 cell                 Daiclr
//   piece                    its glyph at the place's top-left     Banclr transparent
//   hand count of slot s     16x16 below (first player) or above   digits Sujiclr on Daiclr;
//                            (second player) the slot; 2..9 a      0 and 1 clear it
//                            digit, 0 and 1 nothing
//
// Places are given as in core/board_ops.h: (a, b, place) with place 0 a
// square (file a, rank b), 1 a stand slot (slot a, side b), 2 the box.
// Every changing operation takes `draw`: 1 redraws what changed on the
// screen, 0 changes the board only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/board_array.h"

namespace mox {

// The position on the screen, held for the program's run.
extern board_array view_board;
// 1 while the board is shown turned by 180 degrees.
extern std::int16_t board_reversed;

// The page in use: drawing goes to it first, then to the other page. The
// slide animation changes it (it ends on the page it showed last).
[[nodiscard]] int view_page();
void view_set_page(int page);

// The board screen's pointer: hot spot (7, 0) and the 64-byte image handed
// to the driver (16 words of screen mask, 16 of cursor mask, each word the
// two bytes in their order, the first the left eight pixels).
inline constexpr int kBoardPointerHotX = 7;
inline constexpr int kBoardPointerHotY = 0;
extern const std::array<std::uint16_t, 32> kBoardPointer;

// The background buffer of one page during a slide: the 39x39 area under
// the piece as an image block of the colour mode in force (at most 784
// bytes).
inline constexpr std::size_t kSlideBufferBytes = 787;

// ---- Drawing only (the board array is read, never changed) --------------------

void draw_board_screen();
void draw_board_frame();
void draw_lower_stand();
void draw_upper_stand();
// Empties a square or a stand slot: its whole 39x39 cell, so that no edge
// of the glyph that stood there is left behind (a square gets back the
// corners of the star points that reach into it).
void erase_place(int a, int b, int place);
// Draws the piece (nothing for -1) on a square, or on a stand slot as the
// unpromoted glyph of its kind for the stand's side.
void draw_place_piece(int a, int b, int place, int piece);
void draw_hand_count(int slot, int side, int count);
// which 0 the first player's stand, 1 the second's, 2 both: every slot
// erased, its glyph drawn when it holds an entry, and its count drawn.
void draw_hands(const board_array& board, int which);
// Every square (rank 9 up to rank 1, files 1 to 9 in a rank), then both hands.
void draw_board(const board_array& board);
// The label of the lower-right stand: "先手", "後手" (games) or "攻方",
// "受方" (mate problems, problem = 1), by problem * 2 + reversed.
void draw_side_label(int reversed, int problem);

// ---- Changing a board and the screen --------------------------------------

// Twins of board_take, board_put, hand_add, hand_take, board_move_piece,
// board_apply_move and board_undo_move of core/board_ops.h: the same rules
// and results; with draw 1 what changed is redrawn.
board_word view_take(board_array& board, board_word piece, int a, int b, int place, int draw);
int view_put(board_array& board, board_word piece, int a, int b, int place, int draw);
int view_hand_add(board_array& board, board_word piece, int slot, int side, int draw);
board_word view_hand_take(board_array& board, board_word piece, int slot, int side, int draw);
// With draw 1 and slide not 0 the piece slides from the centre of its
// source to the centre of its destination in Komaspeed steps (slide 2:
// Komaspeed / 4); a hand place is the slot the piece really leaves or lands
// in. A refused move draws nothing.
int view_move_piece(board_array& board, board_word piece, int to_a, int to_b, int to_place,
                    int from_a, int from_b, int from_place, int draw, int slide);
// A captured piece first slides to the mover's stand, then the mover slides.
int view_apply_move(board_array& board, const move_record& move, int draw, int slide);
// The mover slides back, then a captured piece slides from the stand to its square.
int view_undo_move(board_array& board, const move_record& move, int draw, int slide);

// ---- Set-ups and the screen ------------------------------------------------

// The even-game start (word 120 left -1: the side to move is not set);
// draw 1 redraws the whole board.
void set_even_game(board_array& board, int draw);
// An empty board with all 40 pieces on the second player's stand (the start
// of a composed mate problem).
void set_all_on_stand(board_array& board, int draw);
// The pointer image, driver settings (M_screen, M_sense, ratio 6, 8), range
// 0,0-639,399 and position (619, 23) of the board screen.
void setup_board_pointer();
// A non-zero status is returned at once. Otherwise: the board pointer, the
// board screen, view_board emptied, the fonts loaded (their result is
// returned) and the side label.
[[nodiscard]] int setup_board_screen(int status);

// ---- Slide animation ----------------------------------------------------------

void save_piece_bg(int x, int y, std::uint8_t* buffer);
void restore_piece_bg(int x, int y, const std::uint8_t* buffer);
// Slides the piece from the point `from` to `to` (centres) in frames of
// (distance / steps + 1) pixels, shown on the two pages in turn, waiting
// Dspcounter units between frames. steps 0 or below animates nothing. The
// pointer is hidden meanwhile; with pointer 1 it is shown during each wait
// and at the end, with pointer 0 it is left hidden for the caller.
void slide_piece(int piece, int to_x, int to_y, int from_x, int from_y, int steps, int pointer);

// The place under a pixel as (a, b, place) with place 0 a square, 1 a stand
// slot, 2 the box, -1 nothing; and the centre pixel of a place.
[[nodiscard]] int view_place_at(int x, int y, int& a, int& b);
void view_place_centre(int a, int b, int place, int& x, int& y);

// A carried piece under the pointer: drawn centred on (x, y) on both pages
// over the background it covers, which is kept and put back when it moves
// on or is taken away. Drawing it again moves it (a new piece code changes
// the glyph). The pointer is hidden meanwhile.
void carry_draw(int piece, int x, int y);
void carry_erase();
// The piece being carried, or -1 when none is drawn.
[[nodiscard]] int carry_piece();

// What one slide did, for tests that watch the animation.
struct slide_report {
  int piece;
  int from_x, from_y, to_x, to_y;
  int frames;
};
// Called at the end of every slide_piece that animated; null: nobody.
void set_slide_observer(void (*observer)(const slide_report& report));

}  // namespace mox
