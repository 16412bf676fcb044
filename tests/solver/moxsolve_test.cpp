// moxsolve end to end: the real program on problem files in a scratch
// directory, its exit codes, standard output (Shift-JIS bytes) and the
// answer and proof files byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/solver/run_fixture.h"

namespace {

// The path has to hold from any directory: a child changes into the scratch directory before it
// starts the program, so a relative MOX_BIN_DIR would be looked up there. The fixtures are read by
// the test process itself, from its own directory.
const std::string kProgram = std::string(MOX_BIN_DIR) + "/moxsolve";
const std::string kTsume = std::string(MOX_FIXTURES_DIR) + "/tsume/";

// A finished run has a code of 0 to 255, or -1 when a signal ended it, so -1000 cannot be mistaken
// for either. A program that returns -1 shows up here as 255.
struct run_result {
  int code = -1000;  // exit status as the shell sees it
  std::string out;   // standard output
};

using mox::run_fixture::exec_program;
using mox::run_fixture::exists;
using mox::run_fixture::read_file;
using mox::run_fixture::write_file;

// A scratch directory, removed with its files at the end.
struct scratch : mox::run_fixture::scratch {
  scratch() : mox::run_fixture::scratch("moxsolve_test") {}
};

// LF to CR LF, as the program writes its files.
std::string crlf(const std::string& s) {
  std::string out;
  for (char c : s) {
    // Every LF gets a CR, so the input must hold bare LFs: "+\n" becomes "+\r\n", but "+\r\n"
    // would become "+\r\r\n".
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The program under test with its standard input and output on pipes. The
// console's waits are virtual (MOXSCREEN=headless), so a run takes no time.
struct child {
  pid_t pid = -1;
  int in = -1;   // the program's standard input
  int out = -1;  // its standard output
  // Output read so far, kept across calls. A text that arrived during an earlier wait is found at
  // once, and finish() returns the whole output rather than what was left.
  std::string seen;

  // `typed` is in the program's input before it starts.
  child(const std::vector<std::string>& args, const std::string& cwd,
        const std::string& typed = "") {
    int to[2], from[2];
    if (pipe(to) != 0 || pipe(from) != 0) return;
    // These bytes wait in the pipe's buffer until the program reads them. Nothing reads yet at
    // this point, so `typed` has to fit in that buffer or the write would block; a few keys do.
    if (!typed.empty()) (void)!write(to[1], typed.data(), typed.size());
    pid = fork();
    if (pid == 0) {
      dup2(to[0], 0);
      dup2(from[1], 1);
      // The copies on 0 and 1 are enough. If the child kept its own copy of to[1], its standard
      // input would never reach end of file, even after close_input().
      close(to[0]);
      close(to[1]);
      close(from[0]);
      close(from[1]);
      // 120 marks a directory that could not be entered, and exec_program ends with 121 when the
      // program cannot be started, so the two setup failures can be told apart.
      if (chdir(cwd.c_str()) != 0) _exit(120);
      // Set after the fork, so the test process's own environment stays as it was.
      setenv("MOXSCREEN", "headless", 1);
      exec_program(kProgram, args);
    }
    // The parent gives up the child's ends. While from[1] stayed open here, the read loop in
    // finish() would not see the end of the output and would hang.
    close(to[0]);
    close(from[1]);
    in = to[1];
    out = from[0];
  }

  void send(const std::string& s) { (void)!write(in, s.data(), s.size()); }
  // May be called again: the descriptor is set to -1 after the first close, so a number reused for
  // another file is not closed by mistake.
  void close_input() {
    if (in >= 0) close(in);
    in = -1;
  }

  // Reads output until `text` has appeared (true) or the output ends.
  bool wait_for(const std::string& text) {
    char buf[4096];
    // Searches everything collected, not just the last block, so a text split between two reads is
    // still found, even in the middle of a two-byte character.
    while (seen.find(text) == std::string::npos) {
      pollfd p{out, POLLIN, 0};
      // The 20 seconds run anew for each block, so they limit silence and not the whole run. A
      // timeout and a poll error both return false.
      if (poll(&p, 1, 20000) <= 0) return false;
      ssize_t n = read(out, buf, sizeof buf);
      if (n <= 0) return false;
      seen.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }

  // Call once for each child, after the last send(): it ends the input, collects the remaining
  // output and reaps the process. The output is drained before waitpid because a program blocked
  // on a full pipe would not exit, and the two would wait for each other.
  run_result finish() {
    close_input();
    char buf[4096];
    ssize_t n;
    while ((n = read(out, buf, sizeof buf)) > 0) seen.append(buf, static_cast<std::size_t>(n));
    close(out);
    int status = 0;
    waitpid(pid, &status, 0);
    run_result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = seen;
    return r;
  }
};

// For runs that need no keys: the program gets an input that holds nothing and ends. Its standard
// error is not captured and goes where the test's own goes.
run_result run(const std::vector<std::string>& args, const std::string& cwd) {
  child c(args, cwd);
  return c.finish();
}

// Short fixed names let the expected messages spell out q.csa. A fixture that cannot be read gives
// an empty problem file instead of an error here.
void copy_problem(const scratch& s, const std::string& fixture, const std::string& name) {
  write_file(s.path(name), read_file(kTsume + fixture));
}

// Compared byte for byte, so the literals must be compiled in the encoding the program prints. The
// first line is the same banner that opens a normal run.
const std::string kUsage =
    "moxsolve 詰将棋解図プログラム Ver 1.00\n"
    "   moxsolve 出題.csa 解答.csa [解答.pcl] [colormode] [cls]\n"
    "     colormode -1:未使用(default) 0:モノクロ 1:8/8色 2:8/4096色 3:16/4096色\n"
    "     cls  0:初期化なし(default)  1:画面初期化\n";

// --- Answer and proof goldens ------------------------------------------------------

const std::string kT01Position =
    "'----------------------------------------\n"
    "P1-OU *  *  *  *  *  *  *  * \n"
    "P2 *  *  *  *  *  *  *  *  * \n"
    "P3+OU *  *  *  *  *  *  *  * \n"
    "P4 *  *  *  *  *  *  *  *  * \n"
    "P5 *  *  *  *  *  *  *  *  * \n"
    "P6 *  *  *  *  *  *  *  *  * \n"
    "P7 *  *  *  *  *  *  *  *  * \n"
    "P8 *  *  *  *  *  *  *  *  * \n"
    "P9 *  *  *  *  *  *  *  *  * \n"
    "P+00KI\n"
    "P-00FU00FU00FU00FU00FU00FU00FU00FU00FU\n"
    "P-00FU00FU00FU00FU00FU00FU00FU00FU00FU\n"
    "P-00HI00HI\n"
    "P-00KA00KA\n"
    "P-00KI00KI00KI\n"
    "P-00GI00GI00GI00GI\n"
    "P-00KE00KE00KE00KE\n"
    "P-00KY00KY00KY00KY\n"
    "+\n";

TEST(Moxsolve, MateInOneAnswerAndProofGoldens) {
  scratch s;
  copy_problem(s, "t01-1ply.csa", "q.csa");
  // With no third argument the proof's name comes from the answer's: a.csa gives a.pcl.
  run_result r = run({"q.csa", "a.csa"}, s.dir);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out,
            "moxsolve 詰将棋解図プログラム Ver 1.00\n"
            "1手までの深さで、92金打の手を読みます(処理局面数1)\n"
            "1 手で詰みました。\n");
  EXPECT_EQ(read_file(s.path("a.csa")), crlf(kT01Position + "+0092KI\n"));
  // The proof of a mate in one is the mating move alone.
  EXPECT_EQ(read_file(s.path("a.pcl")), crlf(kT01Position + "'手数目:1\n+0092KI\n"));
}

// Board and hands add up to the full set. Five pawns stand on the board and thirteen are in the
// defender's hand, written nine to a line as nine and four; of the four golds two are on the board
// and each side holds one.
const std::string kT08Position =
    "'----------------------------------------\n"
    "P1 *  *  *  *  * -KI * -KE-KY\n"
    "P2 *  *  *  * -KI * -GI-OU * \n"
    "P3 *  *  *  * -FU-FU-FU-FU-FU\n"
    "P4 *  *  *  *  *  *  *  *  * \n"
    "P5 *  *  *  * +KA *  *  *  * \n"
    "P6 *  *  *  *  *  *  *  *  * \n"
    "P7 *  *  *  *  *  *  *  *  * \n"
    "P8 *  *  *  *  *  *  *  *  * \n"
    "P9 *  *  *  *  *  *  *  *  * \n"
    "P+00KI\n"
    "P+00KE\n"
    "P-00FU00FU00FU00FU00FU00FU00FU00FU00FU\n"
    "P-00FU00FU00FU00FU\n"
    "P-00HI00HI\n"
    "P-00KA\n"
    "P-00KI\n"
    "P-00GI00GI00GI\n"
    "P-00KE00KE\n"
    "P-00KY00KY00KY\n"
    "+\n";

TEST(Moxsolve, MateInThreeWithTwoDefencesGoldens) {
  scratch s;
  copy_problem(s, "t08-3ply.csa", "q.csa");
  run_result r = run({"q.csa", "a.csa", "p.pcl"}, s.dir);
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("3 手で詰みました。\n"), std::string::npos);
  // Both defences take three plies and leave the same hands: the first one
  // met in the tree is the answer.
  EXPECT_EQ(read_file(s.path("a.csa")), crlf(kT08Position + "+0034KE\n-2212OU\n+0022KI\n"));
  // The number in each heading is the ply at which its line starts. The second defence starts at
  // ply 2 because it shares the knight drop at ply 1, which is not written again.
  EXPECT_EQ(
      read_file(s.path("p.pcl")),
      crlf(kT08Position + "'手数目:1\n+0034KE\n-2212OU\n+0022KI\n'手数目:2\n-2231OU\n+0022KI\n"));
  // A proof name on the command line replaces the derived one; the proof is not written twice.
  EXPECT_FALSE(exists(s.path("a.pcl")));
}

TEST(Moxsolve, TwoRunsWriteTheSameBytes) {
  scratch s;
  copy_problem(s, "t18-9ply.csa", "q.csa");
  run_result first = run({"q.csa", "a.csa", "a1.pcl"}, s.dir);
  // The second run writes to other names, so both results exist side by side. The standard outputs
  // can be compared whole because a successful run prints no file name.
  std::string answer = read_file(s.path("a.csa"));
  run_result second = run({"q.csa", "b.csa", "b1.pcl"}, s.dir);
  EXPECT_EQ(first.code, 0);
  EXPECT_EQ(first.out, second.out);
  EXPECT_EQ(answer, read_file(s.path("b.csa")));
  EXPECT_EQ(read_file(s.path("a1.pcl")), read_file(s.path("b1.pcl")));
  EXPECT_NE(first.out.find("9 手で詰みました。\n"), std::string::npos);
}

// The five-ply rook-drop problem: every root move of every iteration with
// the node count so far.
TEST(Moxsolve, ProgressLinesOfAFivePlyProblem) {
  scratch s;
  write_file(s.path("q.csa"),
             "P1 *  *  *  * -OU *  *  *  * \n"
             "P2 *  *  *  *  *  *  *  *  * \n"
             "P3 *  *  *  * -FU *  *  *  * \n"
             "P4 *  *  *  *  *  * +KA *  * \n"
             "P5 *  *  *  *  *  * -GI *  * \n"
             "P6 *  *  *  *  *  *  *  *  * \n"
             "P7 *  *  *  *  *  *  *  *  * \n"
             "P8 *  *  *  *  *  *  *  *  * \n"
             "P9 *  *  *  *  *  *  *  *  * \n"
             "P+00HI00KA\n"
             "P-00AL\n"
             "+\n");
  run_result r = run({"q.csa", "a.csa"}, s.dir);
  EXPECT_EQ(r.code, 0);
  struct line {
    int depth;
    const char* move;
    int nodes;
  };
  // Depths go up by two, since a mate ends on the attacker's move. The count runs on across
  // iterations: depth 1 ends at 19 and depth 3 starts at 21. Both go through all 19 root moves, in
  // different orders, while depth 5 stops after its first, the mating rook drop. A number in
  // brackets is the square a board piece leaves.
  const line lines[] = {
      {1, "62角打", 1},   {1, "73角打", 2},     {1, "84角打", 3},   {1, "95角打", 4},
      {1, "52飛打", 5},   {1, "52角(34)", 6},   {1, "42角打", 7},   {1, "33角打", 8},
      {1, "24角打", 9},   {1, "15角打", 10},    {1, "61飛打", 11},  {1, "61角(34)", 12},
      {1, "71飛打", 13},  {1, "81飛打", 14},    {1, "91飛打", 15},  {1, "41飛打", 16},
      {1, "31飛打", 17},  {1, "21飛打", 18},    {1, "11飛打", 19},  {3, "61飛打", 21},
      {3, "52飛打", 36},  {3, "52角(34)", 48},  {3, "41飛打", 50},  {3, "73角打", 64},
      {3, "33角打", 86},  {3, "71飛打", 108},   {3, "31飛打", 123}, {3, "62角打", 137},
      {3, "42角打", 157}, {3, "61角(34)", 177}, {3, "84角打", 179}, {3, "81飛打", 201},
      {3, "21飛打", 216}, {3, "95角打", 231},   {3, "24角打", 253}, {3, "15角打", 266},
      {3, "91飛打", 288}, {3, "11飛打", 303},   {5, "52飛打", 319},
  };
  std::string expected = "moxsolve 詰将棋解図プログラム Ver 1.00\n";
  for (const line& l : lines) {
    expected += std::to_string(l.depth) + "手までの深さで、" + l.move +
                "の手を読みます(処理局面数" + std::to_string(l.nodes) + ")\n";
  }
  expected += "5 手で詰みました。\n";
  EXPECT_EQ(r.out, expected);
  // The side-to-move line "+\r\n" is three bytes long, so the first move must follow it directly.
  // If both texts were missing, npos would be compared with npos + 3, which wraps to 2, and the
  // check would still fail.
  EXPECT_EQ(read_file(s.path("a.csa")).find("+0052HI\r\n"),
            read_file(s.path("a.csa")).find("+\r\n") + 3);
}

// --- Command line ------------------------------------------------------------------

// On the console moxsolve loads none of the screen's libraries: the window
// (SDL), screenshots (libpng) and glyphs (FreeType) load only when used.
// The dynamic loader's own log of the run says which files it opened.
TEST(Moxsolve, ConsoleRunLoadsNoScreenLibrary) {
  scratch s;
  copy_problem(s, "t04-3ply.csa", "q.csa");
  // Set in the test process because the child inherits its environment, and removed after the run
  // so that later tests do not log too.
  setenv("LD_DEBUG", "files", 1);
  setenv("LD_DEBUG_OUTPUT", s.path("ld").c_str(), 1);
  run_result r = run({"q.csa", "a.csa"}, s.dir);
  unsetenv("LD_DEBUG");
  unsetenv("LD_DEBUG_OUTPUT");
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("3 手で詰みました。\n"), std::string::npos);
  std::string log;
  for (const auto& entry : std::filesystem::directory_iterator(s.dir)) {
    // The loader adds a dot and the process id to the name it is given, so the log is found by its
    // prefix.
    if (entry.path().filename().string().rfind("ld.", 0) == 0) log += read_file(entry.path());
  }
  // Without this check an empty log would pass the three searches below and prove nothing.
  ASSERT_NE(log.find("libc.so.6"), std::string::npos) << "the loader wrote its log";
  for (const char* lib : {"libSDL2", "libpng", "libfreetype"})
    EXPECT_EQ(log.find(lib), std::string::npos) << lib << " was loaded";
}

TEST(Moxsolve, UsageAndBadNames) {
  scratch s;
  copy_problem(s, "t01-1ply.csa", "q.csa");
  struct usage_case {
    std::vector<std::string> args;
    std::string message;  // before the usage text
  };
  // Too few or too many arguments give the usage text alone; a bad name is reported ahead of it.
  // The extension must be in lower case and end the name.
  const usage_case cases[] = {
      {{}, ""},
      {{"q.csa"}, ""},
      {{"q.CSA", "a.csa"}, "ファイル名が不適当です(q.CSA)\n"},
      {{"q.csa", "a.csa.txt"}, "ファイル名が不適当です(a.csa.txt)\n"},
      {{"q.csa", "a.csa", "p.pcl.txt"}, "ファイル名が不適当です(p.pcl.txt)\n"},
      {{"q.csa", "a.csa", "p.pcl", "0", "1", "x"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size());
    run_result r = run(c.args, s.dir);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, c.message + kUsage);
  }
  EXPECT_FALSE(exists(s.path("a.csa")));
}

TEST(Moxsolve, ProofNameComesFromTheLastPathComponent) {
  scratch s;
  copy_problem(s, "t01-1ply.csa", "q.csa");
  // A directory with .csa in its name shows where the cut is made. Cutting the whole path at its
  // first .csa would give x.pcl, and cutting the file name at its last would give a.csa.pcl; the
  // expected name is x.csa/a.pcl.
  mkdir(s.path("x.csa").c_str(), 0755);
  run_result r = run({"q.csa", "x.csa/a.csa.csa"}, s.dir);
  EXPECT_EQ(r.code, 0);
  EXPECT_TRUE(exists(s.path("x.csa/a.pcl")));
  EXPECT_TRUE(exists(s.path("x.csa/a.csa.csa")));
  // A colour mode outside 0..3 leaves the console; names of any length.
  std::string longname(200, 'n');
  run_result again = run({"q.csa", longname + ".csa", longname + ".pcl", "5"}, s.dir);
  EXPECT_EQ(again.code, 0);
  EXPECT_TRUE(exists(s.path(longname + ".pcl")));
}

TEST(Moxsolve, ScreenFlagMapsTheConsoleSequences) {
  scratch s;
  copy_problem(s, "t01-1ply.csa", "q.csa");
  // The arguments go by position, so the proof name and the default colour mode -1 have to be
  // given to reach the screen flag.
  run_result r = run({"q.csa", "a.csa", "a.pcl", "-1", "1"}, s.dir);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind("\x1b[2J\x1b[H\x1b[?25l", 0), 0u) << "clear and hide the cursor first";
  EXPECT_NE(r.out.find("\x1b[2J\x1b[H\x1b[?25h"), std::string::npos)
      << "clear and show it at the end";
  EXPECT_EQ(r.out.find("\x1b[>"), std::string::npos) << "no PC-98 sequence reaches the terminal";
}

