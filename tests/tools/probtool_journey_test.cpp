// PROBTOOL end to end: the real program registers, lists, exports and
// deletes mate problems in a scratch database directory; every run is
// compared by its standard output and standard error bytes and its exit
// code, the tables are checked against the invariant oracle after every
// step that changes them, and moxsolve solves what the export writes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/schema.h"
#include "game_oracle.h"
#include "probtool_problems.h"
#include "tool_run.h"

namespace mox::testing {
namespace {

std::string golden(const std::string& name) {
  return sj(read_text_file(std::string(MOX_TOOLS_GOLDEN_DIR) + "/" + name));
}

class Probtool : public ::testing::Test {
 protected:
  scratch_db db;

  tool_result run(const char* program, std::vector<std::string> args,
                  std::map<std::string, std::string> env = {}) {
    return run_tool(program, db_call(db, std::move(args), std::move(env)));
  }
  tool_result pt(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    return run("PROBTOOL", std::move(args), std::move(env));
  }
  std::string file(const std::string& name, const std::string& bytes) {
    write_text_file(db.path(name), bytes);
    return db.path(name);
  }
  game_table_rows oracle() { return expect_game_tables_consistent(db.dir); }
};

// A small diagram: the defender's king on a square, a gold in the
// attacker's hand, the rest to the defender.
std::vector<std::string> king_on(const std::string& square) {
  return {"P-" + square + "OU", "P+00KI", "P-00AL"};
}

// The registration line of each stored problem, in record order.
std::string registered_lines(const game_table_rows& rows, const char* word) {
  std::string out;
  for (const auto& [n, row] : rows.c) {
    out += "出題図 " + row.substr(140, 8) + " (詰将棋番号=" + row.substr(148, 6) + ")を" + word +
           "登録しました。\n";
  }
  return out;
}

TEST_F(Probtool, FixturesRegisterListExportAgainAndDelete) {
  const auto fixtures = tsume_fixtures();
  ASSERT_EQ(fixtures.size(), 18u);
  tool_result r = pt({"wt", file("all.csa", joined_tsume())});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
  game_table_rows rows = oracle();
  ASSERT_EQ(rows.c.size(), 18u);
  EXPECT_EQ(rows.a.size(), 18u);  // a diagram row of its own for each
  EXPECT_EQ(r.out, registered_lines(rows, "新規"));

  r = pt({"ls", "-n"});
  EXPECT_EQ(r.out, "18件 検索しました。\n");
  // By diagram file: one problem for each fixture.
  for (const auto& [name, length] : fixtures) {
    r = pt({"ls", tsume_path(name)});
    EXPECT_EQ(r.code, 0) << name;
    EXPECT_EQ(r.out.substr(r.out.size() - std::string("1件 検索しました。\n").size()),
              "1件 検索しました。\n")
        << name;
    EXPECT_EQ(r.out.rfind("----- 出題図:", 0), 0u) << name;
  }

  // A problem without moves: its diagram form and no move list.
  r = pt({"kf", tsume_path("t01-1ply.csa")});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind("----- 出題図:", 0), 0u);
  EXPECT_EQ(r.out.find("攻方 "), std::string::npos);
  EXPECT_EQ(r.out.find("までの"), std::string::npos);

