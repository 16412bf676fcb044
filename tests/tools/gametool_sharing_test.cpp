// The table tools on one database from several programs at once, and
// GAMETOOL killed in the middle of a registration: readers change no table
// file, readers during a writer and writers at once (GAMETOOL, PROBTOOL and
// BOOKTOOL wt) see and leave exactly what a sequential run stores, a
// program that holds the database too long is answered clearly, and after a
// kill -9 at any moment the next program finds consistent tables that hold
// exactly the games reported as stored (plus at most the one whose line was
// not written yet), each of them whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <time.h>
#include <tuple>
#include <vector>

#include "game_oracle.h"
#include "tool_run.h"

namespace mox::testing {
namespace {

// Seconds of the monotonic clock (<chrono> does not build with the
// programs' execution character set).
double now_s() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void sleep_s(double s) {
  timespec ts{static_cast<time_t>(s), static_cast<long>((s - static_cast<double>(static_cast<time_t>(s))) * 1e9)};
  nanosleep(&ts, nullptr);
}

// The lines of a text without their LF (a CR stays); a last line without
// its LF counts too.
std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The move lines (with the comments that follow them) of a fixture game.
std::vector<std::string> fixture_moves() {
  std::string text = read_text_file(std::string(MOX_FIXTURES_DIR) + "/csa/suite-even.csa");
  std::vector<std::string> moves;
  for (std::string line : text_lines(text)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 1 && (line[0] == '+' || line[0] == '-') && line[1] >= '0' && line[1] <= '9') {
      moves.push_back(line + "\r\n");
    } else if (!moves.empty() && line.rfind("'", 0) == 0 && line.find(':') != std::string::npos) {
      moves.back() += line + "\r\n";
    }
  }
  return moves;
}

// `count` games of writer w, each a different prefix of the fixture game
// with its own players, event and registration time.
std::string make_games(int w, int count) {
  static const std::vector<std::string> moves = fixture_moves();
  std::string s;
  for (int i = 0; i < count; ++i) {
    char head[256];
    std::snprintf(head, sizeof head,
                  "'対局日:20240101\r\n'棋戦名:試験%d\r\n'登録日時:202401%02d%02d%02d%02d\r\n"
                  "'注釈:第%d局の注釈\r\nN+P%d_%d\r\nN-Q%d_%d\r\nPI\r\n+\r\n",
                  i, 1 + w, i / 3600 % 24, i / 60 % 60, i % 60, i, w, i, w, i);
    s += head;
    const std::size_t k = 1 + static_cast<std::size_t>(i * 7) % moves.size();
    for (std::size_t m = 0; m < k; ++m) s += moves[m];
    s += "/\r\n";
  }
  return s;
}

// An export split into games (or problems), keyed by registration time,
// without the number line (the number depends on the order of
// registration).
std::map<std::string, std::string> rows_of_export(const std::string& text,
                                                  const std::string& number_line) {
  std::map<std::string, std::string> games;
  std::string game, key;
  for (std::string line : text_lines(text)) {
    if (line.rfind(number_line, 0) == 0) continue;
    if (line.rfind("'登録日時:", 0) == 0) key = line;
    if (line == "/" || line == "/\r") {
      games[key] = game;
      game.clear();
      key.clear();
      continue;
    }
    game += line + "\n";
  }
  if (!key.empty()) games[key] = game;
  return games;
}

std::map<std::string, std::string> games_of_export(const std::string& text) {
  return rows_of_export(text, "'対局番号:");
}

// A book export (kf -c) as its lines of play: each move keyed by the moves
// that lead to it, with the lines that follow it (attribute, comments,
// the value of the position after it); the position's own lines under the
// empty key. The order of the moves of a position (the order in which
// they were registered) does not matter.
std::map<std::string, std::string> book_lines_of_export(const std::string& text) {
  std::map<std::string, std::string> lines;
  std::vector<std::string> path;
  std::string key;
  for (std::string line : text_lines(text)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.rfind("'手数目:", 0) == 0) {
      // The next move is an alternative at this ply.
      path.resize(static_cast<std::size_t>(std::stoi(line.substr(std::strlen("'手数目:")))) - 1);
      continue;
    }
    if (line.size() > 1 && (line[0] == '+' || line[0] == '-') && line[1] >= '0' && line[1] <= '9') {
      path.push_back(line);
      key.clear();
      for (const std::string& m : path) key += m + " ";
      lines[key];
      continue;
    }
    lines[key] += line + "\n";
  }
  return lines;
}