// --- Outcomes and failures ------------------------------------------------------------

TEST(Moxsolve, NoMateLeavesEmptyFiles) {
  scratch s;
  write_file(s.path("q.csa"),
             "P1 *  *  *  * -OU *  *  *  * \nP2 *  *  *  *  *  *  *  *  * \nP3 *  *  *  *  *  *  * "
             " *  * \n"
             "P4 *  *  *  *  *  *  *  *  * \nP5 *  *  *  *  *  *  *  *  * \nP6 *  *  *  *  *  *  * "
             " *  * \n"
             "P7 *  *  *  *  *  *  *  *  * \nP8 *  *  *  *  *  *  *  *  * \nP9 *  *  *  * +FU *  * "
             " *  * \n"
             "P-00AL\n+\n");
  run_result r = run({"q.csa", "a.csa"}, s.dir);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "moxsolve 詰将棋解図プログラム Ver 1.00\n\aこの問題は詰みませんでした。\n\a");
  // Checked first because read_file returns an empty string for a missing file as well, so the
  // comparison below cannot tell an empty answer from none.
  EXPECT_TRUE(exists(s.path("a.csa")));
  EXPECT_EQ(read_file(s.path("a.csa")), "");
  EXPECT_EQ(read_file(s.path("a.pcl")), "");
}