  // A diagram that leaves pieces in the box (t03 keeps a rook there) names
  // the defender's hand: "P-00AL" would give the defender the rook.
  r = pt({"kf", "-c", tsume_path("t03-1ply.csa")});
  EXPECT_EQ(r.out.find("P-00AL"), std::string::npos);
  EXPECT_NE(r.out.find("\nP-00FU00FU00FU00FU00FU00FU00FU00FU00FU\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("00HI"), std::string::npos);  // the rook stays in the box
  r = pt({"kf", "-c", tsume_path("t08-3ply.csa")});
  EXPECT_NE(r.out.find("\nP-00AL\n"), std::string::npos);

  // The export registered again updates every problem in place, and
  // exported again gives the same bytes.
  r = pt({"kf", "-c"});
  EXPECT_EQ(r.code, 0);
  const std::string export1 = r.out;
  r = pt({"wt", file("export.csa", export1)});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
  game_table_rows again = oracle();
  EXPECT_EQ(r.out, registered_lines(again, "更新"));
  EXPECT_EQ(again.c.size(), 18u);
  EXPECT_EQ(again.a, rows.a);  // the same diagrams, nothing more
  EXPECT_EQ(pt({"kf", "-c"}).out, export1);
  // Each fixture still finds its problem.
  for (const auto& [name, length] : fixtures) {
    EXPECT_EQ(pt({"ls", "-n", tsume_path(name)}).out, "1件 検索しました。\n") << name;
  }

  // rm by diagram, then all.
  r = pt({"rm", "-f", tsume_path("t04-3ply.csa")});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.substr(r.out.size() - std::string("1件 削除しました。\n").size()),
            "1件 削除しました。\n");
  EXPECT_EQ(oracle().c.size(), 17u);
  EXPECT_EQ(pt({"ls", tsume_path("t04-3ply.csa")}).out, "該当レコードは見つかりません。\n");
  r = pt({"rm", "-f"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("17件 削除しました。\n"), std::string::npos);
  rows = oracle();
  EXPECT_TRUE(rows.a.empty() && rows.c.empty() && rows.d.empty() && rows.f.empty());
  r = pt({"rm", "-f"});
  EXPECT_EQ(r.out, "該当するレコードは見つかりません。\n");
  EXPECT_EQ(r.code, 0);
}

// Runs moxsolve on a problem file in dir; its standard output.
std::string solve(const std::string& dir, const std::string& problem) {
  int out[2];
  if (pipe(out) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    if (chdir(dir.c_str()) != 0) _exit(120);
    setenv("MOXSCREEN", "headless", 1);
    std::string prog = program_path("moxsolve");
    execl(prog.c_str(), prog.c_str(), problem.c_str(), "answer.csa", nullptr);
    _exit(121);
  }
  close(out[1]);
  std::string seen;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) seen.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  (void)wait_code(pid);
  return seen;
}

TEST_F(Probtool, MoxsolveSolvesEveryExportedProblem) {
  ASSERT_EQ(pt({"wt", file("all.csa", joined_tsume())}).code, 0);
  // Each problem exported alone (by its diagram) is the fixture's problem:
  // the solver finds the fixture's mate length.
  for (const auto& [name, length] : tsume_fixtures()) {
    tool_result r = pt({"kf", "-c", tsume_path(name)});
    ASSERT_EQ(r.code, 0) << name;
    EXPECT_EQ(r.out.find("\n+\n"), std::string::npos) << name;  // no side line
    write_text_file(db.path("q.csa"), r.out);
    std::string seen = solve(db.dir, "q.csa");
    EXPECT_NE(seen.find(std::to_string(length) + " 手で詰みました。\n"), std::string::npos)
        << name << "\n"
        << seen;
  }
}

TEST_F(Probtool, AFullProblemInBothFormsAndBack) {
  tool_result r = pt({"wt", file("p.csa", full_problem() + "/\r\n" + one_move_problem())});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.code, 0);
  game_table_rows rows = oracle();
  ASSERT_EQ(rows.c.size(), 2u);
  EXPECT_EQ(r.out, registered_lines(rows, "新規"));
  // The time line reached no comment; the comment lines kept their ends.
  r = pt({"kf"});
  EXPECT_EQ(r.out, golden("probtool_kf.txt"));
  EXPECT_EQ(r.err, "");
  r = pt({"kf", "-c"});
  const std::string export1 = r.out;
  EXPECT_EQ(export1, golden("probtool_kf_c.csa"));
  // By diagram file the problems are separated by "/" and an empty line.
  std::string both = file("both.csa", csa_lines(with(t08_diagram(), {"/"})) + one_move_problem());
  r = pt({"kf", "-c", both});
  std::size_t slash = export1.find("/\n");
  ASSERT_NE(slash, std::string::npos);
  EXPECT_EQ(r.out, export1.substr(0, slash) + "/\n\n" + export1.substr(slash + 2));
  // Registered again: updated, the same rows and the same export.
  r = pt({"wt", file("again.csa", export1)});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, registered_lines(rows, "更新"));
  game_table_rows again = oracle();
  EXPECT_EQ(again.a, rows.a);
  EXPECT_EQ(again.c, rows.c);
  EXPECT_EQ(again.d, rows.d);
  EXPECT_EQ(again.f, rows.f);
  EXPECT_EQ(pt({"kf", "-c"}).out, export1);
  // ls by condition and by a file of two diagrams of which only the second
  // is a problem's.
  r = pt({"ls", "-K", "作者 = \"山田太郎\""});
  EXPECT_EQ(r.out, golden("probtool_ls.txt"));
  std::string two = file("two.csa", csa_lines(with(king_on("55"), {"/"})) + full_problem());
  EXPECT_EQ(pt({"ls", two}).out, golden("probtool_ls.txt"));
}

