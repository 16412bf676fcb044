// The shared command line, the start of a graphical program and its end
// through exit_to_menu, run as a real program (view_probe) installed in a
// scratch program directory beside a stub moxmenu.
#include "core/view/startup_args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/view/board_view.h"
#include "tests/core/game_fixture.h"
#include "tests/view/view_fixture.h"
#include "tests/view/view_install.h"

namespace mox {
namespace {

using testing::probe_install;
using testing::read_text_file;
using testing::tool_call;
using testing::tool_result;

struct probe_run {
  tool_result result;
  std::string report;  // the probe's line, empty when it did not get that far
  std::string menu;    // what the stub moxmenu recorded, empty when not started
};

probe_run run_probe(probe_install& in, const std::vector<std::string>& args,
                    std::map<std::string, std::string> env = {}) {
  tool_call c;
  c.args = args;
  env.emplace("MOXSCREEN", "headless");
  env.emplace("MOXPROBE_REPORT", in.root.path("report.txt"));
  env.emplace("MOXDB", "/data/games db");
  c.env = env;
  c.unset = {"MOXSCRIPT", "MOXSHOT", "MOXSCRIPT_STATE", "MOXHW"};
  probe_run r;
  r.result = testing::run_program_at(in.program, c);
  r.report = read_text_file(in.root.path("report.txt"));
  r.menu = read_text_file(in.root.path("menu.txt"));
  return r;
}

TEST(StartupNumber, IsTheUsualDecimalConversion) {
  struct {
    const char* word;
    int value;
  } cases[] = {{"30", 30},       {"  7", 7},         {"-4", -4},  {"+12", 12},
               {"12abc", 12},    {"abc", 0},         {"", 0},     {"- 3", 0},
               {"99999", 32767}, {"-99999", -32768}, {nullptr, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word != nullptr ? c.word : "(null)");
    EXPECT_EQ(startup_number(c.word), c.value);
  }
}

TEST(StartupWords, WriteTheNumbersAsDecimal) {
  startup_args a{3, 30, -40, 5, 1};
  EXPECT_EQ(startup_words(a, false), (std::vector<std::string>{"3", "30", "-40", "5"}));
  EXPECT_EQ(startup_words(a, true), (std::vector<std::string>{"3", "30", "-40", "5", "1"}));
}

// The command line decides the settings over the defaults and sysdef.mac;
// without a nonzero return flag the program just ends.
TEST(StartupArgs, CommandLineTable) {
  struct {
    std::vector<std::string> args;
    std::string report;
  } cases[] = {
      {{"3", "30", "40", "5"}, "status=0 mode=3 sense=30 speed=40 counter=5 return=0\n"},
      {{"1", "abc", "40", "5"}, "status=0 mode=1 sense=0 speed=40 counter=5 return=0\n"},
      {{"3", "30", "-8", "x"}, "status=0 mode=3 sense=30 speed=-8 counter=0 return=0\n"},
      {{"0", "30", "40", "5", "0"}, "status=0 mode=0 sense=30 speed=40 counter=5 return=0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2] + " " + c.args[3]);
    probe_install in;
    testing::write_recording_stub(in.root.path("moxmenu"), in.root.path("menu.txt"));
    // The file's own numbers lose against the command line.
    testing::write_text_file(in.root.path("sysdef.mac"),
                             "Colormode=3;M_sense=99;Komaspeed=77;Dspcounter=66;\r\n");
    const probe_run r = run_probe(in, c.args);
    EXPECT_EQ(r.result.code, 0) << r.result.err;
    EXPECT_EQ(r.report, c.report);
    EXPECT_EQ(r.menu, "") << "the menu must not start without the return flag";
  }
}

TEST(StartupArgs, FewerThanFourNumbersAreRefused) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{}, {"3"}, {"3", "30"}, {"3", "30", "40"}}) {
    SCOPED_TRACE(args.size());
    probe_install in;
    testing::write_recording_stub(in.root.path("moxmenu"), in.root.path("menu.txt"));
    const probe_run r = run_probe(in, args);
    EXPECT_EQ(r.result.code, 1);
    EXPECT_EQ(r.result.err, "起動エラーです。\n");
    EXPECT_EQ(r.report, "");
    EXPECT_EQ(r.menu, "");
  }
}