// The numbers of the games that a wt run reported as stored.
std::vector<std::string> reported_numbers(const std::string& out,
                                          const std::string& mark = "(対局番号=") {
  std::vector<std::string> numbers;
  for (std::size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
    numbers.push_back(out.substr(at + mark.size(), 6));
  }
  return numbers;
}

// `count` problems of writer w (count at most 20, or 81 for writer 0 alone):
// the defender's king on a square of its own (no two problems share a
// diagram), a
// gold in the attacker's hand dropped next to it, a registration time of
// its own.
std::string make_problems(int w, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    const int q = w * 20 + i;
    const int file = q % 9 + 1, rank = q / 9 + 1;
    const int drop = rank < 9 ? rank + 1 : rank - 1;
    char text[256];
    std::snprintf(text, sizeof text,
                  "%s'登録日時:202402%02d0000%02d\r\nP-%d%dOU\r\nP+00KI\r\nP-00AL\r\n+\r\n"
                  "+00%d%dKI\r\n",
                  i == 0 ? "" : "/\r\n", 1 + w, i, file, rank, file, drop);
    s += text;
  }
  return s;
}

// `count` book lines of writer w (count at most 50), each a part from the
// even start: a first move of the writer's own, then one of five replies
// and one of ten third moves, the third with an attribute and a comment of
// its own. No position after the first move is another writer's, so the
// book that the writers make does not depend on their order.
std::string make_book_lines(int w, int count) {
  static const char* const first[] = {"+7776FU", "+2726FU", "+5756FU", "+1716FU"};
  static const char* const second[] = {"-3334FU", "-8384FU", "-5354FU", "-1314FU", "-9394FU"};
  static const char* const third[] = {"+9796FU", "+3736FU", "+4746FU", "+6766FU", "+8786FU",
                                      "+3948GI", "+7968GI", "+6978KI", "+4958KI", "+5968OU"};
  std::string s;
  for (int i = 0; i < count; ++i) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "%sPI\r\n+\r\n%s\r\n%s\r\n%s\r\n'属性:%d\r\n'注釈:書き手%dの%d\r\n",
                  i == 0 ? "" : "/\r\n", first[w % 4], second[i % 5], third[i / 5 % 10], 100 + i, w,
                  i);
    s += text;
  }
  return s;
}

// A registering tool of the concurrency tests: a writer's input, the
// arguments of its export (a file it needs is written into dir), the export
// as entries keyed independently of the order of registration, the mark
// before the number of each registration line (none for a book), the check
// of its tables, and how many rows a writer registers while readers read
// and while other writers write.
struct writer_tool {
  const char* name;
  std::string (*input)(int w, int count);
  std::vector<std::string> (*export_args)(const std::string& dir);
  std::map<std::string, std::string> (*entries)(const std::string& out);
  const char* number_mark;
  void (*check)(const std::string& dir);
  int reader_rows;
  int writer_rows;
};

void check_game_tables(const std::string& dir) { (void)expect_game_tables_consistent(dir); }

void check_book_tables(const std::string& dir) {
  fixture::expect_database_invariants(table_rows_at(dir + "/MOXDB_A"), {}, {},
                                      table_rows_at(dir + "/MOXDB_E"),
                                      table_rows_at(dir + "/MOXDB_F"));
}

const writer_tool kWriterTools[] = {
    {"GAMETOOL", make_games, [](const std::string&) { return std::vector<std::string>{"kf", "-c"}; },
     games_of_export, "(対局番号=", check_game_tables, 150, 60},
    {"PROBTOOL", make_problems,
     [](const std::string&) { return std::vector<std::string>{"kf", "-c"}; },
     [](const std::string& out) { return rows_of_export(out, "'詰将棋番号:"); }, "(詰将棋番号=",
     check_game_tables, 60, 20},
    {"BOOKTOOL", make_book_lines,
     [](const std::string& dir) {
       write_text_file(dir + "/start.csa", "PI\r\n");
       return std::vector<std::string>{"kf", "-c", dir + "/start.csa", "-n", "10"};
     },
     book_lines_of_export, nullptr, check_book_tables, 50, 20},
};

