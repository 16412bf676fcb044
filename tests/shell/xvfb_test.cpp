// The SDL back end in a real X server (Xvfb): moxboot starts the chain in
// its window, through the title screen (moxintro) to the menu (moxmenu);
// a screenshot of the X screen, taken from outside with xwd once the menu is
// up, is compared with the headless screenshot of the same menu. The X shots
// of the title and the menu are kept as build/tests/xvfb_title.png and
// build/tests/xvfb_menu.png to be looked at.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/shell/shell_fixture.h"

namespace mox {
namespace {

using namespace shell_fixture;

bool have(const char* program) { return access(program, X_OK) == 0; }

std::uint32_t be32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at]) << 24 | static_cast<unsigned char>(b[at + 1]) << 16 |
                                    static_cast<unsigned char>(b[at + 2]) << 8 | static_cast<unsigned char>(b[at + 3]));
}

// The pixels (0xRRGGBB) of an X window dump of a 24-bit TrueColor screen
// with 32 bits a pixel; empty for anything else.
std::vector<std::uint32_t> read_xwd(const std::string& b, int& width, int& height) {
  if (b.size() < 100) return {};
  const std::uint32_t header = be32(b, 0), version = be32(b, 4), bpp = be32(b, 44);
  width = static_cast<int>(be32(b, 16));
  height = static_cast<int>(be32(b, 20));
  const std::uint32_t byte_order = be32(b, 28), line = be32(b, 48), colours = be32(b, 76);
  const std::size_t start = header + colours * 12;
  if (version != 7 || bpp != 32 || b.size() < start + static_cast<std::size_t>(line) * height) return {};
  std::vector<std::uint32_t> px(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::size_t at = start + static_cast<std::size_t>(y) * line + static_cast<std::size_t>(x) * 4;
      const std::uint32_t v = byte_order == 0 ? (static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
                                                 static_cast<unsigned char>(b[at + 2]) << 16)
                                              : be32(b, at);
      px[static_cast<std::size_t>(y) * width + x] = v & 0xFFFFFF;
    }
  return px;
}

void write_png(const std::string& path, const std::vector<std::uint32_t>& px) {
  std::vector<unsigned char> rgb(px.size() * 3);
  for (std::size_t i = 0; i < px.size(); ++i) {
    rgb[3 * i] = static_cast<unsigned char>(px[i] >> 16);
    rgb[3 * i + 1] = static_cast<unsigned char>(px[i] >> 8);
    rgb[3 * i + 2] = static_cast<unsigned char>(px[i]);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 640;
  image.height = 400;
  image.format = PNG_FORMAT_RGB;
  (void)png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
}

// A child with standard output into `out` (or /dev/null) and the settings.
pid_t start(const std::vector<std::string>& argv, const std::string& out,
            const std::vector<std::string>& env, int keep_fd = -1) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int o = open(out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(o, 1);
    if (keep_fd < 0) dup2(o, 2);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(121);
  }
  return pid;
}

// SIGKILL: SDL turns SIGTERM into a quit event, which the programs ignore
// (they end only through their own menus).
void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

TEST(SdlUnderXvfb, MenuWindowShowsWhatTheHeadlessScreenShows) {
  if (!have("/usr/bin/Xvfb") || !have("/usr/bin/xwd")) GTEST_SKIP() << "Xvfb or xwd missing (scripts/install-deps.sh installs them)";
  program_dir pd("xvfb");
  pd.copy({"moxboot", "moxintro", "moxmenu", "komafnt.ft2", "sujifnt.ft1", "sysdef.mac", "title.wb"});

  // The X server picks a free display and writes its number on a pipe.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t xvfb = start({"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "640x400x24",
                            "-nolisten", "tcp"},
                           "", {}, fds[1]);
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb did not start";
  const std::string display = "DISPLAY=:" + number;

  const std::vector<std::string> env = {display, "MOXSCREEN=sdl", "SDL_VIDEODRIVER=x11", "MOXSCRIPT_STATE=", "MOXDB="};
  // The menu headless first, to know what the window must show.
  const std::string shot = pd.dir + "/headless.png";
  const run_result r = run(pd.bin() + "moxboot", pd.dir, {}, "wait 6000\nshot " + shot + "\n");
  EXPECT_EQ(r.code, 125);
  const std::vector<std::uint32_t> headless = read_png(shot);
  ASSERT_EQ(headless.size(), 640u * 400u);

  const pid_t chain = start({pd.bin() + "moxboot"}, pd.dir + "/sdl.log", env);
  // The X screen now, as 640 x 400 pixels, also written as a PNG.
  auto x_shot = [&](const char* png) {
    const std::string dump = pd.dir + "/screen.xwd";
    const pid_t xwd = start({"/usr/bin/xwd", "-root", "-silent"}, dump, {display});
    int status = 0;
    waitpid(xwd, &status, 0);
    int w = 0, h = 0;
    std::vector<std::uint32_t> px = read_xwd(read_file(dump), w, h);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || w != 640 || h != 400) px.clear();
    else write_png(std::string(MOX_BIN_DIR) + "/../tests/" + png, px);
    return px;
  };
  // The pixels that differ from the headless menu, leaving out its pointer
  // (619, 23; hot spot 7, 0): in the window the pointer follows the X
  // server's, so one more pointer image of 16 x 16 may differ.
  struct difference {
    int count = 0, x1 = 640, y1 = 400, x2 = -1, y2 = -1;
    bool one_pointer() const { return count == 0 || (x2 - x1 < 16 && y2 - y1 < 16); }
  };
  auto differ = [&](const std::vector<std::uint32_t>& px) {
    difference d;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 640; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * 640 + x;
        if (headless[i] == px[i] || (x >= 612 && x < 628 && y >= 23 && y < 39)) continue;
        ++d.count;
        d.x1 = std::min(d.x1, x);
        d.y1 = std::min(d.y1, y);
        d.x2 = std::max(d.x2, x);
        d.y2 = std::max(d.y2, y);
      }
    return d;
  };
  // Real time: shots every half second, first until the title's frame (white,
  // a third down) shows, then until the menu does.
  bool title_seen = false;
  std::vector<std::uint32_t> x_screen;
  for (int i = 0; i < 60 && !title_seen; ++i) {
    usleep(250000);
    const std::vector<std::uint32_t> px = x_shot("xvfb_title.png");
    title_seen = px.size() == 640u * 400u && px[((400 - 150) / 3) * 640 + 320] == 0xFFFFFFu;
  }
  difference last;
  for (int i = 0; i < 60; ++i) {
    usleep(500000);
    x_screen = x_shot("xvfb_menu.png");
    if (x_screen.size() != 640u * 400u) continue;
    last = differ(x_screen);
    if (last.one_pointer()) break;
  }
  stop(chain);
  stop(xvfb);
  EXPECT_TRUE(title_seen) << read_file(pd.dir + "/sdl.log");
  ASSERT_EQ(x_screen.size(), 640u * 400u) << read_file(pd.dir + "/sdl.log");
  EXPECT_TRUE(last.one_pointer()) << last.count << " pixels differ in " << last.x1 << "," << last.y1 << " - "
                                  << last.x2 << "," << last.y2;
}

}  // namespace
}  // namespace mox
