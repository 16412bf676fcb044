// GAMETOOL benchmark: the real program registering a CSA file of generated
// games (wt) and listing them by a condition on an indexed field and on a
// field without an index (ls -K), each against the sqlite3 shell loading the
// same rows (a header row, the move-block rows and the comment rows of each
// game, one transaction per game) and running the equivalent select, all in
// the same run.
//
//   bench_gametool [games]      (default 10000)
//
// Each line prints both times and ends with the ratio GAMETOOL / sqlite3:
// for wt each program's fastest of several rounds (MOX_BENCH_ROUNDS, 3 when
// unset), for the listings the fastest of fifteen runs of each, in turn. SQLite runs with
// synchronous=OFF, as the engine does not sync to the disk either, and
// journal_mode=MEMORY, which keeps a game's transaction able to roll back
// as ours can. The listings are checked by content: the rows GAMETOOL
// prints (players, date, result, event, in order) against sqlite3's.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_clock.h"
#include "engine/schema.h"
#include "tests/tools/event_index.h"

namespace {

using namespace mox;

using bench::now_seconds;

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "bench_gametool: %s\n", what);
  std::exit(1);
}

// Runs argv with MOXDB set, standard input from in (or /dev/null) and
// standard output to out (or /dev/null); its wall-clock seconds.
double run_timed(const std::vector<std::string>& args, const std::string& moxdb,
                 const std::string& in = "/dev/null", const std::string& out = "/dev/null") {
  std::fflush(stdout);
  double start = now_seconds();
  pid_t pid = fork();
  if (pid == 0) {
    setenv("MOXDB", moxdb.c_str(), 1);
    setenv("LC_ALL", "C", 1);
    std::FILE* i = std::freopen(in.c_str(), "rb", stdin);
    std::FILE* o = std::freopen(out.c_str(), "wb", stdout);
    if (i == nullptr || o == nullptr) _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_gametool: %s exited %d\n", args[0].c_str(), WEXITSTATUS(status));
    std::exit(1);
  }
  return now_seconds() - start;
}

// Runs of each listing: it takes milliseconds, so one run says more about
// the machine's load than about the program.
constexpr int kListingRuns = 15;

// The fastest of kListingRuns runs of each of two commands, run in turn.
std::pair<double, double> fastest_of_runs(const std::vector<std::string>& ours,
                                          const std::vector<std::string>& theirs,
                                          const std::string& moxdb) {
  std::pair<double, double> best;
  for (int round = 0; round < kListingRuns; ++round) {
    bench::keep_fastest(best.first, run_timed(ours, moxdb), round);
    bench::keep_fastest(best.second, run_timed(theirs, moxdb), round);
  }
  return best;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) die("write");
  std::fclose(f);
}

std::string read_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) die("read");
  std::string s;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// The games schema with an index on the event (棋戦名), as the indexed
// condition needs.
void write_indexed_games_schema(const std::string& dir) {
  std::vector<std::uint8_t> bytes =
      mox::testing::schema_with_event_index((std::string(MOX_BIN_DIR) + "/MOXDB_B").c_str());
  if (bytes.empty()) die("games schema with an event field");
  write_file(dir + "/MOXDB_B.scm", std::string(bytes.begin(), bytes.end()));
}

struct generated {
  std::string csa;   // the CSA file for GAMETOOL
  std::string sql;   // the same rows for sqlite3, one transaction per game
};

