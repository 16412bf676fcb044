// GAMETOOL end to end: the real program registers, lists, exports and
// deletes games in a scratch database directory (MOXDB with and without a
// trailing "/", and unset with the database as the current directory); every
// run is compared by its standard output and standard error bytes and its
// exit code, and the tables are checked against the invariant oracle after
// every step that changes them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/csa_reader.h"
#include "core/game_tables.h"
#include "core/text_helpers.h"
#include "game_oracle.h"
#include "game_rows.h"
#include "journey_games.h"
#include "tool_run.h"

namespace mox::testing {
namespace {

enum class db_mode { moxdb, moxdb_slash, cwd };

std::string golden(const std::string& name) {
  return sj(read_text_file(std::string(MOX_TOOLS_GOLDEN_DIR) + "/" + name));
}

class Journey : public ::testing::TestWithParam<db_mode> {
 protected:
  scratch_db db;

  tool_result gt(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    tool_call c;
    c.args = std::move(args);
    c.env = std::move(env);
    switch (GetParam()) {
      case db_mode::moxdb: c.env["MOXDB"] = db.dir; c.cwd = "/"; break;
      case db_mode::moxdb_slash: c.env["MOXDB"] = db.dir + "/"; c.cwd = "/"; break;
      case db_mode::cwd: c.unset = {"MOXDB"}; c.cwd = db.dir; break;
    }
    return run_tool("GAMETOOL", c);
  }
  // A file of the database directory, named as the tool is given it.
  std::string file(const std::string& name, const std::string& bytes) {
    write_text_file(db.path(name), bytes);
    return db.path(name);
  }
  game_table_rows oracle() { return expect_game_tables_consistent(db.dir); }
};

const char* const kHeader =
    "対局日   対局者              試合結果 戦型       棋戦名       対局番号\n"
    "----------------------------------------------------------------------\n";
const char* const kLs0 = "24/03/01 佐藤一郎-田中二郎     先手勝 角換わり   順位戦       000000\n";
const char* const kLs1 = "         下手さん-上手さん     勝敗？ 戦型不詳   順位戦B級    000001\n";
const char* const kLs2 = "24/03/03 攻め方-玉方           勝敗？ 戦型不詳   詰将棋       000002\n";
const char* const kRegistered =
    "対局 佐藤一郎-田中二郎 (対局番号=000000)を新規登録しました。\n"
    "対局 下手さん-上手さん (対局番号=000001)を新規登録しました。\n"
    "対局 攻め方-玉方 (対局番号=000002)を新規登録しました。\n";

TEST_P(Journey, RegisterListExportReregisterDelete) {
  add_event_index(db);  // 棋戦名 = walks an index
  std::string csa = file("games.csa", journey_csa());

  tool_result r = gt({"wt", csa});
  EXPECT_EQ(r.out, kRegistered);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
  game_table_rows rows = oracle();
  EXPECT_EQ(rows.b.size(), 3u);

  r = gt({"ls"});
  EXPECT_EQ(r.out, std::string(kHeader) + kLs0 + kLs1 + kLs2 + "3件 検索しました。\n");
  EXPECT_EQ(r.code, 0);
  r = gt({"ls", "-n"});
  EXPECT_EQ(r.out, "3件 検索しました。\n");
  r = gt({"ls", "-K", "棋戦名 = \"順位戦\""});
  EXPECT_EQ(r.out, std::string(kHeader) + kLs0 + "1件 検索しました。\n");
  r = gt({"ls", "-K", "棋戦名 matches \"^順位\""});
  EXPECT_EQ(r.out, std::string(kHeader) + kLs0 + kLs1 + "2件 検索しました。\n");
  r = gt({"ls", "-K", "order by 登録日時 desc"});
  EXPECT_EQ(r.out, std::string(kHeader) + kLs2 + kLs1 + kLs0 + "3件 検索しました。\n");
  EXPECT_EQ(r.err, "");

  r = gt({"kf"});
  EXPECT_EQ(r.out, golden("journey_kf.txt"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
  r = gt({"kf", "-c"});
  const std::string export1 = r.out;
  EXPECT_EQ(export1, golden("journey_kf_c.csa"));
  EXPECT_EQ(r.code, 0);

  // The export registered again replaces every game; exported again, the
  // same bytes.
  std::string again = file("export.csa", export1);
  r = gt({"wt", again});
  EXPECT_EQ(r.out,
            "対局 佐藤一郎-田中二郎 (対局番号=000000)を更新登録しました。\n"
            "対局 下手さん-上手さん (対局番号=000001)を更新登録しました。\n"
            "対局 攻め方-玉方 (対局番号=000002)を更新登録しました。\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(oracle().b.size(), 3u);
  r = gt({"kf", "-c"});
  EXPECT_EQ(r.out, export1);

  // One game, then all.
  r = gt({"rm", "-f", "-K", "対局者 = \"下手さん-上手さん\""});
  EXPECT_EQ(r.out, std::string(kHeader) + kLs1 + "1件 削除しました。\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(oracle().b.size(), 2u);
  r = gt({"rm", "-f"});
  EXPECT_EQ(r.out, std::string(kHeader) + kLs0 + kLs2 + "2件 削除しました。\n");
  EXPECT_EQ(r.code, 0);
  rows = oracle();
  EXPECT_TRUE(rows.a.empty() && rows.b.empty() && rows.d.empty() && rows.f.empty());
  r = gt({"rm", "-f"});
  EXPECT_EQ(r.out, "該当レコードは見つかりません。\n");
  EXPECT_EQ(r.code, 0);
}

INSTANTIATE_TEST_SUITE_P(DatabaseDirectory, Journey,
                         ::testing::Values(db_mode::moxdb, db_mode::moxdb_slash, db_mode::cwd));

// The remaining journeys run with MOXDB set.
class Gametool : public Journey {};
INSTANTIATE_TEST_SUITE_P(Moxdb, Gametool, ::testing::Values(db_mode::moxdb));

const std::string kGameA = csa_lines({"'登録日時:20240401000000", "N+A", "N-B", "PI", "+",
                                      "+7776FU", "-3334FU"});

TEST_P(Gametool, BadMoveInTheSecondGameLeavesTheFirst) {
  std::string csa = file("bad.csa", kGameA + "/\r\n" +
                                        csa_lines({"N+C", "N-D", "PI", "+", "+2726FU",
                                                   "'注釈:消える", "+8822KA"}) +
                                        "/\r\n" + kGameA);
  tool_result r = gt({"wt", csa});
  EXPECT_EQ(r.out, "対局 A-B (対局番号=000000)を新規登録しました。\n");
  EXPECT_EQ(r.err, "指し手の手番が間違っています(+8822KA)\n");
  EXPECT_EQ(r.code, 1);
  // Nothing of the second game is left: no row, move or comment.
  game_table_rows rows = oracle();
  EXPECT_EQ(rows.b.size(), 1u);
  EXPECT_EQ(rows.d.size(), 1u);
  EXPECT_TRUE(rows.f.empty());
}

// A comment that cannot be stored (a stale comment row holds its key)
// stops the game with the comment's message, before the bad move that
// follows it is read: the comment came first.
TEST_P(Gametool, ACommentThatCannotBeStoredIsNamedBeforeALaterBadMove) {
  ASSERT_EQ(gt({"wt", file("a.csa", kGameA)}).code, 0);
  {
    rdb_table* f = rdb_open_table(db.path("MOXDB_F").c_str());
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(DBF_Write(f, 3, "000001002", "stale"), 0);
    ASSERT_EQ(rdb_close_table(f), 0);
  }
  std::string csa = file("c.csa", csa_lines({"N+C", "N-D", "PI", "+", "+7776FU", "-3334FU",
                                             "'注釈:書けない", "-8822KA"}));
  tool_result r = gt({"wt", csa});
  EXPECT_EQ(r.err, "MOXDB_F(" + db.path("MOXDB_F") + ") 指し手注釈登録エラー(11,ckey=000001002)\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.code, 11);  // the table's status
  // The game is not stored (the stale row would fail the oracle's checks).
  r = gt({"ls"});
  EXPECT_NE(r.out.find("000000\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("000001\n"), std::string::npos) << r.out;
}

struct bad_move_case {
  const char* move;
  const char* message;
};

TEST_P(Gametool, MoveChecksNameTheStatement) {
  const bad_move_case cases[] = {
      {"+776FU", "指し手の形式が間違っています(+776FU)\n"},
      {"+1076FU", "指し手の移動元が間違っています(+1076FU)\n"},
      {"+7770FU", "指し手の移動先が間違っています(+7770FU)\n"},
      {"+7776XX", "指し手の駒種が間違っています(+7776XX)\n"},
      {"+7776KI", "指し手が間違っています(+7776KI)\n"},  // not the piece on 77
      {"+5576FU", "指し手が間違っています(+5576FU)\n"},  // nothing on 55
      {"-3334FU", "指し手の手番が間違っています(-3334FU)\n"},
  };
  for (const bad_move_case& c : cases) {
    scratch_db fresh;
    write_text_file(fresh.path("g.csa"), csa_lines({"N+A", "N-B", "PI", "+", c.move}));
    tool_call call;
    call.args = {"wt", fresh.path("g")};  // ".csa" is added
    call.env["MOXDB"] = fresh.dir;
    tool_result r = run_tool("GAMETOOL", call);
    EXPECT_EQ(r.err, c.message) << c.move;
    EXPECT_EQ(r.out, "") << c.move;
    EXPECT_EQ(r.code, 1) << c.move;
    EXPECT_TRUE(expect_game_tables_consistent(fresh.dir).b.empty()) << c.move;
  }
}

TEST_P(Gametool, HeaderAndGrammarErrors) {
  struct header_case {
    std::vector<std::string> lines;
    const char* message;
  };
  const header_case cases[] = {
      {{"N+A", "/"}, "文法エラーです。(/)\n"},
      {{"N+A", "N+B"}, "対局者指定エラーです。(N+B)\n"},
      {{"N+A", "N-B", "PI", "PI"}, "駒配置指定エラーです。(PI)\n"},
      {{"N+A", "N-B", "P2 *  *  *  *  *  *  *  *  * "}, "駒配置指定エラーです。(P2 *  *  *  *  *  *  *  *  * )\n"},
      {{"N+A", "N-B", "+", "-"}, "手番指定エラーです。(-)\n"},
      // After a complete header a lone "-" begins the moves.
      {{"N+A", "N-B", "PI", "+", "-"}, "指し手の手番が間違っています(-)\n"},
      {{"N+A", "N-B", "PI", "+", "T12"}, "文法エラーです。(T12)\n"},
      {{"N+A", "N-B", "PI", "+", "%TORYO"}, "文法エラーです。(%TORYO)\n"},
      {{"V2.2", "N+A"}, "文法エラーです。(V2.2)\n"},
  };
  for (const header_case& c : cases) {
    scratch_db fresh;
    write_text_file(fresh.path("g.csa"), csa_lines(c.lines));
    tool_call call;
    call.args = {"wt", fresh.path("g.csa")};
    call.env["MOXDB"] = fresh.dir;
    tool_result r = run_tool("GAMETOOL", call);
    EXPECT_EQ(r.err, c.message) << c.lines.back();
    EXPECT_EQ(r.code, 1);
  }
}

TEST_P(Gametool, EndsOfInputAndSeparators) {
  // A "/" after the last game and a header cut short register nothing more
  // and succeed; a file that stores nothing says so and fails.
  for (const std::string& text :
       {std::string(), kGameA + "/\r\n", kGameA + "/\r\nN+C\r\n"}) {
    scratch_db fresh;
    write_text_file(fresh.path("g.csa"), text);
    tool_call call;
    call.args = {"wt", fresh.path("g.csa")};
    call.env["MOXDB"] = fresh.dir;
    tool_result r = run_tool("GAMETOOL", call);
    EXPECT_EQ(r.out, text.empty() ? "" : "対局 A-B (対局番号=000000)を新規登録しました。\n");
    EXPECT_EQ(r.err, text.empty() ? fresh.path("g.csa") + ": 登録できる対局がありません。\n" : "");
    EXPECT_EQ(r.code, text.empty() ? 1 : 0);
  }
}

TEST_P(Gametool, LongLinesAreReadWhole) {
  // One line of 240 moves (over 2000 bytes): every move is a move, none is
  // cut in two at a buffer boundary.
  std::string line;
  const char* cycle[] = {"+2818HI", "-8292HI", "+1828HI", "-9282HI"};
  for (int i = 0; i < 240; ++i) line += std::string(i ? "," : "") + cycle[i % 4] + ",T1";
  std::string csa = file("long.csa", csa_lines({"N+A", "N-B", "PI", "+", line}));
  tool_result r = gt({"wt", csa});
  EXPECT_EQ(r.code, 0) << r.err;
  game_table_rows rows = oracle();
  EXPECT_EQ(rows.d.size(), 12u);  // 240 moves in blocks of 20
  r = gt({"kf", "-c"});
  std::size_t moves = 0;
  for (std::size_t p = r.out.find("HI,T1\n"); p != std::string::npos; p = r.out.find("HI,T1\n", p + 1)) ++moves;
  EXPECT_EQ(moves, 240u);
}

TEST_P(Gametool, DeletionByAnIndexWalkMeetsEveryGameOnce) {
  // Thirty games of one event, deleted through the event index while other
  // games of other events lie between them in record order.
  add_event_index(db);
  std::string csa;
  for (int i = 0; i < 60; ++i) {
    if (i) csa += "/\n";
    csa += csa_lines({std::string("'棋戦名:") + (i % 2 ? "甲" : "乙"), "N+P" + std::to_string(i),
                      "N-Q", "PI", "+", "+7776FU", "-3334FU"});
  }
  ASSERT_EQ(gt({"wt", file("many.csa", csa)}).code, 0);
  tool_result r = gt({"rm", "-f", "-K", "棋戦名 = \"甲\""});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("30件 削除しました。\n"), std::string::npos);
  game_table_rows rows = oracle();
  EXPECT_EQ(rows.b.size(), 30u);
  for (const auto& [n, row] : rows.b) EXPECT_EQ(row.substr(133, 2), "乙") << n;
  EXPECT_EQ(gt({"ls", "-n", "-K", "棋戦名 = \"甲\""}).out, "該当レコードは見つかりません。\n");
}

TEST_P(Gametool, AGameHoldsAtMost2000Moves) {
  const char* cycle[] = {"+2818HI", "-8292HI", "+1828HI", "-9282HI"};
  for (int count : {2000, 2001}) {
    scratch_db fresh;
    std::vector<std::string> lines{"N+A", "N-B", "PI", "+"};
    for (int i = 0; i < count; ++i) lines.push_back(cycle[i % 4]);
    write_text_file(fresh.path("g.csa"), csa_lines(lines));
    tool_call c;
    c.args = {"wt", fresh.path("g.csa")};
    c.env["MOXDB"] = fresh.dir;
    tool_result r = run_tool("GAMETOOL", c);
    game_table_rows rows = expect_game_tables_consistent(fresh.dir);
    if (count == 2000) {
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(rows.d.size(), 100u);
    } else {
      // The 2001st code is refused with the move layer's status; the game
      // is not stored at all.
      EXPECT_EQ(r.err, "指し手登録に失敗しました。(99)\n");
      EXPECT_EQ(r.code, 99);
      EXPECT_TRUE(rows.b.empty() && rows.d.empty());
    }
  }
}

TEST_P(Gametool, UpdatesOnlyTheSameGame) {
  std::string csa = file("a.csa", kGameA);
  ASSERT_EQ(gt({"wt", csa}).code, 0);
  // The same number with another registration time is another game: it is
  // registered as new, the stored game stays, and the line says why.
  std::string other = file("b.csa", csa_lines({"'登録日時:20240402000000", "'対局番号:000000",
                                               "N+X", "N-Y", "PI", "+"}));
  tool_result r = gt({"wt", other});
  EXPECT_EQ(r.err, "対局番号=000000 は別の対局です(登録日時が違います)。新規に登録します。\n");
  EXPECT_EQ(r.out, "対局 X-Y (対局番号=000001)を新規登録しました。\n");
  EXPECT_EQ(r.code, 0);
  // A number that holds no game: the same message with the read's status.
  std::string missing = file("c.csa", csa_lines({"'対局番号:000042", "N+P", "N-Q", "PI", "+"}));
  r = gt({"wt", missing});
  EXPECT_EQ(r.err, "対局番号=000042 のレコードは登録されていません(10)。\n");
  EXPECT_EQ(r.out, "対局 P-Q (対局番号=000002)を新規登録しました。\n");
  game_table_rows rows = oracle();
  EXPECT_EQ(rows.b.size(), 3u);
  EXPECT_EQ(rows.b[0].substr(0, 3), "A-B");
}

TEST_P(Gametool, MoveTimesOfAnySignSurviveTheRoundTrip) {
  // A time below zero (given so, or made so by the 16-bit conversion) is
  // still a time: the export writes it back and registering that export
  // keeps it.
  struct time_case {
    const char* given;
    const char* exported;
  };
  const time_case cases[] = {
      {"T12", ",T12"},     {"T-5", ",T-5"},     {"T65531", ",T-5"},
      {"T-15", ",T-15"},   {"T-125", ",T-125"}, {"T600", ",T600"},
  };
  for (const time_case& c : cases) {
    scratch_db fresh;
    write_text_file(fresh.path("g.csa"), csa_lines({"'登録日時:20240401000000", "N+A", "N-B",
                                                    "PI", "+", "+7776FU", c.given, "'注釈:手",
                                                    "-3334FU"}));
    tool_call call;
    call.env["MOXDB"] = fresh.dir;
    call.args = {"wt", fresh.path("g.csa")};
    ASSERT_EQ(run_tool("GAMETOOL", call).code, 0) << c.given;
    call.args = {"kf", "-c"};
    tool_result r = run_tool("GAMETOOL", call);
    EXPECT_NE(r.out.find(std::string("+7776FU") + c.exported + "\n'注釈:手\n-3334FU\n"),
              std::string::npos)
        << c.given << "\n" << r.out;
    write_text_file(fresh.path("again.csa"), r.out);
    call.args = {"wt", fresh.path("again.csa")};
    EXPECT_EQ(run_tool("GAMETOOL", call).code, 0) << c.given;
    call.args = {"kf", "-c"};
    EXPECT_EQ(run_tool("GAMETOOL", call).out, r.out) << c.given;
  }
}

TEST_P(Gametool, AFailedUpdateKeepsTheOldGame) {
  std::string csa = file("a.csa", kGameA);
  ASSERT_EQ(gt({"wt", csa}).code, 0);
  const std::string before = gt({"kf", "-c"}).out;
  // The export with a bad last move: the replacement fails after the old
  // game was deleted, and everything is put back.
  std::string bad = file("bad.csa", before + "+5576FU\n");
  tool_result r = gt({"wt", bad});
  EXPECT_EQ(r.err, "指し手が間違っています(+5576FU)\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.code, 1);
  oracle();
  EXPECT_EQ(gt({"kf", "-c"}).out, before);
}

TEST_P(Gametool, TableFilesThatDoNotOpen) {
  std::string csa = file("a.csa", kGameA);
  ASSERT_EQ(gt({"wt", csa}).code, 0);
  // A table path given by option that names a table of other rows.
  tool_result r = gt({"wt", csa, "-F", db.path("MOXDB_A")});
  EXPECT_EQ(r.err, "MOXDB_F(" + db.path("MOXDB_A") + ") オープンエラー\n");
  EXPECT_EQ(r.code, 1);
  // A table whose record file is gone is reported, never made anew.
  std::filesystem::remove(db.path("MOXDB_D.dat"));
  r = gt({"wt", csa});
  EXPECT_EQ(r.err, "MOXDB_D(" + db.path("MOXDB_D") + ") オープンエラー\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.code, 1);
  EXPECT_FALSE(std::filesystem::exists(db.path("MOXDB_D.dat")));
  r = gt({"kf"});
  EXPECT_EQ(r.err, "MOXDB_D(" + db.path("MOXDB_D") + ") オープンエラー\n");
  EXPECT_EQ(r.code, 1);
  r = gt({"rm", "-f"});
  EXPECT_EQ(r.err, "MOXDB_D(" + db.path("MOXDB_D") + ") オープンエラー\n");
  EXPECT_EQ(r.code, 1);
  // The CSA file itself.
  r = gt({"wt", db.path("nothing")});
  EXPECT_EQ(r.err, "GAMETOOL: No such file or directory\n");
  EXPECT_EQ(r.code, 1);
  // wt without a file: the usage, and 1.
  r = gt({"wt"});
  EXPECT_EQ(r.out, golden("gametool_usage.txt"));
  EXPECT_EQ(r.code, 1);
}

TEST_P(Gametool, BadConditionsOfExportAndDeletion) {
  std::string csa = file("g.csa", journey_csa());
  ASSERT_EQ(gt({"wt", csa}).code, 0);
  for (const char* verb : {"kf", "rm"}) {
    std::vector<std::string> args{verb};
    if (std::string(verb) == "rm") args.push_back("-f");
    args.push_back("-K");
    args.push_back("棋戦名 matches \"\"");
    tool_result r = gt(args);
    EXPECT_EQ(r.err, "検索条件(where 棋戦名 matches \"\")が間違っています。\n") << verb;
    EXPECT_EQ(r.out, "") << verb;
    EXPECT_EQ(r.code, 1) << verb;
    args.back() = "nosuch = \"1\"";
    r = gt(args);
    EXPECT_EQ(r.err, "検索条件(where nosuch = \"1\")が間違っています。\n") << verb;
    EXPECT_EQ(r.code, 1);
  }
  EXPECT_EQ(oracle().b.size(), 3u);  // nothing deleted
  // kf through the sorted path.
  tool_result r = gt({"kf", "-c", "-K", "order by 対局日 desc"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind("'----------------------------------------\n'対局日:20240303", 0), 0u);
}

TEST_P(Gametool, CtrlCBetweenGamesAndRows) {
  std::string csa = file("g.csa", journey_csa());
  // wt: the first poll comes after the first game.
  tool_result r = gt({"wt", csa}, {{"MOXBREAK", "1"}});
  EXPECT_EQ(r.out, "対局 佐藤一郎-田中二郎 (対局番号=000000)を新規登録しました。\n");
  EXPECT_EQ(r.err, "Terminated by Control C\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(oracle().b.size(), 1u);
  ASSERT_EQ(gt({"rm", "-f"}).code, 0);
  ASSERT_EQ(gt({"wt", csa}).code, 0);
  // rm: a poll before every game; the second stops it after one deletion.
  r = gt({"rm", "-f"}, {{"MOXBREAK", "2"}});
  EXPECT_EQ(r.out, std::string(kHeader) + kLs0);
  EXPECT_EQ(r.err, "Terminated by Control C\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(oracle().b.size(), 2u);
  // kf: before every game on the scan path.
  r = gt({"kf", "-c"}, {{"MOXBREAK", "2"}});
  EXPECT_EQ(r.err, "Terminated by Control C\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out.find("\n/\n"), std::string::npos);  // one game only
}

TEST_P(Gametool, RealSigintWhileWaitingForTheNextGame) {
  // The CSA file is a FIFO: the first game goes in, and once its line is out
  // SIGINT arrives while the tool waits for more; the game in hand is
  // finished and the run stops before the next one.
  std::string fifo = db.path("pipe.csa");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    tool_call c;
    c.args = {"wt", fifo};
    c.env["MOXDB"] = db.dir;
    exec_child(program_path("GAMETOOL"), c);
  }
  close(out[1]);
  FILE* w = std::fopen(fifo.c_str(), "wb");
  ASSERT_NE(w, nullptr);
  std::string first = kGameA + "/\r\n";
  std::fwrite(first.data(), 1, first.size(), w);
  std::fflush(w);
  std::string seen;
  char buf[256];
  while (seen.find('\n') == std::string::npos) {
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  EXPECT_EQ(seen, "対局 A-B (対局番号=000000)を新規登録しました。\n");
  // Past its poll the tool waits in read() for the second game.
  const std::string want = std::to_string(SYS_read) + " ";
  for (int i = 0; i < 5000; ++i) {
    if (read_text_file("/proc/" + std::to_string(pid) + "/syscall").rfind(want, 0) == 0) break;
    usleep(1000);
  }
  kill(pid, SIGINT);
  std::string rest = csa_lines({"N+C", "N-D", "PI", "+", "+2726FU"}) + "/\r\n" + kGameA;
  std::fwrite(rest.data(), 1, rest.size(), w);
  std::fclose(w);
  while (true) {
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  EXPECT_EQ(wait_code(pid), 1);
  EXPECT_EQ(seen,
            "対局 A-B (対局番号=000000)を新規登録しました。\n"
            "対局 C-D (対局番号=000001)を新規登録しました。\n");
  EXPECT_EQ(oracle().b.size(), 2u);
}

TEST_P(Gametool, BrokenPipeDoesNotKillADeletion) {
  std::string csa = file("g.csa", journey_csa());
  ASSERT_EQ(gt({"wt", csa}).code, 0);
  tool_call c;
  c.args = {"rm", "-f"};
  c.env["MOXDB"] = db.dir;
  c.broken_stdout = true;
  tool_result r = run_tool("GAMETOOL", c);
  EXPECT_EQ(r.code, 1);  // not 128 + SIGPIPE
  EXPECT_EQ(r.err, "GAMETOOL: Broken pipe\n");
  // The first game went; the failed line stopped the rest.
  EXPECT_EQ(oracle().b.size(), 2u);
  c.args = {"kf"};
  c.broken_stdout = false;
  c.stdout_path = "/dev/full";
  r = run_tool("GAMETOOL", c);
  EXPECT_EQ(r.err, "GAMETOOL: No space left on device\n");
  EXPECT_EQ(r.code, 1);
}

// Header keyword values cut to their fields, and every other statement in
// order: what a registration keeps of a CSA file.
struct csa_fields {
  std::map<std::string, std::string> header;  // "<game>:<keyword>" -> value
  std::vector<std::string> statements;
};

csa_fields fields_of(const std::string& bytes, bool cut) {
  csa_fields f;
  int game = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t nl = bytes.find('\n', i);
    if (nl == std::string::npos) nl = bytes.size();
    std::string line = bytes.substr(i, nl - i);
    i = nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.back() == '\x1a') line.pop_back();
    if (line.empty() || line.rfind("'---", 0) == 0) continue;
    if (line[0] == 'P') continue;  // positions are compared as stored rows
    if (line == "/") ++game;
    bool keyword = false;
    for (int k = 0; k < kCsaHeaderKeywords - 1; ++k) {
      const csa_header_keyword& kw = csa_header_keywords[k];
      std::string key = std::string("'") + kw.keyword;
      if (line.rfind(key, 0) != 0) continue;
      std::string value = line.substr(key.size());
      if (cut) value.resize(sjis_cut_length(value.c_str(), static_cast<int>(value.size()), kw.width));
      f.header[std::to_string(game) + ":" + kw.keyword] = value;
      keyword = true;
      break;
    }
    if (!keyword) f.statements.push_back(line);
  }
  return f;
}

TEST_P(Gametool, SuiteFixturesRegisterAndExportTheirFields) {
  for (const char* name : {"suite-even", "suite-handicap", "suite-multi", "suite-setup"}) {
    scratch_db first, second;
    std::string path = std::string(MOX_FIXTURES_DIR) + "/csa/" + name + ".csa";
    tool_call c;
    c.env["MOXDB"] = first.dir;
    c.args = {"wt", path};
    tool_result r = run_tool("GAMETOOL", c);
    EXPECT_EQ(r.err, "") << name;
    EXPECT_EQ(r.code, 0) << name;
    game_table_rows stored = expect_game_tables_consistent(first.dir);
    c.args = {"kf", "-c"};
    r = run_tool("GAMETOOL", c);
    EXPECT_EQ(r.code, 0);
    // Every header value (cut to its field) and every statement but the
    // position lines come out as they went in; the export adds the stored
    // registration time and the game number.
    csa_fields in = fields_of(read_text_file(path), true);
    csa_fields out = fields_of(r.out, false);
    for (auto it = out.header.begin(); it != out.header.end();) {
      bool added = it->first.find("登録日時:") != std::string::npos ||
                   it->first.find("対局番号:") != std::string::npos;
      it = added && in.header.count(it->first) == 0 ? out.header.erase(it) : std::next(it);
    }
    EXPECT_EQ(out.header, in.header) << name;
    EXPECT_EQ(out.statements, in.statements) << name;
    // The export registered into an empty database gives the same rows:
    // start positions, headers, moves and comments.
    write_text_file(second.path("export.csa"), r.out);
    c.env["MOXDB"] = second.dir;
    c.args = {"wt", second.path("export.csa")};
    r = run_tool("GAMETOOL", c);
    EXPECT_EQ(r.code, 0) << name << r.err;
    game_table_rows again = expect_game_tables_consistent(second.dir);
    EXPECT_EQ(again.a, stored.a) << name;
    EXPECT_EQ(again.b, stored.b) << name;
    EXPECT_EQ(again.d, stored.d) << name;
    EXPECT_EQ(again.f, stored.f) << name;
  }
}

TEST_P(Gametool, OtherProgramsFixturesStopAtTheirFirstForeignStatement) {
  const std::pair<const char*, const char*> cases[] = {
      {"other-floodgate", "文法エラーです。(V2)\n"},
      {"other-v22", "文法エラーです。(V2.2)\n"},
      {"other-v30", "文法エラーです。(V3.0)\n"},
  };
  for (const auto& [name, message] : cases) {
    scratch_db fresh;
    tool_call c;
    c.env["MOXDB"] = fresh.dir;
    c.args = {"wt", std::string(MOX_FIXTURES_DIR) + "/csa/" + name + ".csa"};
    tool_result r = run_tool("GAMETOOL", c);
    EXPECT_EQ(r.err, message) << name;
    EXPECT_EQ(r.out, "") << name;
    EXPECT_EQ(r.code, 1) << name;
    EXPECT_TRUE(expect_game_tables_consistent(fresh.dir).b.empty());
  }
}

}  // namespace
}  // namespace mox::testing
