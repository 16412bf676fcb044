// moxsolve's screen in the test process, on a fresh headless machine each
// time: the settings read from sysdef.mac, the graphics start in each mode
// (and the mode the hardware gives instead), the palette and the message
// window in the settings' colours, the pointer, what the screen flag clears
// and gives back, the window failures, and the engine's messages in the
// window.
#include "solver/solver_screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/rules.h"
#include "platform/pc98.h"
#include "screen/console.h"
#include "screen/graphics.h"
#include "screen/input.h"
#include "screen/startup.h"
#include "screen/vm_store.h"
#include "screen/windows.h"
#include "solver/solver_driver.h"
#include "solver/solver_message.h"
#include "tests/solver/run_fixture.h"

namespace mox {
namespace {

const std::string kTsume = std::string(MOX_FIXTURES_DIR) + "/tsume/";

using run_fixture::read_file;
using run_fixture::write_file;

struct scratch : run_fixture::scratch {
  scratch() : run_fixture::scratch("solver_screen") {}
};

// The start-up values of the program, then the settings of `dir`.
void load_settings(const std::string& dir, int mode) {
  g_settings = settings{};
  g_settings.M_sense = 20;
  g_settings.Komaspeed = 20;
  g_settings.Dspcounter = 10;
  solver_settings_from(dir.c_str(), mode, g_settings);
}

class SolverScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    vm_set_mode(3);
    win_alloc_fault(0);
  }
  void TearDown() override {
    win_alloc_fault(0);
    msg_use_screen(false);
    msg_route_engine(nullptr);
  }
  scratch s_;
};

TEST_F(SolverScreen, SettingsFollowTheFileOnlyInTheFilesOwnMode) {
  struct settings_case {
    const char* file;  // null: no sysdef.mac
    int argument;      // the fourth argument's colour mode, -1 none
    int mode, m_sense, winfrclr;
  };
  // Mode defaults of Winfrclr: 0 / 4 / 6 / 8.
  const settings_case cases[] = {
      {nullptr, -1, 3, 20, 8},
      {nullptr, 1, 1, 20, 4},
      {"Colormode=2;M_sense=30;Winfrclr=11;", -1, 2, 30, 11},
      {"Colormode=2;M_sense=30;Winfrclr=11;", 2, 2, 30, 11},
      {"Colormode=2;M_sense=30;Winfrclr=11;", 3, 3, 20, 8},
      {"Colormode=2;M_sense=30;Winfrclr=11;", 0, 0, 20, 0},
      {"M_sense=40;Winfrclr=12;", 3, 3, 40, 12},  // no Colormode entry: the file counts as mode 3
      {"M_sense=40;Winfrclr=12;", 1, 1, 20, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file ? c.file : "(no file)") + " with " +
                 std::to_string(c.argument));
    std::remove(s_.path("sysdef.mac").c_str());
    if (c.file != nullptr) write_file(s_.path("sysdef.mac"), c.file);
    load_settings(s_.path(""), c.argument);
    EXPECT_EQ(g_settings.Colormode, c.mode);
    EXPECT_EQ(g_settings.M_sense, c.m_sense);
    EXPECT_EQ(g_settings.Winfrclr, c.winfrclr);
  }
}

// The palette value of one colour group in the mode in force.
int palette_value(int red, int blue, int green) {
  return scr_color_value(g_settings.Colormode, blue, red, green);
}

