// bookbank's screens in-process on the headless screen: a move entered in
// the walk's edit mode registered in the book (and none into a full game),
// a registration stopped with the right button, the book comments kept or
// replaced by a registration, and the number fields read wide.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bookbank/screens/bookbank_screens.h"
#include "core/view/board_view.h"
#include "core/view/game_view.h"
#include "gamebank/game_list.h"
#include "platform/pc98.h"
#include "screen/windows.h"
#include "tests/bookbank_screens/bookbank_fixture.h"

namespace mox {
namespace {

using bookbank_fixture::book_tables;
using bookbank_fixture::even_start;
using bookbank_fixture::move_of;
using gamebank_fixture::game_db;
using testing::u8s;

// Returns one row of the text screen, counted from 0, by stepping past that many newlines in the
// dump: text_row(1) starts after the first newline and ends before the second. The row has to
// exist, because a newline that isn't found gives npos, and npos + 1 is 0, which starts again at
// the top.
std::string text_row(int row) {
  const std::string dump = pc98_text_dump();
  std::size_t at = 0;
  for (int r = 0; r < row; ++r) at = dump.find('\n', at) + 1;
  return dump.substr(at, dump.find('\n', at) - at);
}

// Lets unique_ptr hand a game back through game_free, so an ASSERT that leaves the test early
// still releases it.
struct game_deleter {
  void operator()(game_record* g) const { game_free(g); }
};

TEST(BookWalkEdit, AMoveEnteredInEditModeIsRegisteredWithTheEditValues) {
  game_db db(gamebank_fixture::suite_paths());
  bookbank_fixture::create_book_table(db.dir);
  gamebank_fixture::screen_on_db(db.dir, "");
  std::unique_ptr<game_record, game_deleter> game(show_game(nullptr));
  ASSERT_NE(game, nullptr);
  position_id even_id = -1;
  // The use count is read before the walk, since the suite's games may already refer to the even
  // start; the check at the end is therefore relative. The block ends t before the walk begins.
  std::int32_t uses_before = 0;
  {
    book_tables t(db.dir);
    position_row row{};
    even_id = DBA_GetId(t.a, even_start().code);
    ASSERT_GE(even_id, 0);
    ASSERT_EQ(DBA_Read(t.a, even_id, row), kRdbOk);
    uses_before = position_row_uses(row);
  }
  book_walk walk;
  ASSERT_TRUE(open_book_walk(walk, game.get()));
  // book_edit is a global that walk_enter_move consults: edit mode on, position value 120, move
  // attribute 150. It is put back to its default after the walk so that later tests don't start in
  // edit mode.
  book_edit = book_edit_state{1, 120, 150};
  ASSERT_TRUE(walk_enter_move(walk, move_of(even_start(), "+7776FU"), 0));
  close_book_walk(walk);
  book_edit = book_edit_state{};

  char expected[160];
  // The message shows the position id padded with zeros to eight digits, so the expected text is
  // built from the id looked up above.
  std::snprintf(expected, sizeof expected, "%08ld", static_cast<long>(even_id));
  EXPECT_EQ(text_row(1), std::string(u8s(u8"局面(")) + expected +
                             u8s(u8",評値120)登録,定跡手:先手７六歩(属性150)を登録しました。"));
  // The game took the move; the book its row, with the use count raised.
  EXPECT_EQ(game->count, 1);
  EXPECT_EQ(game->current, 1);
  const auto e_rows = bookbank_fixture::rows_of(db.dir + "/MOXDB_E");
  ASSERT_EQ(e_rows.size(), 1u);
  const book_record* row = nullptr;
  book_record copy;
  // The row comes back as a string of raw bytes; copying it into a book_record lets the book_row_
  // and book_slot_ readers work on it.
  std::memcpy(copy.bytes, e_rows.begin()->second.data(), kBookRowBytes);
  row = &copy;
  EXPECT_EQ(book_row_id(*row), even_id);
  EXPECT_EQ(book_row_side(*row), 0);
  EXPECT_EQ(book_row_value(*row), 120);
  EXPECT_EQ(book_slot_attribute(*row, 0), 150);
  // An attribute of -1 marks an empty slot, so this shows that just one move went into the row.
  EXPECT_EQ(book_slot_attribute(*row, 1), -1);
  {
    book_tables t(db.dir);
    position_row a_row{};
    ASSERT_EQ(DBA_Read(t.a, even_id, a_row), kRdbOk);
    // The new book row counts as one use of its position, whatever number of moves it holds.
    EXPECT_EQ(position_row_uses(a_row), uses_before + 1);
  }
  bookbank_fixture::expect_invariants(db.dir);
}

TEST(BookWalkEdit, InWalkModeAMoveIsRecordedAndNothingWritten) {
  game_db db(gamebank_fixture::suite_paths());
  bookbank_fixture::create_book_table(db.dir);
  gamebank_fixture::screen_on_db(db.dir, "");
  std::unique_ptr<game_record, game_deleter> game(show_game(nullptr));
  book_walk walk;
  ASSERT_TRUE(open_book_walk(walk, game.get()));
  // The default state means walk mode: the same move as in the edit test goes into the game, but
  // the book table stays empty.
  book_edit = book_edit_state{};
  ASSERT_TRUE(walk_enter_move(walk, move_of(even_start(), "+7776FU"), 0));
  close_book_walk(walk);
  EXPECT_EQ(game->count, 1);
  EXPECT_EQ(walk.changed, 1);
  EXPECT_TRUE(bookbank_fixture::rows_of(db.dir + "/MOXDB_E").empty());
}

TEST(BookRegister, ARightPressThenYesStopsAfterTheMoveAndKeepsIt) {
  game_db db(gamebank_fixture::suite_paths());
  bookbank_fixture::create_book_table(db.dir);
  // The right button is down when the run polls after its first move.
  gamebank_fixture::screen_on_db(db.dir, "press R\nwait 100\nrelease R\nwait 100\nkey Y\n");
  testing::write_text_file(db.dir + "/dbbno.mox", result_line(0, 0));
  std::unique_ptr<game_record, game_deleter> game(load_listed_game(0, 800));
  ASSERT_NE(game, nullptr);
  win_desc* w = win_msg_open(64, 13, nullptr);
  ASSERT_NE(w, nullptr);
  book_registration settings;
  // The stretch covers move indexes 10 to 14. The stop comes after the first of them, so total
  // ends at 1 and not 5.
  settings.start = 10;
  settings.range = 5;
  std::int32_t total = 0;
  // The result tells the endings apart: 1 for a stopped run, 0 for a completed one, -1 when the
  // stretch holds no move.
  EXPECT_EQ(register_game_to_book(w, settings, game.get(), total), 1);
  EXPECT_NE(pc98_text_dump().find(u8s(u8"定跡登録を中断しました。")), std::string::npos)
      << pc98_text_dump();
  win_dispose(w);
  EXPECT_EQ(total, 1);
  const auto e_rows = bookbank_fixture::rows_of(db.dir + "/MOXDB_E");
  EXPECT_EQ(e_rows.size(), 1u);
  bookbank_fixture::expect_invariants(db.dir);
}

TEST(BookRegister, AGameWithoutMovesInTheStretchSaysSo) {
  game_db db(gamebank_fixture::suite_paths());
  bookbank_fixture::create_book_table(db.dir);
  gamebank_fixture::screen_on_db(db.dir, "");
  std::unique_ptr<game_record, game_deleter> game(show_game(nullptr));
  win_desc* w = win_msg_open(64, 13, nullptr);
  ASSERT_NE(w, nullptr);
  book_registration settings;
  // The game has no moves yet, so even a stretch that begins at index 0 finds nothing to register.
  settings.start = 0;
  std::int32_t total = 0;
  EXPECT_EQ(register_game_to_book(w, settings, game.get(), total), -1);
  EXPECT_NE(pc98_text_dump().find(u8s(u8"には登録する指し手はありません。")), std::string::npos);
  win_dispose(w);
  EXPECT_EQ(total, 0);
}

TEST(BookRegister, AGameMoveWithoutCommentKeepsTheBooksCommentOneWithReplacesIt) {
  game_db db(gamebank_fixture::suite_paths());
  bookbank_fixture::create_book_table(db.dir);
  gamebank_fixture::screen_on_db(db.dir, "");
  testing::write_text_file(db.dir + "/dbbno.mox", result_line(0, 0));
  std::unique_ptr<game_record, game_deleter> game(load_listed_game(0, 800));
  ASSERT_NE(game, nullptr);
  // Indexes 10 and 11 are used below, so the game needs at least twelve moves.
  ASSERT_GE(game->count, 12);
  // Moves 11 and 12 (indexes 10, 11) get book comments first; the game's
  // move 11 then has none, move 12 its own.
  board_array board{};
  (void)get_start_board(board, *game);
  // Plays indexes 0 to 9 to reach the position before move 11. The side to move is switched by
  // hand after each move, because the book lookup depends on it as well as on the pieces.
  for (int c = 0; c < 10; ++c) {
    ASSERT_EQ(board_apply_move(board, game->moves[c].move), 0);
    board.w[kSideToMoveWord] = static_cast<board_word>(board.w[kSideToMoveWord] == 0 ? 1 : 0);
  }
  const board_array at11 = board;
  board_array at12 = board;
  ASSERT_EQ(board_apply_move(at12, game->moves[10].move), 0);
  at12.w[kSideToMoveWord] = static_cast<board_word>(at12.w[kSideToMoveWord] == 0 ? 1 : 0);
  {
    book_tables t(db.dir);
    book_log quiet;
    ASSERT_EQ(register_book_move(quiet, t.a, t.e, t.f, at11, false, game->moves[10].move, nullptr,
                                 100, 100, nullptr, "BOOK 11"),
              0);
    ASSERT_EQ(register_book_move(quiet, t.a, t.e, t.f, at12, false, game->moves[11].move, nullptr,
                                 100, 100, nullptr, "BOOK 12"),
              0);
  }
  // The comment is heap memory owned by the game. Clearing the pointer after the free keeps
  // game_free from releasing it a second time.
  std::free(game->moves[10].comment);
  game->moves[10].comment = nullptr;
  ASSERT_NE(game->moves[11].comment, nullptr);
  // A copy of the game's own text, to compare with what the book holds after the run.
  const std::string own12 = game->moves[11].comment;
  win_desc* w = win_msg_open(64, 13, nullptr);
  ASSERT_NE(w, nullptr);
  book_registration settings;
  // Start 10 and range 2 take in exactly the two moves that were given book comments.
  settings.start = 10;
  settings.range = 2;
  std::int32_t total = 0;
  EXPECT_EQ(register_game_to_book(w, settings, game.get(), total), 0);
  win_dispose(w);
  EXPECT_EQ(total, 2);
  book_tables t(db.dir);
  // Reads a book comment into a string and then releases the buffer with DBF_Free. A missing
  // comment becomes "(none)", so the comparison fails with a readable text instead of building a
  // string from null.
  auto note = [&](const board_array& b, const move_record& m) {
    char* text = read_move_comment(t.a, t.e, t.f, b, false, m);
    std::string s = text != nullptr ? text : "(none)";
    DBF_Free(text);
    return s;
  };
  // Index 10 had no comment in the game, so the book's text survives; index 11 had one, which
  // replaces "BOOK 12".
  EXPECT_EQ(note(at11, game->moves[10].move), "BOOK 11");
  EXPECT_EQ(note(at12, game->moves[11].move), own12);
}

TEST(BookWalkEdit, AFullGameTakesNoMoveAndWritesNothing) {
  game_db db(gamebank_fixture::suite_paths());
  bookbank_fixture::create_book_table(db.dir);
  gamebank_fixture::screen_on_db(db.dir, "");
  std::unique_ptr<game_record, game_deleter> game(game_alloc(800));
  ASSERT_NE(game, nullptr);
  // Count equals the capacity given to game_alloc, which leaves no room for another move.
  game->current = game->count = 800;
  book_walk walk;
  ASSERT_TRUE(open_book_walk(walk, game.get()));
  // Edit mode is on, so an empty book table at the end shows that the refusal also held back the
  // registration.
  book_edit = book_edit_state{1, 100, 100};
  // The test fills in no moves for this game, so the shared view board is set directly to the even
  // start that the entered move belongs to. The copy then shows that a refused move leaves no
  // trace on it.
  even_game_board(view_board);
  const board_array before = view_board;
  EXPECT_FALSE(walk_enter_move(walk, move_of(even_start(), "+7776FU"), 0));
  close_book_walk(walk);
  book_edit = book_edit_state{};
  EXPECT_EQ(game->count, 800);
  EXPECT_EQ(std::memcmp(&before, &view_board, sizeof before), 0);
  EXPECT_TRUE(bookbank_fixture::rows_of(db.dir + "/MOXDB_E").empty());
}

// The number fields read wide: nothing wraps into the range.
TEST(BookNumberField, ValueAndAttributeLimits) {
  // Cut to 16 bits, 65636 would become 100 and pass as valid, while 32768 would turn negative.
  // 16384 fits 16 bits but lies one above the attribute limit. Blanks after the digits are
  // accepted, but an all-blank field is not.
  struct field_case {
    const char* text;
    long high;
    bool accepted;
    std::int16_t value;
  } cases[] = {
      {"120  ", kMaxBookValue, true, 120},   {"0    ", kMaxBookValue, false, 0},
      {"32767", kMaxBookValue, true, 32767}, {"32768", kMaxBookValue, false, 0},
      {"65636", kMaxBookValue, false, 0},    {"99999999999", kMaxBookValue, false, 0},
      {"16383", kMaxBookAttribute, true, 16383}, {"16384", kMaxBookAttribute, false, 0},
      {"1    ", kMaxBookAttribute, true, 1}, {"     ", kMaxBookValue, false, 0},
      {"12a  ", kMaxBookValue, false, 0},    {"-5   ", kMaxBookValue, false, 0},
  };
  for (const field_case& c : cases) {
    // No accepted case expects -7, so a call that reports success without storing a number is
    // caught. For refused texts only the return value is checked.
    std::int16_t out = -7;
    EXPECT_EQ(parse_field_number(c.text, 1, c.high, out), c.accepted) << c.text;
    if (c.accepted) {
      EXPECT_EQ(out, c.value) << c.text;
    }
  }
}

}  // namespace
}  // namespace mox
