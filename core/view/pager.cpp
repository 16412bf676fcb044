// The pager, the comment editor and the wait for a click.
#include "core/view/pager.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/game_record.h"
#include "core/game_tables.h"
#include "platform/child_process.h"
#include "platform/console_text.h"
#include "platform/file_io.h"
#include "platform/program_dir.h"
#include "platform/temp_file.h"
#include "screen/input.h"
#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/windows.h"

namespace mox {
namespace {

// Passes text to external programs in files. page_file and edit_comment_file both build an
// argument list with program_words, append the file's path as the last word and start it with
// run_program; only the editor's file is read again afterwards, through read_whole and
// joined_lines. Stored text is CP932, so under a UTF-8 locale it is converted on the way out and,
// for comments, on the way back. wait_click_in_window stands apart and shares nothing with these.
std::vector<std::string> program_words(const char* variable, const char* fallback) {
  std::vector<std::string> words = command_words(std::getenv(variable));
  if (words.empty()) words.emplace_back(fallback);
  return words;
}

// The whole file, or false when it cannot be opened or read.
bool read_whole(const char* path, std::string& out) {
  const int fd = file_open(path, open_mode::read_only);
  if (fd < 0) return false;
  const std::int64_t size = file_size(fd);
  bool ok = size >= 0;
  if (ok) {
    out.resize(static_cast<std::size_t>(size));
    // A short read counts as a failure. On false, out may already have been resized, so its
    // contents must not be used.
    ok = file_read_at(fd, 0, out.data(), out.size()) == size;
  }
  file_close(fd);
  return ok;
}

// Tells why a program did not run cleanly, the way the system's own error
// texts read, and gives the user time to see it.
void report_program_failure(const std::string& program, int status) {
  // The text comes from errno as run_program left it, so no call that could change errno may come
  // between the run and this report.
  if (status == kRunNotStarted) {
    std::fprintf(stderr, "moxhall: %s: %s\n", program.c_str(), std::strerror(errno));
  } else {
    std::fprintf(stderr, "moxhall: %s: exit status %d\n", program.c_str(), status);
  }
  std::fflush(stderr);
  (void)con_wait_seconds(3);
}

// The comment as the editor reads it back: its lines joined, a ^Z ending
// the text as DOS readers have it.
std::string joined_lines(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    if (c == '\x1a') break;
    if (c == '\r' || c == '\n' || c == '\0') continue;
    out.push_back(c);
  }
  return out;
}

}  // namespace

int page_file(const char* path) {
  std::vector<std::string> argv = program_words("PAGER", kDefaultPager);
  std::string bytes;
  if (path == nullptr || !read_whole(path, bytes)) {
    char line[1024];
    std::snprintf(line, sizeof line, "ファイル(%s)が読めません。", path != nullptr ? path : "");
    con_locate(0, 1);
    (void)con_puts(line);
    (void)con_wait_seconds(2);
    con_locate(0, 1);
    con_clear_eol();
    return -1;
  }
  std::string shown = path;
  std::string copy;
  if (text_locale_utf8()) {
    // The pager gets a UTF-8 copy; the file itself is left as it is.
    std::string utf8;
    (void)text_cp932_to_utf8(bytes.data(), bytes.size(), &utf8, text_invalid::mark_byte);
    const int fd = file_create_temp(temp_directory().c_str(), "moxpage", &copy);
    // Without a temporary file, or after a short write, shown keeps the original path and the
    // pager still runs, on the unconverted text.
    if (fd >= 0) {
      const bool written =
          file_write_at(fd, 0, utf8.data(), utf8.size()) == static_cast<std::int64_t>(utf8.size());
      file_close(fd);
      if (written) {
        shown = copy;
      } else {
        (void)file_remove(copy.c_str());
        copy.clear();
      }
    }
  }
  argv.push_back(shown);
  const int status = run_program(argv);
  if (!copy.empty()) (void)file_remove(copy.c_str());
  return status;
}

char* edit_comment(char* old_text, int& changed) {
  const std::string path = program_dir() + kCommentFileName;
  return edit_comment_file(path.c_str(), old_text, changed);
}

char* edit_comment_file(const char* path, char* old_text, int& changed) {
  const bool utf8 = text_locale_utf8();
  std::string bytes = old_text != nullptr ? old_text : "";
  if (utf8) {
    std::string converted;
    (void)text_cp932_to_utf8(bytes.data(), bytes.size(), &converted, text_invalid::mark_byte);
    bytes = converted;
  }
  // An existing text goes out as a complete line, and joined_lines takes the line end off again:
  // an untouched "abc" is written as "abc\r\n" and comes back as "abc".
  if (!bytes.empty()) bytes += "\r\n";
  if (file_replace_contents(path, bytes.data(), bytes.size()) != 0) {
    (void)msg_show(kCommentFileError);
    return old_text;
  }

  std::vector<std::string> argv = program_words("EDITOR", kDefaultEditor);
  argv.emplace_back(path);
  const int status = run_program(argv);
  // A failing editor does not end the edit. The file is read back all the same, and if it still
  // holds what was written, the comparison below normally returns old_text.
  if (status != 0) report_program_failure(argv[0], status);

  std::string edited;
  if (!read_whole(path, edited)) {
    (void)msg_show(kCommentFileError);
    return old_text;
  }
  if (utf8) {
    std::string converted;
    (void)text_utf8_to_cp932(edited.data(), edited.size(), &converted, text_invalid::mark_char);
    edited = converted;
  }
  const std::string text = joined_lines(edited);
  // The limit counts the joined bytes after conversion back to CP932, not the size of the edited
  // file; exactly kMaxCommentBytes still passes.
  if (text.size() > static_cast<std::size_t>(kMaxCommentBytes)) {
    char line[128];
    std::snprintf(line, sizeof line, "注釈文が%dバイトを超えています", kMaxCommentBytes);
    (void)msg_show(line);
    return old_text;
  }
  if (text.empty() && old_text == nullptr) return nullptr;
  if (old_text != nullptr && text == old_text) return old_text;
  char* fresh = nullptr;
  if (!text.empty()) {
    // The copy is made before the old text is freed, so running out of memory leaves old_text
    // valid. An emptied comment needs no copy and returns null.
    fresh = game_text_copy(text.data(), text.size());
    if (fresh == nullptr) return old_text;
  }
  std::free(old_text);
  changed = 1;
  return fresh;
}

key_code wait_click_in_window(win_desc* window, int beep, int prompt) {
  if (beep != 0) con_beep();
  if (prompt != 0 && window != nullptr) {
    con_color(g_settings.Winmjclr);
    (void)win_puts(window, "マウス釦、または何かキーを押してください。");
    con_color(7);
  }
  std::int16_t left = 0, right = 0, x = 0, y = 0;
  key_code key = 0;
  for (;;) {
    key = evt_poll_dblclick(left, right, x, y);
    if (key != 0 || left != 0 || right != 0) break;
    con_delay_short();
  }
  // A press ends the first loop at once, but the function stays until both buttons are up, so a
  // later wait does not take the same press as a new click. A key arriving meanwhile replaces the
  // earlier one.
  while (left != 0 || right != 0) {
    con_delay_short();
    const key_code more = evt_poll(left, right, x, y);
    if (more != 0) key = more;
  }
  return key;
}

}  // namespace mox
