/*
 * Runs game registration, update and deletion against real tables in a temporary directory and
 * compares the stored rows with the record in memory. A test builds a random game, passes it
 * through store(), which calls register_game, and reads header, move codes and comments back with
 * expect_stored. Messages go to a sink that collects lines, and the registration time is fixed so
 * that headers can be compared byte for byte. Registration writes the number and time into the
 * record's header, and later updates and deletions find the stored game through them. The last
 * test repeats random operations with a file failure at one call after another.
 */
#include "core/game_registration.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/game_tables.h"
#include "engine/decimal_field.h"
#include "engine/index_set.h"
#include "platform/file_io.h"
#include "tests/core/game_db_fixture.h"
#include "tests/core/game_fixture.h"

namespace mox {
namespace {

// Lets unique_ptr release records through game_free, also when a failed ASSERT leaves the test
// early.
struct game_deleter {
  void operator()(game_record* g) const { game_free(g); }
};
using game_ptr = std::unique_ptr<game_record, game_deleter>;

// The players text needs a name on both sides of the dash, or registration refuses the game.
game_ptr named_game(unsigned seed, int plies, int comment_every, const char* players) {
  game_ptr g(fixture::random_game(seed, plies, comment_every));
  if (g) set_header_text(g->header.players, 29, players);
  return g;
}

// Adds the message sink, the fixed time and the stored-game comparison to the scratch database.
// The sink's callbacks capture this, so they are valid only while the fixture lives.
class GameRegistration : public fixture::GameDb {
 protected:
  void SetUp() override {
    fixture::GameDb::SetUp();
    window_.write = [this](const char* text) { lines_.push_back(text); };
    window_.bell = [this] { ++bells_; };
    registration_stamp_override = "20260102030405";
  }
  void TearDown() override {
    // The override is a global and would otherwise reach tests outside this fixture.
    registration_stamp_override.clear();
    fixture::GameDb::TearDown();
  }
  // The book table e_ is left out because registration takes only these four.
  game_tables tables() const { return {a_, b_, d_, f_}; }
  // Clears the collected lines first, so a test sees the messages of its latest call only. number
  // receives the game number, or -1 when the game was refused. bells_ is not reset here.
  int store(game_record& g, bool update, std::int32_t& number) {
    lines_.clear();
    return register_game(g, names_from_header(g.header), number, update, &window_, tables());
  }
  void invariants() {
    fixture::expect_database_invariants(fixture::rows_of(a_), fixture::rows_of(b_),
                                        fixture::rows_of(d_), fixture::rows_of(e_),
                                        fixture::rows_of(f_));
  }
  // The stored game matches the record: its header, each move code replayed
  // from the start, and every comment.
  void expect_stored(const game_record& g, std::int32_t number) {
    game_header row;
    ASSERT_EQ(rdb_read_record(b_->index_set->rf, number, &row), 0);
    // The whole row must equal the header in memory, which holds only because registration also
    // writes its own fields back into g.
    EXPECT_EQ(std::memcmp(&row, &g.header, sizeof row), 0);
    std::vector<move_code> codes;
    ASSERT_EQ(DBD_ReadAll(d_, 1, number, codes), 0);
    ASSERT_EQ(static_cast<int>(codes.size()), g.count);
    position_code code;
    int side = 0;
    ASSERT_EQ(start_position_code(g, code, side), kCodeOk);
    // A move code is packed against the position before the move, so code must be advanced after
    // each comparison or the next one is packed from the wrong position.
    for (int i = 0; i < g.count; ++i) {
      ASSERT_EQ(codes[static_cast<std::size_t>(i)], pack_move_record(g.moves[i].move, code)) << i;
      ASSERT_EQ(apply_move_code(code, codes[static_cast<std::size_t>(i)]), kCodeOk);
    }
    // n = 0 is the game's comment and n > 0 that of moves[n - 1]. Moves without a comment are
    // looked up too, which catches texts left by an earlier game. Game 12, move 7 has the key
    // "000012007"; %03d is a minimum width, so move 1000 gets four digits.
    for (int n = 0; n <= g.count; ++n) {
      const char* want = n == 0 ? g.comment : g.moves[n - 1].comment;
      char key[24];
      std::snprintf(key, sizeof key, "%06ld%03d", static_cast<long>(number), n);
      char* got = DBF_Read(f_, 3, key);
      if (want == nullptr) {
        EXPECT_EQ(got, nullptr) << key;
      } else {
        EXPECT_STREQ(got, want) << key;
      }
      // The text belongs to the caller and has to be returned through DBF_Free.
      DBF_Free(got);
    }
  }