// Every file of the directory but the lock file: its size, time and bytes.
std::map<std::string, std::string> table_files_state(const std::string& dir) {
  std::map<std::string, std::string> state;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name == "MOXDB.LCK") continue;
    struct stat st {};
    stat(e.path().c_str(), &st);
    state[name] = std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                  ":" + read_text_file(e.path().string());
  }
  return state;
}

bool tables_exist(const std::string& dir) {
  for (const char* t : {"A", "B", "D", "F"}) {
    if (!std::filesystem::exists(dir + "/MOXDB_" + std::string(t) + ".dat")) return false;
  }
  return true;
}

class Sharing : public ::testing::Test {
 protected:
  tool_call call(const scratch_db& db, std::vector<std::string> args,
                 std::map<std::string, std::string> env = {}) {
    return db_call(db, std::move(args), std::move(env));
  }
  tool_result gt(const scratch_db& db, std::vector<std::string> args,
                 std::map<std::string, std::string> env = {}) {
    return run_tool("GAMETOOL", call(db, std::move(args), std::move(env)));
  }
  // The export of a database that the given files were registered into one
  // after another.
  std::map<std::string, std::string> sequential_reference(const std::vector<std::string>& files) {
    scratch_db ref;
    for (const std::string& f : files) {
      tool_result r = gt(ref, {"wt", f});
      EXPECT_EQ(r.code, 0) << r.err;
    }
    tool_result r = gt(ref, {"kf", "-c"});
    EXPECT_EQ(r.code, 0) << r.err;
    return games_of_export(r.out);
  }
  std::string file_of(const scratch_db& db, const std::string& name, const std::string& bytes) {
    write_text_file(db.path(name), bytes);
    return db.path(name);
  }
};

TEST_F(Sharing, ReadersChangeNoByteAndNoTimeOfTheTables) {
  scratch_db db;
  ASSERT_EQ(gt(db, {"wt", file_of(db, "g.csa", make_games(0, 12))}).code, 0);
  const auto before = table_files_state(db.dir);
  // Times of a file written now would differ from the ones recorded.
  sleep_s(0.02);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"ls"}, {"ls", "-n", "-K", "棋戦名 matches \"試験1\""}, {"kf"},
        {"kf", "-c"}, {"rm", "-K", "棋戦名 = \"無い\""}}) {
    tool_result r = gt(db, args);
    EXPECT_EQ(r.code, 0) << args[0] << ": " << r.err;
    EXPECT_EQ(table_files_state(db.dir), before) << args[0] << " wrote a table file";
  }
}

// The sharing tests of one registering tool.
class ToolSharing : public Sharing {
 protected:
  tool_result run(const writer_tool& t, const scratch_db& db, std::vector<std::string> args) {
    return run_tool(t.name, call(db, std::move(args)));
  }
  std::map<std::string, std::string> exported(const writer_tool& t, const scratch_db& db) {
    tool_result r = run(t, db, t.export_args(db.dir));
    EXPECT_EQ(r.code, 0) << t.name << ": " << r.err;
    return t.entries(r.out);
  }
  // The export of a database that the given files were registered into one
  // after another.
  std::map<std::string, std::string> reference_of(const writer_tool& t,
                                                  const std::vector<std::string>& files) {
    scratch_db ref;
    for (const std::string& f : files) {
      tool_result r = run(t, ref, {"wt", f});
      EXPECT_EQ(r.code, 0) << t.name << ": " << r.err;
    }
    return exported(t, ref);
  }
};

class Readers : public ToolSharing, public ::testing::WithParamInterface<writer_tool> {};

