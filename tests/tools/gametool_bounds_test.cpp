// The registering tools (GAMETOOL, PROBTOOL, BOOKTOOL) against hostile
// input: inputs that store nothing fail and say so, an overlong line is a
// clear error, a bad statement is not echoed whole. And GAMETOOL alone: an
// overlong condition is a clear error, a pattern can neither hang a listing
// nor select every game by accident, a blank in the database directory is
// refused by every verb, and a write the system refuses is named.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game_oracle.h"
#include "journey_games.h"
#include "tool_run.h"

namespace mox::testing {
namespace {

const std::string kGame =
    csa_lines({"'登録日時:20240401000000", "N+A", "N-B", "PI", "+", "+7776FU", "-3334FU"});

tool_result run_in(const char* program, const scratch_db& db, std::vector<std::string> args) {
  tool_call c;
  c.args = std::move(args);
  c.env["MOXDB"] = db.dir;
  c.cwd = "/";
  return run_tool(program, c);
}

tool_result gt(const scratch_db& db, std::vector<std::string> args) {
  return run_in("GAMETOOL", db, std::move(args));
}

std::string count_line(const scratch_db& db) { return gt(db, {"ls", "-n"}).out; }

// Book moves stored: used slots of every book row.
std::size_t book_moves(const scratch_db& db) {
  if (!std::filesystem::exists(db.path("MOXDB_E.dat"))) return 0;
  return static_cast<std::size_t>(book_moves_in(table_rows_at(db.path("MOXDB_E"))));
}

// The three registering tools: a whole unit of each (a game, a problem, a
// book move) that a second unit can follow, what each stores, and what it
// says of an input that stores nothing.
struct registering_tool {
  const char* program;
  std::string unit;       // one whole unit, without a separator after it
  std::string separator;  // between two units
  std::string next_head;  // the beginning of a second, different unit
  std::string stored_line;  // what the line of the first unit says
  std::size_t (*stored)(const scratch_db& db);
  // Inputs that store nothing, each with the line that says so ("" for
  // the nothing-stored line of the tool with the file's name).
  std::vector<std::pair<std::string, std::string>> nothing;
  std::string nothing_text;
  std::string bad_statement_prefix;  // the statement before the garbage
};

std::vector<registering_tool> registering_tools() {
  return {
      {"GAMETOOL",
       kGame,
       "/\r\n",
       csa_lines({"'登録日時:20240402000000", "N+C", "N-D", "PI", "+", "+7776FU"}),
       "対局 A-B (対局番号=000000)を新規登録しました。\n",
       [](const scratch_db& db) { return expect_game_tables_consistent(db.dir).b.size(); },
       {{"", ""},
        {csa_lines({"'登録日時:20240401000000", "N+A", "N-B"}), ""},
        {csa_lines({"'棋譜ではありません"}), ""}},
       "登録できる対局がありません。",
       csa_lines({"N+A", "N-B", "PI", "+"}) + "+77"},
      // An input without a diagram is refused as a position error.
      {"PROBTOOL",
       csa_lines({"P-51OU", "P+00KI", "P-00AL", "+0052KI"}),
       "/\r\n",
       csa_lines({"P-55OU", "P+00KI", "P-00AL"}),
       "を新規登録しました。\n",
       [](const scratch_db& db) { return expect_game_tables_consistent(db.dir).c.size(); },
       {{"", "駒配置指定エラーです。()\n"},
        {csa_lines({"'表題:x", "P1-OU *  *  *  *  *  *  *  * "}),
         "駒配置指定エラーです。()\n"},
        {csa_lines({"'詰将棋ではありません"}), "駒配置指定エラーです。()\n"}},
       "",
       "Q"},
      {"BOOKTOOL",
       csa_lines({"PI", "+", "+7776FU"}),
       "/\r\n",
       csa_lines({"PI", "-", "-3334FU"}),
       "定跡手 1手目: 先手７六歩(attr=100)を登録しました。\n",
       book_moves,
       {{"", ""}, {csa_lines({"PI", "+"}), ""}, {csa_lines({"'定跡ではありません"}), ""}},
       "登録できる定跡手がありません。",
       csa_lines({"PI", "+", "+7776FU"}) + "'手数目:"},
  };
}

TEST(ToolBounds, InputsThatStoreNothingFailAndSaySo) {
  for (const registering_tool& t : registering_tools()) {
    for (const auto& [text, said] : t.nothing) {
      scratch_db db;
      write_text_file(db.path("g.csa"), text);
      tool_result r = run_in(t.program, db, {"wt", db.path("g.csa")});
      const std::string expected = said.empty() ? db.path("g.csa") + ": " + t.nothing_text + "\n" : said;
      EXPECT_EQ(r.code, 1) << t.program << ": " << text;
      EXPECT_EQ(r.err, expected) << t.program << ": " << text;
      EXPECT_EQ(r.out, "") << t.program << ": " << text;
      EXPECT_EQ(t.stored(db), 0u) << t.program << ": " << text;
    }
    // A directory cannot be read: the system's reason.
    scratch_db db;
    std::filesystem::create_directory(db.path("d.csa"));
    tool_result r = run_in(t.program, db, {"wt", db.path("d.csa")});
    EXPECT_EQ(r.code, 1) << t.program;
    EXPECT_EQ(r.err, std::string(t.program) + ": Is a directory\n");
    EXPECT_EQ(r.out, "") << t.program;
  }
}

TEST(ToolBounds, AnOverlongLineIsAFormatErrorAndItsUnitIsNotStored) {
  for (const registering_tool& t : registering_tools()) {
    scratch_db db;
    // The first unit is whole; the second is cut by a line without an end
    // that is longer than any line a registration takes.
    write_text_file(db.path("g.csa"),
                    t.unit + t.separator + t.next_head + std::string(3 << 20, '+'));
    tool_result r = run_in(t.program, db, {"wt", db.path("g.csa")});
    EXPECT_EQ(r.code, 1) << t.program;
    EXPECT_NE(r.out.find(t.stored_line), std::string::npos) << t.program << ": " << r.out;
    EXPECT_EQ(r.out.find(t.stored_line), r.out.rfind(t.stored_line)) << t.program << ": " << r.out;
    EXPECT_EQ(r.err, "CSAファイルの行が長すぎます(65536バイトを超えています)。\n") << t.program;
    EXPECT_EQ(t.stored(db), 1u) << t.program;
    // A line of exactly the limit is still read.
    scratch_db db2;
    write_text_file(db2.path("g.csa"), t.unit + "'" + std::string(65535, 'x') + "\r\n");
    r = run_in(t.program, db2, {"wt", db2.path("g.csa")});
    EXPECT_EQ(r.code, 0) << t.program << ": " << r.err;
    EXPECT_EQ(t.stored(db2), 1u) << t.program;
  }
}

TEST(ToolBounds, ABadStatementIsEchoedCutShort) {
  for (const registering_tool& t : registering_tools()) {
    scratch_db db;
    std::string garbage(60000, 'X');
    write_text_file(db.path("g.csa"), t.bad_statement_prefix + garbage + "\r\n");
    tool_result r = run_in(t.program, db, {"wt", db.path("g.csa")});
    EXPECT_EQ(r.code, 1) << t.program;
    const std::string head = (t.bad_statement_prefix + "XXXX").substr(
        t.bad_statement_prefix.rfind('\n') == std::string::npos ? 0
                                                                : t.bad_statement_prefix.rfind('\n') + 1);
    EXPECT_NE(r.err.find("(" + head), std::string::npos) << t.program << ": " << r.err.substr(0, 300);
    EXPECT_NE(r.err.find("...)"), std::string::npos) << t.program;
    EXPECT_LT(r.err.size(), 400u) << t.program;
    EXPECT_EQ(t.stored(db), 0u) << t.program;
  }
}

TEST(GametoolBounds, AnOversizedConditionIsAClearError) {
  scratch_db db;
  write_text_file(db.path("g.csa"), kGame);
  ASSERT_EQ(gt(db, {"wt", db.path("g.csa")}).code, 0);
  const std::string literal(120 * 1024, 'a');
  for (const char* verb : {"ls", "rm"}) {
    std::vector<std::string> args{verb};
    if (std::string(verb) == "rm") args.push_back("-f");
    args.push_back("-K");
    args.push_back("対局者 = \"" + literal + "\"");
    tool_result r = gt(db, args);
    EXPECT_EQ(r.code, 1) << verb;
    EXPECT_EQ(r.out, "") << verb;
    EXPECT_EQ(r.err, "検索条件が長すぎます(" + std::to_string(args.back().size()) +
                         "バイト、16384バイトまで)。\n")
        << verb;
  }
  EXPECT_EQ(count_line(db), "1件 検索しました。\n");
}

double child_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

TEST(GametoolBounds, PatternsNeitherHangNorSelectEverything) {
  scratch_db db;
  // One game whose players field is 45 bytes long.
  const std::string players = std::string(22, 'a') + "-" + std::string(22, 'a');
  write_text_file(db.path("g.csa"),
                  csa_lines({"'登録日時:20240401000000", "N+" + std::string(22, 'a'),
                             "N-" + std::string(22, 'a'), "PI", "+", "+7776FU"}));
  ASSERT_EQ(gt(db, {"wt", db.path("g.csa")}).code, 0);
  struct pattern_case {
    const char* pattern;
    const char* verb;
  };
  const pattern_case cases[] = {
      {".*.*.*.*.*.*.*.*\\(.*\\)\\1*b", "ls"},  // past the step budget
      {"\\(", "rm"},                             // an unclosed group
      {"a\\)", "rm"},                            // a group never opened
      {"\\(", "ls"},
  };
  for (const pattern_case& c : cases) {
    const std::string condition = std::string("対局者 matches \"") + c.pattern + "\"";
    std::vector<std::string> args{c.verb};
    args.push_back(std::string(c.verb) == "rm" ? "-f" : "-n");
    args.push_back("-K");
    args.push_back(condition);
    const double cpu0 = child_cpu_seconds();
    tool_result r = gt(db, args);
    EXPECT_LT(child_cpu_seconds() - cpu0, 2.0) << c.pattern;
    EXPECT_EQ(r.code, 1) << c.pattern;
    EXPECT_EQ(r.out, "") << c.pattern;
    EXPECT_EQ(r.err, "検索条件(where " + condition + ")が間違っています。\n") << c.pattern;
  }
  EXPECT_EQ(count_line(db), "1件 検索しました。\n");  // nothing deleted
}

TEST(GametoolBounds, ABlankInTheDatabaseDirectoryIsRefusedByEveryVerb) {
  scratch_db base;
  const std::string dir = base.dir + "/with blank";
  std::filesystem::create_directory(dir);
  for (const char* t : {"A", "B", "D", "F"}) {
    std::filesystem::copy_file(base.path(std::string("MOXDB_") + t + ".scm"),
                               dir + "/MOXDB_" + t + ".scm");
  }
  write_text_file(dir + "/g.csa", kGame);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"wt", dir + "/g.csa"}, {"ls"}, {"kf", "-c"}, {"rm", "-f"}}) {
    tool_call c;
    c.args = args;
    c.env["MOXDB"] = dir;
    tool_result r = run_tool("GAMETOOL", c);
    EXPECT_EQ(r.code, 1) << args[0];
    EXPECT_NE(r.err.find("オープンエラー"), std::string::npos) << args[0] << ": " << r.err;
    EXPECT_EQ(r.out, "") << args[0];
  }
  // Nothing was stored that the other verbs could not reach.
  EXPECT_FALSE(std::filesystem::exists(dir + "/MOXDB_B.dat"));
}

