/*
 * Checks the in-memory game record: how it is created, replaced and freed, how its board travels
 * between the start and a given move, and what cutting the move list does to comments. The tests
 * on moves play a seeded random game, which leaves the record at its last move, and then use
 * goto_move to choose the current move that truncation and the start board work from. Two smaller
 * tests cover the table path and the fixed-width header fields. Records are plain pointers, so a
 * test that makes one also frees it.
 */
#include "core/game_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/core/board_fixture.h"
#include "tests/core/game_fixture.h"

namespace mox {
namespace {

// Compares every word of w, the side to move included, so equal piece placement with the other
// player to move counts as different.
bool same_board(const board_array& a, const board_array& b) {
  return std::memcmp(a.w, b.w, sizeof a.w) == 0;
}

TEST(GameRecord, AllocWithoutMovesHasNoArray) {
  game_record* game = game_alloc(0);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->moves, nullptr);
  EXPECT_EQ(game->count, 0);
  EXPECT_EQ(game->comment, nullptr);
  game_free(game);
  game_free(nullptr);
}

TEST(GameRecord, NewGameIsTheEvenStartWithUnknownPlayers) {
  game_record* game = game_new(nullptr, kGameGrowMoves);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(header_text(game->header.players, 29), "対局者不詳-対局者不詳");
  EXPECT_EQ(game->header.side, '0');
  EXPECT_TRUE(same_board(game->board, fixture::even_board()));
  EXPECT_EQ(game->header.number[0], '\0');
  EXPECT_EQ(game->header.registered[0], '\0');
  // Replacing a game with comments releases the old one (ASan checks the leak).
  game->comment = game_text_copy("old");
  // The record passed in is given up to game_new, so the old pointer must be overwritten with the
  // result.
  game = game_new(game, 1);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->comment, nullptr);
  game_free(game);
}

TEST(GameRecord, StartBoardAtMoveZeroIsTheCurrentBoard) {
  game_record* game = fixture::random_game(1, 0);
  ASSERT_NE(game, nullptr);
  board_array out;
  // At move zero there is nothing to undo and the result is -1, yet out is still filled with the
  // board.
  EXPECT_EQ(get_start_board(out, *game), -1);
  EXPECT_TRUE(same_board(out, game->board));
  game_free(game);
}

// Undoing from every move of random games gives back the even start with the
// first player to move; replaying gives back the position reached.
TEST(GameRecord, StartBoardAndReplayAgreeAtEveryMove) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    game_record* game = fixture::random_game(seed, 60);
    ASSERT_NE(game, nullptr);
    const board_array last = game->board;
    // Going down makes goto_move undo moves step by step, while get_start_board must reach the
    // same start from each n without disturbing the game. The loop runs from count because a
    // random game may end before 60 moves.
    for (int n = game->count; n >= 0; --n) {
      goto_move(*game, n);
      ASSERT_EQ(game->current, n);
      board_array start;
      (void)get_start_board(start, *game);
      ASSERT_TRUE(same_board(start, fixture::even_board())) << "seed " << seed << " move " << n;
      ASSERT_EQ(game->board.w[kSideToMoveWord], n % 2);
    }
    goto_move(*game, game->count);
    EXPECT_TRUE(same_board(game->board, last));
    position_code code, even;
    // A value that is no side, so the check for 0 below proves that the call wrote it.
    int side = -5;
    ASSERT_EQ(start_position_code(*game, code, side), kCodeOk);
    init_position_code(even, 1);
    EXPECT_EQ(std::memcmp(code.bytes, even.bytes, sizeof code.bytes), 0);
    EXPECT_EQ(side, 0);
    game_free(game);
  }
}

TEST(GameRecord, GotoBeyondTheLastMoveStopsThere) {
  game_record* game = fixture::random_game(3, 3);
  ASSERT_NE(game, nullptr);
  const board_array after3 = game->board;
  goto_move(*game, 5);
  EXPECT_EQ(game->current, 3);
  EXPECT_TRUE(same_board(game->board, after3));
  goto_move(*game, -2);
  EXPECT_EQ(game->current, 0);
  EXPECT_TRUE(same_board(game->board, fixture::even_board()));
  game_free(game);
}

TEST(GameRecord, TruncateDropsMovesAndTheirComments) {
  // A comment on every second move puts "c2", "c4" and so on at indexes 1, 3, up to 11.
  game_record* game = fixture::random_game(4, 12, 2);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(truncate_moves(game), 0) << "nothing after the last move";
  EXPECT_EQ(game->count, 12);
  goto_move(*game, 5);
  // The result is 1 when moves were dropped and 0 when there were none after the current one.
  // Indexes 5 to 11 go, while "c4" at index 3 stays.
  EXPECT_EQ(truncate_moves(game), 1);
  EXPECT_EQ(game->count, 5);
  for (int i = 5; i < 12; ++i) EXPECT_EQ(game->moves[i].comment, nullptr);
  ASSERT_NE(game->moves[3].comment, nullptr);
  EXPECT_STREQ(game->moves[3].comment, "c4");
  goto_move(*game, 0);
  EXPECT_EQ(truncate_moves(game), 1);
  EXPECT_EQ(game->count, 0);
  EXPECT_EQ(game->moves[1].comment, nullptr);
  EXPECT_EQ(truncate_moves(nullptr), 0);
  game_free(game);
}

TEST(GameRecord, ClearMovesKeepsTheGameComment) {
  game_record* game = fixture::random_game(5, 10, 3);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(clear_moves(game), 0);
  EXPECT_EQ(game->count, 0);
  EXPECT_EQ(game->current, 0);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(game->moves[i].comment, nullptr);
  EXPECT_STREQ(game->comment, "game");
  game_free(game);
}

TEST(GameRecord, TablePathAddsOneSeparator) {
  // The directory is a global, so it is put back at the end for the tests that follow.
  const std::string saved = database_dir;
  const std::string long_dir(300, 'd');
  const struct {
    std::string dir;
    std::string path;
  } cases[] = {
      {"A:\\DB\\", "A:\\DB\\MOXDB_B"}, {"/db/", "/db/MOXDB_B"}, {"/db", "/db/MOXDB_B"},
      {"", "MOXDB_B"},  // the current directory; nothing read before the text
      {long_dir, long_dir + "/MOXDB_B"},
  };
  for (const auto& c : cases) {
    database_dir = c.dir;
    // Old content shows that the path is replaced, not appended to.
    std::string path = "old";
    EXPECT_EQ(make_table_path(path, "MOXDB_B"), 0);
    EXPECT_EQ(path, c.path) << c.dir;
  }
  database_dir = saved;
}

TEST(GameRecord, HeaderTextFieldsNeedNoTerminatorWhenFull) {
  char field[6];
  set_header_text(field, 6, "ABCDEFGH");
  EXPECT_EQ(std::memcmp(field, "ABCDEF", 6), 0);
  EXPECT_EQ(header_text(field, 6), "ABCDEF");
  set_header_text(field, 6, "AB");
  EXPECT_EQ(header_text(field, 6), "AB");
  // Byte 5 held 'F' from the full text, so a zero here shows that a shorter text clears the rest
  // of the field.
  EXPECT_EQ(field[5], '\0');
}

}  // namespace
}  // namespace mox