TEST_P(Readers, DuringAWriterSeeWholeRowsOnly) {
  const writer_tool& t = GetParam();
  scratch_db db;
  const std::string input = file_of(db, "w.csa", t.input(0, t.reader_rows));
  const auto reference = reference_of(t, {input});
  ASSERT_GE(reference.size(), static_cast<std::size_t>(t.reader_rows));
  const std::vector<std::string> export_args = t.export_args(db.dir);
  pid_t writer = start_tool(t.name, call(db, {"wt", input}), db.path("w.out"), db.path("w.err"));
  std::size_t last = 0;
  int reads = 0;
  for (;;) {
    int status = 0;
    bool done = waitpid(writer, &status, WNOHANG) == writer;
    tool_result r = run(t, db, export_args);
    if (r.code == 0) {
      ++reads;
      auto seen = t.entries(r.out);
      EXPECT_GE(seen.size(), last) << "a reader lost rows";
      last = seen.size();
      for (const auto& [key, entry] : seen) {
        auto ref = reference.find(key);
        ASSERT_NE(ref, reference.end()) << "a row that was never registered: " << key;
        EXPECT_EQ(entry, ref->second) << "a row read half stored: " << key;
      }
    } else {
      // Only before the writer made the tables may a reader fail to open them.
      EXPECT_EQ(last, 0u) << r.err;
    }
    if (done) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_text_file(db.path("w.err"));
      break;
    }
  }
  EXPECT_GT(reads, 1);
  t.check(db.dir);
  EXPECT_EQ(exported(t, db), reference);
}

class Writers : public ToolSharing,
                public ::testing::WithParamInterface<std::tuple<writer_tool, int>> {};

TEST_P(Writers, AtOnceStoreEverythingOfASequentialRun) {
  const writer_tool& t = std::get<0>(GetParam());
  const int writers = std::get<1>(GetParam());
  scratch_db db;
  std::vector<std::string> files;
  for (int w = 0; w < writers; ++w) {
    files.push_back(file_of(db, "w" + std::to_string(w) + ".csa", t.input(w, t.writer_rows)));
  }
  const auto reference = reference_of(t, files);
  std::vector<pid_t> pids;
  for (int w = 0; w < writers; ++w) {
    const std::string n = std::to_string(w);
    pids.push_back(start_tool(t.name, call(db, {"wt", files[static_cast<std::size_t>(w)]}),
                              db.path(n + ".out"), db.path(n + ".err")));
  }
  std::set<std::string> numbers;
  for (int w = 0; w < writers; ++w) {
    const std::string n = std::to_string(w);
    EXPECT_EQ(wait_code(pids[static_cast<std::size_t>(w)]), 0) << read_text_file(db.path(n + ".err"));
    if (t.number_mark == nullptr) continue;
    for (const std::string& number :
         reported_numbers(read_text_file(db.path(n + ".out")), t.number_mark)) {
      EXPECT_TRUE(numbers.insert(number).second) << "number " << number << " reported twice";
    }
  }
  if (t.number_mark != nullptr) {
    EXPECT_EQ(numbers.size(), reference.size());
  }
  t.check(db.dir);
  EXPECT_EQ(exported(t, db), reference);
}

std::string tool_case_name(const ::testing::TestParamInfo<writer_tool>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Tools, Readers, ::testing::ValuesIn(kWriterTools), tool_case_name);
INSTANTIATE_TEST_SUITE_P(
    Tools, Writers, ::testing::Combine(::testing::ValuesIn(kWriterTools), ::testing::Values(2, 4)),
    [](const ::testing::TestParamInfo<std::tuple<writer_tool, int>>& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::to_string(std::get<1>(info.param));
    });

// A lock of the test's own on the database's lock file.
struct held_lock {
  int fd = -1;
  held_lock(const std::string& dir, short type) {
    fd = open((dir + "/MOXDB.LCK").c_str(), O_RDWR | O_CREAT, 0666);
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
  }
  ~held_lock() { close(fd); }
};

TEST_F(Sharing, AProgramThatKeepsTheDatabaseIsNamedAfterABoundedWait) {
  scratch_db db;
  const std::string games = file_of(db, "g.csa", make_games(0, 3));
  ASSERT_EQ(gt(db, {"wt", games}).code, 0);
  const std::string busy = "他のプログラムがデータベースを使用中です。しばらくしてからやり直してください。\n";
  const std::map<std::string, std::string> short_wait = {{"MOXDB_WAIT", "0.3"}};
  {
    held_lock writer(db.dir, F_WRLCK);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"wt", games}, {"ls", "-n"}, {"kf", "-c"}, {"rm", "-f"}}) {
      const double t0 = now_s();
      tool_result r = gt(db, args, short_wait);
      const double waited = now_s() - t0;
      EXPECT_EQ(r.code, 1) << args[0];
      EXPECT_EQ(r.err, busy) << args[0];
      EXPECT_EQ(r.out, "") << args[0];
      EXPECT_GE(waited, 0.3) << args[0];
      EXPECT_LT(waited, 5.0) << args[0];
    }
  }
  {
    // A reader holds the database: readers go on, writers wait and give up.
    held_lock reader(db.dir, F_RDLCK);
    EXPECT_EQ(gt(db, {"ls", "-n"}, short_wait).out, "3件 検索しました。\n");
    tool_result r = gt(db, {"wt", games}, short_wait);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, busy);
  }
  EXPECT_EQ(gt(db, {"ls", "-n"}).out, "3件 検索しました。\n");
  EXPECT_EQ(expect_game_tables_consistent(db.dir).b.size(), 3u);
}