TEST(Moxsolve, FailuresEndWithMinusOne) {
  scratch s;
  copy_problem(s, "t01-1ply.csa", "q.csa");
  const std::string problem = read_file(s.path("q.csa"));
  // Keeps the part before the first hand line, so the cases below can add their own hands and side
  // to move to a board that is known to load.
  std::string board_only = problem.substr(0, problem.find("P+"));
  write_file(s.path("noking.csa"),
             "P1 *  *  *  *  *  *  *  *  * \nP2 *  *  *  *  *  *  *  *  * \nP3 *  *  *  * +KI *  * "
             " *  * \n"
             "P4 *  *  *  *  *  *  *  *  * \nP5 *  *  *  *  *  *  *  *  * \nP6 *  *  *  *  *  *  * "
             " *  * \n"
             "P7 *  *  *  *  *  *  *  *  * \nP8 *  *  *  *  *  *  *  *  * \nP9 *  *  *  *  *  *  * "
             " *  * \n"
             "P+00KI\nP-00OU\nP-00AL\n+\n");
  write_file(s.path("second.csa"), board_only + "P-00AL\n-\n");
  std::string golds = "P+";
  // A set has four golds, so nineteen are too many. The expected message repeats the whole line, 2
  // + 19 * 4 = 78 characters.
  for (int i = 0; i < 19; ++i) golds += "00KI";
  write_file(s.path("golds.csa"), board_only + golds + "\n+\n");
  // Both rooks of the set are already in the defender's hand, so the one placed on 55 is a third.
  write_file(s.path("rooks.csa"), board_only + "P-00HI00HI\nP+55HI\n+\n");
  // The link opens like an ordinary answer file, but each write to /dev/full fails for lack of
  // space. The failure therefore comes after the solving, and the progress lines stand before its
  // message.
  if (symlink("/dev/full", s.path("full.csa").c_str()) != 0) GTEST_SKIP() << "no /dev/full";
  struct failure_case {
    std::vector<std::string> args;
    std::string message;
  };
  // The two spellings of q.csa show that the answer is recognised as the problem file even when
  // the names differ as text.
  const failure_case cases[] = {
      {{"none.csa", "a.csa"}, "ファイル none.csa が見つかりません。\n"},
      {{"q.csa", "q.csa"}, "ファイル q.csa が作成できません。\n"},
      {{"q.csa", "./q.csa"}, "ファイル ./q.csa が作成できません。\n"},
      {{"q.csa", "a.csa", "nodir/p.pcl"}, "ファイル nodir/p.pcl が作成できません。\n"},
      {{"noking.csa", "a.csa"}, "受方の玉が盤上にありません。\n"},
      {{"second.csa", "a.csa"},
       "手番指定エラーです。(-)\nCSA ファイル second.csa 読込エラー(rc=-1)\n"},
      {{"q.csa", "full.csa"},
       "1手までの深さで、92金打の手を読みます(処理局面数1)\n1 手で詰みました。\n"
       "ファイル full.csa に書き込めません。\n"},
      {{"golds.csa", "a.csa"}, "駒の数が多すぎます。(" + golds + ")\nCSA ファイル golds.csa 読込エラー(rc=-1)\n"},
      {{"rooks.csa", "a.csa"}, "駒の数が多すぎます。(P+55HI)\nCSA ファイル rooks.csa 読込エラー(rc=-1)\n"},
  };
  // An earlier answer and proof stay as they are through every failure.
  write_file(s.path("a.csa"), "earlier answer\n");
  write_file(s.path("a.pcl"), "earlier proof\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    run_result r = run(c.args, s.dir);
    // The exit status keeps only the low eight bits, so -1 arrives as 255.
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.out, "moxsolve 詰将棋解図プログラム Ver 1.00\n" + c.message + "\a");
    EXPECT_EQ(read_file(s.path("a.csa")), "earlier answer\n");
    EXPECT_EQ(read_file(s.path("a.pcl")), "earlier proof\n");
    EXPECT_FALSE(exists(s.path("a.csa.new")));
    EXPECT_FALSE(exists(s.path("a.pcl.new")));
  }
  EXPECT_EQ(read_file(s.path("q.csa")), problem) << "the problem is never overwritten";
}

