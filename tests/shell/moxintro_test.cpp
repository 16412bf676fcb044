// moxintro: the measured settings from their timings, and the real program
// run headless from a copy of the program directory: its arguments, the
// title picture on the screen while the piece slides, the speed measured on
// the machine's clock, what it passes to the menu, and its failures.
#include "shell/moxintro/intro.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/shell/shell_fixture.h"

namespace mox {
namespace {

using namespace shell_fixture;

TEST(IntroMeasure, SpeedAndSenseFromSeconds) {
  struct {
    int seconds, speed, sense;
  } cases[] = {{0, 100, 105}, {1, 80, 105}, {2, 40, 50}, {4, 20, 22}, {10, 8, 6}, {81, 0, -4}};
  for (const auto& c : cases) {
    EXPECT_EQ(intro_speed(c.seconds), c.speed) << c.seconds;
    EXPECT_EQ(intro_sense(c.seconds), c.sense) << c.seconds;
  }
}

struct Moxintro : ::testing::Test {
  program_dir pd{"moxintro"};
  void SetUp() override {
    pd.copy({"moxintro", "komafnt.ft2", "sujifnt.ft1", "title.wb"});
    pd.stub("moxmenu");
  }
  run_result intro(const std::vector<std::string>& args, const std::string& script = "",
                   const std::vector<std::string>& env = {}) {
    std::remove((pd.dir + "/moxmenu.args").c_str());
    return run(pd.bin() + "moxintro", pd.dir, args, script, env);
  }
  std::string menu_args() const { return read_file(pd.dir + "/moxmenu.args"); }
};

TEST_F(Moxintro, WrongArgumentsAreRefused) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"4", "1"}, {"2", "x"}, {"-1", "0"}, {"2", "1", "3"}, {"2"}, {}}) {
    const run_result r = intro(args);
    EXPECT_EQ(r.code, 1) << args.size();
    EXPECT_EQ(r.err, "起動エラーです。\n");
    EXPECT_EQ(menu_args(), "");
  }
}

// The slide's time follows Dspcounter on the machine's clock: 240 frames
// of Dspcounter wait-port writes of 0.6 us each.
TEST_F(Moxintro, SpeedIsMeasuredOnTheClock) {
  struct {
    int dspcounter, speed;
  } cases[] = {{0, 100}, {10000, 80}, {30000, 20}};
  for (const auto& c : cases) {
    write_file(pd.bin() + "sysdef.mac", "Colormode=2;\r\nDspcounter=" + std::to_string(c.dspcounter) + ";\r\n");
    const run_result r = intro({"2", "0"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "speed=" + std::to_string(c.speed) + " sense=105\n") << c.dspcounter;
    EXPECT_EQ(menu_args(), "");
  }
}

// The menu gets the measured speed, the measured sense only when the file
// set none, and the file's Dspcounter or 0.
TEST_F(Moxintro, MenuGetsTheFourNumbers) {
  struct {
    const char* sysdef;
    const char* mode;
    const char* numbers;
  } cases[] = {
      {"Colormode=2;\r\n", "2", "2\n105\n100\n0\n"},
      {"Colormode=2;\r\nM_sense=30;\r\nKomaspeed=55;\r\nDspcounter=10000;\r\n", "2", "2\n30\n80\n10000\n"},
      {"Colormode=1;\r\nM_sense=30;\r\n", "2", "2\n105\n100\n0\n"},  // another mode: the file is not taken
  };
  for (const auto& c : cases) {
    write_file(pd.bin() + "sysdef.mac", c.sysdef);
    const run_result r = intro({c.mode, "1"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(menu_args(), c.numbers + std::string("MOXDB=\n")) << c.sysdef;
  }
}

// While the king slides, the screen shows the title picture centred
// across and a third down, white on black, and the piece on its row.
TEST_F(Moxintro, TitleIsDrawnWhileThePieceSlides) {
  write_file(pd.bin() + "sysdef.mac", "Colormode=3;\r\nDspcounter=30000;\r\n");
  const std::string shot = pd.dir + "/title.png";
  ASSERT_EQ(intro({"3", "0"}, "wait 2500\nshot " + shot + "\n").code, 0);
  const std::vector<std::uint32_t> px = read_png(shot);
  ASSERT_EQ(px.size(), 640u * 400u);
  const std::string title = read_file(kBin + "title.wb");
  const int w = 440, h = 150, x0 = (640 - w) / 2, y0 = (400 - h) / 3;
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool set = (static_cast<unsigned char>(title[4 + y * 55 + x / 8]) >> (7 - x % 8)) & 1;
      wrong += px[(y0 + y) * 640 + x0 + x] != (set ? 0xFFFFFFu : 0u);
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(px[(y0 - 1) * 640 + x0], 0u);  // nothing above the picture
  int piece = 0, piece_left = 640;
  for (int x = 40; x < 360; ++x)
    if (px[256 * 640 + x] != 0u) {
      ++piece;
      piece_left = std::min(piece_left, x);
    }
  EXPECT_GT(piece, 20);            // a piece is on the row
  EXPECT_GT(piece_left, 60);       // and has left its start
  EXPECT_LT(piece_left, 300);      // but not reached its end
}

TEST_F(Moxintro, TitleFailuresAreToldAfterTheScreenCloses) {
  struct {
    const char* what;
    std::string bytes;  // of title.wb; "-" for none
    std::string told;
  } cases[] = {
      {"missing", "-", "タイトルファイル " + pd.bin() + "title.wb がありません。\n"},
      {"no width", std::string(1, '\x01'), "タイトルファイルリードエラー(sx)\n"},
      {"no height", std::string("\x08\x00\x01", 3), "タイトルファイルリードエラー(sy)\n"},
      {"empty", std::string("\x00\x00\x10\x00", 4), "タイトルファイルの大きさが正しくありません(0x16)\n"},
      {"too wide", std::string("\x90\x02\x10\x00", 4) + std::string(16 * 82, '\xFF'),
       "タイトルファイルの大きさが正しくありません(656x16)\n"},
      {"short rows", std::string("\x10\x00\x10\x00", 4) + std::string(31, '\xFF'), "タイトルファイルリードエラー\n"},
  };
  for (const auto& c : cases) {
    std::remove((pd.bin() + "title.wb").c_str());
    if (c.bytes != "-") write_file(pd.bin() + "title.wb", c.bytes);
    const run_result r = intro({"3", "1"});
    EXPECT_EQ(r.code, 0) << c.what;
    EXPECT_EQ(r.err, c.told) << c.what;
    EXPECT_EQ(menu_args(), "") << c.what;
  }
}

TEST_F(Moxintro, StartUpFailures) {
  run_result r = intro({"3", "1"}, "", {"MOXHW=nomouse"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(menu_args(), "");
  std::remove((pd.bin() + "sujifnt.ft1").c_str());
  r = intro({"3", "1"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(menu_args(), "");
}

}  // namespace
}  // namespace mox