std::string sql_text(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// Games of 40 to 120 moves (the rooks shuttling, which the registration
// takes as it takes any move), a time and a comment every tenth move, 20
// events.
generated generate(int games) {
  generated g;
  g.sql =
      // Neither side syncs to the disk: the engine does not, so SQLite is
      // asked not to either; its rollback journal stays in memory.
      "PRAGMA journal_mode=MEMORY;\n"
      "PRAGMA synchronous=OFF;\n"
      "CREATE TABLE games(players TEXT, date TEXT, result TEXT, event TEXT, registered TEXT,"
      " start TEXT, side TEXT, number TEXT);\n"
      "CREATE INDEX games_event ON games(event);\n"
      "CREATE TABLE positions(id TEXT PRIMARY KEY, code BLOB, uses INTEGER);\n"
      "CREATE TABLE moves(key TEXT PRIMARY KEY, codes BLOB);\n"
      "CREATE TABLE comments(key TEXT PRIMARY KEY, body TEXT);\n"
      "INSERT INTO positions VALUES('09199800', zeroblob(44), 0);\n";
  std::mt19937 rng(12345);
  const char* cycle[] = {"+2818HI", "-8292HI", "+1828HI", "-9282HI"};
  const char* results[] = {"先手勝", "後手勝", "千日手"};
  char buf[256];
  for (int n = 0; n < games; ++n) {
    int moves = 40 + static_cast<int>(rng() % 81);
    std::string event = "棋戦" + std::to_string(n % 20);
    std::string players = "先手" + std::to_string(n) + "-後手" + std::to_string(n);
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", 1990 + n % 30, 1 + n % 12, 1 + n % 28);
    std::string date = buf;
    std::snprintf(buf, sizeof buf, "2024%02d%02d%02d%02d%02d", 1 + n % 12, 1 + n % 28, n % 24,
                  n / 24 % 60, n / 1440 % 60);
    std::string stamp = buf;
    const char* result = results[n % 3];
    g.csa += "'対局日:" + date + "\n'試合結果:" + result + "\n'棋戦名:" + event +
             "\n'登録日時:" + stamp + "\nN+先手" + std::to_string(n) + "\nN-後手" +
             std::to_string(n) + "\nPI\n+\n";
    g.sql += "BEGIN;\n";
    std::snprintf(buf, sizeof buf, "%06d", n);
    g.sql += "INSERT INTO games VALUES(" + sql_text(players) + "," + sql_text(date) + "," +
             sql_text(result) + "," + sql_text(event) + "," + sql_text(stamp) +
             ",'09199800','0','" + buf + "');\n";
    g.sql += "UPDATE positions SET uses = uses + 1 WHERE id = '09199800';\n";
    for (int m = 1; m <= moves; ++m) {
      // Every tenth move has a time and a comment line: one comment row.
      // (A row for every move would pass the 524,280 records that one
      // table holds before 10,000 games.)
      g.csa += cycle[(m - 1) % 4];
      if (m % 10 == 0) {
        int secs = 1 + m % 50;
        g.csa += ",T" + std::to_string(secs) + "\n'注釈:第" + std::to_string(m) + "手の解説です。";
        std::snprintf(buf, sizeof buf, "%2d秒。", secs);
        std::string comment = std::string(buf) + "第" + std::to_string(m) + "手の解説です。\n";
        std::snprintf(buf, sizeof buf, "'%06d%03d'", n, m);
        g.sql += std::string("INSERT INTO comments VALUES(") + buf + "," + sql_text(comment) + ");\n";
      }
      g.csa += "\n";
      if (m % 20 == 0 || m == moves) {
        std::snprintf(buf, sizeof buf, "'1%6d%02d'", n, (m - 1) / 20);
        g.sql += std::string("INSERT INTO moves VALUES(") + buf + ", zeroblob(40));\n";
      }
    }
    g.sql += "COMMIT;\n";
    g.csa += "/\n";
  }
  return g;
}

// Splits text into lines (without their LF).
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

std::vector<std::string> words_of(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::string word;
  for (char c : line) {
    if (c == sep) {
      if (sep != ' ' || !word.empty()) out.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty() || sep != ' ') out.push_back(word);
  return out;
}

// The rows of a GAMETOOL listing (the lines between its two heading lines
// and its count line) as "players|yy/mm/dd|result|event", and the same
// from sqlite3's "players|yyyymmdd|result|event|..." rows.
std::vector<std::string> listed_rows(const std::string& gametool_out) {
  std::vector<std::string> lines = lines_of(gametool_out);
  std::vector<std::string> rows;
  for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
    std::vector<std::string> w = words_of(lines[i], ' ');
    if (w.size() < 5) return {};
    rows.push_back(w[1] + "|" + w[0] + "|" + w[2] + "|" + w[4]);
  }
  return rows;
}

std::vector<std::string> selected_rows(const std::string& sqlite_out) {
  std::vector<std::string> rows;
  for (const std::string& line : lines_of(sqlite_out)) {
    std::vector<std::string> w = words_of(line, '|');
    if (w.size() < 4 || w[1].size() != 8) return {};
    const std::string date = w[1].substr(2, 2) + "/" + w[1].substr(4, 2) + "/" + w[1].substr(6, 2);
    rows.push_back(w[0] + "|" + date + "|" + w[2] + "|" + w[3]);
  }
  return rows;
}

// Times a listing against its select (fastest of kListingRuns each), checks once
// that both print the same rows in the same order, and prints the line. Rows
// found through an index all share its key, and the index keeps such rows in
// its own order: there the rows are compared in any order.
void listing_line(const char* what, const std::string& gametool, const std::string& condition,
                  const std::string& db, const std::string& select, const std::string& dir,
                  bool through_index) {
  const auto [ours, ref] =
      fastest_of_runs({gametool, "ls", "-K", condition}, {"sqlite3", db, select}, dir);
  run_timed({gametool, "ls", "-K", condition}, dir, "/dev/null", dir + "/ours.txt");
  run_timed({"sqlite3", db, select}, dir, "/dev/null", dir + "/theirs.txt");
  std::vector<std::string> a = listed_rows(read_file(dir + "/ours.txt"));
  std::vector<std::string> b = selected_rows(read_file(dir + "/theirs.txt"));
  if (through_index) {
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
  }
  std::printf("%-20s GAMETOOL %8.3f s   sqlite3 %8.3f s   rows %6zu   ratio %.2f\n", what, ours,
              ref, a.size(), ours / ref);
  if (a.empty() || a != b) {
    std::printf("MISMATCH: %s lists %zu rows, sqlite3 %zu; they differ%s\n", what, a.size(),
                b.size(), a.size() == b.size() ? " in content or order" : "");
    std::exit(1);
  }
}

// A new scratch directory holding the tables' schemas (no data yet), the
// CSA file GAMETOOL registers and the SQL script sqlite3 runs.
std::string new_bench_dir(const generated& g) {
  char tmpl[] = "/tmp/gtbench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) die("mkdtemp");
  std::string dir = tmpl;
  for (const char* t : {"MOXDB_A", "MOXDB_D", "MOXDB_F"}) {
    write_file(dir + "/" + t + ".scm", read_file(std::string(MOX_BIN_DIR) + "/" + t + ".scm"));
  }
  write_indexed_games_schema(dir);
  write_file(dir + "/games.csa", g.csa);
  write_file(dir + "/games.sql", g.sql);
  return dir;
}

void remove_dir(const std::string& dir) {
  const std::string cleanup = "rm -rf " + dir;
  if (std::system(cleanup.c_str()) != 0) die("cleanup");
}

}  // namespace

