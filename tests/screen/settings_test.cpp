// The settings block: sysdef.mac entry reading, colour defaults, the order of
// the sources at start-up, the shipped file and the palette values.
#include "screen/settings.h"

#include "engine/memory_block.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace mox {
namespace {

class Sysdef : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/moxsysdefXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
    path_ = dir_ + "sysdef.mac";
  }
  void TearDown() override {
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }
  void write(const std::string& text) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << text;
  }
  // A block with every word 1000 + index, so that any change shows.
  static settings marked() {
    settings s{};
    for (int i = 0; i < kSettingsWords; ++i) settings_word(s, i) = static_cast<std::int16_t>(1000 + i);
    return s;
  }
  std::string dir_, path_;
};

TEST(SettingsKeys, TableOrderAndWords) {
  EXPECT_STREQ(settings_key(0), "Colormode=");
  EXPECT_STREQ(settings_key(8), "Komaclr=");
  EXPECT_STREQ(settings_key(36), "Banframe=");
  EXPECT_STREQ(settings_key(49), "Sujiclr=");
  EXPECT_STREQ(settings_key(66), "Backframe=");
  EXPECT_STREQ(settings_key(84), "Winmjclr=");
  EXPECT_EQ(settings_key(85), nullptr);
  EXPECT_EQ(settings_key(-1), nullptr);
  settings s{};
  s.Komafcgreen = 77;
  s.Winmjclr = 5;
  EXPECT_EQ(settings_word(s, 15), 77);
  EXPECT_EQ(settings_word(s, 84), 5);
}

// Each case: file text, the word looked at, the value it must have after
// reading (1000 + index means unchanged).
struct entry_case {
  const char* text;
  int word;
  int expected;
};

TEST_F(Sysdef, EntryRulesTable) {
  const entry_case cases[] = {
      {"Komaclr=4;", 8, 4},
      {"comment Komaclr=4;", 8, 4},                 // text before the key is ignored
      {"Komaclr=4;Komaclr=6;", 8, 6},               // the later entry wins
      {"Komaclr=5 ;", 8, 0},                        // a trailing blank gives 0
      {"Komaclr=-5;", 8, -5},
      {"Komaclr=;", 8, 1008},                       // an empty value changes nothing
      {"Komaclr=5", 8, 1008},                       // no ';' at the end of the file
      {"Komaclr=\n5;", 8, 1008},                    // the newline drops the key
      {"Komaclr=7\r\n;", 8, 1008},                  // the key line has no ';'
      {"Komaclr=7;\r\n", 8, 7},                     // CR LF after the ';' is harmless
      {"M_beep=1 Komaspeed=8;", 3, 8},              // the first key in table order decides
      {"M_beep=1 Komaspeed=8;", 4, 1004},
      {"Komaclr=x12;", 8, 12},                      // text in front of the digits ignored
      {"Komaclr=12-;", 8, 0},
      {"Komaclr=99999;", 8, static_cast<std::int16_t>(99999)},  // wraps as 16 bits
      {"", 8, 1008},
      {"Banfcclr=9;", 24, 1024},                    // Banclr= is not inside Banfcclr=
      {"Banfcclr=9;", 28, 9},
  };
  for (const entry_case& c : cases) {
    SCOPED_TRACE(c.text);
    write(c.text);
    settings s = marked();
    EXPECT_EQ(sysdef_read(path_.c_str(), s), 0);
    EXPECT_EQ(settings_word(s, c.word), c.expected);
  }
}

TEST_F(Sysdef, OverlongEntryIsDroppedUpToItsSemicolon) {
  // 199 bytes of entry fit with the end mark; 200 do not.
  std::string fits = "Komaclr=" + std::string(199 - 8 - 2, ' ') + "42";
  ASSERT_EQ(fits.size(), 199u);
  write(fits + ";");
  settings s = marked();
  EXPECT_EQ(sysdef_read(path_.c_str(), s), 0);
  EXPECT_EQ(s.Komaclr, 42);

  std::string too_long = "Komaclr=" + std::string(200 - 8 - 2, ' ') + "42";
  ASSERT_EQ(too_long.size(), 200u);
  // The dropped entry's tail must not turn into an entry of its own, and the
  // entry after it is read normally.
  write(too_long + "Komared=3;Komablue=9;");
  s = marked();
  EXPECT_EQ(sysdef_read(path_.c_str(), s), 0);
  EXPECT_EQ(s.Komaclr, 1008);
  EXPECT_EQ(s.Komared, 1009);
  EXPECT_EQ(s.Komablue, 9);

  // A very long line without any ';' is dropped as a whole, and the next
  // line starts afresh.
  write(std::string(5000, 'x') + "Komaclr=1\nKomagreen=2;");
  s = marked();
  EXPECT_EQ(sysdef_read(path_.c_str(), s), 0);
  EXPECT_EQ(s.Komaclr, 1008);
  EXPECT_EQ(s.Komagreen, 2);
}

