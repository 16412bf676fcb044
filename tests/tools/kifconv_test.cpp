// kifconv end to end: KIF records in a scratch directory (or on standard
// input) converted by the real program; standard output, standard error and
// the exit code compared. The last test registers a converted game with
// GAMETOOL through a pipe and exports it again.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/tools/convert_run.h"

namespace mox::testing {
namespace {

const std::vector<std::string> kHeader = {
    "# ---- 棋譜ファイル ----", "# 対  局  日：2024/03/03(日)", "棋戦：練習対局", "手合割：平手",
    "先手：佐藤", "後手：田中"};
const char* const kMovesHeading = "手数----指手---------消費時間--";

// The move lines "   1 ７六歩(77)   ( 0:01/00:00:01)" of the texts, numbered
// from 1, then the end word (none when empty).
std::vector<std::string> move_lines(const std::vector<std::string>& texts,
                                    const std::string& end = "") {
  std::vector<std::string> out;
  int n = 0;
  for (const std::string& t : texts) {
    char line[128];
    ++n;
    std::snprintf(line, sizeof line, "%4d %s   ( 0:%02d/00:00:%02d)", n, t.c_str(), n % 60,
                  n % 60);
    out.push_back(line);
  }
  if (!end.empty()) out.push_back(std::to_string(n + 1) + " " + end);
  return out;
}

std::string kif(const std::vector<std::string>& moves, const std::string& end = "",
                const std::vector<std::string>& header = kHeader) {
  std::vector<std::string> lines = header;
  lines.push_back(kMovesHeading);
  std::vector<std::string> m = move_lines(moves, end);
  lines.insert(lines.end(), m.begin(), m.end());
  return crlf(lines);
}

tool_result kifconv(const scratch_dir& d, std::vector<std::string> args) {
  return run_in(d, "kifconv", std::move(args));
}

TEST(Kifconv, AWholeGame) {
  scratch_dir d;
  std::vector<std::string> header = kHeader;
  header.insert(header.begin() + 2, "# コメント  ：研究会の一局");
  std::vector<std::string> lines = header;
  lines.push_back(kMovesHeading);
  lines.push_back("*対局前のコメント");
  for (const std::string& l :
       move_lines({"７六歩(77)", "３四歩(33)", "２二角成(88)", "同　銀(31)", "４五角打"}, "投了")) {
    lines.push_back(l);
  }
  lines.push_back("まで5手で先手の勝ち");
  d.write("g.kif", crlf(lines));
  tool_result r = kifconv(d, {"g.kif"});
  EXPECT_EQ(r.out,
            "'注釈:研究会の一局\n'対局日:20240303\n'手数:5\n'試合結果:先手勝\n"
            "N+佐藤\nN-田中\nPI\n+\n+7776FU\n-3334FU\n+8822UM\n-3122GI\n+0045KA\n%TORYO\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
}

TEST(Kifconv, MoveTexts) {
  const std::vector<std::string> opening = {"７六歩(77)", "３四歩(33)"};
  struct row {
    std::vector<std::string> before;  // the moves before the tested one
    const char* text;
    const char* csa;                  // nullptr: refused
  } rows[] = {
      {{}, "７六歩(77)", "+7776FU"},
      {opening, "２二角成(88)", "+8822UM"},
      {opening, "２二角不成(88)", "+8822KA"},
      {{"７六歩(77)", "３四歩(33)", "２二角成(88)"}, "同　銀(31)", "-3122GI"},
      {{"７六歩(77)", "３四歩(33)", "２二角成(88)"}, "同銀(31)", "-3122GI"},
      // The piece named in the text is not read: the board's silver moves.
      {{"７六歩(77)", "３四歩(33)", "２二角成(88)"}, "２二成銀(31)", "-3122GI"},
      {{"７六歩(77)", "３四歩(33)", "２二角成(88)", "同　銀(31)"}, "４五角打", "+0045KA"},
      {{"７六歩(77)", "３四歩(33)", "２二角成(88)", "同　銀(31)"}, "４五角", "+0045KA"},
      {{}, "同　歩(77)", nullptr},       // 同 with no move before it
      {{}, "７六歩(ab)", nullptr},       // the origin must be digits 1..9
      {{}, "７六歩(70)", nullptr},
      {{}, "７六歩(7", nullptr},
      {{}, "７六歩(", nullptr},
      {{}, "０六歩(77)", nullptr},       // full-width zero
      {{}, "７〇歩(77)", nullptr},       // kanji zero
      {{}, "7六歩(77)", nullptr},        // an ASCII digit
      {{}, "７Ａ歩(77)", nullptr},
      {{}, "７六王打", nullptr},         // no drop piece
      {{}, "７六", nullptr},
      {{}, "七六", nullptr},
      {{}, "５八金成(69)", nullptr},     // a gold cannot promote
      {{}, "５八玉成(59)", nullptr},
      {{}, "７五歩(76)", nullptr},       // empty origin
      {{}, "３五歩(34)", nullptr},
      {{}, "３四歩(33)", nullptr},       // the opponent's pawn
      {{}, "７七歩(77)", nullptr},       // onto the mover's own piece
      {opening, "３四角打", nullptr},    // a drop onto a piece
  };
  for (const row& c : rows) {
    std::vector<std::string> moves = c.before;
    moves.push_back(c.text);
    scratch_dir d;
    d.write("g.kif", kif(moves));
    tool_result r = kifconv(d, {"g.kif"});
    if (c.csa == nullptr) {
      std::string line = move_lines(moves).back();
      EXPECT_EQ(r.err, "指し手エラーです。(" + line + ")\n") << c.text;
      EXPECT_EQ(r.out, "") << c.text;
      EXPECT_EQ(r.code, 1) << c.text;
    } else {
      std::string tail = std::string(c.csa) + "\n";
      EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), tail.size())), tail) << c.text;
      EXPECT_EQ(r.err, "") << c.text;
      EXPECT_EQ(r.code, 0) << c.text;
    }
  }
}

