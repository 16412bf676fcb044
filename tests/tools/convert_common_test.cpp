// The converters' shared pieces in-process: the path splitter, the pattern
// match and the file search over a scratch directory, the DOS text-mode line
// reader, the moves played on the converter's board, and the game result.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/board_ops.h"
#include "tests/tools/tool_run.h"
#include "tools/convert_common/converted_game.h"
#include "tools/convert_common/file_search.h"
#include "tools/convert_common/text_lines.h"

namespace mox::testing {
namespace {

TEST(SplitDir, DriveDirectoryAndFileParts) {
  struct row {
    const char* path;
    const char* dir;
    const char* file;
    int flags;
  } rows[] = {
      {"game.txt", "", "game.txt", kSplitFile},
      {"a/b/*.kif", "a/b/", "*.kif", kSplitDir | kSplitFile},
      {"a\\b/c\\x.txt", "a\\b/c\\", "x.txt", kSplitDir | kSplitFile},
      {"c:*.txt", "c:", "*.txt", kSplitDrive | kSplitFile},
      {"c:\\db\\", "c:\\db\\", "", kSplitDrive | kSplitDir},
      {"..", "..\\", "", kSplitDir},
      {"sub/.", "sub/.\\", "", kSplitDir},
      {"", "", "", 0},
      // 表 is 95 5C: its trail byte is no separator.
      {"dir/表.txt", "dir/", "表.txt", kSplitDir | kSplitFile},
      {"表\\x.txt", "表\\", "x.txt", kSplitDir | kSplitFile},
  };
  for (const row& r : rows) {
    std::string dir = "junk", file = "junk";
    EXPECT_EQ(split_dir(r.path, &dir, &file), r.flags) << r.path;
    EXPECT_EQ(dir, r.dir) << r.path;
    EXPECT_EQ(file, r.file) << r.path;
  }
  EXPECT_EQ(split_dir("x/y", nullptr, nullptr), kSplitDir | kSplitFile);
}

TEST(PatternMatch, CaseBlindWildcardsAsDosHadThem) {
  struct row {
    const char* pattern;
    const char* name;
    bool match;
  } rows[] = {
      {"*.kif", "game.KIF", true},   {"*.KIF", "game.kif", true},
      {"*.kif", "game.kif.bak", false}, {"g?me.txt", "GAME.TXT", true},
      {"g?me.txt", "gme.txt", false}, {"*", "anything", true},
      {"*.*", "noext", true},         {"a*.*", "abc", true},
      {"a*.*", "bcd", false},         {"*.scm", "MOXDB_A.SCM", true},
      {"MOXDB_?.scm", "MOXDB_AB.scm", false}, {"*", ".hidden", false},
      {".*", ".hidden", true},        {"*a*b*", "xxaxxbxx", true},
      {"*a*b*", "xxbxxaxx", false},
      // A double-byte character is one character for "?" and is compared
      // exactly: ア (83 41) and its neighbour in the case fold (83 61, ヂ)
      // are different.
      {"?.txt", "表.txt", true},      {"??.txt", "表.txt", false},
      {"ア*", "アイ", true},          {"ア*", "ヂイ", false},
  };
  for (const row& r : rows) {
    EXPECT_EQ(pattern_match(r.pattern, r.name), r.match) << r.pattern << " " << r.name;
  }
}

class FileSearch : public ::testing::Test {
 protected:
  scratch_db dir;  // a scratch directory (the schemas in it do no harm)
  void touch(const std::string& name) { write_text_file(dir.path(name), "x"); }
  std::vector<std::string> all(const std::string& pattern, int* code = nullptr) {
    std::vector<std::string> out;
    file_search s;
    std::string name;
    int st = find_first(pattern.c_str(), &s, &name);
    if (code != nullptr) *code = st;
    for (; st == 0; st = find_next(&s, &name)) out.push_back(s.dir + name);
    return out;
  }
};

TEST_F(FileSearch, RegularFilesInSortedOrderWithTheDirectoryInFront) {
  for (const char* n : {"b.txt", "A.TXT", "c.txt", "c.txt.old", ".d.txt"}) touch(n);
  ASSERT_EQ(mkdir(dir.path("sub.txt").c_str(), 0700), 0);  // a directory: never a match
  ASSERT_EQ(symlink(dir.path("b.txt").c_str(), dir.path("link.txt").c_str()), 0);
  std::string d = dir.dir + "/";
  EXPECT_EQ(all(d + "*.txt"),
            (std::vector<std::string>{d + "A.TXT", d + "b.txt", d + "c.txt", d + "link.txt"}));
  // Without wildcards the name is taken as it is: exactly that file.
  int code = 0;
  EXPECT_EQ(all(d + "b.txt"), std::vector<std::string>{d + "b.txt"});
  EXPECT_TRUE(all(d + "B.TXT", &code).empty());
  EXPECT_EQ(code, kDosFileNotFound);
  EXPECT_TRUE(all(d + "sub.txt", &code).empty());
  EXPECT_EQ(code, kDosFileNotFound);
  EXPECT_TRUE(all(d + "*.kif", &code).empty());
  EXPECT_EQ(code, kDosNoMoreFiles);
  EXPECT_TRUE(all(d + "missing/*.txt", &code).empty());
  EXPECT_EQ(code, kDosPathNotFound);
  // A relative pattern searches the current directory and gives bare names.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(dir.dir.c_str()), 0);
  std::vector<std::string> relative = all("?.txt");
  ASSERT_EQ(chdir(here), 0);
  EXPECT_EQ(relative, (std::vector<std::string>{"A.TXT", "b.txt", "c.txt"}));
}

// Lines of bytes as read_text_line gives them.
std::vector<std::string> read_lines(const std::string& bytes, std::vector<bool>* long_flags) {
  std::FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  line_reader r;
  r.file = f;
  std::vector<std::string> out;
  std::string line;
  bool too_long = false;
  while (read_text_line(&r, &line, &too_long)) {
    out.push_back(line);
    long_flags->push_back(too_long);
  }
  std::fclose(f);
  return out;
}

TEST(TextLines, DosTextModeLineEndsAndTheEndByte) {
  std::vector<bool> flags;
  EXPECT_EQ(read_lines("a\r\nb\n\r\nc", &flags), (std::vector<std::string>{"a", "b", "", "c"}));
  flags.clear();
  EXPECT_EQ(read_lines("a\r\nb\x1A\r\nc\r\n", &flags), (std::vector<std::string>{"a", "b"}));
  flags.clear();
  EXPECT_EQ(read_lines("\x1A" "a\n", &flags), std::vector<std::string>{});
  flags.clear();
  EXPECT_EQ(read_lines("x\ry\n", &flags), std::vector<std::string>{"x\ry"});
}

TEST(TextLines, ALongLineIsCutOnceAndNeverSplit) {
  // 254 bytes, then a double-byte character across the 255th byte, then a
  // tail that would look like a move line if it became a line of its own.
  std::string head(254, 'x');
  std::string bytes = head + "表" + "7677\r\nMAKE\r\n";
  std::vector<bool> flags;
  std::vector<std::string> lines = read_lines(bytes, &flags);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], head);  // the character is not cut in half
  EXPECT_TRUE(flags[0]);
  EXPECT_EQ(lines[1], "MAKE");
  EXPECT_FALSE(flags[1]);
  flags.clear();
  lines = read_lines(std::string(255, 'y') + "\n", &flags);
  EXPECT_EQ(lines[0].size(), 255u);
  EXPECT_FALSE(flags[0]);
}

