// TXTCONV end to end: text records in a scratch directory converted by the
// real program; standard output, standard error and the exit code compared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/convert_run.h"

namespace mox::testing {
namespace {

const std::vector<std::string> kHead = {"表題：第1期名人戦", "ｺﾒﾝﾄ：矢倉", "先手：佐藤",
                                        "後手：田中"};
const std::vector<std::string> kPosition = {"先番：先手番", "反転：OFF", "先手持駒：",
                                            "後手持駒："};

// A record of the header, the even start and the given move-section lines.
std::string record(const std::vector<std::string>& moves,
                   const std::vector<std::string>& head = kHead) {
  std::vector<std::string> lines = head;
  lines.insert(lines.end(), kPosition.begin(), kPosition.end());
  lines.insert(lines.end(), moves.begin(), moves.end());
  return crlf(lines);
}

tool_result txtconv(const scratch_dir& d, std::vector<std::string> args) {
  return run_in(d, "TXTCONV", std::move(args));
}

TEST(Txtconv, AWholeGameWithItsHeaderLines) {
  scratch_dir d;
  d.write("g.txt", record({"*序盤", "7677", "3433", "7788", "4241", "2277+", "2231", "55KA",
                           "MAKE", "ignored after the end"}));
  tool_result r = txtconv(d, {"-p", "19950115", "g.txt"});
  EXPECT_EQ(r.out,
            "'棋戦名:第1期名人戦\n'戦型:矢倉\n"
            "'対局日:19950115\n'手数:7\n'試合結果:先手勝\n"
            "N+佐藤\nN-田中\n'注釈:序盤\nPI\n+\n"
            "+7776FU\n-3334FU\n+8877KA\n-4142KI\n+7722UM\n-3122GI\n+0055KA\n%TORYO\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);  // a complete run
}

TEST(Txtconv, MoveLines) {
  // After 7677 and 3433 (the first move must be a board move in four
  // digits: it is what ends the position section).
  struct row {
    std::vector<std::string> moves;
    const char* last;  // the last CSA line, or the refused line
    bool refused;
  } rows[] = {
      {{"2288+"}, "+8822UM", false},
      {{"2288"}, "+8822KA", false},
      {{"55KA"}, "+0055KA", false},
      {{"55KAx"}, "+0055KA", false},   // a fifth character after a drop code is ignored
      {{"1819", "55HU"}, "-0055FU", false},
      {{"7576+"}, "+7675TO", false},   // the zone is not tested
      {{"55FU"}, "55FU", true},        // the pawn is HU in this format
      {{"5869+"}, "5869+", true},      // a gold cannot promote
      {{"5859+"}, "5859+", true},      // nor a king
      {{"2288+", "2231", "1122+"}, "1122+", true},  // nor a promoted bishop
      {{"5655"}, "5655", true},        // empty origin
      {{"6677"}, "6677", true},        // the origin is empty by now
      {{"3534"}, "3534", true},        // the opponent's pawn
      {{"7988"}, "7988", true},        // onto the mover's own silver
      {{"55KA", "55KA"}, "55KA", true},  // a drop onto a piece
      {{"0677"}, "0677", true},        // both destination digits must be 1..9
      {{"7077"}, "7077", true},
      {{"7607"}, "7607", true},        // an origin digit 0 is no origin, and 07 no drop code
      {{"76775"}, "76775", true},      // a fifth digit after an origin
      {{"767"}, "767", true},
      {{"767777"}, "767777", true},
      {{""}, "", true},                // an empty line among the moves
  };
  for (const row& c : rows) {
    std::vector<std::string> moves = {"7677", "3433"};
    moves.insert(moves.end(), c.moves.begin(), c.moves.end());
    scratch_dir d;
    d.write("g.txt", record(moves));
    tool_result r = txtconv(d, {"g.txt"});
    std::string what = c.moves.back();
    if (c.refused) {
      EXPECT_EQ(r.err, std::string("指し手エラーです。(") + c.last + ")\n") << what;
      EXPECT_EQ(r.out, "") << what;
      EXPECT_EQ(r.code, 1) << what;
    } else {
      std::string tail = std::string(c.last) + "\n";
      EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), tail.size())), tail) << what;
      EXPECT_EQ(r.err, "") << what;
      EXPECT_EQ(r.code, 0) << what;
    }
  }
  // The first move line must be a board move.
  scratch_dir d;
  d.write("g.txt", record({"55KA"}));
  EXPECT_EQ(txtconv(d, {"g.txt"}).err, "TXTCONV:行チェックエラーです。(55KA)\n");
}

