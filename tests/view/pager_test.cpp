// The pager and the comment editor through stub programs that record their
// arguments, environment and the file they were given, and the wait for a
// click.
#include "core/view/pager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/game_record.h"
#include "screen/windows.h"
#include "tests/view/view_fixture.h"
#include "tests/view/view_install.h"

namespace mox {
namespace {

using testing::read_text_file;
using testing::scratch_dir;
using testing::write_script;
using testing::write_text_file;

std::string u8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Sets an environment variable for one test and puts the old value back.
class env_guard {
 public:
  env_guard(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    setenv(name, value.c_str(), 1);
  }
  ~env_guard() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  env_guard(const env_guard&) = delete;
  env_guard& operator=(const env_guard&) = delete;

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

class Pager : public ::testing::Test {
 protected:
  void SetUp() override {
    view_fixture::start_board_screen();
    // A stub program: its arguments (argv[0] first) and LC_ALL into
    // record.txt, the file it was given (its last argument) into seen.txt,
    // then, when new.txt exists, that file's bytes written over it.
    stub_ = stubs_.path("stub");
    write_script(stub_,
                 "for a; do last=$a; done\n"
                 "{ printf '%s\\n' \"$0\" \"$@\"; printf 'LC_ALL=%s\\n' \"$LC_ALL\"; } > '" +
                     dir_.path("record.txt") +
                     "'\n"
                     "cp \"$last\" '" +
                     dir_.path("seen.txt") +
                     "'\n"
                     "if [ -f '" +
                     dir_.path("new.txt") + "' ]; then cp '" + dir_.path("new.txt") +
                     "' \"$last\"; fi\n"
                     "exit 0\n");
  }
  std::string record() { return read_text_file(dir_.path("record.txt")); }
  std::string seen() { return read_text_file(dir_.path("seen.txt")); }
  void editor_writes(const std::string& bytes) { write_text_file(dir_.path("new.txt"), bytes); }

