#include "bookbank/book_table.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "bookbank/book_ops.h"
#include "core/board_ops.h"
#include "core/board_reversal.h"
#include "platform/file_io.h"
#include "tests/core/board_fixture.h"
#include "tests/core/game_db_fixture.h"
#include "tests/core/playout_fixture.h"

namespace mox {
namespace {

position_code even_code() {
  position_code c;
  init_position_code(c, 1);
  return c;
}

// A first-player move of the even start, from (ff, fr) to (tf, tr).
move_record pawn_move(int side, int ff, int fr, int tf, int tr) {
  move_record m;
  const board_word pawn = make_piece(side, kPawn, 0);
  make_move_record(m, ff, fr, 0, pawn, tf, tr, 0, pawn, -1);
  return m;
}

move_code code_of(const move_record& m, const position_code& code) {
  return pack_move_record(m, code);
}

position_code after(const position_code& code, move_code mc) {
  position_code c = code;
  EXPECT_EQ(apply_move_code(c, mc), kCodeOk);
  return c;
}

bool same_code(const position_code& x, const position_code& y) {
  return std::memcmp(x.bytes, y.bytes, sizeof x.bytes) == 0;
}

class BookTable : public fixture::GameDb {};

TEST_F(BookTable, MirrorOfTheFirstMoveIsTheSecondPlayersAnswer) {
  const position_code even = even_code();
  const move_code p76 = code_of(pawn_move(0, 7, 7, 7, 6), even);
  EXPECT_EQ(p76, 0x1323);
  position_code turned = even;
  mirror_position_key(turned);
  EXPECT_TRUE(same_code(turned, even)) << "the even start is its own mirror";
  EXPECT_EQ(mirror_move_code(even, p76, turned), 0x489A) << "7六歩 turns into 3四歩";
  EXPECT_EQ(mirror_move_code(turned, 0x489A, even), 0x1323);
}

// Along random games: the mirror of a code is the code of the turned board,
// and every legal move (drops included) turns into the move that commutes
// with it and turns back into itself.
TEST_F(BookTable, MirrorsAgreeWithTheTurnedBoardAlongRandomGames) {
  int drops = 0, checked = 0;
  fixture::random_playouts(
      11, 3, 80,
      [&](const board_array& board, const move_record* moves, int n, const move_record*) {
        position_code code, turned_board_code;
        ASSERT_EQ(pack_position(board, code), kCodeOk);
        board_array turned_board;
        reverse_board(turned_board, board, 1);
        ASSERT_EQ(pack_position(turned_board, turned_board_code), kCodeOk);
        position_code mirror = code;
        mirror_position_key(mirror);
        ASSERT_TRUE(same_code(mirror, turned_board_code));
        for (int i = 0; i < n; i += 7) {
          const move_code mc = pack_move_record(moves[i], code);
          ASSERT_GE(mc, 0);
          const move_code turned = mirror_move_code(code, mc, mirror);
          ASSERT_GE(turned, 0);
          ASSERT_EQ(mirror_move_code(mirror, turned, code), mc);
          position_code x = after(code, mc);
          mirror_position_key(x);
          ASSERT_TRUE(same_code(x, after(mirror, turned)));
          if (moves[i].from % 10 == 1) ++drops;
          ++checked;
        }
      });
  EXPECT_GT(drops, 0);
  EXPECT_GT(checked, 500);
}

TEST_F(BookTable, BothSidesOfTheSymmetricStartAreOneRow) {
  position_id id = -1;
  int turned = -1;
  ASSERT_EQ(DBE_AddPosition(a_, e_, even_code(), 0, 100, id, turned), 0);
  EXPECT_EQ(id, 9199800);
  EXPECT_EQ(turned, 0);
  EXPECT_EQ(DBE_AddPosition(a_, e_, even_code(), 1, 120, id, turned), kRdbDuplicateKey);
  EXPECT_EQ(id, 9199800);
  EXPECT_EQ(turned, 1) << "the second player's view is the turned row";
  const auto rows = fixture::rows_of(e_);
  ASSERT_EQ(rows.size(), 1u);
  // Golden row: id, side, value 100, ten empty slots, zero byte.
  std::string expect = "091998000";
  expect += std::string("\x64\x00", 2);
  for (int s = 0; s < 10; ++s) expect += std::string("\xff\xff\x00\x00", 4);
  expect += std::string(1, '\0');
  EXPECT_EQ(rows.begin()->second, expect);
  position_row prow;
  ASSERT_EQ(DBA_Read(a_, 9199800, prow), 0);
  EXPECT_EQ(position_row_uses(prow), 1);

  // A move registered for the second player (3四歩 after a pass-free view
  // of the same position) lands turned in the one row, and reads back as
  // itself from the second player's side.
  const move_code p34 = 0x489A;
  ASSERT_EQ(DBE_WriteBplay(a_, e_, even_code(), p34, 77), 0);
  std::int16_t value = 0, attribute = 0;
  move_code mc = kNoMove;
  ASSERT_EQ(DBE_FirstBplay(a_, e_, even_code(), 1, value, mc, attribute), 0);
  EXPECT_EQ(mc, p34);
  EXPECT_EQ(attribute, 77);
  ASSERT_EQ(DBE_FirstBplay(a_, e_, even_code(), 0, value, mc, attribute), 0);
  EXPECT_EQ(mc, 0x1323) << "stored as 7六歩 for the first player";
  position_id hid = 0, htid = 0;
  EXPECT_EQ(DBE_HSCheck(a_, even_code(), hid, htid), 0);
  EXPECT_EQ(hid, 9199800);
}

TEST_F(BookTable, ElevenMovesTakeTwoRowsAndWalkInOrder) {
  position_id id = -1;
  int turned = -1;
  ASSERT_EQ(DBE_AddPosition(a_, e_, even_code(), 0, 105, id, turned), 0);
  std::vector<move_code> moves;
  const int pawn_files[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (int f : pawn_files) moves.push_back(code_of(pawn_move(0, f, 7, f, 6), even_code()));
  moves.push_back(make_move_code(even_code(), 28, 58, 0, 0, kRook));
  moves.push_back(make_move_code(even_code(), 28, 78, 0, 0, kRook));
  for (std::size_t i = 0; i < moves.size(); ++i) {
    ASSERT_GE(moves[i], 0);
    ASSERT_EQ(DBE_WriteBplay(a_, e_, even_code(), moves[i], static_cast<std::int16_t>(i + 1)), 0);
  }
  const auto rows = fixture::rows_of(e_);
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& [n, row] : rows) {
    EXPECT_EQ(row.substr(0, 9), "091998000");
    EXPECT_EQ(row.substr(9, 2), std::string("\x69\x00", 2)) << "every row carries the value";
  }
  auto walk = [&] {
    std::vector<move_code> got;
    std::int16_t value = 0, attribute = 0;
    move_code mc = kNoMove;
    for (rdb_code rc = DBE_FirstBplay(a_, e_, even_code(), 0, value, mc, attribute); rc == 0;
         rc = DBE_NextBplay(value, mc, attribute)) {
      got.push_back(mc);
    }
    return got;
  };
  EXPECT_EQ(walk(), moves);
  // A freed slot of the first row is filled before the later rows.
  ASSERT_EQ(DBE_DeleteBplay(a_, e_, even_code(), moves[3]), 0);
  ASSERT_EQ(DBE_WriteBplay(a_, e_, even_code(), moves[3], 50), 0);
  EXPECT_EQ(walk(), moves);
  // The second row goes with its only move; the first row stays.
  ASSERT_EQ(DBE_DeleteBplay(a_, e_, even_code(), moves[10]), 0);
  EXPECT_EQ(fixture::rows_of(e_).size(), 1u);
  ASSERT_EQ(DBE_WriteBplay(a_, e_, even_code(), moves[10], 1), 0);
  // Emptying the first row while a second exists deletes the first row.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(DBE_DeleteBplay(a_, e_, even_code(), moves[i]), 0);
  ASSERT_EQ(fixture::rows_of(e_).size(), 1u);
  EXPECT_EQ(walk(), std::vector<move_code>({moves[10]}));
  std::int16_t value = 0, attribute = 0;
  move_code mc = kNoMove;
  ASSERT_EQ(DBE_FirstBplay(a_, e_, even_code(), 0, value, mc, attribute), 0);
  EXPECT_EQ(value, 105);
  // The last move of a one-row position leaves the row, empty.
  ASSERT_EQ(DBE_DeleteBplay(a_, e_, even_code(), moves[10]), 0);
  EXPECT_EQ(fixture::rows_of(e_).size(), 1u);
  EXPECT_EQ(DBE_FirstBplay(a_, e_, even_code(), 0, value, mc, attribute), kRdbNotFound);
  EXPECT_EQ(DBE_DeleteBplay(a_, e_, even_code(), moves[10]), kRdbNotFound);
  expect_tables_sound();
}

TEST_F(BookTable, AttributesAndValues) {
  position_id id = -1;
  int turned = -1;
  const move_code p76 = 0x1323;
  EXPECT_EQ(DBE_SetValue(a_, e_, even_code(), 0, 10), kRdbNotFound);
  ASSERT_EQ(DBE_AddPosition(a_, e_, even_code(), 0, 100, id, turned), 0);
  EXPECT_EQ(DBE_WriteBplay(a_, e_, even_code(), p76, -1), kRdbBadArgument);
  ASSERT_EQ(DBE_WriteBplay(a_, e_, even_code(), p76, 100), 0);
  const auto before = take();
  EXPECT_EQ(DBE_SetAttribute(a_, e_, even_code(), 0, p76, -1), kRdbBadArgument);
  EXPECT_EQ(DBE_SetAttribute(a_, e_, even_code(), 0, 0x1324, 5), kRdbNotFound);
  EXPECT_EQ(take(), before);
  ASSERT_EQ(DBE_SetAttribute(a_, e_, even_code(), 0, p76, 300), 0);
  ASSERT_EQ(DBE_SetValue(a_, e_, even_code(), 0, -20), 0);
  std::int16_t value = 0, attribute = 0;
  move_code mc = kNoMove;
  ASSERT_EQ(DBE_FirstBplay(a_, e_, even_code(), 0, value, mc, attribute), 0);
  EXPECT_EQ(value, -20);
  EXPECT_EQ(attribute, 300);
  EXPECT_EQ(DBE_NextBplay(value, mc, attribute), kRdbNotFound);
  position_id hid = 0, htid = 0;
  EXPECT_EQ(DBE_HSCheck(a_, even_code(), hid, htid), kDbFull) << "no walk under way";
}

// A position whose mirror alone is in the positions table is added under the
// mirror's id with the other side, and its moves come back on its own code.
TEST_F(BookTable, PositionHeldAsItsMirror) {
  const position_code p = after(even_code(), 0x1323);  // after 7六歩, second to move
  position_code m = p;
  mirror_position_key(m);
  ASSERT_FALSE(same_code(p, m));
  const position_id mid = DBA_Add(a_, m, 1);
  ASSERT_GE(mid, 0);
  position_id id = -1;
  int turned = -1;
  ASSERT_EQ(DBE_AddPosition(a_, e_, p, 1, 90, id, turned), 0);
  EXPECT_EQ(id, mid);
  EXPECT_EQ(turned, 1);
  EXPECT_EQ(fixture::rows_of(e_).begin()->second.substr(8, 1), "0");
  const move_code p34 = code_of(pawn_move(1, 3, 3, 3, 4), p);
  ASSERT_GE(p34, 0);
  ASSERT_EQ(DBE_WriteBplay(a_, e_, p, p34, 100), 0);
  std::int16_t value = 0, attribute = 0;
  move_code mc = kNoMove;
  ASSERT_EQ(DBE_FirstBplay(a_, e_, p, 1, value, mc, attribute), 0);
  EXPECT_EQ(mc, p34);
  EXPECT_EQ(value, 90);
  position_id hid = 0, htid = 0;
  EXPECT_EQ(DBE_HSCheck(a_, p, hid, htid), 0);
  EXPECT_EQ(htid, mid);
  EXPECT_EQ(hid, -1);
  // Removing the entry takes its use off the mirror's row.
  ASSERT_EQ(DBE_DeletePosition(a_, e_, p, 1), 0);
  EXPECT_TRUE(fixture::rows_of(e_).empty());
  position_row row;
  ASSERT_EQ(DBA_Read(a_, mid, row), 0);
  EXPECT_EQ(position_row_uses(row), 1);
}

// Adding a position or a move with a failure at every file call: success,
// or every table as it was.
TEST_F(BookTable, FailedChangesLeaveTheTablesAsTheyWere) {
  position_id id = -1;
  int turned = -1;
  ASSERT_EQ(DBE_AddPosition(a_, e_, even_code(), 0, 100, id, turned), 0);
  for (int f = 1; f <= 9; ++f)
    ASSERT_EQ(
        DBE_WriteBplay(a_, e_, even_code(), code_of(pawn_move(0, f, 7, f, 6), even_code()), 10), 0);
  save_files();
  const position_code p = after(even_code(), 0x1323);
  const std::function<rdb_code()> ops[] = {
      [&] { return DBE_AddPosition(a_, e_, p, 1, 80, id, turned); },
      [&] {
        return DBE_WriteBplay(a_, e_, even_code(), make_move_code(even_code(), 28, 58, 0, 0, kRook),
                              3);
      },
      [&] { return DBE_DeleteBplay(a_, e_, even_code(), 0x1323); },
      [&] { return DBE_DeletePosition(a_, e_, even_code(), 0); },
      [&] { return DBE_SetValue(a_, e_, even_code(), 0, 7); },
  };
  int which = 0;
  for (const auto& op : ops) {
    ++which;
    restore_files();
    const auto before = take();
    ASSERT_EQ(op(), 0) << which;
    const auto done = take();
    fault_every_call([&] { return op() == 0; }, before, done, 400,
                     "operation " + std::to_string(which), [](bool) {});
    expect_tables_sound();
  }
}

}  // namespace
}  // namespace mox