TEST(Txtconv, ResultsAndMoveCounts) {
  struct row {
    std::vector<std::string> head;
    std::vector<std::string> moves;
    const char* count_and_result;  // the two header lines
    const char* last;
  } rows[] = {
      {kHead, {"7677", "MAKE"}, "'手数:1\n'試合結果:先手勝\n", "+7776FU\n%TORYO\n"},
      {kHead, {"7677", "3433", "MAKE"}, "'手数:2\n'試合結果:後手勝\n", "-3334FU\n%TORYO\n"},
      {kHead, {"7677", "BREAK"}, "'手数:1\n'試合結果:持将棋\n", "+7776FU\n%JISHOGI\n"},
      {{"表題：千日手の研究", "先手：a", "後手：b"}, {"7677", "BREAK"}, "'手数:1\n'試合結果:千日手\n",
       "+7776FU\n%SENNICHITE\n"},
      {kHead, {"7677", "*千日手になりました", "BREAK"}, "'手数:1\n'試合結果:千日手\n",
       "'注釈:千日手になりました\n%SENNICHITE\n"},
      {kHead, {"7677", "3433"}, "'手数:2\n", "-3334FU\n"},  // no end line: no result
  };
  for (const row& c : rows) {
    scratch_dir d;
    d.write("g.txt", record(c.moves, c.head));
    tool_result r = txtconv(d, {"g.txt"});
    EXPECT_NE(r.out.find(std::string(c.count_and_result) + "N+"), std::string::npos) << r.out;
    std::string last = c.last;
    EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), last.size())), last) << r.out;
    EXPECT_EQ(r.code, 0);
  }
}

TEST(Txtconv, HeaderAndPositionLines) {
  struct row {
    std::vector<std::string> lines;
    const char* err;
  } rows[] = {
      {{"表題：x", "", "先手：a"}, "TXTCONV:行変換エラーです。()\n"},
      {{"先手：a", "*注釈", "後手：b"}, "TXTCONV:行変換エラーです。(*注釈)\n"},
      {{"後手：b", "先番：後手番"}, "先番は先手番しかダメです。(先番：後手番)\n"},
      {{"後手：b", "先番：先手番", "反転：ON"}, "反転はOFFしかダメです。(反転：ON)\n"},
      {{"後手：b", "先番：先手番", "反転：OFF", "先手持駒：歩"}, "開始局面は平手しかダメです。\n"},
      // Without 反転 only three position lines came: the first move is no move.
      {{"後手：b", "先番：先手番", "先手持駒：", "後手持駒：", "7677"},
       "TXTCONV:行チェックエラーです。(7677)\n"},
      {{"後手：b", "先番：先手番", "反転：OFF", "先手持駒：", "後手持駒：", "55KA"},
       "TXTCONV:行チェックエラーです。(55KA)\n"},
      {{"後手：b", "先番：先手番"}, nullptr},  // no moves: see below
      {{}, nullptr},                          // an empty file
  };
  for (const row& c : rows) {
    scratch_dir d;
    d.write("g.txt", crlf(c.lines));
    tool_result r = txtconv(d, {"g.txt"});
    if (c.err == nullptr) {
      // A record that ends before its moves is no game.
      EXPECT_EQ(r.err, "TXTCONV:指し手がありません。(g.txt)\n");
    } else {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.code, 1);
  }
  // Empty lines and lines beginning with ":" are ignored in the position
  // section. A game without a first player's line gets no header lines.
  scratch_dir d;
  d.write("g.txt", crlf({"後手：b", "", "先番：先手番", ":note", "反転：OFF", "後手持駒：", "",
                         "先手持駒：", "7677"}));
  tool_result r = txtconv(d, {"g.txt"});
  EXPECT_EQ(r.out, "N-b\nPI\n+\n+7776FU\n");
  EXPECT_EQ(r.code, 0);
  // 先番 counts the position lines afresh, so it must come first.
  d.write("g.txt", crlf({"後手：b", "反転：OFF", "先番：先手番", "後手持駒：", "先手持駒：", "7677"}));
  EXPECT_EQ(txtconv(d, {"g.txt"}).err, "TXTCONV:行チェックエラーです。(7677)\n");
}

