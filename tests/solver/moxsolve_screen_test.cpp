// moxsolve with a colour mode, end to end: the real program on the headless
// PC-98 screen (MOXSCREEN=headless), driven by an input script (MOXSCRIPT)
// whose `text` and `shot` steps record the screen. Checked: exit codes, the
// answer and proof files against a console run of the same problem, the
// message window's text against what the console prints, the confirmed stop
// by ESC or a right click, the start-up failure on the message line, and the
// settings of sysdef.mac in the screenshot's colours.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/script.h"
#include "tests/solver/run_fixture.h"

namespace {

const std::string kProgram = std::string(MOX_BIN_DIR) + "/moxsolve";
const std::string kTsume = std::string(MOX_FIXTURES_DIR) + "/tsume/";
const std::string kBanner = "moxsolve 詰将棋解図プログラム Ver 1.00";

using mox::run_fixture::exec_program;
using mox::run_fixture::exists;
using mox::run_fixture::read_file;
using mox::run_fixture::write_file;

struct scratch : mox::run_fixture::scratch {
  scratch() : mox::run_fixture::scratch("moxsolve_screen") {}
};

using mox::run_fixture::run_result;

// Runs `program` in `cwd` with the arguments; `script` (when not empty) is
// the input script, `env` more NAME=VALUE settings.
run_result run(const std::string& cwd, const std::vector<std::string>& args,
               const std::string& script = "", const std::vector<std::string>& env = {},
               const std::string& program = kProgram) {
  return mox::run_fixture::run_headless(program, cwd, args, script, env);
}

// The lines of a text, without the line ends.
std::vector<std::string> lines_of(const std::string& text) {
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

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// One row of a text-plane dump (UTF-8) as Shift-JIS, whose bytes are the
// screen's columns for the texts of the solver.
std::string screen_row(const std::string& dump, int row) {
  std::vector<std::string> rows = lines_of(dump);
  if (row >= static_cast<int>(rows.size())) return "";
  return mox::utf8_to_sjis(rows[static_cast<std::size_t>(row)]);
}

// The message window of a dump: its title (text row 6 from column 10) and
// the non-blank tail of its 10 rows of 60 columns from row 7.
struct window_text {
  std::string title;
  std::vector<std::string> rows;
};

window_text window_of(const std::string& dump) {
  window_text w;
  w.title =
      rtrim(screen_row(dump, 6).substr(std::min<std::size_t>(10, screen_row(dump, 6).size())));
  for (int r = 7; r < 17; ++r) {
    std::string line = screen_row(dump, r);
    w.rows.push_back(rtrim(line.size() > 10 ? line.substr(10, 60) : ""));
  }
  while (!w.rows.empty() && w.rows.back().empty()) w.rows.pop_back();
  return w;
}

// What the console printed after its banner, as lines, bells removed.
std::vector<std::string> console_lines(const std::string& out) {
  std::string text;
  for (char c : out)
    if (c != '\a') text += c;
  std::vector<std::string> lines = lines_of(text);
  if (!lines.empty() && lines.front() == kBanner) lines.erase(lines.begin());
  return lines;
}

// The window shows the end of what the console prints for the same run
// (all of it when it fits: nine lines and the row the last newline opened).
void expect_window_matches_console(const window_text& w, const std::vector<std::string>& console) {
  EXPECT_EQ(w.title, kBanner);
  ASSERT_FALSE(w.rows.empty());
  ASSERT_LE(w.rows.size(), console.size());
  EXPECT_GE(w.rows.size(), std::min<std::size_t>(console.size(), 9));
  std::vector<std::string> tail(console.end() - static_cast<long>(w.rows.size()), console.end());
  EXPECT_EQ(w.rows, tail);
}

void copy_problem(const scratch& s, const std::string& fixture, const std::string& name) {
  write_file(s.path(name), read_file(kTsume + fixture));
}

// A script that records the screen one second into the run: past any
// search of these problems, inside the two seconds the result stays up.
const std::string kRecordAtOneSecond = "wait 1000\ntext win.txt\nshot win.png\n";

TEST(MoxsolveScreen, EveryColourModeSolvesInTheWindowAndWritesTheConsolesFiles) {
  scratch s;
  copy_problem(s, "t08-3ply.csa", "q.csa");
  run_result console = run(s.dir, {"q.csa", "c.csa", "c.pcl"});
  ASSERT_EQ(console.code, 0);
  const std::vector<std::string> printed = console_lines(console.out);
  for (int mode = 0; mode <= 3; ++mode) {
    for (int cls = 0; cls <= 1; ++cls) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " cls " + std::to_string(cls));
      std::remove(s.path("win.txt").c_str());
      run_result r =
          run(s.dir, {"q.csa", "a.csa", "a.pcl", std::to_string(mode), std::to_string(cls)},
              kRecordAtOneSecond);
      EXPECT_EQ(r.code, 0);
      EXPECT_EQ(r.out, "") << "nothing goes to the terminal with a colour mode";
      EXPECT_EQ(read_file(s.path("a.csa")), read_file(s.path("c.csa")));
      EXPECT_EQ(read_file(s.path("a.pcl")), read_file(s.path("c.pcl")));
      const std::string dump = read_file(s.path("win.txt"));
      ASSERT_FALSE(dump.empty());
      expect_window_matches_console(window_of(dump), printed);
      EXPECT_EQ(read_file(s.path("win.png")).substr(0, 4), "\x89PNG");
    }
  }
}

