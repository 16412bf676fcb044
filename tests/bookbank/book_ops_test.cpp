/*
 * Exercises the opening book's operations on real table files: registering a move with its value,
 * attribute and comments, listing a position's candidates, deriving comment keys, and removing
 * moves. The tests mostly register through the fixture's put(), then read the tables back
 * directly, so that both the returned code and the stored rows are checked. Much of it rests on
 * the even start position, whose row number 9199800 shows up in the expected keys and log lines.
 * The last two tests repeat operations with file calls made to fail and compare the tables with
 * snapshots taken before and after a clean run.
 */
#include "bookbank/book_ops.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/board_ops.h"
#include "core/board_reversal.h"
#include "platform/file_io.h"
#include "tests/core/board_fixture.h"
#include "tests/core/game_db_fixture.h"

namespace mox {
namespace {

// Uses EXPECT because an ASSERT cannot stand in a function that returns a value; a failed pack
// marks the test as failed but lets it run on.
position_code code_of(const board_array& b) {
  position_code c;
  EXPECT_EQ(pack_position(b, c), kCodeOk);
  return c;
}

// Squares are indexed as file * 10 + rank, so 7,7 is word 77. The same piece word is given for
// both ends of the move, so this builds plain board moves only, without promotion or drops.
move_record board_move(const board_array& b, int ff, int fr, int tf, int tr) {
  move_record m;
  const board_word piece = b.w[ff * 10 + fr];
  const board_word captured = b.w[tf * 10 + tr];
  make_move_record(m, ff, fr, 0, piece, tf, tr, 0, piece, captured);
  return m;
}

// Takes the board by value, so the caller's stays untouched. The side to move is flipped here,
// after the move is applied; without that the result would be packed as a position of the wrong
// player.
board_array played(board_array b, const move_record& m) {
  EXPECT_EQ(board_apply_move(b, m), kBoardOk);
  b.w[kSideToMoveWord] = static_cast<board_word>(b.w[kSideToMoveWord] ^ 1);
  return b;
}

// Expects the board before the move is made, as the callers pass it, so that expected texts are
// built by the same move_text and not typed in by hand.
std::string text_of(const board_array& b, move_record m, const move_record* previous = nullptr) {
  char text[kMoveTextBytes] = {};
  (void)move_text(b, m, previous, text, 0, 0);
  return text;
}

class BookOps : public fixture::GameDb {
 protected:
  void SetUp() override {
    fixture::GameDb::SetUp();
    // The log sink writes into logged_ through `this`, which lets the tests compare the messages
    // word for word.
    log_.mode = 0;
    log_.write = [this](const char* text) { logged_ += text; };
  }
  rdb_code put(const board_array& b, const move_record& m, std::int16_t value,
               std::int16_t attribute, const char* pos_comment, const char* move_comment,
               bool keep = false) {
    // Starts each registration with an empty log, so logged_ holds the messages of the latest
    // put() only.
    logged_.clear();
    return register_book_move(log_, a_, e_, f_, b, false, m, nullptr, value, attribute, pos_comment,
                              move_comment, keep);
  }
  // Turns a missing comment into "(none)", which keeps it distinct from a stored empty one, and
  // frees the text that was read once it has been copied.
  std::string comment(int kind, const std::string& key) {
    char* t = DBF_Read(f_, kind, key.c_str());
    std::string s = t != nullptr ? t : "(none)";
    DBF_Free(t);
    return s;
  }

