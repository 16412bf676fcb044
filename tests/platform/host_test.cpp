// The two hosts, through a small program on the machine started with its own
// environment: a headless run driven by a script that ends with "script
// ended", status 125 and the MOXSHOT screenshot; a script that carries on
// across execv; and the SDL window under the offscreen video driver.
#include <gtest/gtest.h>

#include <png.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct run_result {
  int status = -1;  // exit status, or -1 when it did not exit
  std::string out, err;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Host : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/moxhostXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    for (const char* f : {"script", "out", "err", "shot.png", "mid.png", "text.txt"})
      std::remove((dir_ + "/" + f).c_str());
    rmdir(dir_.c_str());
  }

  std::string path(const char* name) const { return dir_ + "/" + name; }

  void write_script(const std::string& text) {
    std::ofstream(path("script"), std::ios::binary) << text;
  }

  // Runs the probe with the current environment minus every MOX and SDL
  // setting, plus `env`.
  run_result run(const std::string& mode, const std::vector<std::string>& env,
                 std::vector<std::string> args = {}) {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
      std::string v = *e;
      if (v.rfind("MOX", 0) == 0 || v.rfind("SDL_", 0) == 0) continue;
      vars.push_back(v);
    }
    vars.insert(vars.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string prog = MOX_PROBE;
    args.insert(args.begin(), mode);
    std::vector<char*> argv{prog.data()};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    run_result r;
    if (posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv.data(), envp.data()) != 0) {
      posix_spawn_file_actions_destroy(&fa);
      ADD_FAILURE() << "cannot start " << prog;
      return r;
    }
    posix_spawn_file_actions_destroy(&fa);
    int ws = 0;
    waitpid(pid, &ws, 0);
    if (WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
    r.out = read_file(path("out"));
    r.err = read_file(path("err"));
    return r;
  }

  std::string dir_;
};

// A PNG as 0xRRGGBB pixels; empty when it cannot be read or is not 640 x 400.
std::vector<std::uint32_t> read_png(const std::string& file) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return {};
  if (image.width != 640 || image.height != 400) {
    png_image_free(&image);
    return {};
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  std::vector<std::uint32_t> px(640 * 400);
  for (std::size_t i = 0; i < px.size(); ++i)
    px[i] = static_cast<std::uint32_t>(rgb[i * 3] << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2]);
  return px;
}

TEST_F(Host, HeadlessRunEndsWhenTheScriptRunsOutAndWritesTheShot) {
  write_script("# two letters, a pause, Enter\nkey ab\nwait 300\nkey <ENTER>\n");
  const run_result r = run("draw", {"MOXSCREEN=headless", "MOXSCRIPT=" + path("script"),
                                    "MOXSHOT=" + path("shot.png")});
  EXPECT_EQ(r.status, 125);
  EXPECT_EQ(r.out, "host headless\nkey 97\nkey 98\nkey 13\n");
  EXPECT_NE(r.err.find("script ended"), std::string::npos) << r.err;
  const std::vector<std::uint32_t> px = read_png(path("shot.png"));
  ASSERT_EQ(px.size(), 640u * 400u);
  EXPECT_EQ(px[120 * 640 + 150], 0xFF0000u);  // entry 2: red 15
  EXPECT_EQ(px[220 * 640 + 320], 0x00FF00u);  // entry 4: green 15
  EXPECT_EQ(px[300 * 640 + 50], 0x000000u);
  int lit = 0;  // "MOX" in the text plane's first row
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) lit += px[y * 640 + x] == 0xFFFFFFu;
  EXPECT_GT(lit, 30);
  for (int y = 16; y < 32; ++y)
    for (int x = 0; x < 24; ++x) ASSERT_EQ(px[y * 640 + x], 0u) << x << "," << y;
}