TEST(Kifconv, FileShapes) {
  std::string game = kif({"７六歩(77)", "３四歩(33)"}, "投了");
  std::string expected =
      "'対局日:20240303\n'手数:2\n'試合結果:後手勝\nN+佐藤\nN-田中\nPI\n+\n"
      "+7776FU\n-3334FU\n%TORYO\n";
  std::string lf = game;
  for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
  const std::string shapes[] = {
      game,
      lf,
      game + "\x1A",
      // ^Z ends the input: what follows it is never read.
      game.substr(0, game.size() - 2) + "\x1A" "\r\n   3 ２二角成(88)\r\n",
      // A move number alone ends the moves as the end word does.
      kif({"７六歩(77)", "３四歩(33)"}) + "   3\r\n   3 ２二角成(88)\r\n",
  };
  for (std::size_t i = 0; i < std::size(shapes); ++i) {
    scratch_dir d;
    d.write("g.kif", shapes[i]);
    tool_result r = kifconv(d, {"g.kif"});
    std::string want = expected;
    if (i == 4) {
      for (std::string gone : {"'試合結果:後手勝\n", "%TORYO\n"}) {
        want.erase(want.find(gone), gone.size());
      }
    }
    EXPECT_EQ(r.out, want) << "shape " << i;
    EXPECT_EQ(r.code, 0) << "shape " << i;
  }
}

TEST(Kifconv, TheMovesStopAtTheFirstVariation) {
  scratch_dir d;
  std::string text = kif({"７六歩(77)", "３四歩(33)", "２二角成(88)"}) + "\r\n変化：3手\r\n" +
                     "   3 ６六歩(67)   ( 0:01/00:00:01)\r\n   4 投了\r\n";
  d.write("g.kif", text);
  tool_result r = kifconv(d, {"g.kif"});
  EXPECT_EQ(r.out.substr(r.out.size() - 16), "-3334FU\n+8822UM\n");
  EXPECT_NE(r.out.find("'手数:3\n"), std::string::npos);
  EXPECT_EQ(r.out.find("試合結果"), std::string::npos);
  EXPECT_EQ(r.code, 0);
}