TEST_F(Sharing, ProbtoolAndBooktoolNameAProgramThatKeepsTheDatabase) {
  scratch_db db;
  const std::string problems = file_of(db, "p.csa", make_problems(0, 3));
  const std::string book = file_of(db, "b.csa", make_book_lines(0, 3));
  const std::string start = file_of(db, "start.csa", "PI\r\n");
  ASSERT_EQ(run_tool("PROBTOOL", call(db, {"wt", problems})).code, 0);
  ASSERT_EQ(run_tool("BOOKTOOL", call(db, {"wt", book})).code, 0);
  const auto state = table_files_state(db.dir);
  const std::string busy = "他のプログラムがデータベースを使用中です。しばらくしてからやり直してください。\n";
  struct verb_case {
    const char* tool;
    std::vector<std::string> args;
  };
  const verb_case cases[] = {
      {"PROBTOOL", {"wt", problems}}, {"PROBTOOL", {"ls", "-n"}}, {"PROBTOOL", {"kf", "-c"}},
      {"PROBTOOL", {"rm", "-f"}},     {"PROBTOOL", {"rm", "-f", problems}},
      {"BOOKTOOL", {"wt", book}},     {"BOOKTOOL", {"kf", start}},
      {"BOOKTOOL", {"rm", "-f", start}},
  };
  {
    held_lock writer(db.dir, F_WRLCK);
    for (const verb_case& c : cases) {
      tool_result r = run_tool(c.tool, call(db, c.args, {{"MOXDB_WAIT", "0.3"}}));
      EXPECT_EQ(r.code, 1) << c.tool << " " << c.args[0];
      EXPECT_EQ(r.err, busy) << c.tool << " " << c.args[0];
      EXPECT_EQ(r.out, "") << c.tool << " " << c.args[0];
    }
  }
  EXPECT_EQ(table_files_state(db.dir), state);
  // With the lock free again, rm deletes what it selects.
  tool_result r = run_tool("PROBTOOL", call(db, {"rm", "-f"}));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(run_tool("PROBTOOL", call(db, {"ls", "-n"})).out, "該当レコードは見つかりません。\n");
}

// After a kill: the tables pass every check and hold the reported games,
// each exported as the reference has it, and at most one game more.
void expect_killed_run_kept_its_reports(const scratch_db& db,
                                        const std::map<std::string, std::string>& reference,
                                        const std::map<std::string, std::string>& by_number,
                                        const std::string& what) {
  SCOPED_TRACE(what);
  const std::vector<std::string> reported = reported_numbers(read_text_file(db.path("k.out")));
  tool_call c;
  c.env["MOXDB"] = db.dir;
  // Whoever opens a table first rolls back what the killed run left
  // unfinished (a table half made included); only then is it known which
  // tables exist.
  if (rdb_table* t = rdb_open_table((db.dir + "/MOXDB_A").c_str())) (void)rdb_close_table(t);
  EXPECT_FALSE(std::filesystem::exists(db.path("MOXDB.JNL")) &&
               read_text_file(db.path("MOXDB.JNL")).rfind("MOXJNL01", 0) == 0)
      << "a journal left after the first open";
  if (!tables_exist(db.dir)) {
    // Killed while the tables were made: nothing can have been reported, and
    // the next run makes them and stores its game.
    EXPECT_TRUE(reported.empty());
    c.args = {"wt", db.path("one.csa")};
    tool_result r = run_tool("GAMETOOL", c);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(expect_game_tables_consistent(db.dir).b.size(), 1u);
    return;
  }
  (void)expect_game_tables_consistent(db.dir);
  c.args = {"kf", "-c"};
  tool_result r = run_tool("GAMETOOL", c);
  ASSERT_EQ(r.code, 0) << r.err;
  auto stored = games_of_export(r.out);
  for (const std::string& number : reported) {
    auto key = by_number.find(number);
    ASSERT_NE(key, by_number.end()) << number;
    auto got = stored.find(key->second);
    ASSERT_NE(got, stored.end()) << "reported game " << number << " lost";
  }
  EXPECT_LE(stored.size(), reported.size() + 1);
  for (const auto& [key, game] : stored) {
    auto ref = reference.find(key);
    ASSERT_NE(ref, reference.end()) << key;
    EXPECT_EQ(game, ref->second) << "stored game not whole: " << key;
  }
}