TEST(MoxsolveScreen, TheWindowShowsWhatTheConsolePrintsOnEveryOutcome) {
  scratch s;
  copy_problem(s, "t01-1ply.csa", "q.csa");
  const std::string problem = read_file(s.path("q.csa"));
  write_file(s.path("second.csa"), problem.substr(0, problem.find("P+")) + "P-00AL\n-\n");
  write_file(s.path("nomate.csa"),
             "P1 *  *  *  * -OU *  *  *  * \nP2 *  *  *  *  *  *  *  *  * \n"
             "P3 *  *  *  *  *  *  *  *  * \nP4 *  *  *  *  *  *  *  *  * \n"
             "P5 *  *  *  *  *  *  *  *  * \nP6 *  *  *  *  *  *  *  *  * \n"
             "P7 *  *  *  *  *  *  *  *  * \nP8 *  *  *  *  *  *  *  *  * \n"
             "P9 *  *  *  * +FU *  *  *  * \nP-00AL\n+\n");
  copy_problem(s, "t18-9ply.csa", "long.csa");
  if (symlink("/dev/full", s.path("full.csa").c_str()) != 0) GTEST_SKIP() << "no /dev/full";
  struct outcome {
    std::vector<std::string> args;
    int code;
    const char* script;
  };
  // A write error is found when the files are closed, after the two
  // seconds the result stays up; the message then stays three seconds more.
  const std::string record_at_three = "wait 3000\ntext win.txt\n";
  const outcome cases[] = {
      {{"long.csa", "a.csa"}, 0, kRecordAtOneSecond.c_str()},    // more lines than the window holds
      {{"nomate.csa", "a.csa"}, 1, kRecordAtOneSecond.c_str()},  // no mate
      {{"none.csa", "a.csa"}, 255, kRecordAtOneSecond.c_str()},  // no problem file
      {{"second.csa", "a.csa"}, 255, kRecordAtOneSecond.c_str()},  // the reader's message first
      {{"q.csa", "full.csa"}, 255, record_at_three.c_str()},       // the answer cannot be written
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"a.pcl"});
    run_result console = run(s.dir, args);
    EXPECT_EQ(console.code, c.code);
    args.push_back("3");
    std::remove(s.path("win.txt").c_str());
    run_result r = run(s.dir, args, c.script);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, "");
    expect_window_matches_console(window_of(read_file(s.path("win.txt"))),
                                  console_lines(console.out));
  }
}

TEST(MoxsolveScreen, AConfirmedStopEndsTheSearchAndARefusedOneGoesOn) {
  scratch s;
  copy_problem(s, "t18-9ply.csa", "q.csa");
  run_result console = run(s.dir, {"q.csa", "c.csa", "c.pcl"});
  ASSERT_EQ(console.code, 0);
  struct stop_case {
    const char* name;
    std::string ask;     // what raises the question
    std::string answer;  // what answers it
    bool stops;
  };
  const stop_case cases[] = {
      {"ESC, y", "key <ESC>\n", "key y\n", true},
      {"ESC, Enter", "key <ESC>\n", "key <ENTER>\n", true},
      {"right click, left click", "click R 320 200\n", "click L 300 180\n", true},
      {"ESC, n", "key <ESC>\n", "key n\n", false},
      {"right click, ESC", "click R 320 200\n", "key <ESC>\n", false},
      {"right click, right click", "click R 320 200\n", "click R 320 200\n", false},
  };
  for (int mode = 0; mode <= 3; ++mode) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " in mode " + std::to_string(mode));
      std::remove(s.path("ask.txt").c_str());
      std::remove(s.path("end.txt").c_str());
      const std::string script =
          c.ask + "wait 200\ntext ask.txt\n" + c.answer + "wait 1000\ntext end.txt\n";
      run_result r = run(s.dir, {"q.csa", "a.csa", "a.pcl", std::to_string(mode)}, script);
      const std::string ask = read_file(s.path("ask.txt"));
      // The yes/no box: the question and "よろしいですか？" on rows 10 and 11.
      EXPECT_NE(screen_row(ask, 10).find("詰め思考を中断します。"), std::string::npos) << ask;
      EXPECT_NE(screen_row(ask, 11).find("よろしいですか？"), std::string::npos) << ask;
      const window_text end = window_of(read_file(s.path("end.txt")));
      ASSERT_FALSE(end.rows.empty());
      if (c.stops) {
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(read_file(s.path("a.csa")), "");
        EXPECT_EQ(read_file(s.path("a.pcl")), "");
        ASSERT_GE(end.rows.size(), 2u);
        EXPECT_EQ(end.rows[end.rows.size() - 2], "詰め思考を中断しました。");
        EXPECT_EQ(end.rows.back(), "この問題は詰みませんでした。");
      } else {
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(read_file(s.path("a.csa")), read_file(s.path("c.csa")));
        EXPECT_EQ(read_file(s.path("a.pcl")), read_file(s.path("c.pcl")));
        // The box is gone and the text it covered is back: the window ends
        // as the console does.
        expect_window_matches_console(end, console_lines(console.out));
      }
    }
  }
}