TEST(Moxsolve, AWriteThatFailsLeavesTheEarlierAnswer) {
  // A file size limit below the answer's size fails its write as a full
  // disk would.
  scratch s;
  copy_problem(s, "t01-1ply.csa", "q.csa");
  write_file(s.path("a.csa"), "earlier answer\n");
  write_file(s.path("a.pcl"), "earlier proof\n");
  // The default action of SIGXFSZ would kill the program at the limit. An ignored signal stays
  // ignored across fork and exec, so there the write returns an error instead.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Two board rows of 29 characters already pass 40 bytes. Only the soft limit is lowered, so the
  // old value can be set again without privileges. The limit holds for this process too, which is
  // why the files are prepared first; output through the pipe is not affected.
  small.rlim_cur = 40;
  setrlimit(RLIMIT_FSIZE, &small);
  run_result r = run({"q.csa", "a.csa"}, s.dir);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(r.code, 255);
  // Both files are reported: a failed answer does not keep the program from trying the proof.
  EXPECT_EQ(r.out,
            "moxsolve 詰将棋解図プログラム Ver 1.00\n"
            "1手までの深さで、92金打の手を読みます(処理局面数1)\n1 手で詰みました。\n"
            "ファイル a.csa に書き込めません。\nファイル a.pcl に書き込めません。\n\a");
  EXPECT_EQ(read_file(s.path("a.csa")), "earlier answer\n");
  EXPECT_EQ(read_file(s.path("a.pcl")), "earlier proof\n");
  EXPECT_FALSE(exists(s.path("a.csa.new")));
  EXPECT_FALSE(exists(s.path("a.pcl.new")));
  // The same run without the limit replaces both.
  r = run({"q.csa", "a.csa"}, s.dir);
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(read_file(s.path("a.csa")), "earlier answer\n");
  EXPECT_NE(read_file(s.path("a.pcl")), "earlier proof\n");
}