TEST_F(Sysdef, ColormodeOfTheFile) {
  struct {
    const char* text;
    int mode;
  } cases[] = {
      {"Colormode=2;", 2},
      {"M_sense=3;\nColormode=1;Colormode=0;", 1},  // the first entry decides
      {"Colormode=;", 3},
      {"Komaclr=1;", 3},
      {"x Colormode=-1;", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write(c.text);
    EXPECT_EQ(sysdef_colormode(path_.c_str()), c.mode);
  }
  EXPECT_EQ(sysdef_colormode((dir_ + "absent.mac").c_str()), 3);
  settings s = marked();
  EXPECT_EQ(sysdef_read((dir_ + "absent.mac").c_str(), s), -1);
  EXPECT_EQ(s.Komaclr, 1008);
}

TEST(SysdefDefaults, EveryModeWritesItsColoursOnly) {
  // mode, then Komaclr/red/blue/green, Banclr, Daifcclr, Winmjclr, M_screen
  struct {
    int mode;
    int koma[4];
    int ban, daifc, winmj, m_screen;
  } cases[] = {
      {0, {7, 15, 15, 15}, 0, 7, 7, 0},
      {1, {6, 15, 0, 15}, 3, 7, 0, 2},
      {2, {1, 15, 0, 15}, 3, 3, 0, 2},
      {3, {1, 15, 0, 13}, 3, 14, 0, 2},
      {7, {1, 15, 0, 13}, 3, 14, 0, 2},   // modulo 4
      {-3, {6, 15, 0, 15}, 3, 7, 0, 2},   // non-negative modulo 4: 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    settings s{};
    s.Colormode = static_cast<std::int16_t>(c.mode);
    s.M_sense = 11;
    s.M_beep = 12;
    s.Komaspeed = 13;
    s.Dspcounter = 14;
    EXPECT_EQ(sysdef_default_colors(s), 0);
    EXPECT_EQ(s.Komaclr, c.koma[0]);
    EXPECT_EQ(s.Komared, c.koma[1]);
    EXPECT_EQ(s.Komablue, c.koma[2]);
    EXPECT_EQ(s.Komagreen, c.koma[3]);
    EXPECT_EQ(s.Banclr, c.ban);
    EXPECT_EQ(s.Daifcclr, c.daifc);
    EXPECT_EQ(s.Winmjclr, c.winmj);
    EXPECT_EQ(s.M_screen, c.m_screen);
    EXPECT_EQ(s.Brack, 0);
    EXPECT_EQ(s.White, 7);
    EXPECT_EQ(s.Colormode, c.mode);
    EXPECT_EQ(s.M_sense, 11);
    EXPECT_EQ(s.M_beep, 12);
    EXPECT_EQ(s.Komaspeed, 13);
    EXPECT_EQ(s.Dspcounter, 14);
  }
}

// Start-up order: start values, the file's mode, the first argument, the
// mode's defaults, the file applied only in the file's own mode.
TEST_F(Sysdef, SourceOrderTable) {
  struct {
    const char* file;  // nullptr: no file
    std::vector<const char*> args;
    int mode, m_sense, komaclr, winbkclr;
  } cases[] = {
      {"Colormode=2;M_sense=30;", {"prog"}, 2, 30, 1, 6},
      {"Colormode=2;M_sense=30;", {"prog", "3"}, 3, 20, 1, 9},
      {"Colormode=2;M_sense=30;", {"prog", "2"}, 2, 30, 1, 6},
      {"Colormode=1;Komaclr=5;", {"prog"}, 1, 20, 5, 7},
      {"Komaclr=5;", {"prog"}, 3, 20, 5, 9},             // no mode entry: 3, file applied
      {"Komaclr=5;", {"prog", "0"}, 0, 20, 7, 0},        // another mode: file ignored
      {"Komaclr=5;Colormode=1;", {"prog"}, 1, 20, 5, 7},
      {nullptr, {"prog"}, 3, 20, 1, 9},
      {nullptr, {"prog", "1"}, 1, 20, 6, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(no file)");
    SCOPED_TRACE(c.args.size());
    if (c.file != nullptr) {
      write(c.file);
    } else {
      std::remove(path_.c_str());
    }
    settings s{};
    s.M_sense = 20;
    s.Komaspeed = 20;
    s.Dspcounter = 10;
    EXPECT_EQ(sysdef_load_from(dir_.c_str(), static_cast<int>(c.args.size()), c.args.data(), s), 0);
    EXPECT_EQ(s.Colormode, c.mode);
    EXPECT_EQ(s.M_sense, c.m_sense);
    EXPECT_EQ(s.Komaclr, c.komaclr);
    EXPECT_EQ(s.Winbkclr, c.winbkclr);
    EXPECT_EQ(s.Komaspeed, 20);
    EXPECT_EQ(s.Dspcounter, 10);
  }
}

// The file is only read: an install that the user cannot write still gives
// its settings. Run in a child without root's override of file modes.
TEST_F(Sysdef, ReadOnlyFileIsRead) {
  write("Colormode=1;Komaclr=5;");
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    settings s{};
    s.M_sense = 20;
    const char* args[] = {"prog"};
    (void)sysdef_load_from(dir_.c_str(), 1, args, s);
    _exit(s.Colormode == 1 && s.Komaclr == 5 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SysdefShipped, SetsEveryKeyToTheModeThreeDefaults) {
  const std::string path = std::string(MOX_BIN_DIR) + "/sysdef.mac";
  settings s{};
  for (int i = 0; i < kSettingsWords; ++i) settings_word(s, i) = -999;
  ASSERT_EQ(sysdef_read(path.c_str(), s), 0);
  settings expected{};
  expected.Colormode = 3;
  ASSERT_EQ(sysdef_default_colors(expected), 0);
  expected.M_sense = 20;
  expected.M_beep = 0;
  expected.Komaspeed = 20;
  expected.Dspcounter = 10;
  for (int i = 0; i < kSettingsWords; ++i) {
    SCOPED_TRACE(settings_key(i));
    EXPECT_EQ(settings_word(s, i), settings_word(expected, i));
  }
  EXPECT_EQ(sysdef_colormode(path.c_str()), 3);
}

TEST(SysdefShipped, IsShiftJisText) {
  std::ifstream in(std::string(MOX_BIN_DIR) + "/sysdef.mac", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  // "設定" in Shift-JIS (the literal is compiled to Shift-JIS) appears; its
  // UTF-8 form does not.
  EXPECT_NE(bytes.find("設定"), std::string::npos);
  EXPECT_EQ(bytes.find("\xE8\xA8\xAD"), std::string::npos);
}

TEST(ProgramDir, ComesFromTheExecutableNotTheArguments) {
  char* dir = sys_progdir();
  ASSERT_NE(dir, nullptr);
  std::string d = dir;
  dos_free(dir);
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d.back(), '/');
  // The test binary lives in the build's tests/ folder, wherever it is run from.
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  std::string e = exe;
  EXPECT_EQ(d, e.substr(0, e.rfind('/') + 1));
  EXPECT_GE(dos_block_bytes(d.size() + 1), 3u);
}

// A program started under a misleading argv[0] (a DOS-style path that does
// not exist) from another directory still finds its own directory and the
// sysdef.mac in it, not the one of the current directory.
TEST(ProgramDir, FoundThroughTheExecutableWhateverArgvZeroSays) {
  char tmpl[] = "/tmp/moxprogdirXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string root = tmpl;
  const std::string install = root + "/install/";
  const std::string cwd = root + "/work/";
  ASSERT_EQ(mkdir(install.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(cwd.c_str(), 0755), 0);
  {
    std::ifstream in(MOX_PROGDIR_PROBE, std::ios::binary);
    std::ofstream out(install + "probe", std::ios::binary);
    out << in.rdbuf();
    ASSERT_TRUE(out.good());
  }
  ASSERT_EQ(chmod((install + "probe").c_str(), 0755), 0);
  std::ofstream(install + "sysdef.mac", std::ios::binary) << "Colormode=1;";
  std::ofstream(cwd + "sysdef.mac", std::ios::binary) << "Colormode=2;";
  const std::string report = root + "/report.txt";

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    FILE* out = std::freopen(report.c_str(), "w", stdout);
    if (out == nullptr || chdir(cwd.c_str()) != 0) _exit(3);
    const std::string exe = install + "probe";
    char arg0[] = "A:\\SYS\\GAME.EXE";
    char* args[] = {arg0, nullptr};
    execv(exe.c_str(), args);
    _exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(report);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "progdir=" + install + "\nkept=" + install + "\nmode=1\n");

  for (const char* f : {"install/probe", "install/sysdef.mac", "work/sysdef.mac", "report.txt"})
    std::remove((root + "/" + f).c_str());
  rmdir(install.c_str());
  rmdir(cwd.c_str());
  rmdir(root.c_str());
}

TEST(ScrColorValue, ModesTable) {
  struct {
    int mode, blue, red, green, value;
  } cases[] = {
      {3, 1, 2, 3, 0x321},
      {2, 15, 15, 15, 0xFFF},
      {2, 17, -1, 16, 0x0F1},  // intensities modulo 16, never negative
      {1, 8, 0, 0, 1},
      {1, 7, 15, 8, 6},
      {1, 15, 15, 15, 7},
      {0, 0, 0, 1, 7},
      {0, 0, 0, 0, 0},
      {0, 16, 32, 0, 0},       // all multiples of 16: no intensity
      {-1, 3, 0, 0, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(scr_color_value(c.mode, c.blue, c.red, c.green), c.value);
  }
}

}  // namespace
}  // namespace mox