  message_sink window_;
  std::vector<std::string> lines_;
  int bells_ = 0;
};

TEST_F(GameRegistration, NewGameIsStoredWholeAndReported) {
  game_ptr g = named_game(1, 45, 10, "先手-後手");
  // Game numbers start at 0, so the variable begins with a value that no result uses.
  std::int32_t number = -5;
  ASSERT_EQ(store(*g, false, number), 0);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(std::string(g->header.registered, 14), "20260102030405");
  EXPECT_EQ(std::string(g->header.number, 6), "000000");
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0], "対局 先手-後手 (対局番号=000000)を新規登録しました。\n");
  expect_stored(*g, number);
  invariants();
  expect_tables_sound();
}

// The stored move count is the number of moves the game has, not what its
// header said before (an edited game's header may be stale).
TEST_F(GameRegistration, StoredMoveCountIsTheGamesOwn) {
  game_ptr g = named_game(3, 37, 0, "A-B");
  set_header_text(g->header.move_count, 4, "9");
  std::int32_t number = -1;
  ASSERT_EQ(store(*g, false, number), 0);
  game_header row;
  ASSERT_EQ(rdb_read_record(b_->index_set->rf, number, &row), 0);
  // The field is 4 bytes wide, so "37" is followed by two zero bytes that belong to the
  // comparison.
  EXPECT_EQ(std::string(row.move_count, 4), std::string("37") + std::string(2, '\0'));
}

TEST_F(GameRegistration, RefusedInputsStoreNothing) {
  // The second name is empty, which is refused with result 1, number -1, one line and one bell.
  game_ptr g = named_game(2, 10, 0, "先手-");
  std::int32_t number = 0;
  EXPECT_EQ(store(*g, false, number), 1);
  EXPECT_EQ(number, -1);
  EXPECT_EQ(lines_, std::vector<std::string>({"対局者が空では登録出来ません。\n"}));
  EXPECT_EQ(bells_, 1);
  set_header_text(g->header.players, 29, "A-B");
  registration_names names = names_from_header(g->header);
  // Five digits are not a full number field, so the update is refused before any lookup result
  // matters. "000007" below is well formed but names no stored game, which gives a different
  // message.
  names.number = "00001";
  lines_.clear();
  EXPECT_EQ(register_game(*g, names, number, true, &window_, tables()), 1);
  EXPECT_EQ(lines_, std::vector<std::string>({"この対局は更新登録できません。\n"}));
  names.number = "000007";
  lines_.clear();
  EXPECT_NE(register_game(*g, names, number, true, &window_, tables()), 0);
  EXPECT_EQ(lines_,
            std::vector<std::string>({"この対局(対局番号=000007)は登録されていません。\n"}));
  // All five tables must be empty, so a refused call leaves no start position behind either.
  EXPECT_TRUE(take() == snapshot{});
}