TEST(Txtconv, UsageAndTheDate) {
  const std::string usage =
      "将棋DB 棋譜変換コマンド TXTCONV Ver. 1.0\n\n"
      "TXTCONV [-p yyyy[mmdd] -c] 入力ファイル名(wild card可) [入力ファイル名...]\n\n"
      "        -p yyyy[mmdd]:  対局日\n"
      "        -c 先後マーク変換(▲△)をする\n";
  scratch_dir d;
  d.write("g.txt", record({"7677"}));
  const std::vector<std::vector<std::string>> usage_cases = {
      {},           {"-x", "g.txt"},         {"g.txt", "-p"},         {"-p", "95", "g.txt"},
      {"-p", "123456789", "g.txt"}, {"-p", "19a5", "g.txt"}, {"-c"},  {"-p", "1995"},
      {"-", "g.txt"},
  };
  for (const auto& args : usage_cases) {
    tool_result r = txtconv(d, args);
    EXPECT_EQ(r.out, usage) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(r.code, 0);
  }
  struct row {
    std::vector<std::string> args;
    const char* date;
  } dates[] = {
      {{"-p", "1995", "g.txt"}, "19950000"},
      {{"g.txt", "-P", "199501"}, "19950100"},
      {{"-p", "1995", "-p", "20240303", "g.txt"}, "20240303"},
  };
  for (const row& c : dates) {
    tool_result r = txtconv(d, c.args);
    EXPECT_EQ(r.out.rfind(std::string("'棋戦名:第1期名人戦\n'戦型:矢倉\n'対局日:") + c.date + "\n", 0),
              0u)
        << r.out;
  }
  EXPECT_EQ(txtconv(d, {"g.txt"}).out.find("'対局日:"), std::string::npos);
}

TEST(Txtconv, OptionsAndTheDateAreNoFilePatterns) {
  scratch_dir d;
  d.write("g.txt", record({"7677"}));
  d.write("1995", record({"7677", "3433"}));   // would be a second game
  d.write("-c", record({"7677", "3433"}));
  tool_result r = txtconv(d, {"-p", "1995", "-c", "g.txt"});
  EXPECT_EQ(r.out.find("/\n"), std::string::npos);
  EXPECT_EQ(r.out.find("-3334FU"), std::string::npos);
  EXPECT_NE(r.out.find("+7776FU"), std::string::npos);
  EXPECT_EQ(r.code, 0);
}

TEST(Txtconv, FilesOfAPatternInOrderAndAFreshCounterForEach) {
  scratch_dir d;
  d.write("a1.txt", record({"7677", "MAKE"}));
  d.write("A2.TXT", record({"7677", "3433", "MAKE"}));
  d.write("b.txt", record({"5657"}));
  tool_result r = txtconv(d, {"a*.txt", "nothing*.txt", "b.txt"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
  // A1 before a2 is the order of the names' bytes: "A2.TXT" < "a1.txt".
  std::size_t first = r.out.find("'手数:2"), slash = r.out.find("/\n"),
              second = r.out.find("'手数:1");
  ASSERT_NE(slash, std::string::npos);
  EXPECT_LT(first, slash);
  EXPECT_LT(slash, second);
  EXPECT_NE(r.out.find("/\n", second), std::string::npos);  // before b.txt
  EXPECT_NE(r.out.find("+5756FU"), std::string::npos);
  // The second file has no position lines: its first move is refused even
  // though the first file's four lines came before. The first file's game
  // stays written, nothing of the second is.
  d.write("c1.txt", record({"7677", "MAKE"}));
  d.write("c2.txt", crlf({"先手：a", "後手：b", "7677", "MAKE"}));
  d.write("c3.txt", record({"7677", "MAKE"}));
  r = txtconv(d, {"c*.txt"});
  EXPECT_EQ(r.err, "TXTCONV:行チェックエラーです。(7677)\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out.find("/"), std::string::npos);
  EXPECT_EQ(r.out.find("N+a"), std::string::npos);
  EXPECT_EQ(r.out.rfind("%TORYO\n"), r.out.size() - 7);
}

TEST(Txtconv, MarksWithTheCOption) {
  scratch_dir d;
  d.write("g.txt", record({"*\xEB\xA7" "7六歩\xEB\xA5" "3四歩", "7677"}));
  EXPECT_NE(txtconv(d, {"-c", "g.txt"}).out.find("'注釈:▲7六歩△3四歩\n"), std::string::npos);
  EXPECT_NE(txtconv(d, {"g.txt"}).out.find("'注釈:\xEB\xA7" "7六歩\xEB\xA5" "3四歩\n"),
            std::string::npos);
}

TEST(Txtconv, ALineOverTheBufferIsRefusedWhole) {
  scratch_dir d;
  // A comment of 300 characters whose tail would be a move if it were split.
  std::string comment = "*" + std::string(254, 'x') + "7677" + std::string(41, 'y');
  d.write("g.txt", record({"7677", comment, "3433"}));
  tool_result r = txtconv(d, {"g.txt"});
  EXPECT_EQ(r.err, "TXTCONV:行が長すぎます。(" + comment.substr(0, 255) + ")\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.code, 1);
  // 255 characters are a line.
  d.write("g.txt", record({"7677", comment.substr(0, 255), "3433"}));
  r = txtconv(d, {"g.txt"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("'注釈:" + comment.substr(1, 254) + "\n-3334FU"), std::string::npos);
}

}  // namespace
}  // namespace mox::testing