TEST(Kifconv, OnlyEvenGames) {
  struct row {
    const char* line;  // added to the header
    bool refused;
  } rows[] = {
      {"手合割：香落ち", true},
      {"手合割：平手　", false},
      {"後手の持駒：なし", true},
      {"先手の持駒：歩二", true},
      {"持駒：なし", true},
      {"後手番", true},
      {"先手番", true},
      {"  ９ ８ ７ ６ ５ ４ ３ ２ １", false},  // the column numbers alone say nothing
      {"+---------------------------+", true},
      {"|v香v桂v銀v金v玉v金v銀v桂v香|一", true},
      {"先手：後手番の人", false},             // a name, not the side to move
  };
  for (const row& c : rows) {
    std::vector<std::string> header = kHeader;
    header.push_back(c.line);
    scratch_dir d;
    d.write("g.kif", kif({"７六歩(77)"}, "", header));
    tool_result r = kifconv(d, {"g.kif"});
    if (c.refused) {
      EXPECT_EQ(r.err, std::string("手合は平手しか変換できません(") + c.line + ")。\n");
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.code, 1) << c.line;
    } else {
      EXPECT_EQ(r.err, "") << c.line;
      EXPECT_EQ(r.code, 0) << c.line;
    }
  }
}

TEST(Kifconv, RecordsWithoutAMoveSection) {
  scratch_dir d;
  std::string no_heading = crlf(kHeader) + crlf(move_lines({"７六歩(77)"}, "投了"));
  d.write("g.kif", no_heading);
  d.write("empty.kif", "");
  for (const char* name : {"g.kif", "empty.kif"}) {
    tool_result r = kifconv(d, {name});
    EXPECT_EQ(r.err, "手数の行がありません。\n") << name;
    EXPECT_EQ(r.out, "") << name;
    EXPECT_EQ(r.code, 1) << name;
  }
  tool_result r = run_in(d, "kifconv", {}, d.path("empty.kif"));
  EXPECT_EQ(r.err, "手数の行がありません。\n");
  EXPECT_EQ(r.code, 1);
}

TEST(Kifconv, HeaderValues) {
  struct row {
    const char* line;
    const char* out;  // what the line adds before N+, "" nothing
  } rows[] = {
      {"# 対  局  日：2024/03/03", "'対局日:20240303\n"},
      {"# 対  局  日：2024/3/5 10:00", "'対局日:20240305\n"},
      {"# 対  局  日：1995/01/15(日)", "'対局日:19950115\n"},
      {"# 対  局  日：", ""},
      {"# 対  局  日：24/03/03", ""},
      {"# 対  局  日：2024-03-03", ""},
      {"# 対  局  日：2024/13/01", ""},
      {"# 対  局  日：2024/03/00", ""},
      {"# 対  局  日：2024/03/032", ""},
      {"# 対  局  日：平成6年1月15日", ""},
      {"# コメント  ：", ""},
  };
  for (const row& c : rows) {
    scratch_dir d;
    d.write("g.kif", kif({"７六歩(77)"}, "", {c.line, "先手：", "後手：b"}));
    tool_result r = kifconv(d, {"g.kif"});
    EXPECT_EQ(r.out, std::string(c.out) + "'手数:1\nN+対局者不詳\nN-b\nPI\n+\n+7776FU\n") << c.line;
  }
}