// --- The user's stop ------------------------------------------------------------------

TEST(Moxsolve, EscapeThenNoGoesOnAndEscapeThenYesStops) {
  scratch s;
  copy_problem(s, "t18-9ply.csa", "q.csa");
  const std::string ask = "詰め思考を中断します\nよろしいですか？";
  {
    // The keys are there before the search starts, so the question does not depend on how fast the
    // problem is solved.
    child c({"q.csa", "a.csa"}, s.dir, "xy\x1b");  // keys before ESC are dropped
    ASSERT_TRUE(c.wait_for(ask));
    // Sent only after the question has appeared, so that it is read as the answer to it.
    c.send("n");
    run_result r = c.finish();
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find(ask + "\n"), std::string::npos);
    EXPECT_EQ(r.out.find("中断しました"), std::string::npos);
    EXPECT_NE(r.out.find("9 手で詰みました。\n"), std::string::npos);
  }
  {
    child c({"q.csa", "b.csa"}, s.dir, "\x1b");
    ASSERT_TRUE(c.wait_for(ask));
    c.send("y");
    run_result r = c.finish();
    // A stopped search ends like one that found no mate: exit status 1, the same closing message
    // and an empty answer file.
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find(ask + "\n詰め思考を中断しました。\n\aこの問題は詰みませんでした。\n\a"),
              std::string::npos);
    EXPECT_EQ(read_file(s.path("b.csa")), "");
  }
}