  book_log log_;
  std::string logged_;
  const board_array even_ = fixture::even_board();
};

// The keys start with the row number in eight digits, 09199800. A move's key adds the move code in
// four hex digits: 0x1323 is 4899 = 76 * 64 + 35, a move to square 76.
TEST_F(BookOps, CommentKeysOfTheEvenStartAndItsFirstMove) {
  const move_record p76 = board_move(even_, 7, 7, 7, 6);
  ASSERT_EQ(put(even_, p76, 100, 100, "start", "pawn"), 0);
  EXPECT_EQ(logged_, "局面(09199800,評値100)登録,定跡手:" + text_of(even_, p76).substr(0) +
                         "(属性100)を登録しました。\n");
  std::vector<std::string> keys;
  // Only the first 15 bytes of a row, its key part, are compared; sorting makes the check
  // independent of the order in which the rows come back.
  for (const auto& [n, row] : fixture::rows_of(f_)) keys.push_back(row.substr(0, 15));
  std::sort(keys.begin(), keys.end());
  ASSERT_EQ(keys.size(), 2u);
  // The explicit length keeps the embedded NULs, which would otherwise end the string. The literal
  // is split because "\0" followed directly by "00" would be read as a single octal escape. The
  // leading digit is the comment kind, 1 for a position and 2 for a move.
  EXPECT_EQ(keys[0], std::string("1091998000\0\0\0"
                                 "00",
                                 15));
  EXPECT_EQ(keys[1], std::string("2091998001323"
                                 "00",
                                 15));
  position_id id = -1;
  int turned = -1;
  std::string key;
  ASSERT_EQ(book_position_key(a_, e_, even_, false, id, turned, &key), 0);
  EXPECT_EQ(key, "091998000");
  move_code stored = kNoMove;
  ASSERT_EQ(book_move_key(a_, e_, even_, false, p76, id, stored, &key), 0);
  EXPECT_EQ(key, "091998001323");
  // The key text holds the move code as an unsigned 16-bit number.
  EXPECT_EQ(book_move_comment_key(1, static_cast<move_code>(-1)), "00000001ffff");
  EXPECT_EQ(book_move_comment_key(1, 0x0A), "00000001000a");
}

// Values after the move sort as signed numbers, descending, then attributes.
TEST_F(BookOps, CandidatesSortByValueThenAttribute) {
  struct entry {
    int ff, fr, tf, tr;
    int value_after;  // 0: the position after is not in the book
    int attribute;
  };
  // The values catch wrong comparisons: -5 would come first if compared as unsigned, and 256 has a
  // zero low byte. The move with no position after it is listed at 100, where it ties with 7,7 to
  // 7,6 and goes ahead on attribute 9 against 5.
  const entry entries[] = {
      {7, 7, 7, 6, 100, 5}, {2, 7, 2, 6, 300, 1}, {5, 7, 5, 6, 120, 1}, {1, 7, 1, 6, 90, 1},
      {9, 7, 9, 6, -5, 1},  {3, 7, 3, 6, 0, 9},   {6, 7, 6, 6, 256, 1},
  };
  for (const entry& x : entries) {
    const move_record m = board_move(even_, x.ff, x.fr, x.tf, x.tr);
    ASSERT_EQ(put(even_, m, 100, static_cast<std::int16_t>(x.attribute), nullptr, nullptr), 0);
    if (x.value_after != 0) {
      position_id id = -1;
      int turned = -1;
      const board_array next = played(even_, m);
      ASSERT_EQ(DBE_AddPosition(a_, e_, code_of(next), 1, static_cast<std::int16_t>(x.value_after),
                                id, turned),
                0);
    }
  }
  auto list = collect_book_moves(a_, e_, even_, false, nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 7);
  EXPECT_EQ(list->value, 100);
  const int want_value[7] = {300, 256, 120, 100, 100, 90, -5};
  const int want_attribute[7] = {1, 1, 1, 9, 5, 1, 1};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(list->moves[i].value_after, want_value[i]) << i;
    EXPECT_EQ(list->moves[i].attribute, want_attribute[i]) << i;
  }
  EXPECT_EQ(std::string(list->moves[0].text), text_of(even_, board_move(even_, 2, 7, 2, 6)));
  // The view turned for the second player lists the same moves, texts of the real moves.
  board_array shown;
  // The same position seen from the other side, with the turned flag set: the first candidate must
  // carry the same move code as in the direct view, not a mirrored one.
  reverse_board(shown, even_, 1);
  auto turned_list = collect_book_moves(a_, e_, shown, true, nullptr);
  ASSERT_NE(turned_list, nullptr);
  ASSERT_EQ(turned_list->count, 7);
  EXPECT_EQ(turned_list->moves[0].move, list->moves[0].move);
}

TEST_F(BookOps, AtMostTwoHundredCandidates) {
  position_id id = -1;
  int turned = -1;
  const position_code even = code_of(even_);
  ASSERT_EQ(DBE_AddPosition(a_, e_, even, 0, 100, id, turned), 0);
  int written = 0;
  // Makes 250 distinct codes, slot + place * 64. Skipping places that end in 0 leaves 81 per slot,
  // so slots 22 to 24 give 243 and slot 25 the last 7. Attributes run from 1 to 250 in writing
  // order.
  for (int slot = 22; slot < 40 && written < 250; ++slot) {
    for (int place = 11; place <= 99 && written < 250; ++place) {
      if (place % 10 == 0) continue;
      const auto mc = static_cast<move_code>(slot + place * 64);
      ASSERT_EQ(DBE_WriteBplay(a_, e_, even, mc, static_cast<std::int16_t>(written + 1)), 0);
      ++written;
    }
  }
  auto list = collect_book_moves(a_, e_, even_, false, nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 200);
  // The 200 kept are those with the highest attributes, 250 down to 51, although the lowest were
  // written first; cutting off after the first 200 read would fail here.
  EXPECT_EQ(list->moves[0].attribute, 250);
  EXPECT_EQ(list->moves[199].attribute, 51);
}

// Registers one move again and again: value and attribute are overwritten in place, a null
// position comment leaves the stored one, and a null move comment is kept or removed according to
// the `keep` flag.
TEST_F(BookOps, RegisteringAgainUpdatesAndKeepsOrReplacesComments) {
  const move_record p76 = board_move(even_, 7, 7, 7, 6);
  ASSERT_EQ(put(even_, p76, 100, 100, "position note", "first"), 0);
  ASSERT_EQ(put(even_, p76, 110, 40, nullptr, "second"), 0);
  EXPECT_EQ(logged_, "局面(09199800,評値110)更新,定跡手:" + text_of(even_, p76) +
                         "(属性40)を更新しました。\n");
  EXPECT_EQ(comment(1, "091998000"), "position note") << "kept without a new one";
  EXPECT_EQ(comment(2, "091998001323"), "second");
  std::int16_t value = 0, attribute = 0;
  move_code mc = kNoMove;
  ASSERT_EQ(DBE_FirstBplay(a_, e_, code_of(even_), 0, value, mc, attribute), 0);
  EXPECT_EQ(value, 110);
  EXPECT_EQ(attribute, 40);
  EXPECT_EQ(DBE_NextBplay(value, mc, attribute), kRdbNotFound) << "one slot";
  // A game's move without a comment keeps the book's comment ...
  ASSERT_EQ(put(even_, p76, 110, 40, nullptr, nullptr, true), 0);
  EXPECT_EQ(comment(2, "091998001323"), "second");
  // ... the editor's update without one removes it.
  ASSERT_EQ(put(even_, p76, 110, 40, nullptr, nullptr, false), 0);
  EXPECT_EQ(comment(2, "091998001323"), "(none)");
}

TEST_F(BookOps, NewMoveReplacesAStaleCommentUnderItsKey) {
  // Plants a comment with no book move behind it, under the key that the new move is going to use.
  ASSERT_EQ(DBF_Write(f_, 2, "091998001323", "left behind"), 0);
  ASSERT_EQ(put(even_, board_move(even_, 7, 7, 7, 6), 100, 100, nullptr, "fresh"), 0);
  EXPECT_EQ(comment(2, "091998001323"), "fresh");
}

TEST_F(BookOps, RemovingTheLastMoveRemovesThePositionAndItsComments) {
  const move_record p76 = board_move(even_, 7, 7, 7, 6);
  const move_record p26 = board_move(even_, 2, 7, 2, 6);
  ASSERT_EQ(put(even_, p76, 100, 100, "pos", "m76"), 0);
  ASSERT_EQ(put(even_, p26, 100, 100, nullptr, "m26"), 0);
  // A game from the even start shares the position row.
  game_header h{};
  // Gives the position row a second use besides the book's, so removing the book moves must lower
  // the count and not delete the row.
  ASSERT_EQ(DBB_Add(a_, b_, h, code_of(even_), 0), 0);
  position_row row;
  ASSERT_EQ(DBA_Read(a_, 9199800, row), 0);
  EXPECT_EQ(position_row_uses(row), 2);
  const position_code even = code_of(even_);
  const auto before = take();
  // 0x1324 differs from the registered 0x1323 only in the slot, 36 instead of 35, with the same
  // target square 76, so a match on the target alone would be caught.
  EXPECT_EQ(remove_book_move(a_, e_, f_, even, 0x1324, 0), kRdbNotFound);
  EXPECT_EQ(take(), before) << "a move that is not there changes nothing";
  ASSERT_EQ(remove_book_move(a_, e_, f_, even, 0x1323, 0), 0);
  EXPECT_EQ(comment(2, "091998001323"), "(none)");
  EXPECT_EQ(comment(1, "091998000"), "pos");
  const move_code c26 = pack_move_record(p26, even);
  // With the last move gone, the book row and the position comment must go too, though the comment
  // survived the first removal.
  ASSERT_EQ(remove_book_move(a_, e_, f_, even, c26, 0), 0);
  EXPECT_TRUE(fixture::rows_of(e_).empty());
  EXPECT_TRUE(fixture::rows_of(f_).empty());
  ASSERT_EQ(DBA_Read(a_, 9199800, row), 0);
  EXPECT_EQ(position_row_uses(row), 1) << "the game's use stays";
  // Deleting the game drops the last use, and only then does the position row itself disappear.
  ASSERT_EQ(DBB_Delete(a_, b_, 0), 0);
  EXPECT_TRUE(fixture::rows_of(a_).empty());
}

// A position held as its mirror, and stored itself later (by a game): its
// comments are keyed from the row found, so the position and its mirror
// name the same comments.
TEST_F(BookOps, CommentKeysComeFromTheRowFound) {
  const move_record p76 = board_move(even_, 7, 7, 7, 6);
  const board_array p = played(even_, p76);  // second player to move
  board_array m;
  reverse_board(m, p, 1);
  m.w[kSideToMoveWord] = 0;  // the mirror: first player to move
  // Stores the mirror first, so the registration from p below attaches to this row, turned; the
  // game added afterwards stores p in its own right.
  const position_id mid = DBA_Add(a_, code_of(m), 0);
  ASSERT_GE(mid, 0);
  const move_record p34 = board_move(p, 3, 3, 3, 4);
  ASSERT_EQ(put(p, p34, 95, 100, "held turned", "answer"), 0);
  game_header h{};
  ASSERT_GE(DBB_Add(a_, b_, h, code_of(p), 1), 0);  // now the position itself is stored
  // The two ids start out different, so lookups that leave them unset cannot pass as equal.
  position_id id = -1, from_mirror = -2;
  int turned = -1, turned_m = -1;
  std::string key, key_m;
  ASSERT_EQ(book_position_key(a_, e_, p, false, id, turned, &key), 0);
  ASSERT_EQ(book_position_key(a_, e_, m, false, from_mirror, turned_m, &key_m), 0);
  EXPECT_EQ(id, mid);
  EXPECT_EQ(turned, 1);
  EXPECT_EQ(key, key_m);
  EXPECT_EQ(comment(1, key), "held turned");
  move_code stored = kNoMove;
  ASSERT_EQ(book_move_key(a_, e_, p, false, p34, id, stored, &key), 0);
  EXPECT_EQ(comment(2, key), "answer");
  // Registering again from the position (stored itself now) finds the same row.
  ASSERT_EQ(put(p, p34, 95, 100, "updated", "answer 2"), 0);
  EXPECT_EQ(comment(1, key_m), "updated");
  EXPECT_EQ(comment(2, key), "answer 2");
  // A second book row would mean that the repeated registration had attached to p's own newer row
  // instead of the mirror's.
  EXPECT_EQ(fixture::rows_of(e_).size(), 1u);
}

// A registration with a failure at every file call: success with the clean
// run's tables, or failure with a log line and the tables as they were.
TEST_F(BookOps, FailedRegistrationLeavesTheTablesAsTheyWere) {
  const move_record p76 = board_move(even_, 7, 7, 7, 6);
  ASSERT_EQ(put(even_, p76, 100, 100, "pos", "m"), 0);
  save_files();
  // In order: an update of the existing move, a second move in the same position, a move in a
  // position not yet in the book, and a removal.
  const std::function<rdb_code()> ops[] = {
      [&] { return put(even_, p76, 120, 30, "pos2", "m2"); },
      [&] { return put(even_, board_move(even_, 2, 7, 2, 6), 100, 7, nullptr, "new"); },
      [&] {
        return put(played(even_, p76), board_move(played(even_, p76), 3, 3, 3, 4), 90, 100, "a",
                   "b");
      },
      [&] { return remove_book_move(a_, e_, f_, code_of(even_), 0x1323, 0); },
  };
  int which = 0;
  for (const auto& op : ops) {
    ++which;
    // Each operation starts from the same saved state with one registered move, then runs once
    // cleanly to record the tables that a success must leave.
    restore_files();
    const auto before = take();
    ASSERT_EQ(op(), 0) << which;
    const auto done = take();
    fault_every_call([&] { return op() == 0; }, before, done, 600,
                     "operation " + std::to_string(which), [&](bool ok) {
                       // Only the first three operations register and write to the log; the
                       // removal takes no log, so logged_ says nothing about it.
                       if (!ok && which <= 3) {
                         EXPECT_NE(logged_.find("失敗しました。"), std::string::npos) << logged_;
                       }
                     });
  }
}

// An update that fails names the step that failed, the value's and the
// attribute's among them, and never reports the move as updated.
TEST_F(BookOps, FailedUpdateNamesItsStep) {
  const move_record p76 = board_move(even_, 7, 7, 7, 6);
  ASSERT_EQ(put(even_, p76, 100, 100, "pos", "m"), 0);
  save_files();
  const auto before = take();
  ASSERT_EQ(put(even_, p76, 120, 30, "pos2", "m2"), 0);
  const auto done = take();
  std::set<std::string> steps;
  fault_every_call([&] { return put(even_, p76, 120, 30, "pos2", "m2") == 0; }, before, done, 600,
                   "update", [&](bool ok) {
                     if (ok) return;
                     // Cuts the step's name out of the message: the text between the last '(' and
                     // the '=' after it, such as DBE_SetValue.
                     const std::size_t open = logged_.rfind('(');
                     const std::size_t eq = logged_.find('=', open);
                     ASSERT_NE(eq, std::string::npos) << logged_;
                     steps.insert(logged_.substr(open + 1, eq - open - 1));
                     EXPECT_EQ(logged_.find("を更新しました"), std::string::npos) << logged_;
                   });
  // Proves that the injected failures really reached these three steps; without this the loop
  // could pass having failed in earlier calls only.
  EXPECT_TRUE(steps.count("DBE_SetValue")) << "no failure of the value";
  EXPECT_TRUE(steps.count("DBE_SetAttribute")) << "no failure of the attribute";
  EXPECT_TRUE(steps.count("DBF_Write")) << "no failure of a comment";
}

}  // namespace
}  // namespace mox