  scratch_dir dir_{"moxpager dir XXXXXX"};  // the files: blanks in the directory's name
  scratch_dir stubs_{"moxstub-XXXXXX"};     // the programs, named in PAGER and EDITOR
  std::string stub_;
  env_guard locale_{"LC_ALL", "C"};
};

TEST_F(Pager, PageFileStartsThePagerWithTheFileAsOneArgument) {
  env_guard pager("PAGER", stub_ + " -R");
  const std::string file = dir_.path("kif out.mox");
  write_text_file(file, "先手７六歩\r\n");
  EXPECT_EQ(page_file(file.c_str()), 0);
  EXPECT_EQ(record(), stub_ + "\n-R\n" + file + "\nLC_ALL=C\n");
  EXPECT_EQ(seen(), "先手７六歩\r\n");
}

// Without PAGER the pager is "more", looked up in PATH.
TEST_F(Pager, DefaultPagerIsMore) {
  unsetenv("PAGER");
  std::filesystem::copy_file(stub_, stubs_.path("more"));
  env_guard path("PATH", stubs_.dir.substr(0, stubs_.dir.size() - 1) + ":" + std::getenv("PATH"));
  const std::string file = dir_.path("a.txt");
  write_text_file(file, "x");
  EXPECT_EQ(page_file(file.c_str()), 0);
  EXPECT_EQ(record(), stubs_.path("more") + "\n" + file + "\nLC_ALL=C\n");
}

// Under a UTF-8 locale the pager gets a UTF-8 copy, removed afterwards; the
// file itself keeps its bytes.
TEST_F(Pager, UnderUtf8ThePagerGetsAConvertedCopy) {
  env_guard pager("PAGER", stub_);
  env_guard locale("LC_ALL", "C.UTF-8");
  const std::string file = dir_.path("kif.mox");
  write_text_file(file, "先手７六歩\r\n");
  EXPECT_EQ(page_file(file.c_str()), 0);
  EXPECT_EQ(seen(), u8(u8"先手７六歩\r\n"));
  const std::string rec = record();
  const std::string copy =
      rec.substr(rec.find('\n') + 1, rec.find('\n', rec.find('\n') + 1) - rec.find('\n') - 1);
  EXPECT_NE(copy, file);
  EXPECT_FALSE(std::filesystem::exists(copy)) << copy;
  EXPECT_EQ(read_text_file(file), "先手７六歩\r\n");
}

TEST_F(Pager, UnreadableFileIsToldAndThePagerNotStarted) {
  env_guard pager("PAGER", stub_);
  const std::string file = dir_.path("missing.txt");
  const std::size_t log = pc98_console_log().size();
  EXPECT_EQ(page_file(file.c_str()), -1);
  EXPECT_NE(pc98_console_log().find("ファイル(" + file + ")が読めません。", log),
            std::string::npos);
  EXPECT_EQ(record(), "");
}

TEST_F(Pager, PagerThatCannotStartGivesMinusOne) {
  env_guard pager("PAGER", stubs_.path("no-pager"));
  const std::string file = dir_.path("a.txt");
  write_text_file(file, "x");
  EXPECT_EQ(page_file(file.c_str()), -1);
}

// What edit_comment gives for what the editor left in the working file.
TEST_F(Pager, EditCommentCases) {
  env_guard editor("EDITOR", stub_);
  const std::string path = dir_.path("comment.mox");
  struct {
    const char* what;
    const char* old_text;  // null: no comment
    const char* written;   // what the editor saves; null: it saves nothing
    const char* result;    // null: no comment
    bool same_pointer;     // the old text itself comes back
    int changed;
  } cases[] = {
      {"no comment, empty save", nullptr, "", nullptr, false, 0},
      {"no comment, nothing saved", nullptr, nullptr, nullptr, false, 0},
      {"unchanged text", "初手の注釈", nullptr, "初手の注釈", true, 0},
      {"saved as it was", "初手の注釈", "初手の注釈\r\n", "初手の注釈", true, 0},
      {"new comment", nullptr, "新しい注釈\n", "新しい注釈", false, 1},
      {"two lines joined", "古い", "一行目\n二行目\n", "一行目二行目", false, 1},
      {"CR LF removed", "古い", "abc\r\ndef\r\n", "abcdef", false, 1},
      {"emptied", "古い", "\r\n", nullptr, false, 1},
      {"text after ^Z dropped", nullptr,
       "abc\x1a"
       "def",
       "abc", false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir_.path("new.txt"));
    if (c.written != nullptr) editor_writes(c.written);
    char* old_text = c.old_text != nullptr ? game_text_copy(c.old_text) : nullptr;
    int changed = 0;
    char* got = edit_comment_file(path.c_str(), old_text, changed);
    EXPECT_EQ(changed, c.changed);
    if (c.result == nullptr) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got, c.result);
    }
    if (c.same_pointer) {
      EXPECT_EQ(got, old_text);
    }
    // The editor was given the working file, holding the old text.
    EXPECT_EQ(record(), stub_ + "\n" + path + "\nLC_ALL=C\n");
    EXPECT_EQ(seen(), c.old_text != nullptr ? std::string(c.old_text) + "\r\n" : "");
    std::free(got);
  }
}

// EDITOR with options; the working file in a directory with blanks stays
// one argument.
TEST_F(Pager, EditorWordsAndPathWithBlanks) {
  env_guard editor("EDITOR", stub_ + " -n  +1");
  const std::string path = dir_.path("comment.mox");
  editor_writes("x");
  int changed = 0;
  char* got = edit_comment_file(path.c_str(), nullptr, changed);
  EXPECT_EQ(record(), stub_ + "\n-n\n+1\n" + path + "\nLC_ALL=C\n");
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(got, "x");
  std::free(got);
}

// Under a UTF-8 locale the editor sees UTF-8 and what it writes comes back
// as Shift-JIS.
TEST_F(Pager, Utf8LocaleConvertsTheWorkingFileBothWays) {
  env_guard editor("EDITOR", stub_);
  env_guard locale("LC_ALL", "C.UTF-8");
  const std::string path = dir_.path("comment.mox");
  editor_writes(u8(u8"▲７六歩は定跡。\n次の手\n"));
  char* old_text = game_text_copy("初手の注釈");
  int changed = 0;
  char* got = edit_comment_file(path.c_str(), old_text, changed);
  EXPECT_EQ(seen(), u8(u8"初手の注釈\r\n"));
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(got, "▲７六歩は定跡。次の手");
  EXPECT_EQ(changed, 1);
  std::free(got);
}

// More than the comment limit is refused with a message; the old comment stays.
TEST_F(Pager, CommentOverTheLimitIsRefused) {
  env_guard editor("EDITOR", stub_);
  const std::string path = dir_.path("comment.mox");
  editor_writes(std::string(4500, 'a') + "\r\n");
  int changed = 0;
  char* got = edit_comment_file(path.c_str(), nullptr, changed);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::strlen(got), 4500u);
  EXPECT_EQ(changed, 1);
  std::free(got);

