// The position condition end to end: gamebank on the headless screen, the
// dialog of 局面設定, the pattern set up piece by piece on the board, the
// bytes of kyinfo.mox, the summary in the search window and a search that
// uses the pattern.
#include <gtest/gtest.h>

#include <string>

#include "gamebank/game_list.h"
#include "tests/gamebank/gamebank_fixture.h"
#include "tests/gamebank/gamebank_run.h"

namespace mox {
namespace {

using namespace gamebank_run;

std::string point(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }
std::string square(int file, int rank) { return point(520 - 40 * file, 40 * rank + 16); }
std::string drag(const std::string& from, const std::string& to) {
  return "move " + from + "\npress L\nwait 50\nmove " + to + "\nwait 50\nrelease L\nwait 300\n";
}
// The dialog's buttons (window at column 10, row 14).
std::string dialog_button(int cell) { return button(10, 14, cell); }
const std::string kTab = "key <TAB>\nwait 300\n";

std::string le16(int v) {
  return std::string(1, static_cast<char>(v & 0xFF)) + static_cast<char>((v >> 8) & 0xFF);
}

TEST(PositionJourney, PatternSetOnTheBoardIsStoredAndSearched) {
  install in;
  gamebank_fixture::game_db db(gamebank_fixture::suite_paths());
  // 局面一致, then 新規入力: the board on screen (the even start) is the
  // pattern; the gold of 4九 is dragged to 5八, the side to move set to 後手
  // in the side window (cell 1 at column 35 of row 7), and 終了.
  const std::string script =
      "wait 300\n" + menu(0) + search_button(18) + "text dialog\n" + dialog_button(1) +
      dialog_button(24) + drag(square(4, 9), square(5, 8)) + kTab + menu(3) +
      click(35 * 8 + 39, 7 * 16 + 7) + kTab + menu(5) + "wait 300\ntext summary\n" +
      search_button(0) + "wait 4000\ntext run\n" + click(300, 250) + search_button(2) + menu(7);
  const auto r = run(in, kArgs, db.dir, script);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_NE(r.texts.at("dialog").find(shown(u8"局面指定しない")), std::string::npos)
      << r.texts.at("dialog");
  EXPECT_NE(r.texts.at("dialog").find(shown(u8"   1  手目から")), std::string::npos);
  EXPECT_NE(r.texts.at("dialog").find(shown(u8" 999  手を検索する")), std::string::npos);

  std::string expected = le16(1) + le16(0) + le16(0) + le16(999);
  for (int i = 0; i < 121; ++i) {
    int w = -1;
    const int f = i / 10, rank = i % 10;
    if (i < 100 && f >= 1 && rank >= 1) {
      // The even start with 4九 on 5八.
      static const int back[10] = {0, 6, 5, 4, 3, 0, 3, 4, 5, 6};  // kinds on ranks 1 and 9
      if (rank == 1 || rank == 9) w = (rank == 1 ? 100 : 0) + back[f] * 10;
      if (rank == 3) w = 170;
      if (rank == 7) w = 70;
      if (rank == 2 && f == 8) w = 110;
      if (rank == 2 && f == 2) w = 120;
      if (rank == 8 && f == 8) w = 20;
      if (rank == 8 && f == 2) w = 10;
      if (i == 49) w = -1;
      if (i == 58) w = 30;
    }
    if (i == 120) w = 1;
    expected += le16(w);
  }
  EXPECT_EQ(testing::read_text_file(in.path("kyinfo.mox")), expected);
  // The search window is back with the summary beside 局面設定.
  EXPECT_NE(row_of(r.texts.at("summary"), 11).find(shown(u8"局面,反転無")), std::string::npos)
      << r.texts.at("summary");
  // The one game whose first move is ▲5八金 matches after that move.
  EXPECT_EQ(testing::read_text_file(in.path("dbbno.mox")), result_line(0, 1));
}

TEST(PositionJourney, DialogSettingsAndRefusals) {
  install in;
  gamebank_fixture::game_db db({});
  // 新規入力 with mode 0 is refused with a notice; 盤上一致 and 反転あり
  // are chosen; the start move 0 is refused with the bell and 12 taken;
  // the range becomes 5; 終了.
  const std::string script =
      "wait 300\n" + menu(0) + search_button(18) + dialog_button(24) +
      "wait 500\ntext notice\nwait 3000\n" + dialog_button(2) + dialog_button(9) +
      dialog_button(16) + "key 0\nkey <ENTER>\nwait 300\nkey 12\nkey <ENTER>\nwait 300\n" +
      dialog_button(17) + "key 005\nkey <ENTER>\nwait 300\ntext settings\n" + dialog_button(26) +
      "wait 300\ntext summary\n" + search_button(2) + menu(7);
  const auto r = run(in, kArgs, db.dir, script);
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_EQ(row_of(r.texts.at("notice"), 1), shown(u8"「指定　無」で 局面の設定はできません。"));
  const std::string& settings = r.texts.at("settings");
  EXPECT_NE(settings.find(shown(u8"盤上駒の一致で検索する")), std::string::npos) << settings;
  EXPECT_NE(settings.find(shown(u8"反転局面を検索する")), std::string::npos);
  EXPECT_NE(settings.find(shown(u8"  12  手目から")), std::string::npos);
  EXPECT_NE(settings.find(shown(u8"   5  手を検索する")), std::string::npos);
  EXPECT_EQ(testing::read_text_file(in.path("kyinfo.mox")),
            le16(2) + le16(1) + le16(11) + le16(5) + std::string(242, '\xFF'));
  EXPECT_NE(row_of(r.texts.at("summary"), 11).find(shown(u8"盤上,反転有")), std::string::npos)
      << r.texts.at("summary");
}

}  // namespace
}  // namespace mox
