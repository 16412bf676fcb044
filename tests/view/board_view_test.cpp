// The board view on the headless machine: the board screen against its
// geometry, pieces and hand counts against the font images, the drawing
// twins against the board primitives and a full redraw, and the slide.
#include "core/view/board_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/board_ops.h"
#include "core/board_reversal.h"
#include "screen/input.h"
#include "tests/core/game_fixture.h"
#include "tests/view/view_fixture.h"

namespace mox {
namespace {

using view_fixture::count_mismatches;
using view_fixture::glyph_mismatches;
using view_fixture::not_colour;

class BoardView : public ::testing::Test {
 protected:
  void SetUp() override {
    view_fixture::start_board_screen();
    set_slide_observer(nullptr);
  }
  void TearDown() override { set_slide_observer(nullptr); }
};

std::vector<slide_report> g_slides;
void record_slide(const slide_report& r) { g_slides.push_back(r); }

// Places of the view operations, and the top-left pixels of the board
// screen's squares and stand slots.
constexpr int kSquare = 0;
constexpr int kStand = 1;
void square_origin(int file, int rank, int& x, int& y) {
  x = 500 - 40 * file;
  y = 40 * rank - 4;
}
void slot_origin(int slot, int side, int& x, int& y) {
  const int col = (slot - 1) % 3, row = (slot - 1) / 3;
  x = side == 0 ? 511 + col * 40 : 89 - col * 40;
  y = side == 0 ? 221 + row * 57 : 172 - row * 57;
}

TEST_F(BoardView, ScreenElementsStandWhereTheGeometrySays) {
  const settings& s = g_settings;
  // The colours told apart below must differ in this mode.
  ASSERT_NE(s.Backclr, s.Banclr);
  ASSERT_NE(s.Banclr, s.Banframe);
  ASSERT_NE(s.Daiclr, s.Backclr);
  ASSERT_NE(s.Kboxclr, s.Backclr);
  struct {
    int x, y, colour;
    const char* what;
  } points[] = {
      {0, 32, s.Backframe, "background border"},
      {3, 300, s.Backclr, "background"},
      {320, 33, s.Banclr, "board face above the grid"},
      {139, 200, s.Banframe, "grid left edge"},
      {499, 200, s.Banframe, "grid right edge"},
      {300, 35, s.Banframe, "grid top edge"},
      {300, 395, s.Banframe, "grid bottom edge"},
      {179, 60, s.Banframe, "vertical line"},
      {459, 60, s.Banframe, "last vertical line"},
      {150, 75, s.Banframe, "horizontal line"},
      {150, 355, s.Banframe, "last horizontal line"},
      {150, 60, s.Banclr, "inside a square"},
      {259, 155, s.Banframe, "star point"},
      {380, 276, s.Banframe, "star point"},
      {508, 300, s.Daifcclr, "lower stand left edge"},
      {632, 300, s.Daifdclr, "lower stand right edge"},
      {570, 300, s.Daiclr, "lower stand face"},
      {60, 100, s.Daiclr, "upper stand face"},
      {6, 100, s.Daifcclr, "upper stand left edge"},
      {620, 23, s.Kboxclr, "piece box face"},
      {607, 23, s.Kboxfcclr, "piece box left edge"},
      {505, 100, s.Backclr, "between board and stand"},
  };
  for (const auto& p : points) {
    SCOPED_TRACE(p.what);
    for (int page = 0; page < kPages; ++page) EXPECT_EQ(probe::colour_at(page, p.x, p.y), p.colour);
  }
  // The menu rows above the board screen are not touched.
  EXPECT_EQ(not_colour(0, 0, 639, 15, 0), 0);
}

// The erase of an empty square covers its whole 39x39 cell (every pixel a
// glyph can set) and gives back exactly the empty board screen there: the
// grid lines around it and the corners of the star points that reach in.
TEST_F(BoardView, EmptySquareEraseCoversTheWholeCell) {
  const probe::snapshot pristine = probe::take();
  const int dirt = g_settings.Banclr == 1 ? 2 : 1;
  auto dirty = [&](int x, int y) {
    for (int page = 0; page < kPages; ++page)
      for (int py = y; py <= y + 38; ++py)
        for (int px = x; px <= x + 38; ++px) probe::set_colour(page, px, py, dirt);
  };
  for (auto [file, rank] : {std::pair{5, 5}, {6, 4}, {7, 3}, {4, 7}, {3, 6}, {1, 9}}) {
    SCOPED_TRACE(testing::Message() << file << "-" << rank);
    int x, y;
    square_origin(file, rank, x, y);
    dirty(x, y);
    erase_place(file, rank, kSquare);
    EXPECT_EQ(not_colour(x + 3, y + 3, x + 35, y + 35, g_settings.Banclr), 0);
    EXPECT_TRUE(probe::take().bytes == pristine.bytes);
  }
  int x, y;
  slot_origin(5, 0, x, y);
  dirty(x, y);
  erase_place(5, 0, kStand);
  EXPECT_EQ(not_colour(x, y, x + 38, y + 38, g_settings.Daiclr), 0);
  EXPECT_TRUE(probe::take().bytes == pristine.bytes);
}

TEST_F(BoardView, PiecesAreTheirGlyphsOnSquaresAndStands) {
  int x, y;
  square_origin(7, 5, x, y);
  draw_place_piece(7, 5, kSquare, 171);  // the second player's promoted pawn
  EXPECT_EQ(glyph_mismatches(x, y, 171, g_settings.Banclr), 0);
  // On a stand: the unpromoted glyph of the kind, for the stand's side.
  slot_origin(4, 1, x, y);
  draw_place_piece(4, 1, kStand, 21);
  EXPECT_EQ(glyph_mismatches(x, y, 120, g_settings.Daiclr), 0);
  // -1 draws nothing.
  const probe::snapshot before = probe::take();
  draw_place_piece(3, 3, kSquare, -1);
  EXPECT_EQ(probe::take().bytes, before.bytes);
}

// Counts 1 to 9 beside a slot of either stand: no digit for 1, the digit of
// the stand's set for 2..9.
TEST_F(BoardView, HandCountsOneToNine) {
  struct {
    int side, count_x, count_y;
  } stands[] = {{0, 521, 259}, {1, 102, 157}};
  for (const auto& st : stands) {
    board_array board;
    board_clear(board);
    for (int count = 1; count <= 9; ++count) {
      SCOPED_TRACE(testing::Message() << "side " << st.side << " count " << count);
      ASSERT_EQ(view_hand_add(board, make_piece(st.side, kPawn, 0), 0, st.side, 1), kBoardOk);
      EXPECT_EQ(board.w[kHandBase[st.side] + 2], st.side * 100 + 70 + count);
      int x, y;
      slot_origin(2, st.side, x, y);
      EXPECT_EQ(glyph_mismatches(x, y, make_piece(st.side, kPawn, 0), g_settings.Daiclr), 0);
      // Pawns are counted in slot 2, the second column of the stand's first row.
      EXPECT_EQ(count_mismatches(st.count_x + (st.side == 0 ? 40 : -40), st.count_y, st.side,
                                 count >= 2 ? count : -1),
                0);
    }
    // A tenth pawn opens slot 3 with its own glyph and no digit.
    ASSERT_EQ(view_hand_add(board, make_piece(st.side, kPawn, 0), 0, st.side, 1), kBoardOk);
    int x, y;
    slot_origin(3, st.side, x, y);
    EXPECT_EQ(glyph_mismatches(x, y, make_piece(st.side, kPawn, 0), g_settings.Daiclr), 0);
    EXPECT_EQ(count_mismatches(st.count_x + (st.side == 0 ? 80 : -80), st.count_y, st.side, -1), 0);
    // Taking pawns back down to one clears the digit again.
    for (int i = 0; i < 9; ++i)
      ASSERT_GE(view_hand_take(board, make_piece(st.side, kPawn, 0), 0, st.side, 1), 0);
    EXPECT_EQ(board.w[kHandBase[st.side] + 2], st.side * 100 + 71);
    EXPECT_EQ(board.w[kHandBase[st.side] + 3], kNoPiece);
    EXPECT_EQ(not_colour(x, y, x + 38, y + 38, g_settings.Daiclr), 0);
    EXPECT_EQ(count_mismatches(st.count_x + (st.side == 0 ? 40 : -40), st.count_y, st.side, -1), 0);
  }
}

TEST_F(BoardView, EvenGameAndAllOnStandSetUps) {
  board_array b;
  set_even_game(b, 0);
  const board_word rank1[9] = {160, 150, 140, 130, 100, 130, 140, 150, 160};  // files 9 .. 1
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(b.w[(9 - i) * 10 + 1], rank1[i]);
    EXPECT_EQ(b.w[(9 - i) * 10 + 9], rank1[i] - 100);
    EXPECT_EQ(b.w[(9 - i) * 10 + 3], 170);
    EXPECT_EQ(b.w[(9 - i) * 10 + 7], 70);
  }
  EXPECT_EQ(b.w[82], 110);
  EXPECT_EQ(b.w[22], 120);
  EXPECT_EQ(b.w[28], 10);
  EXPECT_EQ(b.w[88], 20);
  for (int i = 100; i <= 120; ++i) EXPECT_EQ(b.w[i], -1) << i;