// A sixth argument 1: the program ends by becoming the menu, which gets its
// path as argv[0] and the four numbers in force, and the environment.
TEST(ExitToMenu, StartsTheMenuWithTheNumbersInForce) {
  probe_install in;
  testing::write_recording_stub(in.root.path("moxmenu"), in.root.path("menu.txt"), 7);
  const probe_run r = run_probe(in, {"3", "30", "40", "5", "1"});
  EXPECT_EQ(r.report, "status=0 mode=3 sense=30 speed=40 counter=5 return=1\n");
  EXPECT_EQ(r.menu, in.root.path("moxmenu") + "\n3\n30\n40\n5\nMOXDB=/data/games db\n");
  // The process became the stub: its exit code is the stub's.
  EXPECT_EQ(r.result.code, 7);
}

// The values in force include what the start changed: a machine whose ROM
// cannot draw sixteen colours runs mode 3 as mode 2, and the menu gets 2.
TEST(ExitToMenu, PassesTheColourModeTheHardwareGave) {
  probe_install in;
  testing::write_recording_stub(in.root.path("moxmenu"), in.root.path("menu.txt"));
  const probe_run r = run_probe(in, {"3", "30", "40", "5", "1"}, {{"MOXHW", "rom8"}});
  EXPECT_EQ(r.report, "status=0 mode=2 sense=30 speed=40 counter=5 return=1\n");
  EXPECT_EQ(r.menu, in.root.path("moxmenu") + "\n2\n30\n40\n5\nMOXDB=/data/games db\n");
  EXPECT_EQ(r.result.code, 0);
}

// The menu cannot be started: the system's error text with the program's
// name on standard error and a non-zero exit code.
TEST(ExitToMenu, FailedReplacementEndsWithAnErrorCode) {
  probe_install in;
  const probe_run r = run_probe(in, {"3", "30", "40", "5", "1"});
  EXPECT_EQ(r.result.code, kMenuExecFailed);
  EXPECT_EQ(r.result.err, "gamebank: No such file or directory\n");
}

// A start-up step that fails ends the program with its code, and never
// starts the menu: a missing font file (2), a missing mouse driver (1).
TEST(ExitToMenu, FailedStartEndsWithItsCode) {
  {
    probe_install in;
    testing::write_recording_stub(in.root.path("moxmenu"), in.root.path("menu.txt"));
    std::filesystem::remove(in.root.path("komafnt.ft2"));
    const probe_run r = run_probe(in, {"3", "30", "40", "5", "1"});
    EXPECT_EQ(r.result.code, 2);
    EXPECT_EQ(r.report.substr(0, 9), "status=2 ");
    EXPECT_EQ(r.menu, "");
  }
  {
    probe_install in;
    testing::write_recording_stub(in.root.path("moxmenu"), in.root.path("menu.txt"));
    const probe_run r = run_probe(in, {"3", "30", "40", "5", "1"}, {{"MOXHW", "nomouse"}});
    EXPECT_EQ(r.result.code, 1);
    EXPECT_EQ(r.report.substr(0, 9), "status=1 ");
    EXPECT_EQ(r.menu, "");
  }
}

}  // namespace
}  // namespace mox

namespace mox {
namespace {

// Leaving the screen for an external program and coming back: the graphics
// are cleared and the text screen given back, then the board screen, the
// shown board and the side label of the label kind are drawn again with the
// board pointer shown.
TEST(ScreenSuspendResume, RedrawsTheBoardScreenAndTheShownBoard) {
  view_fixture::start_board_screen();
  game_record* game = fixture::random_game(21, 50);
  ASSERT_NE(game, nullptr);
  view_board = game->board;
  draw_board(view_board);
  view_set_page(1);
  EXPECT_EQ(screen_suspend(), 0);
  EXPECT_EQ(view_fixture::not_colour(0, 0, 639, 399, 0), 0);
  EXPECT_TRUE(pc98_text_cursor_shown());

  EXPECT_EQ(screen_resume(1), 0);
  EXPECT_EQ(view_page(), 0);
  const probe::snapshot resumed = probe::take();
  draw_board_screen();
  draw_board(view_board);
  draw_side_label(board_reversed, 1);
  EXPECT_TRUE(probe::take().bytes == resumed.bytes);
  draw_side_label(board_reversed, 0);
  EXPECT_FALSE(probe::take().bytes == resumed.bytes) << "label kind 1 is the mate-problem label";
  const mouse_driver_state& m = pc98_mouse();
  EXPECT_EQ(m.show_counter, 0);
  EXPECT_EQ(m.x, 619);
  EXPECT_EQ(m.y, 23);
  EXPECT_EQ(m.hot_x, kBoardPointerHotX);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(m.shape[i], kBoardPointer[static_cast<std::size_t>(i)]);
  EXPECT_EQ(m.ratio_h, 6);
  EXPECT_EQ(m.ratio_v, 8);
  game_free(game);
}

TEST(ScreenSuspendResume, WithoutAMouseNothingIsDrawn) {
  pc98_config no_mouse;
  no_mouse.mouse_driver = false;
  screen_fixture::start_screen(3, {}, pc98_config{});
  EXPECT_EQ(screen_suspend(), 0);
  pc98_reset_headless(no_mouse);
  screen_fixture::settings_for(3);
  EXPECT_EQ(screen_resume(0), 1);
  EXPECT_EQ(view_fixture::not_colour(0, 0, 639, 399, 0), 0);
}

}  // namespace
}  // namespace mox