  editor_writes(std::string(2250, 'a') + "\r\n" + std::string(2251, 'b') + "\r\n");
  char* old_text = game_text_copy("古い注釈");
  changed = 0;
  const std::size_t log = pc98_console_log().size();
  got = edit_comment_file(path.c_str(), old_text, changed);
  EXPECT_EQ(got, old_text);
  EXPECT_STREQ(got, "古い注釈");
  EXPECT_EQ(changed, 0);
  EXPECT_NE(pc98_console_log().find("注釈文が4500バイトを超えています", log), std::string::npos);
  std::free(got);
}

// A link planted under the working file's name does not redirect the write.
TEST_F(Pager, PlantedLinkIsNotWrittenThrough) {
  env_guard editor("EDITOR", stub_);
  const std::string victim = dir_.path("victim.txt");
  write_text_file(victim, "precious");
  const std::string path = dir_.path("comment.mox");
  ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
  char* old_text = game_text_copy("注釈");
  int changed = 0;
  char* got = edit_comment_file(path.c_str(), old_text, changed);
  EXPECT_EQ(read_text_file(victim), "precious");
  EXPECT_EQ(seen(), "注釈\r\n");
  std::free(got);
}

// An editor that cannot be started: the error on standard error, the file
// read back as it is, so the old comment stays.
TEST_F(Pager, EditorThatCannotStartKeepsTheComment) {
  env_guard editor("EDITOR", stubs_.path("no-editor"));
  const std::string path = dir_.path("comment.mox");
  char* old_text = game_text_copy("注釈");
  int changed = 0;
  ::testing::internal::CaptureStderr();
  char* got = edit_comment_file(path.c_str(), old_text, changed);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(got, old_text);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(err, "moxhall: " + stubs_.path("no-editor") + ": No such file or directory\n");
  std::free(got);
}

// The working file cannot be written: the file-error message, the old text.
TEST_F(Pager, WorkingFileErrorKeepsTheComment) {
  env_guard editor("EDITOR", stub_);
  const std::string path = dir_.path("no such dir/comment.mox");
  char* old_text = game_text_copy("注釈");
  int changed = 0;
  const std::size_t log = pc98_console_log().size();
  char* got = edit_comment_file(path.c_str(), old_text, changed);
  EXPECT_EQ(got, old_text);
  EXPECT_EQ(changed, 0);
  EXPECT_NE(pc98_console_log().find(kCommentFileError, log), std::string::npos);
  EXPECT_EQ(record(), "") << "the editor is not started";
  std::free(got);
}

TEST(WaitClick, KeyOrButtonEndsTheWait) {
  struct {
    const char* script;
    key_code key;
  } cases[] = {{"wait 30\nkey A\n", 'A'},
               {"wait 30\nclick L 100 100\n", 0},
               {"wait 30\nclick R 100 100\n", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    view_fixture::start_board_screen(3, c.script);
    win_desc* w = win_msg_open(50, 4, nullptr);
    ASSERT_NE(w, nullptr);
    const int bells = pc98_bell_count();
    EXPECT_EQ(wait_click_in_window(w, 1, 1), c.key);
    EXPECT_EQ(pc98_bell_count(), bells + 1);
    EXPECT_EQ(pc98_mouse().left || pc98_mouse().right, false);
    EXPECT_NE(pc98_text_dump().find(u8(u8"マウス釦、または何かキーを押してください。")),
              std::string::npos);
    win_dispose(w);
  }
  // No window: nothing written, the wait still happens.
  view_fixture::start_board_screen(3, "wait 30\nkey B\n");
  EXPECT_EQ(wait_click_in_window(nullptr, 0, 1), 'B');
}

}  // namespace
}  // namespace mox