  set_all_on_stand(b, 0);
  for (int f = 1; f <= 9; ++f)
    for (int r = 1; r <= 9; ++r) EXPECT_EQ(b.w[f * 10 + r], -1);
  const board_word hand[9] = {102, 179, 179, 112, 122, 134, 144, 154, 164};
  for (int s = 1; s <= 9; ++s) {
    EXPECT_EQ(b.w[110 + s], hand[s - 1]) << s;
    EXPECT_EQ(b.w[100 + s], -1) << s;
  }
  EXPECT_EQ(b.w[120], -1);
}

// Moves drawn one by one (captures, drops, promotions of random legal
// games) leave exactly the picture of a full redraw of the final board, and
// the board of the board primitives; undoing them all gives the start back.
TEST_F(BoardView, IncrementalDrawingMatchesAFullRedraw) {
  for (unsigned seed : {3u, 11u, 29u}) {
    SCOPED_TRACE(seed);
    game_record* game = fixture::random_game(seed, 120);
    ASSERT_NE(game, nullptr);
    board_array start;
    set_even_game(start, 0);
    board_array shown = start;
    board_array model = start;
    draw_board(shown);
    const probe::snapshot start_picture = probe::take();
    for (int i = 0; i < game->count; ++i) {
      ASSERT_EQ(view_apply_move(shown, game->moves[i].move, 1, 0), kBoardOk) << i;
      ASSERT_EQ(board_apply_move(model, game->moves[i].move), kBoardOk) << i;
    }
    for (int w = 0; w < kBoardWords; ++w) ASSERT_EQ(shown.w[w], model.w[w]) << w;
    const probe::snapshot incremental = probe::take();
    draw_board(shown);
    EXPECT_TRUE(probe::take().bytes == incremental.bytes);
    for (int i = game->count - 1; i >= 0; --i)
      ASSERT_EQ(view_undo_move(shown, game->moves[i].move, 1, 0), kBoardOk) << i;
    EXPECT_TRUE(probe::take().bytes == start_picture.bytes);
    game_free(game);
  }
}

// A capture with drawing and slide shows two slides: the captured piece to
// the stand slot where it lands, then the mover. Slide 0 or draw 0: none.
TEST_F(BoardView, CaptureSlidesToTheSlotWhereThePieceLands) {
  set_slide_observer(record_slide);
  g_settings.Komaspeed = 8;
  g_settings.Dspcounter = 1;
  struct {
    const char* what;
    board_word pawns_in_hand;  // entry of the mover's slot 2 before the move, -1 none
    board_word captured;
    int from_file, from_rank, to_file, to_rank;
    int landing_slot;
  } cases[] = {
      {"bishop into an empty hand", -1, 120, 8, 8, 2, 2, 4},
      {"pawn into an empty hand", -1, 170, 8, 8, 3, 3, 2},
      {"pawn beside nine pawns", 79, 170, 8, 8, 3, 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    board_array b;
    set_even_game(b, 0);
    b.w[102] = c.pawns_in_hand;
    draw_board(b);
    move_record m;
    make_move_record(m, c.from_file, c.from_rank, 0, 20, c.to_file, c.to_rank, 0, 20, c.captured);
    g_slides.clear();
    ASSERT_EQ(view_apply_move(b, m, 1, 1), kBoardOk);
    ASSERT_EQ(g_slides.size(), 2u);
    int x, y;
    square_origin(c.to_file, c.to_rank, x, y);
    EXPECT_EQ(g_slides[0].from_x, x + 20);
    EXPECT_EQ(g_slides[0].from_y, y + 20);
    slot_origin(c.landing_slot, 0, x, y);
    EXPECT_EQ(g_slides[0].to_x, x + 20);
    EXPECT_EQ(g_slides[0].to_y, y + 20);
    EXPECT_EQ(piece_kind_of(static_cast<board_word>(b.w[100 + c.landing_slot])),
              piece_kind_of(c.captured));
    square_origin(c.from_file, c.from_rank, x, y);
    EXPECT_EQ(g_slides[1].from_x, x + 20);
    EXPECT_EQ(g_slides[1].from_y, y + 20);
    EXPECT_EQ(g_slides[1].piece, 20);
    EXPECT_GT(g_slides[0].frames, 0);
    EXPECT_GT(g_slides[1].frames, 0);
    // Undone with slide: the mover slides back first, then the captured
    // piece leaves the same slot.
    g_slides.clear();
    ASSERT_EQ(view_undo_move(b, m, 1, 1), kBoardOk);
    ASSERT_EQ(g_slides.size(), 2u);
    EXPECT_EQ(g_slides[0].to_x, x + 20);
    EXPECT_EQ(g_slides[0].to_y, y + 20);
    slot_origin(c.landing_slot, 0, x, y);
    EXPECT_EQ(g_slides[1].from_x, x + 20);
    EXPECT_EQ(g_slides[1].from_y, y + 20);
    square_origin(c.to_file, c.to_rank, x, y);
    EXPECT_EQ(g_slides[1].to_x, x + 20);
    EXPECT_EQ(g_slides[1].to_y, y + 20);
  }

  board_array b;
  set_even_game(b, 0);
  move_record m;
  make_move_record(m, 8, 8, 0, 20, 2, 2, 0, 21, 120);
  g_slides.clear();
  board_array no_slide = b;
  ASSERT_EQ(view_apply_move(no_slide, m, 1, 0), kBoardOk);
  EXPECT_TRUE(g_slides.empty());
  const probe::snapshot before = probe::take();
  board_array no_draw = b;
  ASSERT_EQ(view_apply_move(no_draw, m, 0, 1), kBoardOk);
  EXPECT_TRUE(g_slides.empty());
  EXPECT_TRUE(probe::take().bytes == before.bytes) << "draw 0 must draw nothing";
  for (int w = 0; w < kBoardWords; ++w) EXPECT_EQ(no_draw.w[w], no_slide.w[w]);
}

int display_page_writes() {
  int n = 0;
  for (const auto& a : pc98_port_log())
    if (a.out && a.port == 0xA4) ++n;
  return n;
}

// 80 pixels in 20 steps: 5 pixels a frame, 16 frames shown; the background
// is back on both pages afterwards.
TEST_F(BoardView, SlideFramesAndBackground) {
  set_slide_observer(record_slide);
  g_settings.Dspcounter = 2;
  const probe::snapshot before = probe::take();
  g_slides.clear();
  const int counter = pc98_mouse().show_counter;
  pc98_trace_ports(true);
  slide_piece(20, 300 + 80, 200, 300, 200, 20, 1);
  EXPECT_EQ(display_page_writes(), 16);
  pc98_trace_ports(false);
  ASSERT_EQ(g_slides.size(), 1u);
  EXPECT_EQ(g_slides[0].frames, 16);
  EXPECT_TRUE(probe::take().bytes == before.bytes);
  EXPECT_EQ(pc98_mouse().show_counter, counter) << "pointer 1 shows the pointer again";

  // Diagonal and backwards: the longer direction decides (320 pixels at 17
  // a frame: 19 frames), nothing passes the destination.
  g_slides.clear();
  slide_piece(20, 150, 100, 470, 300, 20, 1);
  ASSERT_EQ(g_slides.size(), 1u);
  EXPECT_EQ(g_slides[0].frames, 19);
  EXPECT_TRUE(probe::take().bytes == before.bytes);
}

// No steps (Komaspeed 2 with slide 2) and a negative Komaspeed animate
// nothing, and the move is still made and drawn.
TEST_F(BoardView, NoStepsOrNegativeSpeedDoNotAnimate) {
  set_slide_observer(record_slide);
  struct {
    int speed, slide;
  } cases[] = {{2, 2}, {0, 1}, {-20, 1}, {-3, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "Komaspeed " << c.speed << " slide " << c.slide);
    g_settings.Komaspeed = static_cast<std::int16_t>(c.speed);
    board_array b;
    set_even_game(b, 0);
    draw_board(b);
    move_record m;
    make_move_record(m, 2, 7, 0, 70, 2, 6, 0, 70, -1);
    g_slides.clear();
    pc98_trace_ports(true);
    ASSERT_EQ(view_apply_move(b, m, 1, c.slide), kBoardOk);
    EXPECT_EQ(display_page_writes(), 0);
    pc98_trace_ports(false);
    EXPECT_TRUE(g_slides.empty());
    EXPECT_EQ(b.w[26], 70);
    int x, y;
    square_origin(2, 6, x, y);
    EXPECT_EQ(glyph_mismatches(x, y, 70, g_settings.Banclr), 0);
  }
  g_slides.clear();
  const int counter = pc98_mouse().show_counter;
  slide_piece(20, 300, 100, 100, 100, -5, 0);
  EXPECT_TRUE(g_slides.empty());
  EXPECT_EQ(pc98_mouse().show_counter, counter - 1) << "pointer 0 leaves the pointer hidden";
  mouse_show();
}

// The board turned and turned back shows the same picture; turned once the
// first player's king stands at the top as the other side's glyph.
TEST_F(BoardView, ReversalTwiceShowsTheSameBoard) {
  game_record* game = fixture::random_game(5, 40);
  ASSERT_NE(game, nullptr);
  view_board = game->board;
  draw_board(view_board);
  const probe::snapshot upright = probe::take();
  int reversed = 0;
  flip_board(view_board, reversed);
  draw_board(view_board);
  EXPECT_FALSE(probe::take().bytes == upright.bytes);
  flip_board(view_board, reversed);
  draw_board(view_board);
  EXPECT_EQ(reversed, 0);
  EXPECT_TRUE(probe::take().bytes == upright.bytes);
  game_free(game);

  board_array b;
  set_even_game(b, 0);
  flip_board(b, reversed);
  draw_board(b);
  int x, y;
  square_origin(5, 1, x, y);
  EXPECT_EQ(glyph_mismatches(x, y, 100, g_settings.Banclr), 0);
}

TEST_F(BoardView, SideLabels) {
  struct {
    int reversed, problem;
    const char* label;
  } cases[] = {{0, 0, "先手"}, {1, 0, "後手"}, {0, 1, "攻方"}, {1, 1, "受方"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    draw_side_label(c.reversed, c.problem);
    const probe::snapshot shown = probe::take();
    (void)gr_fill_box(512, 192, 543, 207, g_settings.Backclr, g_settings.Backclr);
    (void)gr_text(512, 192, c.label, 0, g_settings.Backmjclr, g_settings.Backclr);
    for (int y = 192; y < 208; ++y)
      for (int x = 512; x < 544; ++x)
        ASSERT_EQ(probe::colour_of(shown, 0, x, y), probe::colour_at(0, x, y)) << x << "," << y;
  }
}

TEST_F(BoardView, SetupWithAFailedStartDrawsNothing) {
  const probe::snapshot before = probe::take();
  EXPECT_EQ(setup_board_screen(1), 1);
  EXPECT_EQ(setup_board_screen(2), 2);
  EXPECT_TRUE(probe::take().bytes == before.bytes);
}

}  // namespace
}  // namespace mox