TEST(MoxsolveScreen, AScriptThatEndsAtTheQuestionLeavesItsScreenshot) {
  scratch s;
  copy_problem(s, "t18-9ply.csa", "q.csa");
  const std::string shot = s.path("end.png");
  run_result r = run(s.dir, {"q.csa", "a.csa", "a.pcl", "2"}, "key <ESC>\n", {"MOXSHOT=" + shot});
  EXPECT_EQ(r.code, 125) << "the question waits for an answer the script never gives";
  EXPECT_EQ(read_file(shot).substr(0, 4), "\x89PNG");
  EXPECT_EQ(read_file(s.path("a.csa")), "");
}

TEST(MoxsolveScreen, WithoutAMouseDriverTheMessageLineSaysSoAndNothingIsSolved) {
  scratch s;
  copy_problem(s, "t01-1ply.csa", "q.csa");
  for (int mode = 0; mode <= 3; ++mode) {
    SCOPED_TRACE(mode);
    std::remove(s.path("win.txt").c_str());
    run_result r = run(s.dir, {"q.csa", "a.csa", "a.pcl", std::to_string(mode), "1"},
                       kRecordAtOneSecond, {"MOXHW=nomouse"});
    EXPECT_EQ(r.code, 255);
    EXPECT_EQ(r.out, "");
    const std::string dump = read_file(s.path("win.txt"));
    EXPECT_EQ(rtrim(screen_row(dump, 1)),
              " 0001 :マウスのデバイスドライバーが組み込まれていません");
    EXPECT_EQ(rtrim(screen_row(dump, 6)), "") << "no window";
    EXPECT_FALSE(exists(s.path("a.csa")));
  }
}

// The colour of a pixel of a PNG as 0xRRGGBB, or -1.
long pixel_of(const std::string& path, int x, int y) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return -1;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return -1;
  if (x < 0 || y < 0 || x >= static_cast<int>(image.width) || y >= static_cast<int>(image.height))
    return -1;
  const unsigned char* p =
      &rgb[(static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)) * 3];
  return (static_cast<long>(p[0]) << 16) | (p[1] << 8) | p[2];
}

TEST(MoxsolveScreen, TheWindowTakesItsColoursFromTheProgramDirectorysSettings) {
  // A program directory of its own: the program and a sysdef.mac for mode 2
  // with a red window face and a blue text area.
  scratch s;
  const std::string program = s.path("moxsolve");
  write_file(program, read_file(kProgram));
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  write_file(s.path("sysdef.mac"),
             "Colormode=2;\r\n"
             "Winfrclr=6;Winfrred=15;Winfrblue=0;Winfrgreen=0;\r\n"
             "Winbkclr=5;Winbkred=0;Winbkblue=15;Winbkgreen=0;\r\n");
  copy_problem(s, "t01-1ply.csa", "q.csa");
  // A point on the frame's face (left of the text area) and one in the text
  // area right of every line the run writes.
  const int face_x = 68, face_y = 200, text_x = 540, text_y = 250;
  struct colour_case {
    int mode;
    long face, text;  // -1: anything but the file's colours
  };
  const colour_case cases[] = {
      {2, 0xFF0000, 0x0000FF},  // the file's mode: its colours
      {3, -1, -1},              // another mode: that mode's defaults, not the file's
      {1, 0x00FF00, 0xFFFFFF},  // eight colours' defaults: green face, white text area
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    std::remove(s.path("win.png").c_str());
    run_result r = run(s.dir, {"q.csa", "a.csa", "a.pcl", std::to_string(c.mode), "1"},
                       kRecordAtOneSecond, {}, program);
    EXPECT_EQ(r.code, 0);
    const long face = pixel_of(s.path("win.png"), face_x, face_y);
    const long text = pixel_of(s.path("win.png"), text_x, text_y);
    ASSERT_NE(face, -1);
    if (c.face >= 0) {
      EXPECT_EQ(face, c.face);
      EXPECT_EQ(text, c.text);
    } else {
      EXPECT_NE(face, 0xFF0000);
      EXPECT_NE(text, 0x0000FF);
    }
  }
}

}  // namespace