TEST(TextLines, FindCountsWholeCharacters) {
  // ア is 83 41 ("A" as trail byte), 表 is 95 5C ("\" as trail byte).
  EXPECT_EQ(sjis_find("アA", "A"), 2u);
  EXPECT_EQ(sjis_find("表\\", "\\"), 2u);
  EXPECT_EQ(sjis_find("表", "\\"), std::string::npos);
  EXPECT_EQ(sjis_find("第1期千日手", "千日手"), 5u);
}

TEST(ConvertedMove, OnlyTheSideToMoveMovesItsOwnPieces) {
  struct row {
    int from, to;
    bool promote;
    int kind;
    const char* csa;  // nullptr: refused
  } rows[] = {
      {77, 76, false, -1, "+7776FU"},
      {76, 75, false, -1, nullptr},   // empty origin
      {33, 34, false, -1, nullptr},   // the second player's pawn
      {69, 58, true, -1, nullptr},    // a gold cannot promote
      {59, 58, true, -1, nullptr},    // nor a king
      {88, 79, false, -1, nullptr},   // onto the mover's own silver
      {0, 55, false, kBishop, "+0055KA"},
      {0, 77, false, kPawn, nullptr}, // a drop onto a piece
      // Taking the opponent's bishop and promoting (the path between is the
      // record's business, not the converter's).
      {88, 22, true, -1, "+8822UM"},
  };
  for (const row& r : rows) {
    board_array b;
    converted_board_start(b);
    std::string csa;
    board_array before = b;
    bool ok = play_converted_move(b, r.from, r.to, r.promote, r.kind, &csa);
    EXPECT_EQ(ok, r.csa != nullptr) << r.from << "-" << r.to;
    if (ok) {
      EXPECT_EQ(csa, r.csa);
      EXPECT_EQ(b.w[kSideToMoveWord], 1);
    } else {
      for (int i = 0; i < kBoardWords; ++i) ASSERT_EQ(b.w[i], before.w[i]) << "changed " << i;
    }
  }
  // A promoted piece cannot promote again; the second player's moves get "-".
  board_array b;
  converted_board_start(b);
  std::string csa;
  ASSERT_TRUE(play_converted_move(b, 88, 22, true, -1, &csa));
  ASSERT_TRUE(play_converted_move(b, 31, 22, false, -1, &csa));
  EXPECT_EQ(csa, "-3122GI");
  EXPECT_EQ(b.w[22], make_piece(1, kSilver, 0));
  EXPECT_EQ(b.w[31], kNoPiece);
  ASSERT_TRUE(play_converted_move(b, 0, 45, false, kBishop, &csa));
  EXPECT_EQ(csa, "+0045KA");
  ASSERT_TRUE(play_converted_move(b, 0, 55, false, kBishop, &csa));
  EXPECT_EQ(csa, "-0055KA");
  ASSERT_TRUE(play_converted_move(b, 45, 23, true, -1, &csa));
  EXPECT_EQ(csa, "+4523UM");
  ASSERT_TRUE(play_converted_move(b, 41, 32, false, -1, &csa));
  EXPECT_FALSE(play_converted_move(b, 23, 12, true, -1, &csa));
  ASSERT_TRUE(play_converted_move(b, 23, 12, false, -1, &csa));
  EXPECT_EQ(csa, "+2312UM");
}

