// Showing a game on the board screen and registering it in a window of its
// own, on the headless machine with a scratch database.
#include "core/view/game_view.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/board_ops.h"
#include "core/board_reversal.h"
#include "core/game_tables.h"
#include "core/view/move_window.h"
#include "screen/windows.h"
#include "tests/core/game_db_fixture.h"
#include "tests/core/game_fixture.h"
#include "tests/view/view_fixture.h"

namespace mox {
namespace {

// A file that cannot be opened gives an empty string, so a screen text that was never written
// shows up as a failed search.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Plain literals here hold Shift-JIS bytes, while the screen dumps are searched as UTF-8. Since
// C++20 a u8 literal is made of char8_t, hence the cast.
std::string u8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

class ShowGame : public ::testing::Test {
 protected:
  void SetUp() override {
    view_fixture::start_board_screen();
    ASSERT_EQ(movewin_open("指し手", 4, 0), 0);
  }
  void TearDown() override {
    movewin_close();
    // The flag is global, and the turned case leaves it at 1; the next test would start with a
    // reversed board.
    board_reversed = 0;
  }
};

TEST_F(ShowGame, WithoutAGameShowsTheEvenStartFirstToMove) {
  movewin_show_move("先手７六歩", 1);
  game_record* game = show_game(nullptr);
  ASSERT_NE(game, nullptr);
  board_array even;
  set_even_game(even, 0);
  even.w[kSideToMoveWord] = 0;
  for (int w = 0; w < kBoardWords; ++w) EXPECT_EQ(view_board.w[w], even.w[w]) << w;
  EXPECT_EQ(game->count, 0);
  EXPECT_STREQ(movewin_line(0), "手番：先　手");
  EXPECT_STREQ(movewin_line(1), "");
  EXPECT_STREQ(movewin_line(2), "");
  // Given null, show_game hands back a game of its own making, which the caller has to free.
  game_free(game);
}

// The game's board is shown as it is, or turned when the board is shown
// reversed; the picture is that of the board drawn afresh.
TEST_F(ShowGame, ShowsTheBoardUprightOrTurned) {
  game_record* game = fixture::random_game(17, 31);
  ASSERT_NE(game, nullptr);
  for (int reversed : {0, 1}) {
    SCOPED_TRACE(reversed);
    board_reversed = static_cast<std::int16_t>(reversed);
    // The same pointer comes back, so both passes share one game and a single game_free after the
    // loop is enough.
    ASSERT_EQ(show_game(game), game);
    board_array want;
    reverse_board(want, game->board, reversed);
    for (int w = 0; w < kBoardWords; ++w) ASSERT_EQ(view_board.w[w], want.w[w]) << w;
    // Taken before the expected board is drawn over the same screen: if show_game left a stale or
    // missing piece, the second drawing changes the bytes.
    const probe::snapshot shown = probe::take();
    draw_board(want);
    EXPECT_TRUE(probe::take().bytes == shown.bytes);
    // The turn text is checked against the game's own board, not the turned copy, as reversing the
    // view must not change whose move it is.
    EXPECT_STREQ(movewin_line(0),
                 game->board.w[kSideToMoveWord] == 0 ? "手番：先　手" : "手番：後　手");
  }
  game_free(game);
}

class RegisterInWindow : public fixture::GameDb {
 protected:
  void SetUp() override {
    fixture::GameDb::SetUp();
    // With the tables closed, registration has to open them itself through database_dir; the tests
    // call open_all again before they count rows.
    close_all();
    database_dir = dir_;
    registration_stamp_override = "20260102030405";
    shown_ = dir_ + "/shown.txt";
  }
  void TearDown() override {
    registration_stamp_override.clear();
    database_dir.clear();
    // Disarms the allocation fault even when a test ends early, so it cannot hit a later test's
    // window.
    win_alloc_fault(0);
    fixture::GameDb::TearDown();
  }
  // A screen whose script keeps the window's text, then clicks.
  void start(bool with_click = true) {
    // The text is saved before the click because the click ends the wait, after which the window
    // is gone.
    view_fixture::start_board_screen(
        3, with_click ? "wait 50\ntext " + shown_ + "\nclick L 300 300\n" : std::string());
  }
  std::string shown_;
};

TEST_F(RegisterInWindow, RegistersAndWaitsForAClick) {
  start();
  game_record* game = fixture::random_game(8, 12, 4);
  ASSERT_NE(game, nullptr);
  set_header_text(game->header.players, 29, "Sente-Gote");
  // Starts at -1 so that a number of 0 or more can only come from the registration.
  std::int32_t number = -1;
  EXPECT_EQ(register_game_in_window(*game, names_from_header(game->header), number, false), 0);
  ASSERT_GE(number, 0);
  char line[64];
  // The message shows the number padded to six digits, so 12 is searched for as 000012.
  std::snprintf(line, sizeof line, "%06ld", static_cast<long>(number));
  const std::string text = slurp(shown_);
  EXPECT_NE(text.find(u8(u8"対局 Sente-Gote (対局番号=") + line + u8(u8")を新規登録しました。")),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(u8(u8"マウス釦、または何かキーを押してください。")), std::string::npos);
  // The window is gone again, and the game is in the tables.
  EXPECT_EQ(pc98_text_dump().find(u8(u8"新規登録")), std::string::npos);
  open_all();
  EXPECT_EQ(fixture::rows_of(b_).size(), 1u);
  game_free(game);
}

TEST_F(RegisterInWindow, RefusalsAreShownWithTheBell) {
  start();
  game_record* game = fixture::random_game(8, 4);
  ASSERT_NE(game, nullptr);
  // The hyphen divides the two players' names; nothing follows it here, so the second name is
  // empty and the game is refused.
  set_header_text(game->header.players, 29, "Sente-");
  const int bells = pc98_bell_count();
  // Starts at 0, so the -1 expected below shows that a refusal overwrites the caller's number.
  std::int32_t number = 0;
  EXPECT_EQ(register_game_in_window(*game, names_from_header(game->header), number, false), 1);
  EXPECT_EQ(number, -1);
  EXPECT_GT(pc98_bell_count(), bells);
  EXPECT_NE(slurp(shown_).find(u8(u8"対局者が空では登録出来ません。")), std::string::npos);
  open_all();
  EXPECT_TRUE(fixture::rows_of(b_).empty());
  game_free(game);
}

TEST_F(RegisterInWindow, TablesThatDoNotOpenAreReported) {
  start();
  // Only the database path moves to a directory that does not exist; shown_ was built in SetUp and
  // still points into the scratch directory.
  database_dir = dir_ + "/nowhere";
  game_record* game = fixture::random_game(8, 4);
  ASSERT_NE(game, nullptr);
  set_header_text(game->header.players, 29, "Sente-Gote");
  std::int32_t number = 0;
  EXPECT_EQ(register_game_in_window(*game, names_from_header(game->header), number, false), 1);
  EXPECT_NE(slurp(shown_).find(u8(u8"MOXDB_A(") + dir_ + u8(u8"/nowhere/MOXDB_A) オープンエラー")),
            std::string::npos);
  game_free(game);
}

// No window: nothing registered and no wait (the script has no click; a
// wait would end the run).
TEST_F(RegisterInWindow, NoWindowNoRegistration) {
  start(false);
  game_record* game = fixture::random_game(8, 4);
  ASSERT_NE(game, nullptr);
  set_header_text(game->header.players, 29, "Sente-Gote");
  // Armed after the board screen is up, so the first allocation to fail is one made during the
  // registration call.
  win_alloc_fault(1);
  std::int32_t number = 0;
  EXPECT_EQ(register_game_in_window(*game, names_from_header(game->header), number, false), 1);
  win_alloc_fault(0);
  open_all();
  EXPECT_TRUE(fixture::rows_of(b_).empty());
  game_free(game);
}

}  // namespace
}  // namespace mox