TEST_F(SolverScreen, EachModeOpensItsScreenPaletteAndTheCentredWindow) {
  for (int mode = 0; mode <= 3; ++mode) {
    SCOPED_TRACE(mode);
    pc98_reset_headless();
    load_settings(s_.path(""), mode);
    solver_options opt;
    opt.color_mode = mode;
    ASSERT_EQ(solver_screen_open(opt), 0);
    scr_set_palette();
    EXPECT_EQ(gr_color_mode(), mode);
    EXPECT_EQ(pc98_grom().screen_mode, mode == 0 ? 2 : 3) << "400 lines";
    const settings& st = g_settings;
    // The window's own colour groups reach the palette (Winbk is loaded
    // last, so its entry holds its colour).
    const int value = palette_value(st.Winbkred, st.Winbkblue, st.Winbkgreen);
    if (mode >= 2) {
      EXPECT_EQ(pc98_analog_entry(st.Winbkclr), value);
    } else {
      EXPECT_EQ(pc98_digital_entry(st.Winbkclr), value);
    }
    win_desc* w = open_msg_window(kSolverWindowColumns, kSolverWindowRows, "title");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->column, 10);
    EXPECT_EQ(w->row, 7);
    EXPECT_EQ(w->width, 60);
    EXPECT_EQ(w->height, 10);
    EXPECT_EQ(w->margin_x, 12);
    EXPECT_EQ(w->margin_y, 12);
    EXPECT_EQ(w->face_color, st.Winfrclr);
    EXPECT_EQ(w->text_color, st.Winbkclr);
    EXPECT_EQ(w->top_color, st.Winfcclr);
    EXPECT_EQ(w->left_color, st.Winfcclr);
    EXPECT_EQ(w->bottom_color, st.Winfdclr);
    EXPECT_EQ(w->right_color, st.Winfdclr);
    EXPECT_EQ(w->title_color, st.Winmjclr);
    EXPECT_STREQ(w->title, "title");
    EXPECT_EQ(pc98_text_cell(10, 6).code, 't') << "the title row above the text area";
    win_dispose(w);
    solver_screen_close(opt, 0);
    EXPECT_FALSE(msg_on_screen());
  }
}

TEST_F(SolverScreen, SixteenColoursWithoutTheRomsSupportBecomeEightOf4096WithTheirDefaults) {
  pc98_config config;
  config.rom16 = false;
  pc98_reset_headless(config);
  write_file(s_.path("sysdef.mac"), "Colormode=3;Winfrclr=13;");
  load_settings(s_.path(""), 3);
  ASSERT_EQ(g_settings.Winfrclr, 13);
  solver_options opt;
  opt.color_mode = 3;
  ASSERT_EQ(solver_screen_open(opt), 0);
  EXPECT_EQ(g_settings.Colormode, 2);
  EXPECT_EQ(g_settings.Winfrclr, 6) << "the defaults of mode 2 replace the file's colours";
  solver_screen_close(opt, 0);
}

// A whole run of the program after its settings, on the headless machine.
struct run_record {
  int code;
  std::string console;  // every byte written to the PC-98 console
  int bells;
};

run_record run_solver(const solver_options& opt) {
  run_record r;
  r.code = solver_run(opt);
  r.console = pc98_console_log();
  r.bells = pc98_bell_count();
  return r;
}

solver_options options_in(const scratch& s, int mode, int cls) {
  solver_options opt;
  opt.problem = s.path("q.csa");
  opt.answer = s.path("a.csa");
  opt.proof = s.path("a.pcl");
  opt.color_mode = mode;
  opt.cls = cls;
  return opt;
}

