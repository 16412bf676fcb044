// Move entry in-process: when a promotion is offered, the rule texts, and
// how an entered move is stored into the game (the record's own capacity,
// later moves dropped, the board turned).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/board_ops.h"
#include "core/board_reversal.h"
#include "core/game_record.h"
#include "core/view/board_view.h"
#include "gamebank/game_editor.h"
#include "gamebank/move_entry.h"

namespace mox {
namespace {

// Squares are written file then rank, so 28 is file 2, rank 8; a from_square of 0 with a
// from_place of 1 is a drop. In the piece words, 41 is the promoted form of 40, and 100 more makes
// the piece the second player's (70 and 170).
struct promote_case {
  const char* name;
  int from_square, from_place;
  board_word before;
  int to_square;
  board_word after;
  int expected;
};

// gtest finds this by argument-dependent lookup and prints the case name on failure instead of the
// bytes of the struct.
void PrintTo(const promote_case& c, std::ostream* os) { *os << c.name; }

class CanPromote : public ::testing::TestWithParam<promote_case> {};

TEST_P(CanPromote, OffersOnlyWhereTheMoverMayChoose) {
  const promote_case& c = GetParam();
  EXPECT_EQ(can_promote(c.from_square, c.from_place, c.before, c.to_square, 0, c.after),
            c.expected);
}

// One end of the move in the mover's zone is enough: 33 to 44 leaves it and still offers the
// choice, 46 to 45 touches it nowhere. The second player's zone lies at the other side, so 170 may
// promote on 47 but not on 23. The names become test names and must stay unique.
INSTANTIATE_TEST_SUITE_P(
    Moves, CanPromote,
    ::testing::Values(
        promote_case{"silver_inside_zone", 33, 0, 40, 22, 40, 1},
        promote_case{"silver_leaving_zone", 33, 0, 40, 44, 40, 1},
        promote_case{"silver_outside_zone", 46, 0, 40, 45, 40, 0},
        promote_case{"rook_into_zone", 28, 0, 10, 23, 10, 1},
        promote_case{"gold_in_zone", 33, 0, 30, 22, 30, 0},
        promote_case{"king_in_zone", 33, 0, 0, 22, 0, 0},
        promote_case{"drop_into_zone", 0, 1, 70, 23, 70, 0},
        promote_case{"already_promoted", 33, 0, 41, 22, 41, 0},
        promote_case{"second_player_zone", 46, 0, 170, 47, 170, 1},
        promote_case{"second_player_first_zone_no", 24, 0, 170, 23, 170, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RuleMessage, TableTextsAndTheCodeOfAnyOther) {
  // A returned text may lie in this buffer, so each one is copied into a string before the next
  // call can overwrite it.
  char buffer[64];
  EXPECT_EQ(rule_message_text(0, buffer, sizeof buffer), nullptr);
  EXPECT_EQ(std::string(rule_message_text(1, buffer, sizeof buffer)), std::string("二歩です"));
  EXPECT_EQ(std::string(rule_message_text(3000, buffer, sizeof buffer)),
            std::string("行き所のない駒があります"));
  EXPECT_EQ(std::string(rule_message_text(400, buffer, sizeof buffer)),
            std::string("指し手ルール異常です(400)"));
  EXPECT_EQ(std::string(rule_message_text(-1, buffer, sizeof buffer)),
            std::string("指し手ルール異常です(-1)"));
}

// A move entered on view_board as the screen would: made there first.
move_record enter_on_view(int ff, int fr, int tf, int tr) {
  // The piece has to be read before the move empties its square. It is passed as both the moving
  // and the arriving piece, so these moves do not promote.
  const board_word piece = board_get(view_board, ff, fr, 0);
  move_record m{};
  make_move_record(m, ff, fr, 0, piece, tf, tr, 0, piece, board_get(view_board, tf, tr, 0));
  EXPECT_EQ(board_apply_move(view_board, m), kBoardOk);
  return m;
}

// Owns the game and resets the global board_reversed at both ends, so a test that turns the board
// does not affect the next. view_board starts equal to the game's board, as enter_on_view plays
// there first.
struct game_guard {
  game_record* game;
  explicit game_guard(int capacity) : game(game_new(nullptr, capacity)) {
    board_reversed = 0;
    view_board = game->board;
  }
  ~game_guard() {
    game_free(game);
    board_reversed = 0;
  }
};

TEST(StoreEnteredMove, TheRecordsOwnCapacityRefusesTheNextMove) {
  game_guard g(2);
  EXPECT_EQ(store_entered_move(g.game, enter_on_view(7, 7, 7, 6), nullptr), 1);
  EXPECT_EQ(store_entered_move(g.game, enter_on_view(3, 3, 3, 4), nullptr), 1);
  const board_array before = g.game->board;
  // The third move has already been made on view_board when the store refuses it; the game's own
  // count, position and board must stay as they were after two moves.
  EXPECT_EQ(store_entered_move(g.game, enter_on_view(2, 7, 2, 6), nullptr), 0);
  EXPECT_EQ(g.game->count, 2);
  EXPECT_EQ(g.game->current, 2);
  EXPECT_EQ(std::memcmp(&before, &g.game->board, sizeof before), 0);
}

TEST(StoreEnteredMove, InTheMiddleDropsLaterMovesAndTheirComments) {
  game_guard g(800);
  (void)store_entered_move(g.game, enter_on_view(7, 7, 7, 6), nullptr);
  (void)store_entered_move(g.game, enter_on_view(3, 3, 3, 4), nullptr);
  (void)store_entered_move(g.game, enter_on_view(2, 7, 2, 6), nullptr);
  // The comment hangs on the third move. Going back to position 1 then makes the next stored move
  // the second one, and view_board has to be copied again to show that position.
  g.game->moves[2].comment = game_text_copy("later");
  goto_move(*g.game, 1);
  view_board = g.game->board;
  EXPECT_EQ(store_entered_move(g.game, enter_on_view(8, 3, 8, 4), nullptr), 1);
  EXPECT_EQ(g.game->count, 2);
  EXPECT_EQ(g.game->current, 2);
  // Slot 2 now lies beyond the count, but its comment must be gone too, or a later third move
  // would take it over.
  EXPECT_EQ(g.game->moves[2].comment, nullptr);
  EXPECT_EQ(std::string(g.game->moves[1].text), std::string("後手８四歩"));
  EXPECT_EQ(g.game->board.w[kSideToMoveWord], 0);
}

TEST(StoreEnteredMove, TurnedBoardStoresTheMoveInTheNormalOrientation) {
  game_guard plain(800);
  (void)store_entered_move(plain.game, enter_on_view(7, 7, 7, 6), nullptr);
  game_guard turned(800);
  // Set after the guard is built, because its constructor puts the flag back to 0.
  board_reversed = 1;
  // The flip gets a local flag, so board_reversed keeps the 1 set above whatever the call does
  // with its argument.
  int reversed = 0;
  flip_board(view_board, reversed);
  // The first player's 7g pawn is shown on 3c and moves down to 3d.
  (void)store_entered_move(turned.game, enter_on_view(3, 3, 3, 4), nullptr);
  const move_record& a = plain.game->moves[0].move;
  const move_record& b = turned.game->moves[0].move;
  // The comparison covers the whole record byte by byte, not just the squares: 3c to 3d on the
  // turned board must be stored exactly like 7g to 7f.
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  EXPECT_STREQ(plain.game->moves[0].text, turned.game->moves[0].text);
  EXPECT_EQ(std::memcmp(&plain.game->board, &turned.game->board, sizeof(board_array)), 0);
}

}  // namespace
}  // namespace mox