// --- The console ----------------------------------------------------------------------

// Runs the program with a terminal as its standard input and returns the
// terminal's settings after it ended.
bool settings_after(const std::vector<std::string>& args, const std::string& cwd, termios* before,
                    termios* after, int* code) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  // grantpt and unlockpt have to succeed before the other side of the pair can be opened. O_NOCTTY
  // keeps that side from becoming the test's controlling terminal.
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0 || tcgetattr(slave, before) != 0) return false;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(slave, 0);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    if (chdir(cwd.c_str()) != 0) _exit(120);
    setenv("MOXSCREEN", "headless", 1);
    exec_program(kProgram, args);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The test still holds its own descriptor of the terminal, so the settings the program left
  // behind can be read after it has exited.
  bool ok = tcgetattr(slave, after) == 0;
  close(slave);
  close(master);
  return ok;
}

TEST(Moxsolve, TheTerminalIsRestoredOnEveryExit) {
  scratch s;
  copy_problem(s, "t01-1ply.csa", "q.csa");
  struct exit_case {
    std::vector<std::string> args;
    int code;
  };
  // The three cases leave the program by different routes, and the settings must be back after
  // each.
  const exit_case cases[] = {
      {{"q.csa", "a.csa"}, 0},       // a mate
      {{"none.csa", "a.csa"}, 255},  // a failure inside the run
      {{"q.csa"}, 1},                // usage
  };
  for (const auto& c : cases) {
    // Each case opens a new terminal and records its settings before the program starts, so
    // nothing carries over from the case before.
    termios before{}, after{};
    int code = 0;
    ASSERT_TRUE(settings_after(c.args, s.dir, &before, &after, &code)) << "no pseudo-terminal";
    EXPECT_EQ(code, c.code);
    // The local flags hold echo and line editing, the input flags such things as CR translation; a
    // program that reads single keys typically changes these.
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
  }
}

}  // namespace
