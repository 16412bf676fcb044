// komafnt.ft2 as the piece editor uses it: the check before use, one record
// written at its place with the colour mode's record size, and the file
// written whole or not at all.
#include "shell/piecepad/piece_file.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstring>

#include "tests/shell/shell_fixture.h"

namespace mox {
namespace {

using namespace shell_fixture;

struct PieceFile : ::testing::Test {
  program_dir pd{"piece_file"};
  std::string font = pd.bin() + "komafnt.ft2";
  std::string original = read_file(kBin + "komafnt.ft2");
  void SetUp() override { pd.copy({"komafnt.ft2"}); }
};

// Each colour mode: the record of one piece is replaced at its offset by
// exactly the mode's record size; every other byte stays.
TEST_F(PieceFile, SaveChangesOneRecordOfTheModesSize) {
  struct {
    int mode, side, kind, face;
    std::size_t offset, size;
  } cases[] = {
      {0, 1, 7, 1, 31 * 199, 199},
      {1, 0, 0, 0, 6368, 589},
      {2, 0, 1, 1, 28750, 589},  // the first player's promoted rook
      {3, 1, 4, 0, 44064 + 17 * 784, 784},
  };
  for (const auto& c : cases) {
    write_file(font, original);
    unsigned char record[kGlyphSlotBytes];
    std::memset(record, 0xA5, sizeof record);
    ASSERT_EQ(piece_file_save(font, c.mode, c.side, c.kind, c.face, record), piece_file_status::ok)
        << c.mode;
    const std::string now = read_file(font);
    ASSERT_EQ(now.size(), original.size());
    std::size_t first = now.size(), last = 0;
    for (std::size_t i = 0; i < now.size(); ++i)
      if (now[i] != original[i]) {
        first = std::min(first, i);
        last = i;
      }
    EXPECT_EQ(now.substr(c.offset, c.size), std::string(c.size, '\xA5')) << c.mode;
    EXPECT_GE(first, c.offset) << c.mode;
    EXPECT_LT(last, c.offset + c.size) << c.mode;
    EXPECT_EQ(now.substr(0, c.offset), original.substr(0, c.offset)) << c.mode;
    EXPECT_EQ(now.substr(c.offset + c.size), original.substr(c.offset + c.size)) << c.mode;
  }
}

// A font of another size is neither loaded nor written; a missing one is
// reported as missing.
TEST_F(PieceFile, WrongSizeOrMissingFontIsNotUsed) {
  for (std::size_t size : {std::size_t{0}, std::size_t{69151}, std::size_t{69153}, std::size_t{100}}) {
    const std::string bytes = size <= original.size() ? original.substr(0, size)
                                                      : original + std::string(size - original.size(), 'x');
    write_file(font, bytes);
    EXPECT_EQ(piece_file_check(font), piece_file_status::wrong_size) << size;
    static glyph_store glyphs;
    std::memset(&glyphs, 0x5A, sizeof glyphs);
    EXPECT_EQ(piece_file_load(font, 3, glyphs), piece_file_status::wrong_size) << size;
    EXPECT_EQ(glyphs.slot[0][0][0][0], 0x5A) << size;
    unsigned char record[kGlyphSlotBytes] = {};
    EXPECT_EQ(piece_file_save(font, 3, 0, 0, 0, record), piece_file_status::wrong_size) << size;
    EXPECT_EQ(read_file(font), bytes) << size;
  }
  std::remove(font.c_str());
  unsigned char record[kGlyphSlotBytes] = {};
  EXPECT_EQ(piece_file_check(font), piece_file_status::missing);
  EXPECT_EQ(piece_file_save(font, 1, 0, 0, 0, record), piece_file_status::missing);
  EXPECT_FALSE(exists(font));
}

// When the new file cannot be made (a directory the user may not write),
// the font keeps every byte and nothing is left beside it.
TEST_F(PieceFile, FailedWriteLeavesTheFontWhole) {
  ASSERT_EQ(chmod(pd.dir.c_str(), 0755), 0);
  ASSERT_EQ(chmod(pd.bin().c_str(), 0555), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    unsigned char record[kGlyphSlotBytes] = {};
    _exit(piece_file_save(font, 2, 0, 1, 1, record) == piece_file_status::write_failed ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  chmod(pd.bin().c_str(), 0755);
  EXPECT_EQ(read_file(font), original);
  int entries = 0;
  DIR* d = opendir(pd.bin().c_str());
  while (dirent* e = readdir(d)) entries += e->d_name[0] != '.';
  closedir(d);
  EXPECT_EQ(entries, 1);
}

// The file is rewritten through a new file: one that is being read keeps
// its old bytes, and the file's permission bits survive.
TEST_F(PieceFile, SaveReplacesTheFileAndKeepsItsMode) {
  ASSERT_EQ(chmod(font.c_str(), 0640), 0);
  const int reader = open(font.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  unsigned char record[kGlyphSlotBytes];
  std::memset(record, 0x33, sizeof record);
  ASSERT_EQ(piece_file_save(font, 0, 0, 0, 0, record), piece_file_status::ok);
  char first[4] = {};
  ASSERT_EQ(pread(reader, first, 4, 0), 4);
  close(reader);
  EXPECT_EQ(std::string(first, 4), original.substr(0, 4));
  EXPECT_EQ(read_file(font).substr(0, 199), std::string(199, '\x33'));
  struct stat st;
  ASSERT_EQ(stat(font.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
}  // namespace mox