TEST(Kifconv, NamesAndPatterns) {
  scratch_dir d;
  d.write("a.KIF", kif({"７六歩(77)"}));
  d.write("b.kif", kif({"７六歩(77)", "３四歩(33)"}));
  d.write("c.txt", kif({"７六歩(77)"}));
  tool_result r = kifconv(d, {"*.kif", "c.txt", "none*.kif", "missing.kif", "b.kif"});
  EXPECT_EQ(r.err,
            "ファイル c.txt は入力ファイル(.kif)ではありません\n"
            "ファイル none*.kif が見つかりません\n"
            "ファイル missing.kif が見つかりません\n");
  EXPECT_EQ(r.code, 0);
  // a.KIF, b.kif, then b.kif again: three games, two separators.
  std::size_t s1 = r.out.find("/\n"), s2 = r.out.find("/\n", s1 + 1);
  ASSERT_NE(s2, std::string::npos);
  EXPECT_EQ(r.out.find("/\n", s2 + 1), std::string::npos);
  EXPECT_NE(r.out.substr(0, s1).find("'手数:1\n"), std::string::npos);
  EXPECT_NE(r.out.substr(s1, s2 - s1).find("'手数:2\n"), std::string::npos);
  // A failing file ends the run; the games before it stay written.
  d.write("c.kif", kif({"７六歩(55)"}));
  d.write("d.kif", kif({"７六歩(77)"}));
  r = kifconv(d, {"*.kif"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out.find("/\n", r.out.find("/\n") + 1), std::string::npos);  // a and b only
  EXPECT_NE(r.err.find("指し手エラーです。"), std::string::npos);
}

TEST(Kifconv, UsageAndStandardInput) {
  scratch_dir d;
  const std::string usage =
      "柿木将棋棋譜 --> CSA棋譜変換 Version 1.0  1995.1\n"
      "    kifconv  [input_1.kif input_2.kif ...] > output.csa\n"
      "        (入力ファイルはワイルドカード指定可能)\n"
      " または、\n"
      "    kifconv  < input.kif > output.csa\n";
  for (const char* h : {"-h", "-help"}) {
    tool_result r = kifconv(d, {h, "x.kif"});
    EXPECT_EQ(r.out, usage);
    EXPECT_EQ(r.code, 0);
  }
  // -h after a name is a name.
  std::string g = d.write("g.kif", kif({"７六歩(77)"}));
  tool_result r = kifconv(d, {"g.kif", "-h"});
  EXPECT_EQ(r.err, "ファイル -h が見つかりません\n");
  EXPECT_NE(r.out.find("+7776FU"), std::string::npos);
  // Without arguments the record comes from standard input.
  r = run_in(d, "kifconv", {}, g);
  EXPECT_EQ(r.out, kifconv(d, {"g.kif"}).out);
  EXPECT_EQ(r.code, 0);
}

TEST(Kifconv, LongLines) {
  scratch_dir d;
  std::string note = std::string(300, 'x');
  // A comment line of the moves is dropped anyway: its length does not matter.
  std::vector<std::string> lines = kHeader;
  lines.push_back(kMovesHeading);
  lines.push_back("*" + note);
  for (const std::string& l : move_lines({"７六歩(77)"})) lines.push_back(l);
  d.write("g.kif", crlf(lines));
  tool_result r = kifconv(d, {"g.kif"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.find("xxx"), std::string::npos);
  // A header value that is kept must not be cut.
  std::string comment = "# コメント  ：" + note;
  d.write("g.kif", kif({"７六歩(77)"}, "", {comment}));
  r = kifconv(d, {"g.kif"});
  EXPECT_EQ(r.err, "kifconv:行が長すぎます。(" + comment.substr(0, 255) + ")\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.code, 1);
}

TEST(Kifconv, AConvertedGameGoesThroughAPipeIntoGametool) {
  scratch_db db;
  scratch_dir d;
  d.write("x.kif", kif({"７六歩(77)", "３四歩(33)", "２二角成(88)", "同　銀(31)", "４五角打"},
                        "投了"));
  // The CSA file that GAMETOOL wt reads is the reading end of a pipe that
  // kifconv writes into.
  std::string fifo = db.path("conv.csa");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  pid_t writer = fork();
  if (writer == 0) {
    tool_call c;
    c.args = {"x.kif"};
    c.cwd = d.dir;
    c.stdout_path = fifo;
    run_tool("kifconv", c);  // opens the FIFO for writing: waits for the reader
    _exit(0);
  }
  tool_call wt;
  wt.args = {"wt", fifo};
  wt.env["MOXDB"] = db.dir;
  tool_result r = run_tool("GAMETOOL", wt);
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_EQ(r.out, "対局 佐藤-田中 (対局番号=000000)を新規登録しました。\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
  tool_call kf;
  kf.args = {"kf"};
  kf.env["MOXDB"] = db.dir;
  r = run_tool("GAMETOOL", kf);
  EXPECT_EQ(r.code, 0);
  for (const char* part : {"対局日: 24/03/03", "先手: 佐藤", "後手: 田中", "手数: 5手  先手勝",
                           "  1 ７六歩                  2 ３四歩", "  3 ２二角成                4 同銀",
                           "  5 ４五角"}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  }
}

}  // namespace
}  // namespace mox::testing