int main(int argc, char** argv) {
  int games = argc > 1 ? std::atoi(argv[1]) : 10000;
  if (games <= 0) die("games must be positive");
  generated g = generate(games);
  const std::string gametool = std::string(MOX_BIN_DIR) + "/GAMETOOL";
  std::printf("GAMETOOL benchmark: %d games; wt the fastest of %d rounds\n", games,
              bench::rounds());
  // Each round registers into new, empty databases, the two programs taking
  // turns to go first; the listings read the last round's.
  std::string dir;
  double ours = 0, ref = 0;
  for (int round = 0; round < bench::rounds(); ++round) {
    if (!dir.empty()) remove_dir(dir);
    dir = new_bench_dir(g);
    auto our_side = [&] {
      bench::keep_fastest(ours, run_timed({gametool, "wt", dir + "/games.csa"}, dir), round);
    };
    auto their_side = [&] {
      bench::keep_fastest(
          ref, run_timed({"sqlite3", dir + "/games.sqlite"}, dir, dir + "/games.sql"), round);
    };
    bench::in_turn(round, our_side, their_side);
  }
  const std::string db = dir + "/games.sqlite";
  std::printf("%-20s GAMETOOL %8.3f s   sqlite3 %8.3f s   %11s   ratio %.2f\n", "wt (register)",
              ours, ref, "", ours / ref);
  listing_line("ls -K indexed =", gametool, "棋戦名 = \"棋戦7\"", db,
               "select * from games where event = '棋戦7';", dir, true);
  listing_line("ls -K not indexed =", gametool, "試合結果 = \"千日手\"", db,
               "select * from games where result = '千日手';", dir, false);
  // BENCH_KEEP=1 leaves the database directory for a closer look.
  if (const char* keep = std::getenv("BENCH_KEEP"); keep != nullptr && *keep == '1') {
    std::printf("kept %s\n", dir.c_str());
    return 0;
  }
  remove_dir(dir);
  return 0;
}