TEST_F(Host, ShotAndTextCommandsWriteWhileTheProgramRuns) {
  write_script("key a\nshot " + path("mid.png") + "\ntext " + path("text.txt") + "\n");
  const run_result r = run("draw", {"MOXSCREEN=headless", "MOXSCRIPT=" + path("script")});
  EXPECT_EQ(r.status, 125);
  EXPECT_EQ(read_png(path("mid.png")).size(), 640u * 400u);
  const std::string text = read_file(path("text.txt"));
  EXPECT_EQ(text.substr(0, 4), "MOX\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
}

TEST_F(Host, TheScriptCarriesOnAcrossExec) {
  write_script("key x\nwait 50\nkey y\n");
  const run_result r = run("relay", {"MOXSCREEN=headless", "MOXSCRIPT=" + path("script")});
  EXPECT_EQ(r.status, 125);
  EXPECT_EQ(r.out, "host headless\nkey 120\nhost headless\nkey 121\n");
}

TEST_F(Host, AProgramThatPollsTheMouseEndsWhenTheScriptRunsOut) {
  write_script("click R 10 20\nwait 1000\nkey q\ndblclick L 630 390\n");
  const run_result r = run("poll", {"MOXSCREEN=headless", "MOXSCRIPT=" + path("script"),
                                    "MOXSHOT=" + path("shot.png")});
  EXPECT_EQ(r.status, 125);
  EXPECT_EQ(r.out, "host headless\npress 1 at 10,20\nkey 113\npress 0 at 630,390\npress 0 at 630,390\n");
  EXPECT_NE(r.err.find("script ended"), std::string::npos) << r.err;
  EXPECT_EQ(read_png(path("shot.png")).size(), 640u * 400u);
}

TEST_F(Host, MoxhwChoosesTheFittedHardware) {
  EXPECT_EQ(run("hw", {"MOXSCREEN=headless"}).out, "host headless\nmouse -1 ems 0 board16 1\n");
  EXPECT_EQ(run("hw", {"MOXSCREEN=headless", "MOXHW=nomouse,noems,no16"}).out,
            "host headless\nmouse 0 ems 128 board16 0\n");
}

TEST_F(Host, AMalformedScriptIsReportedWithItsLine) {
  write_script("key a\nclick M 1 2\n");
  const run_result r = run("draw", {"MOXSCREEN=headless", "MOXSCRIPT=" + path("script")});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("line 2"), std::string::npos) << r.err;
}

TEST_F(Host, SdlWindowStartsAndDrawsUnderTheOffscreenDriver) {
  const run_result r = run("show", {"SDL_VIDEODRIVER=offscreen"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "host sdl\nat 150,120 FF0000\nat 320,220 00FF00\nat 50,300 000000\n");
}

// Under SDL every input poll takes the emulated machine's poll time, paced
// to real time, so a loop waiting for input does not spin a core; a program
// that computes and polls now and then says so and its polls go unpaced.
TEST_F(Host, ComputingProgramsPollWithoutPacingUnderSdl) {
  struct reading {
    long real_ms = -1, machine_ms = -1;
  };
  auto polls = [&](const char* computing, const char* rounds = "10000", const char* startup_ms = "0") {
    const run_result r =
        run("polls", {"SDL_VIDEODRIVER=offscreen"}, {rounds, computing, startup_ms});
    reading t;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::size_t at = r.out.find("real ");
    if (at != std::string::npos)
      std::sscanf(r.out.c_str() + at, "real %ld ms machine %ld ms", &t.real_ms, &t.machine_ms);
    return t;
  };
  // 10,000 rounds of a mouse and a keyboard poll at 50 us each: one second
  // of machine time, which the pacing makes real.
  const reading paced = polls("0");
  EXPECT_GE(paced.machine_ms, 990);
  EXPECT_GE(paced.real_ms, 900);
  // Real time that passed before the first poll (a slow start) is not made
  // up for by running the polls unpaced: half a second of machine time
  // after 300 ms of real time still takes half a second.
  const reading late = polls("0", "5000", "300");
  EXPECT_GE(late.machine_ms, 495);
  EXPECT_GE(late.real_ms, 450);
  const reading computing = polls("1");
  EXPECT_GE(computing.real_ms, 0);
  EXPECT_LT(computing.real_ms, paced.real_ms / 2);
  EXPECT_LT(computing.machine_ms, 100);
}

}  // namespace
