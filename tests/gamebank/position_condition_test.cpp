// The position condition: matching a position against a pattern, the window
// of positions a replay tests, kyinfo.mox as it is read and written, and a
// position search over the fixture database checked against a brute-force
// matcher written here that replays the fixture CSA files themselves.
#include "gamebank/position_condition.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/board_ops.h"
#include "core/csa_reader.h"
#include "gamebank/game_list.h"
#include "gamebank/search_run.h"
#include "platform/pc98.h"
#include "tests/gamebank/gamebank_fixture.h"

namespace mox {
namespace {

board_array blank() {
  board_array b;
  std::memset(b.w, 0xFF, sizeof b.w);
  return b;
}

board_array even(int side) {
  board_array b;
  even_game_board(b);
  b.w[kSideToMoveWord] = static_cast<board_word>(side);
  return b;
}

// ---- match_position ----------------------------------------------------------------

TEST(MatchPosition, Table) {
  // The position: the even start, first player's pawn moved to 7六, the
  // second player holding ten pawns in two slots (9 + 1) and a bishop.
  board_array pos = even(1);
  pos.w[77] = -1;
  pos.w[76] = 70;
  pos.w[kHandBase[1] + 2] = 179;
  pos.w[kHandBase[1] + 3] = 171;
  pos.w[kHandBase[1] + 4] = 121;

  board_array whole = pos;  // the same position, the pawns laid out 6 + 4
  whole.w[kHandBase[1] + 2] = 176;
  whole.w[kHandBase[1] + 3] = 174;
  board_array eleven = whole;  // one pawn more
  eleven.w[kHandBase[1] + 3] = 175;
  board_array no_hands = pos;
  for (int s = 1; s <= 9; ++s) no_hands.w[kHandBase[1] + s] = -1;
  board_array any_side = whole;
  any_side.w[kSideToMoveWord] = -1;
  board_array first_to_move = whole;
  first_to_move.w[kSideToMoveWord] = 0;
  board_array partial = blank();  // 7六 and 5九 only
  partial.w[76] = 70;
  partial.w[59] = 0;
  board_array partial_wrong = partial;
  partial_wrong.w[76] = 71;
  // What stands on 3四 for the second player, seen from the other side:
  // the first player's pawn on 7六 with the first player to move.
  board_array mirrored = blank();
  mirrored.w[76] = 70;
  mirrored.w[kSideToMoveWord] = 0;
  board_array pos2 = even(1);  // the second player's pawn on 3四, second to move
  pos2.w[33] = -1;
  pos2.w[34] = 170;
  board_array pos2_first = pos2;
  pos2_first.w[kSideToMoveWord] = 0;
  // A handicap start (the second player without the bishop) as a whole pattern.
  board_array handicap = even(1);
  handicap.w[22] = -1;

  struct match_case {
    const char* name;
    int mode, reversed;
    const board_array* position;
    const board_array* pattern;
    bool expected;
  } cases[] = {
      {"WholeHandsSummedAcrossPawnSlots", 1, 0, &pos, &whole, true},
      {"WholeHandCountDiffers", 1, 0, &pos, &eleven, false},
      {"BoardOnlyIgnoresTheHands", 2, 0, &pos, &eleven, true},
      {"EmptyHandsRequireEmptyHands", 1, 0, &pos, &no_hands, false},
      {"EmptyHandsOnTheBoardOnly", 2, 0, &pos, &no_hands, true},
      {"SideUnsetMatchesEither", 1, 0, &pos, &any_side, true},
      {"SideSetMustEqual", 1, 0, &pos, &first_to_move, false},
      {"PartialPatternMatches", 2, 0, &pos, &partial, true},
      {"PartialPatternPieceDiffers", 2, 0, &pos, &partial_wrong, false},
      {"ModeThreeMatchesNothing", 3, 0, &pos, &whole, false},
      {"ModeZeroMatchesNothing", 0, 1, &pos, &whole, false},
      {"TurnedOffNoMatch", 2, 0, &pos2, &mirrored, false},
      {"TurnedOnMatches", 2, 1, &pos2, &mirrored, true},
      // The turned pattern has the second player to move: a position with
      // the first player to move is not the same position seen turned.
      {"TurnedExchangesTheSideToMove", 2, 1, &pos2_first, &mirrored, false},
      {"HandicapStartMatchesItsPattern", 1, 0, &handicap, &handicap, true},
      {"EvenStartIsNotTheHandicapStart", 1, 0, &pos2, &handicap, false},
  };
  for (const auto& c : cases) {
    const board_array turned = turned_pattern(*c.pattern);
    EXPECT_EQ(match_position(c.mode, c.reversed, *c.position, *c.pattern, turned), c.expected)
        << c.name;
  }
}

TEST(MatchPosition, TurnedPatternOfAHand) {
  board_array p = blank();
  p.w[kHandBase[0] + 2] = 72;  // two pawns for the first player
  p.w[19] = 60;
  const board_array t = turned_pattern(p);
  int first[8], second[8];
  hand_counts(t.w + kHandBase[0], first);
  hand_counts(t.w + kHandBase[1], second);
  EXPECT_EQ(first[kPawn], 0);
  EXPECT_EQ(second[kPawn], 2);
  EXPECT_EQ(t.w[91], 160);
  EXPECT_EQ(t.w[kSideToMoveWord], -1);
}

// ---- the window of a replay ---------------------------------------------------------

// n move codes of the two kings stepping up and back, from the even start.
std::vector<move_code> king_steps(int n) {
  position_code code;
  init_position_code(code, 1);
  std::vector<move_code> moves;
  for (int i = 0; i < n; ++i) {
    const bool second = i % 2 == 1;
    const bool out = (i / 2) % 2 == 0;
    const int from = second ? (out ? 51 : 52) : (out ? 59 : 58);
    const int to = second ? (out ? 52 : 51) : (out ? 58 : 59);
    const move_code mc = make_move_code(code, from, to, 0, second ? 1 : 0, kKing);
    EXPECT_GE(mc, 0);
    EXPECT_EQ(apply_move_code(code, mc), kCodeOk);
    moves.push_back(mc);
  }
  return moves;
}

TEST(ScanWindow, PositionsTested) {
  struct window_case {
    int moves, start, range;
    std::vector<int> tested;
  } cases[] = {
      {0, 0, 999, {0}},
      {5, 10, 3, {5}},
      {5, 5, 3, {5}},
      {40, 0, 999, {}},  // 0..39 filled in below
      {40, 10, 5, {10, 11, 12, 13, 14, 15}},
      {40, 39, 5, {39}},
      {40, 40, 5, {40}},
  };
  for (int i = 0; i < 40; ++i) cases[3].tested.push_back(i);
  for (const auto& c : cases) {
    const std::vector<move_code> moves = king_steps(c.moves);
    position_code code;
    init_position_code(code, 1);
    // Every move made fetches the next code once after the first fetch,
    // so the moves made at a test are the fetches so far less one.
    std::size_t at = 0;
    int fetches = 0;
    auto next = [&] {
      ++fetches;
      return at < moves.size() ? moves[at++] : kNoMove;
    };
    std::vector<int> tested;
    const int found =
        replay_and_test(code, even(0), c.start, c.range, next, [&](const board_array&) {
          tested.push_back(fetches - 1);
          return false;
        });
    EXPECT_EQ(found, -1);
    EXPECT_EQ(tested, c.tested) << c.moves << " " << c.start << " " << c.range;
    // A match reports the number of moves made before the matching position.
    if (c.tested.empty()) continue;
    at = 0;
    fetches = 0;
    const int last = c.tested.back();
    EXPECT_EQ(replay_and_test(code, even(0), c.start, c.range, next,
                              [&](const board_array&) { return fetches - 1 == last; }),
              last);
  }
}

// ---- kyinfo.mox ----------------------------------------------------------------------

class Kyinfo : public ::testing::Test {
 protected:
  testing::scratch_db dir;
  void SetUp() override {
    pc98_reset_headless();
    gamebank_set_work_dir(dir.dir);
  }
  void TearDown() override { gamebank_set_work_dir(""); }
  std::string file() const { return dir.path("kyinfo.mox"); }
  bool said_message_18(std::size_t since) const {
    return pc98_console_log().substr(since).find("検索局面指定ファイルエラー") != std::string::npos;
  }
};

TEST_F(Kyinfo, MissingFileIsCreatedWithTheDefault) {
  position_condition c;
  c.mode = 2;
  ASSERT_EQ(kyinfo_read(c), 0);
  std::string expected = std::string("\0\0\0\0\0\0\xE7\x03", 8) + std::string(242, '\xFF');
  EXPECT_EQ(testing::read_text_file(file()), expected);
  EXPECT_EQ(c.mode, 0);
  EXPECT_EQ(c.range, 999);
  EXPECT_EQ(c.pattern.w[55], -1);
}

TEST_F(Kyinfo, WrittenAndReadBackFieldByField) {
  position_condition c = default_position_condition();
  c.mode = 1;
  c.reversed = 1;
  c.start = 300;
  c.range = 12;
  c.pattern.w[76] = 70;
  c.pattern.w[kHandBase[1] + 2] = 173;
  c.pattern.w[kSideToMoveWord] = 1;
  ASSERT_EQ(kyinfo_write(c), 0);
  const std::string bytes = testing::read_text_file(file());
  ASSERT_EQ(bytes.size(), 250u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x01\0\x01\0\x2C\x01\x0C\0", 8));
  EXPECT_EQ(bytes.substr(8 + 2 * 76, 2), std::string("\x46\0", 2));
  EXPECT_EQ(bytes.substr(8 + 2 * 120, 2), std::string("\x01\0", 2));
  position_condition back;
  ASSERT_EQ(kyinfo_read(back), 0);
  EXPECT_EQ(std::memcmp(&back.pattern, &c.pattern, sizeof c.pattern), 0);
  EXPECT_EQ(back.start, 300);
  EXPECT_EQ(back.range, 12);
  EXPECT_EQ(back.reversed, 1);
}

TEST_F(Kyinfo, FieldsOutOfRangeGiveMessage18AndTheDefault) {
  struct bad_case {
    const char* name;
    int offset;  // byte offset of the 16-bit word
    int value;
  } cases[] = {
      {"ModeThree", 0, 3},
      {"ModeNegative", 0, -2},
      {"ReversedTwo", 2, 2},
      {"StartNegative", 4, -1},
      {"RangeOverThreeDigits", 6, 1000},
      {"SquareKindEight", 8 + 2 * 55, 80},
      {"SquarePromotedDigitTwo", 8 + 2 * 55, 12},
      {"SquareSideTwo", 8 + 2 * 55, 210},
      {"HandEntryOfTheOtherSide", 8 + 2 * (kHandBase[0] + 2), 171},
      {"HandCountZero", 8 + 2 * (kHandBase[1] + 2), 170},
      {"SideToMoveTwo", 8 + 2 * 120, 2},
  };
  position_condition good = default_position_condition();
  good.mode = 1;
  good.pattern.w[55] = 0;
  std::uint8_t bytes[kKyinfoBytes];
  for (const auto& c : cases) {
    encode_kyinfo(good, bytes);
    bytes[c.offset] = static_cast<std::uint8_t>(c.value & 0xFF);
    bytes[c.offset + 1] = static_cast<std::uint8_t>((c.value >> 8) & 0xFF);
    testing::write_text_file(file(), std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
    const std::size_t log = pc98_console_log().size();
    position_condition read = good;
    EXPECT_EQ(kyinfo_read(read), 0) << c.name;
    EXPECT_TRUE(said_message_18(log)) << c.name;
    EXPECT_EQ(read.mode, 0) << c.name;
    EXPECT_EQ(read.pattern.w[55], -1) << c.name;
  }
  // The same record unchanged is accepted without a message.
  encode_kyinfo(good, bytes);
  testing::write_text_file(file(), std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
  const std::size_t log = pc98_console_log().size();
  position_condition read;
  EXPECT_EQ(kyinfo_read(read), 0);
  EXPECT_FALSE(said_message_18(log));
  EXPECT_EQ(read.mode, 1);
  EXPECT_EQ(read.pattern.w[55], 0);
}

TEST_F(Kyinfo, ShortFileOrDirectoryFailsWithMessage18) {
  testing::write_text_file(file(), std::string(249, '\0'));
  std::size_t log = pc98_console_log().size();
  position_condition c;
  EXPECT_EQ(kyinfo_read(c), 1);
  EXPECT_TRUE(said_message_18(log));
  std::filesystem::remove(file());
  std::filesystem::create_directory(file());
  log = pc98_console_log().size();
  EXPECT_EQ(kyinfo_read(c), 1);
  EXPECT_TRUE(said_message_18(log));
  EXPECT_EQ(kyinfo_write(default_position_condition()), 1);
}

// ---- a position search over the fixture database -----------------------------------------

// The brute-force side: the fixture games read from their CSA files, each
// position after k moves made with the board primitives, and a matcher of
// its own.
struct fixture_game {
  std::vector<board_array> positions;  // after 0 .. n moves
};

std::vector<fixture_game> read_fixture_games() {
  std::vector<fixture_game> games;
  for (const std::string& path : gamebank_fixture::suite_paths()) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr) << path;
    if (f == nullptr) continue;
    for (;;) {
      int status = 0;
      game_record* g = read_csa(nullptr, f, nullptr, status);
      if (status != kCsaGame || g == nullptr) {
        game_free(g);
        break;
      }
      fixture_game fg;
      board_array b;
      (void)get_start_board(b, *g);
      fg.positions.push_back(b);
      for (int i = 0; i < g->count; ++i) {
        EXPECT_EQ(board_apply_move(b, g->moves[i].move), 0);
        b.w[kSideToMoveWord] = static_cast<board_word>(1 - b.w[kSideToMoveWord]);
        fg.positions.push_back(b);
      }
      games.push_back(fg);
      game_free(g);
    }
    std::fclose(f);
  }
  return games;
}

// Pieces of each kind in one side's hand.
std::vector<int> kinds_in_hand(const board_array& b, int side) {
  std::vector<int> n(8, 0);
  for (int s = 1; s <= 9; ++s) {
    const int e = b.w[kHandBase[side] + s];
    if (e >= 0) n[(e / 10) % 10] += e % 10;
  }
  return n;
}

bool brute_match(const board_array& pos, const board_array& pat, int mode) {
  if (pat.w[120] >= 0 && pos.w[120] != pat.w[120]) return false;
  for (int sq = 11; sq <= 99; ++sq)
    if (sq % 10 != 0 && pat.w[sq] != -1 && pat.w[sq] != pos.w[sq]) return false;
  if (mode == 2) return true;
  return kinds_in_hand(pos, 0) == kinds_in_hand(pat, 0) &&
         kinds_in_hand(pos, 1) == kinds_in_hand(pat, 1);
}

board_array brute_turn(const board_array& pat) {
  board_array t = blank();
  for (int f = 1; f <= 9; ++f)
    for (int r = 1; r <= 9; ++r) {
      const int p = pat.w[f * 10 + r];
      t.w[(10 - f) * 10 + (10 - r)] = static_cast<board_word>(p < 0     ? -1
                                                              : p < 100 ? p + 100
                                                                        : p - 100);
    }
  for (int side = 0; side < 2; ++side)
    for (int s = 1; s <= 9; ++s) {
      const int e = pat.w[kHandBase[side] + s];
      t.w[kHandBase[1 - side] + s] = static_cast<board_word>(e < 0       ? -1
                                                             : side == 0 ? e + 100
                                                                         : e - 100);
    }
  t.w[120] = static_cast<board_word>(pat.w[120] < 0 ? -1 : 1 - pat.w[120]);
  return t;
}

// The dbbno.mox the search should write: the games where the pattern
// occurs in the window, with the first such move.
std::string brute_search(const std::vector<fixture_game>& games, const position_condition& c) {
  std::string out;
  for (std::size_t g = 0; g < games.size(); ++g) {
    const int n = static_cast<int>(games[g].positions.size()) - 1;
    std::vector<int> window;
    if (n <= c.start) {
      window.push_back(n);
    } else {
      for (int k = c.start; k <= c.start + c.range && k < n; ++k) window.push_back(k);
    }
    for (int k : window) {
      const board_array& pos = games[g].positions[static_cast<std::size_t>(k)];
      if (brute_match(pos, c.pattern, c.mode) ||
          (c.reversed != 0 && brute_match(pos, brute_turn(c.pattern), c.mode))) {
        out += result_line(static_cast<std::int32_t>(g), k);
        break;
      }
    }
  }
  return out;
}

class PositionSearch : public ::testing::Test {
 protected:
  gamebank_fixture::game_db db{gamebank_fixture::suite_paths()};
  void TearDown() override {
    gamebank_set_work_dir("");
    gb_position_filter = nullptr;
  }
  std::string run_with(const position_condition& c) {
    gamebank_fixture::screen_on_db(db.dir, "wait 8000\nclick L 300 300\nwait 8000\n");
    testing::write_text_file(db.path("sqltext.mox"), "");
    gb_position_filter = kyinfo_position_filter();
    EXPECT_EQ(kyinfo_write(c), 0);
    EXPECT_EQ(run_search(), 0);
    return testing::read_text_file(db.path("dbbno.mox"));
  }
};

TEST_F(PositionSearch, EqualsTheBruteForceMatcher) {
  const std::vector<fixture_game> games = read_fixture_games();
  ASSERT_EQ(games.size(), 6u);
  std::vector<position_condition> conditions;
  auto add = [&](int mode, int reversed, int start, int range, const board_array& pattern) {
    position_condition c = default_position_condition();
    c.mode = static_cast<std::int16_t>(mode);
    c.reversed = static_cast<std::int16_t>(reversed);
    c.start = static_cast<std::int16_t>(start);
    c.range = static_cast<std::int16_t>(range);
    c.pattern = pattern;
    conditions.push_back(c);
  };
  // Whole positions taken from the games themselves, at their start, in
  // the middle and at the end (the final position is not tested).
  for (std::size_t g = 0; g < games.size(); ++g) {
    const auto& p = games[g].positions;
    add(1, 0, 0, 999, p.front());
    add(1, 1, 0, 999, p[p.size() / 2]);
    add(1, 0, 0, 999, p.back());
  }
  // A piece pattern: the first player's pawn on 7六 and the second's on 3四,
  // side to move unset; turned on and off, and narrow windows.
  board_array opening = blank();
  opening.w[76] = 70;
  opening.w[34] = 170;
  add(2, 0, 0, 999, opening);
  add(2, 1, 0, 999, opening);
  add(2, 0, 3, 2, opening);
  add(2, 0, 10, 0, opening);
  // One pawn only, with a side to move, turned: a mirror of it occurs too.
  board_array pawn = blank();
  pawn.w[26] = 70;
  pawn.w[kSideToMoveWord] = 1;
  add(2, 1, 0, 999, pawn);
  add(2, 0, 0, 999, pawn);
  int found = 0;
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    const std::string expected = brute_search(games, conditions[i]);
    EXPECT_EQ(run_with(conditions[i]), expected) << "condition " << i;
    found += static_cast<int>(expected.size() / 12);
  }
  EXPECT_GT(found, 12);  // the conditions find games, not only misses
}

}  // namespace
}  // namespace mox
