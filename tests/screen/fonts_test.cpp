// The generated font files read back through the loader in every colour
// mode, the loader's failures, and the board geometry.
#include "screen/board_geometry.h"
#include "screen/fonts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace mox {
namespace {

const std::string kBin = std::string(MOX_BIN_DIR) + "/";

std::vector<unsigned char> slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
}

// The palette entry of pixel (x, y) of a glyph with the given planes.
int pixel(const unsigned char* glyph, int planes, int x, int y) {
  int width = glyph[0] | (glyph[1] << 8);
  int row_bytes = (width + 7) / 8;
  int v = 0;
  for (int p = 0; p < planes; ++p) {
    unsigned char byte = glyph[4 + (y * planes + p) * row_bytes + x / 8];
    v |= ((byte >> (7 - x % 8)) & 1) << p;
  }
  return v;
}

TEST(FontFiles, SizesAndSectionOffsets) {
  EXPECT_EQ(slurp(kBin + "komafnt.ft2").size(), kPieceFontBytes);
  EXPECT_EQ(slurp(kBin + "sujifnt.ft1").size(), kDigitFontBytes);
  const std::int64_t offsets[] = {0, 6368, 25216, 44064};
  const std::size_t sizes[] = {199, 589, 589, 784};
  for (int m = 0; m < 4; ++m) {
    EXPECT_EQ(piece_font_offset(m), offsets[m]);
    EXPECT_EQ(piece_glyph_bytes(m), sizes[m]);
  }
  EXPECT_EQ(piece_font_offset(6), 25216);
  EXPECT_EQ(piece_font_offset(-1), 44064);
  // The second player's promoted 飛 of mode 2: record 7 at 29339.
  EXPECT_EQ(piece_font_offset(2) + 7 * 589, 29339);
}

class FontLoad : public ::testing::TestWithParam<int> {};

// Every mode: each slot holds its record of the file, the glyphs are 39x39,
// the corner (outside the pentagon) is that mode's transparent Banclr
// entry, the second player's glyph is the first's turned by 180 degrees,
// and the sixteen pictures of one side are all different.
TEST_P(FontLoad, ReadsTheModesSectionIntoEverySlot) {
  const int mode = GetParam();
  const int planes = mode == 0 ? 1 : mode == 3 ? 4 : 3;
  const int transparent = mode == 0 ? 0 : 3;
  auto glyphs = std::make_unique<glyph_store>();
  auto digits = std::make_unique<digit_store>();
  std::memset(glyphs.get(), 0xAB, sizeof(glyph_store));
  char message[kStartupMessageBytes] = "untouched";
  ASSERT_EQ(scr_load_fonts_from(kBin.c_str(), mode, *glyphs, *digits, message), 0);
  EXPECT_STREQ(message, "untouched");

  const std::vector<unsigned char> file = slurp(kBin + "komafnt.ft2");
  const std::size_t size = piece_glyph_bytes(mode);
  for (int kind = 0; kind < 8; ++kind) {
    for (int face = 0; face < 2; ++face) {
      for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(kind * 4 + face * 2 + side);
        const unsigned char* g = glyphs->slot[side][kind][face];
        std::size_t at = static_cast<std::size_t>(piece_font_offset(mode)) +
                         static_cast<std::size_t>(kind * 4 + face * 2 + side) * size;
        EXPECT_EQ(std::memcmp(g, file.data() + at, size), 0);
        if (size < kGlyphSlotBytes) {
          EXPECT_EQ(g[size], 0xAB);  // the rest of the slot is untouched
        }
        EXPECT_EQ(g[0] | (g[1] << 8), 39);
        EXPECT_EQ(g[2] | (g[3] << 8), 39);
        EXPECT_EQ(pixel(g, planes, 0, 0), transparent);
        EXPECT_EQ(pixel(g, planes, 38, 38), transparent);
        EXPECT_EQ(piece_glyph(*glyphs, side * 100 + kind * 10 + face), g);
      }
      const unsigned char* up = glyphs->slot[0][kind][face];
      const unsigned char* down = glyphs->slot[1][kind][face];
      for (int y = 0; y < 39; ++y)
        for (int x = 0; x < 39; ++x)
          ASSERT_EQ(pixel(up, planes, x, y), pixel(down, planes, 38 - x, 38 - y)) << x << "," << y;
    }
  }
  // 玉 and 金 have no promoted face; the fourteen real faces all differ.
  std::vector<const unsigned char*> faces;
  for (int kind = 0; kind < 8; ++kind) {
    faces.push_back(glyphs->slot[0][kind][0]);
    if (kind != 0 && kind != 3) faces.push_back(glyphs->slot[0][kind][1]);
  }
  ASSERT_EQ(faces.size(), 14u);
  for (std::size_t i = 0; i < faces.size(); ++i)
    for (std::size_t j = i + 1; j < faces.size(); ++j)
      EXPECT_NE(std::memcmp(faces[i], faces[j], size), 0) << i << " " << j;

  const std::vector<unsigned char> dfile = slurp(kBin + "sujifnt.ft1");
  for (int d = 0; d < 10; ++d) {
    for (int set = 0; set < 2; ++set) {
      SCOPED_TRACE(d * 2 + set);
      EXPECT_EQ(std::memcmp(digits->slot[set][d], dfile.data() + (d * 2 + set) * 36, 36), 0);
      EXPECT_EQ(digits->slot[set][d][0], 16);
      EXPECT_EQ(digits->slot[set][d][2], 16);
    }
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        ASSERT_EQ(pixel(digits->slot[0][d], 1, x, y), pixel(digits->slot[1][d], 1, 15 - x, 15 - y));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryMode, FontLoad, ::testing::Values(0, 1, 2, 3));

class FontDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/moxfontXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = std::string(tmpl) + "/";
  }
  void TearDown() override {
    std::remove((dir_ + "komafnt.ft2").c_str());
    std::remove((dir_ + "sujifnt.ft1").c_str());
    rmdir(dir_.c_str());
  }
  void put(const char* name, const std::vector<unsigned char>& bytes) {
    std::ofstream out(dir_ + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::string dir_;
};

TEST_F(FontDir, MissingFilesAndTheirMessages) {
  auto glyphs = std::make_unique<glyph_store>();
  auto digits = std::make_unique<digit_store>();
  char message[kStartupMessageBytes] = "";
  // Both missing: the digit font's message wins.
  EXPECT_EQ(scr_load_fonts_from(dir_.c_str(), 3, *glyphs, *digits, message), 2);
  EXPECT_STREQ(message, "数字フォントファイルが有りません");

  // Only the piece font missing: the digits still load.
  put("sujifnt.ft1", slurp(kBin + "sujifnt.ft1"));
  std::memset(digits.get(), 0, sizeof(digit_store));
  message[0] = '\0';
  EXPECT_EQ(scr_load_fonts_from(dir_.c_str(), 3, *glyphs, *digits, message), 2);
  EXPECT_STREQ(message, "駒フォントファイルが有りません");
  EXPECT_EQ(digits->slot[1][9][0], 16);

  // Only the digit font missing.
  std::remove((dir_ + "sujifnt.ft1").c_str());
  put("komafnt.ft2", slurp(kBin + "komafnt.ft2"));
  message[0] = '\0';
  EXPECT_EQ(scr_load_fonts_from(dir_.c_str(), 3, *glyphs, *digits, message), 2);
  EXPECT_STREQ(message, "数字フォントファイルが有りません");
}

TEST_F(FontDir, ShortFileLeavesTheRestOfTheSlots) {
  std::vector<unsigned char> piece = slurp(kBin + "komafnt.ft2");
  // Mode 1 section cut in the middle of record 5 (kind 1, face 0, side 1).
  piece.resize(static_cast<std::size_t>(piece_font_offset(1)) + 5 * 589 + 100);
  put("komafnt.ft2", piece);
  std::vector<unsigned char> digit = slurp(kBin + "sujifnt.ft1");
  digit.resize(36 * 3);  // digit 0 of both sets, digit 1 of set 0
  put("sujifnt.ft1", digit);

  auto glyphs = std::make_unique<glyph_store>();
  auto digits = std::make_unique<digit_store>();
  std::memset(glyphs.get(), 0xCD, sizeof(glyph_store));
  std::memset(digits.get(), 0xCD, sizeof(digit_store));
  char message[kStartupMessageBytes] = "";
  EXPECT_EQ(scr_load_fonts_from(dir_.c_str(), 1, *glyphs, *digits, message), 0);
  const unsigned char* section = piece.data() + piece_font_offset(1);
  EXPECT_EQ(std::memcmp(glyphs->slot[0][1][0], section + 4 * 589, 589), 0);
  EXPECT_EQ(std::memcmp(glyphs->slot[1][1][0], section + 5 * 589, 100), 0);  // as far as it goes
  EXPECT_EQ(glyphs->slot[1][1][0][100], 0xCD);
  EXPECT_EQ(glyphs->slot[0][1][1][0], 0xCD);
  EXPECT_EQ(glyphs->slot[1][7][1][0], 0xCD);
  EXPECT_EQ(digits->slot[0][1][0], 16);
  EXPECT_EQ(digits->slot[1][1][0], 0xCD);
}

// Font files are only read, so an install the user cannot write loads.
TEST_F(FontDir, ReadOnlyFilesLoad) {
  put("komafnt.ft2", slurp(kBin + "komafnt.ft2"));
  put("sujifnt.ft1", slurp(kBin + "sujifnt.ft1"));
  ASSERT_EQ(chmod((dir_ + "komafnt.ft2").c_str(), 0444), 0);
  ASSERT_EQ(chmod((dir_ + "sujifnt.ft1").c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    static glyph_store glyphs;
    static digit_store digits;
    char message[kStartupMessageBytes] = "";
    int rc = scr_load_fonts_from(dir_.c_str(), 3, glyphs, digits, message);
    _exit(rc == 0 && glyphs.slot[1][7][1][0] == 39 && digits.slot[1][9][0] == 16 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PieceGlyph, CodesOutsideThePiecesGiveNothing) {
  static glyph_store store;
  EXPECT_EQ(piece_glyph(store, 171), store.slot[1][7][1]);
  EXPECT_EQ(piece_glyph(store, 0), store.slot[0][0][0]);
  EXPECT_EQ(piece_glyph(store, -1), nullptr);
  EXPECT_EQ(piece_glyph(store, 200), nullptr);
  EXPECT_EQ(piece_glyph(store, 12), nullptr);
}

TEST(BoardGeometry, NamedPoints) {
  int x = -7, y = -7, a = 0, b = 0;
  place_to_pixel(7, 6, kPlaceSquare, x, y);
  EXPECT_EQ(x, 220);
  EXPECT_EQ(y, 236);
  EXPECT_EQ(pixel_to_place(240, 250, a, b), kPlaceSquare);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 6);
  EXPECT_EQ(pixel_to_place(620, 20, a, b), kPlaceBox);
  EXPECT_EQ(pixel_to_place(520, 230, a, b), kPlaceStand);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(pixel_to_place(100, 200, a, b), kPlaceStand);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(pixel_to_place(140, 100, a, b), kPlaceNone);
  EXPECT_EQ(pixel_to_place(300, 36, a, b), kPlaceNone);
  EXPECT_EQ(pixel_to_place(0, 0, a, b), kPlaceNone);
  EXPECT_EQ(pixel_to_place(639, 399, a, b), kPlaceNone);
}

TEST(BoardGeometry, PlaceToPixelEdgesTable) {
  struct {
    int a, b, place, x, y;
  } cases[] = {
      {1, 1, kPlaceSquare, 460, 36},
      {9, 9, kPlaceSquare, 140, 356},
      {17, 2, kPlaceSquare, 220, 76},   // file taken mod 10
      {5, 0, kPlaceStand, 551, 278},
      {9, 0, kPlaceStand, 591, 335},
      {0, 0, kPlaceStand, 511, 221},    // out-of-range slot taken as 1
      {10, 1, kPlaceStand, 89, 172},
      {9, 1, kPlaceStand, 9, 58},
      {1, 2, kPlaceStand, 0, 0},        // a bad side gives 0, 0
      {1, -1, kPlaceStand, 0, 0},
      {3, 3, kPlaceBox, 608, 17},
      {3, 3, 7, 0, 0},
      {3, 3, -1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << "," << c.b << "," << c.place);
    int x = -7, y = -7;
    place_to_pixel(c.a, c.b, c.place, x, y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

// Every pixel of a square but its top and left border lines maps back to the
// square; every stand slot maps back from the point the keyboard pointer
// uses (top-left + 14, 18), and the first player's slots from every pixel of
// their 40x57 cell.
TEST(BoardGeometry, RoundTripOverEverySquareAndSlot) {
  for (int file = 1; file <= 9; ++file) {
    for (int rank = 1; rank <= 9; ++rank) {
      int x0, y0;
      place_to_pixel(file, rank, kPlaceSquare, x0, y0);
      for (int dy = 1; dy < 40; ++dy) {
        for (int dx = 1; dx < 40; ++dx) {
          int a = 0, b = 0;
          ASSERT_EQ(pixel_to_place(x0 + dx, y0 + dy, a, b), kPlaceSquare) << file << rank;
          ASSERT_EQ(a, file);
          ASSERT_EQ(b, rank);
        }
      }
    }
  }
  for (int side = 0; side < 2; ++side) {
    for (int slot = 1; slot <= 9; ++slot) {
      SCOPED_TRACE(testing::Message() << "side " << side << " slot " << slot);
      int x0, y0, a = 0, b = -1;
      place_to_pixel(slot, side, kPlaceStand, x0, y0);
      ASSERT_EQ(pixel_to_place(x0 + 14, y0 + 18, a, b), kPlaceStand);
      EXPECT_EQ(a, slot);
      EXPECT_EQ(b, side);
      if (side == 0) {
        for (int dy = 0; dy < 57; ++dy) {
          for (int dx = 0; dx < 40; ++dx) {
            ASSERT_EQ(pixel_to_place(x0 + dx, y0 + dy, a, b), kPlaceStand);
            ASSERT_EQ(a, slot);
            ASSERT_EQ(b, 0);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace mox