TEST_F(GameRegistration, GameWithoutMovesStoresHeaderAndComment) {
  game_ptr g(game_new(nullptr, 1));
  set_header_text(g->header.players, 29, "A-B");
  g->comment = game_text_copy("only the game comment");
  std::int32_t number = -1;
  ASSERT_EQ(store(*g, false, number), 0);
  EXPECT_EQ(fixture::rows_of(b_).size(), 1u);
  // No moves means no move block at all, while the game's comment still takes its row.
  EXPECT_EQ(fixture::rows_of(d_).size(), 0u);
  EXPECT_EQ(fixture::rows_of(f_).size(), 1u);
  expect_stored(*g, number);
}

TEST_F(GameRegistration, UpdateTakesTheLowestFreeNumber) {
  std::vector<game_ptr> games;
  for (unsigned i = 0; i < 6; ++i) {
    games.push_back(named_game(10 + i, 12, 4, "A-B"));
    std::int32_t n = -1;
    ASSERT_EQ(store(*games.back(), false, n), 0);
    ASSERT_EQ(n, static_cast<std::int32_t>(i));
  }
  // Deletion works from the header that store() filled in, here number 3, and leaves a gap between
  // 2 and 4.
  ASSERT_EQ(delete_stored_game(&window_, tables(), games[3]->header), 0);
  std::int32_t n = -1;
  // An update deletes the stored game and inserts it again, so its number can change: game 5 moves
  // into free slot 3 and record 5 becomes unused. Callers must go on with the returned number.
  ASSERT_EQ(store(*games[5], true, n), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(lines_.back(), "対局 A-B (対局番号=000003)を更新登録しました。\n");
  expect_stored(*games[5], 3);
  EXPECT_FALSE(rdb_record_used(b_->index_set->rf, 5));
  invariants();
}

// An update whose stored game has another registration time is not the
// game the record came from: that game stays, the record is stored as new.
TEST_F(GameRegistration, UpdateOfAnotherGameRegistersAsNew) {
  game_ptr first = named_game(20, 15, 5, "A-B");
  std::int32_t n = -1;
  ASSERT_EQ(store(*first, false, n), 0);
  game_ptr other = named_game(21, 18, 3, "C-D");
  // The number is that of the first game but the time differs, and both must match for an update
  // to replace a stored game.
  std::memcpy(other->header.registered, "19990101000000", 14);
  std::memcpy(other->header.number, "000000", 6);
  const auto before = take();
  ASSERT_EQ(store(*other, true, n), 0);
  EXPECT_EQ(n, 1);
  // The first line names the number that could not be updated, the second reports the new
  // registration.
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_NE(lines_[0].find("000000"), std::string::npos);
  EXPECT_EQ(lines_[1], "対局 C-D (対局番号=000001)を新規登録しました。\n");
  expect_stored(*first, 0);
  expect_stored(*other, 1);
  EXPECT_EQ(before.b.at(0), fixture::rows_of(b_).at(0));
  invariants();
}

// Everything is checked before the stored game is deleted: an update with
// a move that does not fit the position changes nothing.
TEST_F(GameRegistration, InvalidUpdateDeletesNothing) {
  game_ptr g = named_game(30, 20, 4, "A-B");
  std::int32_t n = -1;
  ASSERT_EQ(store(*g, false, n), 0);
  const auto before = take();
  // Index 7 is the eighth move, which is the number the message must begin with.
  g->moves[7].move.piece_before = 199;  // no such piece in the position
  EXPECT_NE(store(*g, true, n), 0);
  EXPECT_EQ(n, -1);
  EXPECT_EQ(take(), before);
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_EQ(lines_[0].rfind("指し手 8手目 ", 0), 0u) << lines_[0];
}

TEST_F(GameRegistration, DeletedGameLeavesNoCommentForTheNextGame) {
  game_ptr g = named_game(40, 30, 5, "A-B");
  std::int32_t n = -1;
  ASSERT_EQ(store(*g, false, n), 0);
  // The comments stand at moves 5, 10, up to 30, so those from 15 on now lie beyond the stored
  // moves. Deletion must find them without relying on the move count, or the next game under
  // number 0 would inherit them.
  ASSERT_EQ(DBD_Truncate(d_, 1, 0, 11), 0);  // moves 11.. lost, their comments not
  ASSERT_EQ(delete_stored_game(&window_, tables(), g->header), 0);
  EXPECT_TRUE(take() == snapshot{});
  game_ptr next = named_game(41, 30, 0, "C-D");
  ASSERT_EQ(store(*next, false, n), 0);
  ASSERT_EQ(n, 0);
  expect_stored(*next, 0);  // no comment at any move
}

TEST_F(GameRegistration, DeleteWhenMovesOrStartAreGoneStillDeletesTheHeader) {
  game_ptr g = named_game(50, 10, 0, "A-B");
  std::int32_t n = -1;
  ASSERT_EQ(store(*g, false, n), 0);
  // Cuts from move 1, so no stored move is left and deletion has only the header to go by.
  ASSERT_EQ(DBD_Truncate(d_, 1, 0, 1), 0);
  EXPECT_EQ(delete_stored_game(&window_, tables(), g->header), 0);
  EXPECT_TRUE(fixture::rows_of(b_).empty());
  ASSERT_EQ(store(*g, false, n), 0);
  // Removes the start position's row. Deletion must then report it and still return 0 with the
  // header gone.
  ASSERT_EQ(DBA_Delete(a_, 9199800), 0);
  lines_.clear();
  EXPECT_EQ(delete_stored_game(&window_, tables(), g->header), 0);
  EXPECT_TRUE(fixture::rows_of(b_).empty());
  ASSERT_EQ(lines_.size(), 1u) << "the missing start position is reported";
}

TEST_F(GameRegistration, OpenReportsTheFirstTableThatFails) {
  const std::string saved = database_dir;
  database_dir = dir_;
  game_tables t;
  ASSERT_EQ(open_game_tables(&window_, t), 0);
  close_game_tables(t);
  EXPECT_EQ(t.a, nullptr);
  // The fixture's own handles are closed before a schema file is removed under them; TearDown
  // skips the null pointers this leaves.
  close_all();
  (void)file_remove((dir_ + "/MOXDB_D.scm").c_str());
  lines_.clear();
  // The tables are opened in the order a, b, d, f, and opening stops at the first failure. Those
  // already open stay open, so the caller must still call close_game_tables, which accepts a
  // partly filled set.
  EXPECT_EQ(open_game_tables(&window_, t), 1);
  EXPECT_NE(t.b, nullptr);
  EXPECT_EQ(t.d, nullptr);
  EXPECT_EQ(lines_, std::vector<std::string>({"MOXDB_D(" + dir_ + "/MOXDB_D) オープンエラー\n"}));
  close_game_tables(t);
  // A long directory is named whole.
  database_dir = dir_ + "/" + std::string(600, 'x');
  lines_.clear();
  EXPECT_EQ(open_game_tables(&window_, t), 1);
  EXPECT_EQ(lines_,
            std::vector<std::string>({"MOXDB_A(" + database_dir + "/MOXDB_A) オープンエラー\n"}));
  close_game_tables(t);
  database_dir = saved;
}

// Closing the tables forgets the cached append row, so a table opened
// afterwards (often at the same address) is looked up afresh, even when its
// rows were changed by another handle meanwhile.
TEST_F(GameRegistration, ClosingTheTablesForgetsTheAppendRow) {
  const std::string saved = database_dir;
  database_dir = dir_;
  game_tables t;
  ASSERT_EQ(open_game_tables(&window_, t), 0);
  ASSERT_EQ(DBD_Append(t.d, 1, 3, 40), 0);
  ASSERT_EQ(DBD_Append(t.d, 1, 3, 41), 0);
  // Kept only to ask about the old address after closing; it must not be used as a table.
  const rdb_table* closed = t.d;
  EXPECT_TRUE(DBD_Holds(closed));
  close_game_tables(t);
  EXPECT_FALSE(DBD_Holds(closed));
  // Another handle replaces game 3's block row by a row of game 9 in the same slot.
  auto rows = fixture::rows_of(d_);
  ASSERT_EQ(rows.size(), 1u);
  const std::int32_t slot = rows.begin()->first;
  std::string row = rows.begin()->second;
  ASSERT_EQ(rdb_delete(d_, row.data(), slot), 0);
  // The first nine bytes are the kind, the game number right-aligned in six characters and the
  // block. Only the key changes, so codes 40 and 41 now belong to game 9.
  row.replace(0, 9, "1     900");
  std::int32_t n = -1;
  ASSERT_EQ(rdb_insert(d_, row.data(), &n), 0);
  // The test depends on the same slot being reused. A stale cached row would otherwise point at a
  // free record, not at another game's block.
  ASSERT_EQ(n, slot);
  ASSERT_EQ(open_game_tables(&window_, t), 0);
  // With a stale cache, 42 would land in game 9's row. A fresh lookup finds no block for game 3
  // and starts one.
  ASSERT_EQ(DBD_Append(t.d, 1, 3, 42), 0);
  close_game_tables(t);
  std::vector<move_code> codes;
  ASSERT_EQ(DBD_ReadAll(d_, 1, 3, codes), 0);
  EXPECT_EQ(codes, std::vector<move_code>({42}));
  ASSERT_EQ(DBD_ReadAll(d_, 1, 9, codes), 0);
  EXPECT_EQ(codes, std::vector<move_code>({40, 41}));
  database_dir = saved;
}

// Rooks shuttling for 1002 moves: move 1000's comment has a key of its own
// ("%06ld" of the number, then "1000"), apart from the game's comment.
TEST_F(GameRegistration, MoveCommentsBeyondMove999KeepTheirOwnKeys) {
  game_ptr g(game_new(nullptr, 1002));
  set_header_text(g->header.players, 29, "A-B");
  // Each row is from and to coordinates. The two rooks step aside and back, so the position
  // repeats every four moves and the list can grow as long as needed.
  const int hops[4][4] = {{2, 8, 3, 8}, {8, 2, 7, 2}, {3, 8, 2, 8}, {7, 2, 8, 2}};
  for (int i = 0; i < 1002; ++i) {
    const int* h = hops[i % 4];
    const board_word rook = make_piece(i % 2, kRook, 0);
    make_move_record(g->moves[i].move, h[0], h[1], 0, rook, h[2], h[3], 0, rook, -1);
    ASSERT_EQ(board_apply_move(g->board, g->moves[i].move), kBoardOk);
    g->board.w[kSideToMoveWord] = static_cast<board_word>(g->board.w[kSideToMoveWord] ^ 1);
  }
  // The moves were written straight into the array, so count and current must be set by hand.
  g->count = g->current = 1002;
  g->comment = game_text_copy("the game");
  g->moves[999].comment = game_text_copy("move 1000");
  g->moves[1001].comment = game_text_copy("move 1002");
  std::int32_t n = -1;
  ASSERT_EQ(store(*g, false, n), 0);
  expect_stored(*g, n);
  char* text = DBF_Read(f_, 3, "0000001000");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "move 1000");
  DBF_Free(text);
  // Deletion must also reach the ten-character keys, or the tables would not be empty.
  ASSERT_EQ(delete_stored_game(&window_, tables(), g->header), 0);
  EXPECT_TRUE(take() == snapshot{});
}