TEST_F(Sharing, KillNineAtAHundredMomentsLosesNoReportedGame) {
  scratch_db ref;
  const std::string text = make_games(0, 25);
  const std::string games = file_of(ref, "g.csa", text);
  const auto reference = sequential_reference({games});
  // Game numbers of a sequential run on an empty database: 000000 on.
  std::map<std::string, std::string> by_number;
  {
    scratch_db numbered;
    tool_call c;
    c.args = {"wt", games};
    c.env["MOXDB"] = numbered.dir;
    (void)run_tool("GAMETOOL", c);
    c.args = {"kf", "-c"};
    std::string out = run_tool("GAMETOOL", c).out;
    std::string number;
    std::size_t at = 0;
    while ((at = out.find("'対局番号:", at)) != std::string::npos) {
      number = out.substr(at + std::strlen("'対局番号:"), 6);
      std::size_t k = out.rfind("'登録日時:", at);
      by_number[number] = out.substr(k, out.find('\n', k) - k);
      at += 1;
    }
    ASSERT_EQ(by_number.size(), 25u);
  }
  // How many file calls a whole run makes: the first MOXKILLAT that lets
  // it finish.
  long calls = 256;
  auto run_killed_at = [&](const scratch_db& db, long n) {
    tool_call c = call(db, {"wt", games}, {{"MOXKILLAT", std::to_string(n)}});
    pid_t pid = start_tool("GAMETOOL", c, db.path("k.out"), db.path("k.err"));
    return wait_code(pid);
  };
  auto finishes = [&](long n) {
    scratch_db probe;
    return run_killed_at(probe, n) == 0;
  };
  for (; !finishes(calls); calls *= 2) ASSERT_LT(calls, 1L << 24);
  for (long low = calls / 2; low + 1 < calls;) {
    const long mid = (low + calls) / 2;
    (finishes(mid) ? calls : low) = mid;
  }
  --calls;  // the last call a run makes
  const double t0 = now_s();
  {
    scratch_db timing;
    ASSERT_EQ(run_tool("GAMETOOL", call(timing, {"wt", games})).code, 0);
  }
  const double whole = now_s() - t0;
  int killed = 0;
  for (int k = 0; k < 50; ++k) {
    scratch_db db;
    write_text_file(db.path("one.csa"), make_games(9, 1));
    const long n = 1 + (calls - 1) * k / 49;
    if (run_killed_at(db, n) == 128 + SIGKILL) ++killed;
    expect_killed_run_kept_its_reports(db, reference, by_number, "file call " + std::to_string(n));
    if (HasFatalFailure()) return;
  }
  std::mt19937 rng(23);
  for (int k = 0; k < 50; ++k) {
    scratch_db db;
    write_text_file(db.path("one.csa"), make_games(9, 1));
    pid_t pid = start_tool("GAMETOOL", call(db, {"wt", games}), db.path("k.out"), db.path("k.err"));
    const double delay = whole * (k + std::uniform_real_distribution<double>(0, 1)(rng)) / 50;
    sleep_s(delay);
    kill(pid, SIGKILL);
    if (wait_code(pid) == 128 + SIGKILL) ++killed;
    expect_killed_run_kept_its_reports(db, reference, by_number,
                                       "after " + std::to_string(delay) + " s");
    if (HasFatalFailure()) return;
  }
  EXPECT_GE(killed, 50);  // every run killed at a file call is really cut short
}

}  // namespace
}  // namespace mox::testing