TEST_F(SolverScreen, TheScreenFlagClearsBothPagesAndGivesTheKeysAndCursorBack) {
  write_file(s_.path("q.csa"), read_file(kTsume + "t01-1ply.csa"));
  for (int cls = 0; cls <= 1; ++cls) {
    SCOPED_TRACE(cls);
    pc98_reset_headless();
    load_settings(s_.path(""), 1);
    // Something on both pages before the program starts.
    for (int page = 0; page < kPages; ++page) std::memset(pc98_vram(page, 1), 0x5A, kPlaneBytes);
    std::uint8_t keys[kFkeyTableBytes];
    std::memcpy(keys, pc98_fkey_table(), sizeof keys);
    run_record r = run_solver(options_in(s_, 1, cls));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.bells, 0) << "a mate rings no bell";
    EXPECT_NE(r.console.find("1 手で詰みました。"), std::string::npos);
    const bool cleared = pc98_vram(0, 1)[0] == 0 && pc98_vram(1, 1)[kPlaneBytes - 1] == 0;
    EXPECT_EQ(cleared, cls == 1) << "the window gave back what it covered; only the flag clears";
    EXPECT_EQ(std::memcmp(keys, pc98_fkey_table(), sizeof keys), 0) << "the keys as they were";
    EXPECT_TRUE(pc98_text_cursor_shown());
    EXPECT_TRUE(pc98_fkey_line_shown());
    const bool cleared_text = r.console.rfind("\x1b[2J") != std::string::npos;
    EXPECT_EQ(cleared_text, cls == 1);
    // The pointer of the run, hidden again at the end.
    const mouse_driver_state& m = pc98_mouse();
    EXPECT_EQ(m.hot_x, 7);
    EXPECT_EQ(m.hot_y, 0);
    EXPECT_EQ(std::memcmp(m.shape, kSolverPointer, sizeof m.shape), 0);
    EXPECT_EQ(m.ratio_h, 6);
    EXPECT_EQ(m.ratio_v, 8);
    EXPECT_EQ(m.screen, g_settings.M_screen);
    EXPECT_LT(m.show_counter, 0);
    EXPECT_EQ(con_break_flag(), 1) << "break checking back on";
    EXPECT_EQ(con_get_devinfo() & 0x20, 0) << "cooked input again";
    EXPECT_FALSE(msg_on_screen());
  }
}

TEST_F(SolverScreen, ARunWithoutAMateRingsTwiceAndWaitsFiveSeconds) {
  write_file(s_.path("q.csa"),
             "P1 *  *  *  * -OU *  *  *  * \nP2 *  *  *  *  *  *  *  *  * \n"
             "P3 *  *  *  *  *  *  *  *  * \nP4 *  *  *  *  *  *  *  *  * \n"
             "P5 *  *  *  *  *  *  *  *  * \nP6 *  *  *  *  *  *  *  *  * \n"
             "P7 *  *  *  *  *  *  *  *  * \nP8 *  *  *  *  *  *  *  *  * \n"
             "P9 *  *  *  * +FU *  *  *  * \nP-00AL\n+\n");
  pc98_reset_headless();
  load_settings(s_.path(""), 2);
  const std::int64_t start = pc98_time_us();
  run_record r = run_solver(options_in(s_, 2, 0));
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.bells, 2);
  EXPECT_NE(r.console.find("この問題は詰みませんでした。"), std::string::npos);
  const std::int64_t seconds = (pc98_time_us() - start) / 1000000;
  EXPECT_GE(seconds, 5);
  EXPECT_LE(seconds, 7);
}

TEST_F(SolverScreen, AWindowThatCannotBeHadEndsTheRunBeforeAnyFileIsMade) {
  write_file(s_.path("q.csa"), read_file(kTsume + "t01-1ply.csa"));
  struct window_case {
    int nth;  // the window block refused
    const char* message;
  };
  const window_case cases[] = {
      {1, "メモリが足りません"},                  // the descriptor
      {2, "ウィンドウのオープンに失敗しました"},  // the image saved under it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::remove(s_.path("a.csa").c_str());
    pc98_reset_headless();
    load_settings(s_.path(""), 3);
    win_alloc_fault(c.nth);
    run_record r = run_solver(options_in(s_, 3, 1));
    EXPECT_EQ(r.code, -1);
    EXPECT_NE(r.console.find(c.message), std::string::npos);
    EXPECT_GE(r.bells, 1);
    EXPECT_EQ(access(s_.path("a.csa").c_str(), F_OK), -1) << "no solving started";
    EXPECT_TRUE(pc98_text_cursor_shown());
  }
}

