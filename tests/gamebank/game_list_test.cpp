// The game list: the bytes of dbbno.mox, reading it back, the list line of a
// header, the move list's column, and loading a listed game from a fixture
// database at its matched move.
#include "gamebank/game_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamebank/side_windows.h"
#include "tests/gamebank/gamebank_fixture.h"

namespace mox {
namespace {

using gamebank_fixture::fixture_csa;
using gamebank_fixture::game_db;
using gamebank_fixture::use_db;

struct line_case {
  std::int32_t number;
  int move;
  const char* bytes;
};

// Six digits, a space, three digits and CR LF make 6 + 1 + 3 + 2 = 12 bytes. Move 1234 would need
// a fourth digit, so it is written as 999 and the line keeps its length.
TEST(ResultLine, IsTwelveBytesWithTheMoveCappedAt999) {
  const line_case cases[] = {
      {0, 0, "000000 000\r\n"},
      {12, 7, "000012 007\r\n"},
      {999999, 999, "999999 999\r\n"},
      {345, 1234, "000345 999\r\n"},
  };
  for (const line_case& c : cases) {
    const std::string line = result_line(c.number, c.move);
    EXPECT_EQ(line, c.bytes);
    EXPECT_EQ(line.size(), static_cast<std::size_t>(kResultLineBytes));
  }
}

// GoogleTest builds a new fixture object for each test, so each gets its own scratch directory.
// The working directory is state outside the fixture: TearDown has to reset it, or the next test
// would inherit this one's path.
class ResultFile : public ::testing::Test {
 protected:
  testing::scratch_db db;
  void SetUp() override { use_db(db.dir); }
  void TearDown() override { gamebank_set_work_dir(""); }
};

TEST_F(ResultFile, ReadsBackWhatTheSearchWrote) {
  testing::write_text_file(result_file_path(),
                           result_line(3, 0) + result_line(17, 42) + result_line(5, 999));
  std::vector<result_entry> entries;
  ASSERT_EQ(load_result_list(entries), 3);
  EXPECT_EQ(entries[1].number, 17);
  EXPECT_EQ(entries[1].move, 42);
  EXPECT_EQ(entries[2].move, 999);
  EXPECT_EQ(entries[0].mark, 0);
  std::int32_t number = 0;
  std::int16_t move = 0;
  ASSERT_EQ(read_result_entry(2, number, move), 0);
  EXPECT_EQ(number, 5);
  EXPECT_EQ(move, 999);
  // The console log keeps growing, so its length is noted first and the search starts there; text
  // from an earlier call cannot satisfy the check.
  const std::size_t log = pc98_console_log().size();
  EXPECT_EQ(read_result_entry(3, number, move), 99);
  EXPECT_NE(pc98_console_log().find("検索結果ファイルの読出しに失敗しました", log),
            std::string::npos);
}

TEST_F(ResultFile, MissingFileIsMessageTwo) {
  std::vector<result_entry> entries;
  const std::size_t log = pc98_console_log().size();
  EXPECT_EQ(load_result_list(entries), -1);
  EXPECT_NE(pc98_console_log().find("検索結果ファイルオープンエラー", log), std::string::npos);
}

game_header header_with(const char* players, const char* opening, const char* event) {
  game_header h{};
  set_header_text(h.players, sizeof h.players, players);
  std::memcpy(h.date, "19950412", 8);
  set_header_text(h.result, sizeof h.result, "先手勝");
  set_header_text(h.opening, sizeof h.opening, opening);
  set_header_text(h.event, sizeof h.event, event);
  std::memcpy(h.number, "000042", 6);
  return h;
}

TEST(ListLine, ColumnsCutWholeCharacterAndUnknownFieldsNamed) {
  // 21 bytes of players would end inside 郎: the name is cut before it.
  const game_header h = header_with("a山田太郎-鈴木次郎三郎", "", "");
  const std::string line = list_line_text(h, false);
  // The fields take 6, 8, 21, 6, 10 and 12 bytes with a space between them, 68 in all, at two
  // bytes per kanji. Date 19950412 loses its century, and the empty opening and event become 戦型不詳
  // and 棋戦不詳.
  EXPECT_EQ(line, "000042 95/04/12 a山田太郎-鈴木次郎三  先手勝 戦型不詳   棋戦不詳    ");
  EXPECT_EQ(line.size(), static_cast<std::size_t>(kListWidth));
  const game_header g = header_with("a-b", "相掛かり戦法の一種", "第五十期名人戦七番勝負");
  const std::string full = list_line_text(g, false);
  EXPECT_EQ(full, "000042 95/04/12 a-b                   先手勝 相掛かり戦 第五十期名人");
  // Only the event column shrinks, from 12 bytes to 11. 第五十期名 fills 10 of them and 人 would need
  // two more, so a space takes the last one.
  const std::string last = list_line_text(g, true);
  // The last line of a page stops one cell short of the window's edge.
  EXPECT_EQ(last, "000042 95/04/12 a-b                   先手勝 相掛かり戦 第五十期名 ");
  EXPECT_EQ(last.size(), static_cast<std::size_t>(kListWidth - 1));
}

// The leading 先手 or 後手 is dropped and the rest is cut or padded to 12 bytes. １二成銀右上 fits exactly;
// with an a in front it needs 13, so 上 goes and one space follows the 11 bytes left.
TEST(MoveListText, CutWholeCharacterToTheColumn) {
  struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"先手７六歩", "７六歩      "},
      {"後手１二成銀右上", "１二成銀右上"},
      {"先手a１二成銀右上", "a１二成銀右 "},
      {"", "            "},
  };
  for (const auto& c : cases) EXPECT_EQ(move_list_text(c.text), c.shown) << c.text;
}

