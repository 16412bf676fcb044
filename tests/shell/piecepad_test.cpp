// piecepad end to end: the real program run headless from a copy of the
// program directory, driven by an input script; what it writes into its
// komafnt.ft2 is checked against a model of the editing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/script.h"
#include "tests/shell/shell_fixture.h"

namespace mox {
namespace {

using namespace shell_fixture;

// Script lines of the glyph dialog: side, kind and face by their cells'
// centres, then 設定.
std::string choose(int side, int kind, int face) {
  std::string s;
  if (side >= 0) s += "click L " + std::to_string(200 + 80 * side) + " 88\n";
  if (kind >= 0) s += "click L " + std::to_string(200 + 80 * (kind % 4)) + " " + (kind < 4 ? "120" : "136") + "\n";
  if (face >= 0) s += "click L " + std::to_string(360 + 80 * face) + " 88\n";
  return s + "click L 200 168\n";
}

// A click on grid cell (c, r), at its centre unless x or y are given.
std::string grid_click(int c, int r) {
  return "click L " + std::to_string(244 + 8 * c) + " " + std::to_string(74 + 8 * r) + "\n";
}

struct Piecepad : ::testing::Test {
  program_dir pd{"piecepad"};
  std::string original = read_file(kBin + "komafnt.ft2");
  void SetUp() override { pd.copy({"piecepad", "komafnt.ft2", "kmfont.wb"}); }
  run_result edit(const std::vector<std::string>& args, const std::string& script) {
    return run(pd.bin() + "piecepad", pd.dir, args, script);
  }
  std::string font() const { return read_file(pd.bin() + "komafnt.ft2"); }
};

// Load 飛 of the first player, paint two cells (one by the narrow click
// area's first column), turn, shift up with a long press, save: exactly
// that record changes, to the model's picture.
TEST_F(Piecepad, PaintTurnShiftSaveChangesOneRecord) {
  const std::string script = click_cell(0) + choose(0, 1, 0) + click_cell(9) + grid_click(5, 3) +
                             "click L 260 75\n"     // column 2, row 0
                             "click L 250 100\n"    // column 1: outside the click area
                             "click L 540 100\n" +  // column 37: outside too
                             click_cell(3) +
                             "move 520 8\npress L\nwait 400\nrelease L\n" +  // one shift, held long
                             click_cell(1) + choose(-1, -1, -1) + click_cell(15);
  const run_result r = edit({"3", "20", "20", "10"}, script);
  ASSERT_EQ(r.code, 0) << r.err;
  glyph_pixels g = decode_glyph(record_of(original, 3, 0, 1, 0), 4);
  const int body = 1, clear = 3;  // Komaclr and Banclr of mode 3
  g[3][5] = body;
  g[0][2] = body;
  glyph_pixels turned(39, std::vector<int>(39));
  for (int y = 0; y < 39; ++y)
    for (int x = 0; x < 39; ++x) turned[y][x] = g[38 - y][38 - x];
  glyph_pixels want(39, std::vector<int>(39, clear));
  for (int y = 0; y < 38; ++y) want[y] = turned[y + 1];

  const std::string now = font();
  ASSERT_EQ(now.size(), original.size());
  const std::size_t at = record_offset(3, 0, 1, 0), size = record_bytes(3);
  EXPECT_EQ(now.substr(0, at), original.substr(0, at));
  EXPECT_EQ(now.substr(at + size), original.substr(at + size));
  EXPECT_EQ(now.substr(at, 4), original.substr(at, 4));  // 39 x 39
  EXPECT_EQ(decode_glyph(now.substr(at, size), 4), want);
}

// In every colour mode, loading a glyph and saving it leaves the file as it
// was, even when the preview held other pixels before the load (a cell of
// the glyph's transparent surround painted first).
TEST_F(Piecepad, LoadThenSaveLeavesTheFileIdentical) {
  for (int mode = 0; mode < 4; ++mode) {
    const std::string script = click_cell(9) + grid_click(20, 0) + grid_click(2, 38) +
                               click_cell(0) + choose(1, 7, 1) + click_cell(1) +
                               choose(-1, -1, -1) + click_cell(15);
    const run_result r = edit({std::to_string(mode), "20", "20", "10"}, script);
    ASSERT_EQ(r.code, 0) << mode << r.err;
    EXPECT_TRUE(font() == original) << "mode " << mode;
  }
}

// A glyph carried from sixteen colours to eight digital ones keeps its
// roles: saved into the new mode's section it is that mode's own picture.
TEST_F(Piecepad, TransferKeepsTheRoles) {
  const std::string script = click_cell(0) + choose(0, 1, 1) + click_cell(4) +
                             "click L 280 88\nclick L 200 120\n" +  // 8/8色, 設定
                             click_cell(1) + choose(-1, -1, -1) + "text " + pd.dir + "/t.txt\n" +
                             click_cell(15);
  ASSERT_EQ(edit({"3", "20", "20", "10"}, script).code, 0);
  EXPECT_TRUE(font() == original);
  EXPECT_NE(utf8_to_sjis(read_file(pd.dir + "/t.txt")).find("モード：8/8色"), std::string::npos);
}

TEST_F(Piecepad, ImportPaintsTheTopLeftOfThePicture) {
  struct {
    const char* what;
    int w, h;
  } cases[] = {{"16 x 16", 16, 16}, {"48 x 48", 48, 48}};
  for (const auto& c : cases) {
    write_file(pd.bin() + "komafnt.ft2", original);
    // A picture with a set bit where x + 2y is a multiple of 3.
    std::string wb = {static_cast<char>(c.w), 0, static_cast<char>(c.h), 0};
    for (int y = 0; y < c.h; ++y)
      for (int b = 0; b < (c.w + 7) / 8; ++b) {
        unsigned char byte = 0;
        for (int bit = 0; bit < 8; ++bit)
          if ((b * 8 + bit + 2 * y) % 3 == 0) byte |= 0x80 >> bit;
        wb += static_cast<char>(byte);
      }
    write_file(pd.bin() + "kmfont.wb", wb);
    const std::string script = click_cell(0) + choose(0, 0, 0) + click_cell(5) + click_cell(1) +
                               choose(-1, -1, -1) + click_cell(15);
    ASSERT_EQ(edit({"2", "20", "20", "10"}, script).code, 0) << c.what;
    glyph_pixels want = decode_glyph(record_of(original, 2, 0, 0, 0), 3);
    for (int y = 0; y < std::min(c.h, 39); ++y)
      for (int x = 0; x < std::min(c.w, 39); ++x) want[y][x] = (x + 2 * y) % 3 == 0 ? 1 : 3;
    EXPECT_EQ(decode_glyph(record_of(font(), 2, 0, 0, 0), 3), want) << c.what;
  }
}

// Messages: a piece not fully chosen, and a kmfont.wb whose size is
// refused; the file is not written in either case.
TEST_F(Piecepad, RefusalsShowTheirMessages) {
  write_file(pd.bin() + "kmfont.wb", std::string("\x00\x00\x10\x00", 4) + std::string(32, '\xFF'));
  const std::string t1 = pd.dir + "/t1.txt", t2 = pd.dir + "/t2.txt";
  const std::string script = click_cell(1) + choose(0, -1, 1) + "wait 500\ntext " + t1 + "\n" +
                             "wait 2000\n" + click_cell(5) + "wait 500\ntext " + t2 + "\n" +
                             "wait 2000\n" + click_cell(15);
  ASSERT_EQ(edit({"1", "20", "20", "10"}, script).code, 0);
  EXPECT_TRUE(font() == original);
  const std::string dump1 = utf8_to_sjis(read_file(t1)), dump2 = utf8_to_sjis(read_file(t2));
  EXPECT_NE(dump1.find("駒種 を選択してください"), std::string::npos) << dump1;
  EXPECT_EQ(dump1.find("先後 "), std::string::npos) << dump1;
  EXPECT_NE(dump2.find("kmfont.wb が不正です。"), std::string::npos) << dump2;
}

// A colour tool chosen twice is dropped: the grid click after it only shows
// the cell's coordinates.
TEST_F(Piecepad, ToolChosenTwiceLeavesNoPaintingColour) {
  const std::string t = pd.dir + "/t.txt";
  const std::string script = click_cell(0) + choose(0, 2, 0) + click_cell(8) + click_cell(8) +
                             grid_click(20, 20) + "text " + t + "\n" + click_cell(1) + choose(-1, -1, -1) +
                             click_cell(15);
  ASSERT_EQ(edit({"3", "20", "20", "10"}, script).code, 0);
  EXPECT_TRUE(font() == original);
  const std::string dump = utf8_to_sjis(read_file(t));
  EXPECT_NE(dump.find("21:21"), std::string::npos) << dump;
}

// Without a mouse driver the editor says so and ends; with the return flag
// it goes back to the menu.
TEST_F(Piecepad, NoMouseDriver) {
  pd.stub("moxmenu");
  const std::string t = pd.dir + "/t.txt";
  const run_result r = run(pd.bin() + "piecepad", pd.dir, {"1", "20", "20", "10", "1"},
                           "wait 1000\ntext " + t + "\n", {"MOXHW=nomouse"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(utf8_to_sjis(read_file(t)).find("マウスのデバイスドライバーが組み込まれていません"), std::string::npos);
  EXPECT_EQ(read_file(pd.dir + "/moxmenu.args"), "1\n20\n20\n10\nMOXDB=\n");
}

TEST_F(Piecepad, CommandLine) {
  run_result r = edit({"3", "20", "20"}, "");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "起動エラーです。\n");
  // With the return flag the menu is started with the four numbers.
  pd.stub("moxmenu");
  r = edit({"2", "30", "15", "7", "1"}, click_cell(15));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(pd.dir + "/moxmenu.args"), "2\n30\n15\n7\nMOXDB=\n");
  // Without the menu program the error is told under the editor's name.
  std::remove((pd.bin() + "moxmenu").c_str());
  r = edit({"2", "30", "15", "7", "1"}, click_cell(15));
  EXPECT_EQ(r.code, 127);
  EXPECT_NE(r.err.find("piecepad: "), std::string::npos) << r.err;
}

}  // namespace
}  // namespace mox