TEST_F(SolverScreen, WithoutAMouseDriverThePointerIsLeftAlone) {
  write_file(s_.path("q.csa"), read_file(kTsume + "t01-1ply.csa"));
  pc98_config config;
  config.mouse_driver = false;
  pc98_reset_headless(config);
  load_settings(s_.path(""), 0);
  const std::int64_t start = pc98_time_us();
  run_record r = run_solver(options_in(s_, 0, 1));
  EXPECT_EQ(r.code, -1);
  EXPECT_EQ(r.bells, 1);
  EXPECT_NE(r.console.find(" 0001 :マウスのデバイスドライバーが組み込まれていません"),
            std::string::npos);
  EXPECT_GE((pc98_time_us() - start) / 1000000, 3) << "the message stays three seconds";
  EXPECT_EQ(pc98_mouse().show_counter, -1) << "never shown, never hidden";
}

// The rows of a window's text as its copy holds them, trailing blanks cut.
std::string window_row(const win_desc& w, int row) {
  std::string text;
  for (int c = 0; c < w.width; ++c)
    text += static_cast<char>(w.text_copy[row * w.width + c] & 0xFF);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A text-plane row of the screen from a column: its single-byte
// characters, '?' for each double-byte half, trailing blanks cut.
std::string screen_row(int column, int row, int width) {
  std::string text;
  for (int c = column; c < column + width; ++c) {
    const text_cell cell = pc98_text_cell(c, row);
    text += cell.code < 256 ? static_cast<char>(cell.code) : '?';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST_F(SolverScreen, TheStopQuestionCoversTheWindowAndItsTextComesBack) {
  struct question_case {
    const char* script;
    int stops;
  };
  const question_case cases[] = {
      {"key <ESC>\nwait 100\nkey n\n", 0},
      {"click R 320 200\nwait 100\nkey <ESC>\n", 0},
      {"key <ESC>\nwait 100\nkey Y\n", 1},
      {"click R 320 200\nwait 100\nclick L 320 200\n", 1},
      {"", 0},                                // nothing pressed: no question
      {"key <ENTER>\nclick L 320 200\n", 0},  // the left button asks nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    pc98_reset_headless({}, c.script);
    load_settings(s_.path(""), 2);
    solver_options opt;
    opt.color_mode = 2;
    ASSERT_EQ(solver_screen_open(opt), 0);
    mouse_show();
    win_desc* w = open_msg_window(kSolverWindowColumns, kSolverWindowRows, "t");
    ASSERT_NE(w, nullptr);
    for (int i = 0; i < 6; ++i) msg_printf(w, "line %d of the window's text\n", i);
    int result = 0;
    for (int poll = 0; poll < 4; ++poll) result |= check_interrupt_in(w);
    EXPECT_EQ(result, c.stops);
    // The box stood over window rows 2..5; every row is whole again on the
    // screen, and a confirmed stop says so on the next row.
    for (int row = 0; row < 6; ++row) {
      std::string expected = "line " + std::to_string(row) + " of the window's text";
      EXPECT_EQ(screen_row(w->column, w->row + row, w->width), expected);
      EXPECT_EQ(window_row(*w, row), expected);
    }
    EXPECT_EQ(window_row(*w, 6), c.stops ? "詰め思考を中断しました。" : "");
    win_dispose(w);
    solver_screen_close(opt, 0);
  }
}

TEST_F(SolverScreen, EngineAndSolverMessagesGoIntoTheWindow) {
  pc98_reset_headless();
  load_settings(s_.path(""), 1);
  solver_options opt;
  opt.color_mode = 1;
  ASSERT_EQ(solver_screen_open(opt), 0);
  win_desc* w = open_msg_window(kSolverWindowColumns, kSolverWindowRows, "t");
  ASSERT_NE(w, nullptr);
  msg_route_engine(w);
  engine_message("engine %d", 7);
  msg_printf(w, "\nsolver %s", "text");
  // The window's copy holds both, row by row.
  EXPECT_EQ(window_row(*w, 0), "engine 7");
  EXPECT_EQ(window_row(*w, 1), "solver text");
  msg_route_engine(nullptr);
  win_dispose(w);
  solver_screen_close(opt, 0);
}

}  // namespace
}  // namespace mox