class LoadGame : public ::testing::Test {
 protected:
  game_db db{gamebank_fixture::suite_paths()};
  void SetUp() override { use_db(db.dir); }
  void TearDown() override { gamebank_set_work_dir(""); }

  // The game at move n, replayed through the record's own stepping.
  static board_array board_at(const game_record& g, int n) {
    // goto_move changes the record it steps, so a copy is stepped and g keeps the position that
    // load_game gave it.
    game_record copy = g;
    goto_move(copy, n);
    return copy.board;
  }
};

TEST_F(LoadGame, StopsAtTheMatchedMove) {
  // Game 0 has 64 moves, so stops 0 to 64 open at that move. A stop past the end, such as 65 or
  // the list's largest value 999, opens at the start and not at the last move.
  struct {
    int stop;
    int current;  // where the game opens
  } cases[] = {{0, 0}, {1, 1}, {10, 10}, {63, 63}, {64, 64}, {65, 0}, {999, 0}};
  for (const auto& c : cases) {
    game_record* g = game_alloc(800);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(load_game(0, c.stop, g, 800), 0);
    EXPECT_EQ(g->count, 64);
    EXPECT_EQ(g->current, c.current) << "stop " << c.stop;
    const board_array expected = board_at(*g, c.current);
    // The whole board is compared byte by byte, so a load that set current without playing the
    // moves would fail here.
    EXPECT_EQ(std::memcmp(&g->board, &expected, sizeof expected), 0) << "stop " << c.stop;
    game_free(g);
  }
}

TEST_F(LoadGame, HeaderTextsAndComments) {
  game_record* g = game_alloc(800);
  ASSERT_EQ(load_game(0, 0, g, 800), 0);
  EXPECT_EQ(header_text(g->header.players, 29), "山田太郎-鈴木次郎");
  ASSERT_NE(g->comment, nullptr);
  EXPECT_STREQ(g->comment, "序盤は定跡通りの進行。");
  EXPECT_STREQ(g->moves[0].text, "先手５八金右");
  int commented = 0;
  for (int i = 0; i < g->count; ++i) commented += g->moves[i].comment != nullptr ? 1 : 0;
  EXPECT_GT(commented, 0);
  game_free(g);
}

TEST_F(LoadGame, MissingHeaderRowIsMessageNine) {
  game_record* g = game_alloc(800);
  const std::size_t log = pc98_console_log().size();
  // The suite's games are numbered 0 to 5, so 77 has no header row. The record stays the caller's
  // to free after the failure.
  EXPECT_EQ(load_game(77, 0, g, 800), 99);
  EXPECT_NE(pc98_console_log().find("データベース(MOXDB_B)の読み出しに失敗しました", log),
            std::string::npos);
  game_free(g);
}

TEST(LoadListedGame, LongerThanTheCapacityTakesItsStoredLength) {
  testing::scratch_db scratch;
  std::string csa =
      "'----------------------------------------\r\n'対局日:20200202\r\nN+長\r\nN-短\r\nPI\r\n+"
      "\r\n";
  // Two rooks step out and back, which restores the position every four moves, so the game can be
  // made as long as needed.
  const char* cycle[] = {"+2818HI", "-8292HI", "+1828HI", "-9282HI"};
  for (int i = 0; i < 810; ++i) csa += std::string(cycle[i % 4]) + "\r\n";
  testing::write_text_file(scratch.path("long.csa"), csa);
  game_db db({scratch.path("long.csa")});
  use_db(db.dir);
  // Move 805 lies beyond the capacity of 800 asked for below, so opening there needs the longer
  // record too.
  testing::write_text_file(result_file_path(), result_line(0, 805));
  game_record* g = load_listed_game(0, 800);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->count, 810);
  EXPECT_EQ(g->current, 805);
  EXPECT_STRNE(g->moves[809].text, "");
  goto_move(*g, 810);  // every entry is there to step through
  EXPECT_EQ(g->current, 810);
  game_free(g);
  gamebank_set_work_dir("");
}

}  // namespace
}  // namespace mox
