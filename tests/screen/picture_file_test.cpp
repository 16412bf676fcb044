// The generated pictures title.wb and kmfont.wb read back through the
// one-plane picture reader, and the reader's refusal of damaged files.
#include "screen/picture_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "screen/fonts.h"

namespace mox {
namespace {

const std::string kBin = std::string(MOX_BIN_DIR) + "/";

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads a generated picture of the program directory and checks its size
// and that the file holds exactly the header and the rows.
void read_generated(picture_block& p, const std::string& name, int w, int h) {
  ASSERT_EQ(p.read((kBin + name).c_str()), picture_status::ok) << name;
  EXPECT_EQ(p.width(), w) << name;
  EXPECT_EQ(p.height(), h) << name;
  EXPECT_EQ(slurp(kBin + name).size(), 4u + static_cast<std::size_t>((w + 7) / 8 * h)) << name;
}

TEST(Pictures, TitleReadsBackWithItsFrame) {
  picture_block title;
  read_generated(title, "title.wb", 440, 150);
  ASSERT_NE(title.block(), nullptr);
  EXPECT_EQ(title.block_bytes(), 4u + 55u * 150u);
  EXPECT_EQ(title.block()[0] | title.block()[1] << 8, 440);  // the block is an image block
  // The outer frame runs round the edge; inside the frame but off the text
  // the picture is empty; the name's strokes fill part of its band.
  for (int x : {0, 100, 439}) EXPECT_TRUE(title.pixel(x, 0)) << x;
  for (int y : {0, 100, 149}) EXPECT_TRUE(title.pixel(439, y)) << y;
  EXPECT_FALSE(title.pixel(20, 20));
  int lit = 0;
  for (int y = 22; y < 86; ++y)
    for (int x = 60; x < 380; ++x) lit += title.pixel(x, y) ? 1 : 0;
  EXPECT_GT(lit, 1000);
  EXPECT_LT(lit, 64 * 320 / 2);
  EXPECT_FALSE(title.pixel(440, 0));  // outside the picture
}

// The silhouette is the piece body of the piece font: exactly the pixels of
// a first player's glyph that are not transparent (mode 3, Banclr 3).
TEST(Pictures, SilhouetteIsThePieceFontsBody) {
  picture_block body;
  read_generated(body, "kmfont.wb", 39, 39);
  const std::string font = slurp(kBin + "komafnt.ft2");
  ASSERT_EQ(font.size(), kPieceFontBytes);
  const std::size_t record = static_cast<std::size_t>(piece_font_offset(3)) + 7 * 4 * 784;  // 歩
  int body_pixels = 0;
  for (int y = 0; y < 39; ++y) {
    for (int x = 0; x < 39; ++x) {
      int v = 0;
      for (int k = 0; k < 4; ++k)
        v |= ((static_cast<unsigned char>(font[record + 4 + (y * 4 + k) * 5 + x / 8]) >>
               (7 - x % 8)) & 1) << k;
      EXPECT_EQ(body.pixel(x, y), v != 3) << x << "," << y;
      body_pixels += v != 3;
    }
  }
  EXPECT_GT(body_pixels, 600);
}

class PictureDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/picture_file.XXXXXX";
    dir_ = mkdtemp(tmpl);
    dir_ += "/";
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string put(const std::string& bytes) {
    const std::string path = dir_ + "p.wb";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string dir_;
};

std::string header(int w, int h) {
  return {static_cast<char>(w & 255), static_cast<char>(w >> 8), static_cast<char>(h & 255),
          static_cast<char>(h >> 8)};
}

TEST_F(PictureDir, DamagedFilesAreRefused) {
  struct {
    const char* what;
    std::string bytes;
    picture_status status;
  } cases[] = {
      {"one byte", std::string(1, '\x10'), picture_status::no_width},
      {"three bytes", std::string("\x10\x00\x10", 3), picture_status::no_height},
      {"width 0", header(0, 10) + std::string(10, '\xFF'), picture_status::bad_size},
      {"height 0", header(8, 0), picture_status::bad_size},
      {"wider than the screen", header(641, 1) + std::string(81, '\xFF'), picture_status::bad_size},
      {"taller than the screen", header(8, 401) + std::string(401, '\xFF'), picture_status::bad_size},
      {"a huge header", header(65535, 65535), picture_status::bad_size},
      {"rows cut short", header(16, 4) + std::string(7, '\xFF'), picture_status::short_rows},
  };
  for (const auto& c : cases) {
    picture_block p;
    EXPECT_EQ(p.read(put(c.bytes).c_str()), c.status) << c.what;
    EXPECT_EQ(p.block(), nullptr) << c.what;
    EXPECT_FALSE(p.pixel(0, 0)) << c.what;
  }
  picture_block p;
  EXPECT_EQ(p.read((dir_ + "none.wb").c_str()), picture_status::missing);
}

// The largest picture the screen holds is read, with its pixels in place.
TEST_F(PictureDir, WholeScreenPictureReads) {
  std::string rows(80 * 400, '\0');
  rows[0] = '\x80';                 // (0, 0)
  rows[80 * 399 + 79] = '\x01';     // (639, 399)
  picture_block p;
  ASSERT_EQ(p.read(put(header(640, 400) + rows).c_str()), picture_status::ok);
  EXPECT_TRUE(p.pixel(0, 0));
  EXPECT_FALSE(p.pixel(1, 0));
  EXPECT_TRUE(p.pixel(639, 399));
  EXPECT_FALSE(p.pixel(638, 399));
}

// Pictures are opened read-only: a file the user may not write still reads.
TEST_F(PictureDir, ReadOnlyFileReads) {
  const std::string path = put(header(9, 2) + std::string("\xFF\x80\x00\x00", 4));
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // As a user who may not write the file (root could write any file).
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    picture_block p;
    _exit(p.read(path.c_str()) == picture_status::ok && p.pixel(8, 0) && !p.pixel(8, 1) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace mox