// Each registration starts without a cached append row, even one it refuses.
TEST_F(GameRegistration, RegistrationStartsWithoutACachedAppendRow) {
  ASSERT_EQ(DBD_Append(d_, 1, 5, 1), 0);
  ASSERT_TRUE(DBD_Holds(d_));
  // The first name is empty, so the game is refused, yet the row cached by the append above must
  // be forgotten.
  game_ptr g = named_game(60, 4, 0, "-B");
  std::int32_t n = 0;
  EXPECT_EQ(store(*g, false, n), 1);
  EXPECT_FALSE(DBD_Holds(d_));
}

// The whole-database oracle: random register / update / delete cycles, each
// tried with a file failure at its first, second, ... call until it runs
// clean. A failed try leaves every table exactly as before; a successful
// one stores exactly the game; the invariants hold throughout.
TEST_F(GameRegistration, RandomCyclesWithAFailureAtEveryStep) {
  std::mt19937 rng(7);
  std::map<std::int32_t, game_ptr> stored;  // game number -> record as stored
  unsigned seed = 100;
  int failures = 0;
  for (int cycle = 0; cycle < 9; ++cycle) {
    // 0 registers, 1 updates, 2 deletes. With nothing stored only registration is possible.
    const int kind = stored.empty() ? 0 : static_cast<int>(rng() % 3);
    game_ptr g;
    std::int32_t victim = -1;
    if (kind == 0 || kind == 1) {
      g = named_game(++seed, 8 + static_cast<int>(rng() % 30), 1 + static_cast<int>(rng() % 6),
                     "A-B");
      if (kind == 1) {
        auto it = std::next(stored.begin(), static_cast<long>(rng() % stored.size()));
        victim = it->first;
        // Takes over number and registration time, so the update finds its stored game although
        // the moves are new.
        g->header = it->second->header;  // the stored game, edited
      }
    } else {
      auto it = std::next(stored.begin(), static_cast<long>(rng() % stored.size()));
      victim = it->first;
    }
    bool clean = false;
    // nth is the file call that fails. A failed try must leave the tables unchanged, so the next
    // one can start from them without restoring files.
    for (long nth = 1; !clean && nth < 2000; ++nth) {
      // Taken before the fault is armed, because reading the tables makes file calls of its own.
      const auto before = take();
      const game_header header_before = g ? g->header : game_header{};
      // Failures and short transfers, of reads and writes alike.
      file_fault_inject(nth, cycle % 2 != 0 ? ENOSPC : EIO, false, fault_scope::any,
                        cycle % 3 == 2);
      std::int32_t number = -1;
      int rc;
      if (kind == 2) {
        rc = delete_stored_game(&window_, tables(), stored.at(victim)->header);
      } else {
        rc = store(*g, kind == 1, number);
      }
      // Must be read before the fault is cleared. Clearing then lets the checks below read the
      // tables undisturbed.
      clean = !file_fault_fired();
      file_fault_clear();
      if (rc != 0) {
        ++failures;
        ASSERT_FALSE(clean) << "cycle " << cycle << " failed without a fault";
        ASSERT_EQ(take(), before) << "cycle " << cycle << " kind " << kind << " fault " << nth;
        if (g) {
          // A failed call must not leave a new number or time in the record, or the next try would
          // start from another header.
          ASSERT_EQ(std::memcmp(&g->header, &header_before, sizeof header_before), 0);
        }
        continue;
      }
      if (kind == 2) {
        stored.erase(victim);
      } else {
        // The update may have moved the game to another number, so the old entry goes first. In
        // the other order, a game that kept its number would be erased again.
        if (kind == 1) stored.erase(victim);
        expect_stored(*g, number);
        stored[number] = std::move(g);
      }
      // An operation can succeed although a fault fired. It is then done and g has been moved
      // away, so the loop must end.
      clean = true;
    }
    ASSERT_TRUE(clean);
    invariants();
    // Checks the other games too, so damage outside the one just handled is noticed.
    for (const auto& [number, game] : stored) expect_stored(*game, number);
    if (HasFailure()) return;
  }
  // Guards against a run in which the faults hardly took effect and the rollback checks were
  // passed over.
  EXPECT_GT(failures, 100);
  expect_tables_sound();
}

}  // namespace
}  // namespace mox