TEST(GameResult, TheLastLineDecides) {
  struct row {
    std::vector<std::string> lines;
    const char* result;
    const char* last;  // the last line afterwards
  } rows[] = {
      {{"N+a", "+7776FU", "%TORYO"}, "先手勝", "%TORYO"},
      {{"N+a", "+7776FU", "-3334FU", "%TORYO"}, "後手勝", "%TORYO"},
      {{"+7776FU", "%CHUDAN"}, "中断", "%CHUDAN"},
      {{"'棋戦名:第1期千日手戦", "+7776FU", "%JISHOGI"}, "千日手", "%SENNICHITE"},
      {{"+7776FU", "'注釈:千日手です", "%JISHOGI"}, "千日手", "%SENNICHITE"},
      {{"'注釈:千日手です", "+7776FU", "%JISHOGI"}, "持将棋", "%JISHOGI"},
      {{"'戦型:千日手", "+7776FU", "%JISHOGI"}, "持将棋", "%JISHOGI"},
      {{"+7776FU"}, "", "+7776FU"},
  };
  for (row& r : rows) {
    line_list list;
    list.lines = r.lines;
    EXPECT_EQ(txt_result(&list, count_moves(list)), r.result) << r.lines.back();
    EXPECT_EQ(list.lines.back(), r.last);
  }
  line_list list;
  list.lines = {"PI\n+", "+7776FU", "-3334FU", "'注釈:x", "+", "-12", "%TORYO"};
  EXPECT_EQ(count_moves(list), 2);
}

}  // namespace
}  // namespace mox::testing