TEST_F(Probtool, ADiagramThatIsStoredAlreadyIsRefused) {
  // A game whose start position is the diagram of the problem.
  std::string game = file("g.csa", csa_lines(with(with({"'登録日時:20240401000000", "N+A", "N-B"},
                                                       t08_diagram()),
                                                  {"+"})));
  ASSERT_EQ(run("GAMETOOL", {"wt", game}).code, 0);
  game_table_rows before = oracle();
  ASSERT_EQ(before.a.size(), 1u);
  const std::string id = before.a.begin()->second.substr(0, 8);
  tool_result r = pt({"wt", file("p.csa", full_problem())});
  EXPECT_EQ(r.err, "詰将棋DB登録エラー(盤面=" + id + ")\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.code, 1);
  game_table_rows after = oracle();
  EXPECT_EQ(after.a, before.a);
  EXPECT_TRUE(after.c.empty() && after.f.empty());
  // Registering a file twice without numbers: the second run is refused.
  scratch_db other;
  tool_call c;
  c.env["MOXDB"] = other.dir;
  write_text_file(other.path("q.csa"), one_move_problem());
  c.args = {"wt", other.path("q.csa")};
  ASSERT_EQ(run_tool("PROBTOOL", c).code, 0);
  r = run_tool("PROBTOOL", c);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("詰将棋DB登録エラー(盤面=", 0), 0u) << r.err;
  EXPECT_EQ(expect_game_tables_consistent(other.dir).c.size(), 1u);
}