TEST(GametoolBounds, AWriteTheSystemRefusesIsNamed) {
  // A file size limit makes the table writes fail as a full disk would.
  scratch_db db;
  std::string games;
  for (int i = 0; i < 200; ++i) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "'登録日時:202404%02d%06d", 1 + i / 100, i);
    games += csa_lines({stamp, "N+A", "N-B", "PI", "+", "+7776FU", "-3334FU", "+8822UM"}) + "/\r\n";
  }
  write_text_file(db.path("g.csa"), games);
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{40000, 40000};
    setrlimit(RLIMIT_FSIZE, &lim);
    int out = open(db.path("w.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(db.path("w.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    tool_call c;
    c.args = {"wt", db.path("g.csa")};
    c.env["MOXDB"] = db.dir;
    exec_child(program_path("GAMETOOL"), c);
  }
  EXPECT_EQ(wait_code(pid), 1);
  const std::string err = read_text_file(db.path("w.err"));
  EXPECT_NE(err.find("GAMETOOL: File too large\n"), std::string::npos) << err;
  // The games reported are stored, whole, and no other.
  const std::string out = read_text_file(db.path("w.out"));
  std::size_t reported = 0;
  for (std::size_t p = out.find("登録しました"); p != std::string::npos; p = out.find("登録しました", p + 1)) {
    ++reported;
  }
  EXPECT_GT(reported, 0u);
  EXPECT_LT(reported, 200u);
  EXPECT_EQ(expect_game_tables_consistent(db.dir).b.size(), reported);
}

}  // namespace
}  // namespace mox::testing