namespace mox {
namespace {

// A game in progress as a user sees it: the probe plays the first 44 moves
// of a fixture game on the screen, with slides, and waits; the script ends
// there with the text plane and a screenshot written. Pieces stand on both
// stands and the move status window names the last move.
TEST(GameInProgress, ScreenshotOfAGameWithPiecesInHand) {
  testing::probe_install in;
  const std::string script = in.root.path("game.script");
  const std::string text = in.root.path("screen.txt");
  const std::string shot = ::testing::TempDir() + "view_game_in_progress.png";
  testing::write_text_file(script, "wait 200\ntext " + text + "\n");
  tool_call c;
  c.args = {"3", "20", "4", "1"};
  c.env = {{"MOXSCREEN", "headless"},
           {"MOXSCRIPT", script},
           {"MOXSHOT", shot},
           {"MOXPROBE_CSA", std::string(MOX_FIXTURES_DIR) + "/csa/suite-even.csa"},
           {"MOXPROBE_MOVE", "44"}};
  c.unset = {"MOXSCRIPT_STATE", "MOXHW"};
  const tool_result r = testing::run_program_at(in.program, c);
  EXPECT_EQ(r.code, 125) << r.err;
  const std::string screen = read_text_file(text);
  EXPECT_NE(screen.find(testing::u8s(u8"後手  44 手目")), std::string::npos) << screen;
  EXPECT_NE(screen.find(testing::u8s(u8"手番：先　手")), std::string::npos) << screen;
  const std::string png = read_text_file(shot);
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

}  // namespace
}  // namespace mox

namespace mox {
namespace {

// A program edits a comment through comment.mox in its own directory: the
// editor gets that path, and a link planted there does not redirect the
// write.
TEST(EditCommentInProgramDir, UsesTheProgramDirectoryAndIgnoresAPlantedLink) {
  probe_install in;
  const std::string victim = in.root.path("victim.txt");
  testing::write_text_file(victim, "precious");
  ASSERT_EQ(symlink(victim.c_str(), in.root.path("comment.mox").c_str()), 0);
  testing::scratch_dir stubs;
  testing::write_script(stubs.path("editor"), "printf '%s\\n' \"$@\" > '" +
                                                  in.root.path("editor.txt") +
                                                  "'\nprintf 'edited\\r\\n' > \"$1\"\n");
  const probe_run r = run_probe(in, {"3", "30", "40", "5"},
                                {{"EDITOR", stubs.path("editor")}, {"MOXPROBE_EDIT", "old"}});
  EXPECT_EQ(r.result.code, 0) << r.result.err;
  EXPECT_EQ(read_text_file(in.root.path("editor.txt")), in.root.path("comment.mox") + "\n");
  EXPECT_EQ(r.report.substr(r.report.find('\n') + 1), "comment=edited changed=1\n");
  EXPECT_EQ(read_text_file(victim), "precious");
}

}  // namespace
}  // namespace mox

namespace mox {
namespace {

// Once the graphics are up the game layer's notices go to the message line,
// not to standard error. (In the test binary's directory there are no font
// files: the start reports them missing.)
TEST(ParseStartupArgs, NoticesGoToTheMessageLine) {
  pc98_reset_headless();
  const message_line_fn saved = game_message_line;
  const char* argv[] = {"gamebank", "3", "30", "40", "5"};
  int return_flag = -1;
  EXPECT_EQ(parse_startup_args(5, argv, return_flag), kStartNoFont);
  EXPECT_EQ(return_flag, 0);
  const std::size_t log = pc98_console_log().size();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(game_alloc(-1), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_NE(pc98_console_log().find(kNoMemoryMessage, log), std::string::npos);
  game_message_line = saved;
}

}  // namespace
}  // namespace mox