TEST_F(Probtool, AFailedProblemLeavesNothingAndAFailedUpdateKeepsTheOld) {
  // A bad move after the row, the diagram and a comment were stored: none
  // of them stays.
  std::string bad = file("bad.csa", csa_lines(with(with({"'作者:某"}, t08_diagram()),
                                                   {"+0034KE", "'注釈:消える", "+5576FU"})));
  tool_result r = pt({"wt", bad});
  EXPECT_EQ(r.err, "指し手の手番が間違っています(+5576FU)\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.code, 1);
  game_table_rows rows = oracle();
  EXPECT_TRUE(rows.a.empty() && rows.c.empty() && rows.d.empty() && rows.f.empty());
  // An update whose replacement fails puts the old problem back.
  ASSERT_EQ(pt({"wt", file("p.csa", full_problem())}).code, 0);
  const std::string before = pt({"kf", "-c"}).out;
  rows = oracle();
  r = pt({"wt", file("upd.csa", before + "-5576FU\n")});
  EXPECT_EQ(r.err, "指し手が間違っています(-5576FU)\n");
  EXPECT_EQ(r.code, 1);
  game_table_rows after = oracle();
  EXPECT_EQ(after.a, rows.a);
  EXPECT_EQ(after.c, rows.c);
  EXPECT_EQ(after.f, rows.f);
  EXPECT_EQ(pt({"kf", "-c"}).out, before);
}

TEST_F(Probtool, UpdatesOnlyTheSameProblem) {
  ASSERT_EQ(pt({"wt", file("p.csa", full_problem())}).code, 0);
  // The number of the stored problem with another registration time: the
  // stored problem stays and this one goes in as new.
  std::string other = file("o.csa", csa_lines(with({"'登録日時:20240601000000", "'詰将棋番号:000000"},
                                                   king_on("51"))));
  tool_result r = pt({"wt", other});
  EXPECT_EQ(r.err, "詰将棋番号=000000 は別の詰将棋です(登録日時が違います)。新規に登録します。\n");
  EXPECT_NE(r.out.find("(詰将棋番号=000001)を新規登録しました。\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.code, 0);
  // A number that holds nothing.
  std::string missing = file("m.csa", csa_lines(with({"'詰将棋番号:000042"}, king_on("52"))));
  r = pt({"wt", missing});
  EXPECT_EQ(r.err, "詰将棋番号=000042 のレコードは登録されていません(10)。\n");
  EXPECT_NE(r.out.find("(詰将棋番号=000002)を新規登録しました。\n"), std::string::npos);
  game_table_rows rows = oracle();
  EXPECT_EQ(rows.c.size(), 3u);
  EXPECT_EQ(rows.c[0].substr(0, 8), "山田太郎");
}

struct wt_case {
  std::vector<std::string> lines;
  const char* err;
};

TEST_F(Probtool, RegistrationErrorsNameTheStatement) {
  const wt_case cases[] = {
      // After "PI" no "P+" or "P-" line.
      {{"PI", "P+00KI"}, "駒配置指定エラーです。(P+00KI)\n"},
      {with(king_on("51"), {"-3334FU"}), "文法エラーです。(-3334FU)\n"},
      {with(king_on("51"), {"T10"}), "文法エラーです。(T10)\n"},
      {{"'作者:x"}, "駒配置指定エラーです。()\n"},            // no diagram at all
      {{"P2 *  *  *  *  *  *  *  *  * "}, "駒配置指定エラーです。(P2 *  *  *  *  *  *  *  *  * )\n"},
      {with(king_on("51"), {"/"}), "駒配置指定エラーです。()\n"},  // trailing "/"
      {{}, "駒配置指定エラーです。()\n"},                     // an empty file
  };
  for (const wt_case& c : cases) {
    scratch_db fresh;
    write_text_file(fresh.path("p.csa"), csa_lines(c.lines));
    tool_call call;
    call.env["MOXDB"] = fresh.dir;
    call.args = {"wt", fresh.path("p")};  // ".csa" is added
    tool_result r = run_tool("PROBTOOL", call);
    std::string what = c.lines.empty() ? "(empty)" : c.lines.back();
    EXPECT_EQ(r.err, c.err) << what;
    EXPECT_EQ(r.code, 1) << what;
    EXPECT_TRUE(expect_game_tables_consistent(fresh.dir).c.size() <= 1u) << what;
  }
}

struct field_case {
  std::string line;
  int offset;
  int width;
  std::string stored;  // the field's bytes
};

TEST_F(Probtool, HeaderValuesAreCheckedAndCut) {
  const std::string longer(60, 'x');
  std::string title50 = std::string(49, 'y') + "あ";  // the last character would straddle the width
  const field_case cases[] = {
      {"'詰手数:7", 18, 4, std::string("7\0\0\0", 4)},
      {"'詰手数:7a", 18, 4, std::string(4, '\0')},  // a letter: dropped
      {"'詰手数:", 18, 4, std::string(4, '\0')},    // empty: taken, empty
      {"'作者:  名前", 0, 18, std::string("名前") + std::string(14, '\0')},  // blanks skipped
      {"'ヒント:" + longer, 22, 40, std::string(40, 'x')},
      {"'表題:" + title50, 76, 50, std::string(49, 'y') + std::string(1, '\0')},
      {"'登録日時:20241301000000", 126, 14, ""},   // month 13: the time of the run stays
      {"'登録日時:20240102030405", 126, 14, "20240102030405"},
  };
  for (const field_case& c : cases) {
    scratch_db fresh;
    write_text_file(fresh.path("p.csa"), csa_lines(with({c.line}, king_on("51"))));
    tool_call call;
    call.env["MOXDB"] = fresh.dir;
    call.args = {"wt", fresh.path("p.csa")};
    tool_result r = run_tool("PROBTOOL", call);
    ASSERT_EQ(r.code, 0) << c.line << r.err;
    game_table_rows rows = expect_game_tables_consistent(fresh.dir);
    ASSERT_EQ(rows.c.size(), 1u);
    std::string field = rows.c[0].substr(static_cast<std::size_t>(c.offset),
                                         static_cast<std::size_t>(c.width));
    if (c.stored.empty()) {
      EXPECT_NE(field, "20241301000000") << c.line;
      EXPECT_EQ(field.substr(0, 2), "20") << c.line;
    } else {
      EXPECT_EQ(field, c.stored) << c.line;
    }
  }
  // A number of five digits is dropped: the problem goes in as new.
  write_text_file(db.path("n.csa"), csa_lines(with({"'詰将棋番号:00000"}, king_on("51"))));
  tool_result r = pt({"wt", db.path("n.csa")});
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("を新規登録しました"), std::string::npos);
}

TEST_F(Probtool, ConditionsPathsAndFailures) {
  ASSERT_EQ(pt({"wt", file("p.csa", full_problem() + "/\r\n" + one_move_problem())}).code, 0);
  for (std::vector<std::string> args : {std::vector<std::string>{"ls"}, {"kf"}, {"rm", "-f"}}) {
    args.push_back("-K");
    args.push_back("作者 matches \"\"");
    tool_result r = pt(args);
    EXPECT_EQ(r.err, "検索条件(where 作者 matches \"\")が間違っています。\n") << args[0];
    EXPECT_EQ(r.code, 1) << args[0];
  }
  EXPECT_EQ(oracle().c.size(), 2u);  // nothing deleted
  // A problems-table path that would change the statement.
  tool_result r = pt({"ls", "-C", "/tmp/my db"});
  EXPECT_EQ(r.err, "MOXDB_C(/tmp/my db) オープンエラー\n");
  EXPECT_EQ(r.code, 1);
  r = pt({"kf", "-C", "a,b"});
  EXPECT_EQ(r.err, "MOXDB_C(a,b) オープンエラー\n");
  EXPECT_EQ(r.code, 1);
  // A table whose record file is gone is reported, never made anew.
  std::filesystem::remove(db.path("MOXDB_D.dat"));
  r = pt({"wt", db.path("p.csa")});
  EXPECT_EQ(r.err, "MOXDB_D(" + db.path("MOXDB_D") + ") オープンエラー\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_FALSE(std::filesystem::exists(db.path("MOXDB_D.dat")));
  // The CSA file itself.
  r = pt({"ls", db.path("nothing")});
  EXPECT_EQ(r.err, "PROBTOOL: No such file or directory\n");
  EXPECT_EQ(r.code, 1);
}

TEST_F(Probtool, SortedListingAndCount) {
  ASSERT_EQ(pt({"wt", file("p.csa", full_problem() + "/\r\n" + one_move_problem())}).code, 0);
  tool_result r = pt({"kf", "-c", "-K", "order by 登録日時 desc"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("'表題:一手詰"), std::string::npos);
  EXPECT_LT(r.out.find("'表題:一手詰"), r.out.find("'表題:桂と金の詰み"));
  r = pt({"ls", "-n", "-K", "表題 = \"一手詰\""});
  EXPECT_EQ(r.out, "1件 検索しました。\n");
  r = pt({"ls", "-K", "order by 登録日時"});
  EXPECT_EQ(r.out.find("----- 出題図:"), 0u);
  EXPECT_NE(r.out.find("2件 検索しました。\n"), std::string::npos);
}

TEST_F(Probtool, CtrlCBetweenProblemsAndOutputFailures) {
  std::string both = file("p.csa", full_problem() + "/\r\n" + one_move_problem());
  tool_result r = pt({"wt", both}, {{"MOXBREAK", "1"}});
  EXPECT_EQ(r.err, "Terminated by Control C\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(oracle().c.size(), 1u);  // the first problem, whole
  ASSERT_EQ(pt({"rm", "-f"}).code, 0);
  ASSERT_EQ(pt({"wt", both}).code, 0);
  r = pt({"rm", "-f"}, {{"MOXBREAK", "2"}});
  EXPECT_EQ(r.err, "Terminated by Control C\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(oracle().c.size(), 1u);
  r = pt({"kf", "-c"}, {{"MOXBREAK", "1"}});
  EXPECT_EQ(r.err, "Terminated by Control C\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  tool_call c;
  c.args = {"kf"};
  c.env["MOXDB"] = db.dir;
  c.stdout_path = "/dev/full";
  r = run_tool("PROBTOOL", c);
  EXPECT_EQ(r.err, "PROBTOOL: No space left on device\n");
  EXPECT_EQ(r.code, 1);
}

TEST_F(Probtool, DeletionByAnIndexWalkMeetsEveryProblemOnce) {
  // Thirty problems of two authors, deleted through an index on the author
  // while the others lie between them in record order.
  rdb_table* schema = rdb_load_schema(db.path("MOXDB_C").c_str());
  ASSERT_NE(schema, nullptr);
  rdb_index_entry e;
  e.kind = kIndexDuplicates;
  e.nkeys = 1;
  e.keys[0] = 0;  // 作者
  schema->indexes.push_back(e);
  schema->nindexes = 1;
  std::vector<std::uint8_t> bytes = rdb_schema_bytes(*schema);
  rdb_schema_free(schema);
  write_text_file(db.path("MOXDB_C.scm"), std::string(bytes.begin(), bytes.end()));
  std::string csa;
  for (int i = 0; i < 30; ++i) {
    std::string square = std::to_string(i / 9 + 1) + std::to_string(i % 9 + 1);
    if (i) csa += "/\n";
    csa += csa_lines(with({std::string("'作者:") + (i % 2 ? "甲" : "乙")}, king_on(square)));
  }
  ASSERT_EQ(pt({"wt", file("many.csa", csa)}).code, 0);
  tool_result r = pt({"rm", "-f", "-K", "作者 = \"甲\""});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("15件 削除しました。\n"), std::string::npos);
  game_table_rows rows = oracle();
  EXPECT_EQ(rows.c.size(), 15u);
  for (const auto& [n, row] : rows.c) EXPECT_EQ(row.substr(0, 2), "乙") << n;
}

}  // namespace
}  // namespace mox::testing
