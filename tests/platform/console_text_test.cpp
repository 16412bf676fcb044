// The one Shift-JIS / UTF-8 converter and the one "UTF-8 terminal" decision
// that the console streams, the line-mode console (term_write) and the
// headless script share, and what each of them makes of invalid text.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/console_text.h"
#include "platform/script.h"
#include "platform/terminal.h"

namespace mox {
namespace {

// Bytes are written as escapes: this file is compiled to Shift-JIS.
const char kHyoSjis[] = "\x95\x5c";         // 表: a trail byte 0x5C
const char kHyoUtf8[] = "\xe8\xa1\xa8";
const char kEmoji[] = "\xf0\x9f\x98\x80";   // valid UTF-8, no Shift-JIS form

struct convert_case {
  bool from_sjis;
  std::string in;
  text_invalid rule;
  bool ok;
  std::string out;  // compared only when ok
};

TEST(ConsoleText, InvalidTextFollowsTheCallersRule) {
  using enum text_invalid;
  const std::string hyo_s = kHyoSjis, hyo_u = kHyoUtf8, emoji = kEmoji;
  const convert_case cases[] = {
      // Valid text converts the same under every rule, both ways.
      {true, "a" + hyo_s + "\xb1", fail, true, "a" + hyo_u + "\xef\xbd\xb1"},  // ｱ half-width
      {true, "a" + hyo_s, mark_byte, true, "a" + hyo_u},
      {false, "a" + hyo_u, mark_char, true, "a" + hyo_s},
      {false, "a" + hyo_u, fail, true, "a" + hyo_s},
      // A lead byte cut off at the end.
      {true, "a\x81", fail, false, ""},
      {true, "a\x81", mark_byte, true, "a?"},
      {true, "a\x81", mark_char, true, "a?"},
      // A byte that starts no Shift-JIS character.
      {true, "\xa0x", mark_byte, true, "?x"},
      {true, "\xa0x", mark_char, true, "?x"},
      // A lead byte whose trail byte is not one: byte by byte the space
      // survives, character by character the pair is one '?'.
      {true, "\x81 b", mark_byte, true, "? b"},
      {true, "\x81 b", mark_char, true, "?b"},
      // A character that Shift-JIS cannot hold.
      {false, "a" + emoji + "z", fail, false, ""},
      {false, "a" + emoji + "z", mark_byte, true, "a????z"},
      {false, "a" + emoji + "z", mark_char, true, "a?z"},
      // A UTF-8 sequence cut off at the end.
      {false, "\xe3\x81", mark_byte, true, "??"},
      {false, "\xe3\x81", mark_char, true, "?"},
  };
  for (const convert_case& c : cases) {
    std::string out = "stale";
    const bool ok = c.from_sjis ? text_cp932_to_utf8(c.in.data(), c.in.size(), &out, c.rule)
                                : text_utf8_to_cp932(c.in.data(), c.in.size(), &out, c.rule);
    SCOPED_TRACE(testing::Message() << (c.from_sjis ? "from CP932 " : "from UTF-8 ")
                                    << testing::PrintToString(c.in) << " rule "
                                    << static_cast<int>(c.rule));
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(out, c.out);
    }
  }
}

TEST(ConsoleText, ScriptConversionsKeepTheirOwnRules) {
  // The headless script shows a character it cannot type as one '?', and a
  // text-plane byte that is no character as one '?' a byte.
  EXPECT_EQ(utf8_to_sjis("a" + std::string(kEmoji) + "z"), "a?z");
  EXPECT_EQ(sjis_to_utf8("\x81 b"), "? b");
}

// A pseudo-terminal whose output comes through unchanged (no CR added).
struct pty_pair {
  int master = -1, slave = -1;
  pty_pair() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
    termios t;
    if (tcgetattr(slave, &t) == 0) {
      t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      tcsetattr(slave, TCSANOW, &t);
    }
  }
  ~pty_pair() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
};

// Sets LC_ALL for one scope and puts back what was there.
struct locale_env {
  std::string saved;
  bool had;
  explicit locale_env(const char* value) {
    const char* v = std::getenv("LC_ALL");
    had = v != nullptr;
    if (had) saved = v;
    setenv("LC_ALL", value, 1);
  }
  ~locale_env() {
    if (had) {
      setenv("LC_ALL", saved.c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }
};

TEST(ConsoleText, OneDecisionForAUtf8Terminal) {
  pty_pair tty;
  ASSERT_GE(tty.slave, 0) << "no pseudo-terminal";
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  struct decision_case {
    const char* lc_all;
    bool on_terminal;
  };
  const decision_case cases[] = {
      {"C.UTF-8", true},
      {"C", false},
      {"POSIX", false},
      // Named but not installed: its name says UTF-8.
      {"xx_XX.UTF-8", true},
      {"xx_XX.eucJP", false},
  };
  for (const decision_case& c : cases) {
    locale_env env(c.lc_all);
    EXPECT_EQ(text_utf8_terminal(tty.slave), c.on_terminal) << c.lc_all;
    EXPECT_FALSE(text_utf8_terminal(pipe_fds[1])) << c.lc_all << ": a pipe is no terminal";
  }
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

// What term_write puts on standard output when that is fd, in a child (the
// decision is taken once per process).
std::string term_write_output(int write_fd, int read_fd, const char* lc_all, const std::string& text) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("LC_ALL", lc_all, 1);
    dup2(write_fd, STDOUT_FILENO);
    bool ok = term_write(text.data(), text.size());
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string out;
  char buf[256];
  int flags = fcntl(read_fd, F_GETFL);
  fcntl(read_fd, F_SETFL, flags | O_NONBLOCK);
  for (ssize_t n; (n = read(read_fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  fcntl(read_fd, F_SETFL, flags);
  return out;
}

TEST(ConsoleText, TermWriteConvertsOnlyForAUtf8Terminal) {
  const std::string text = std::string("a") + kHyoSjis + "\x80" + "b\x81";
  pty_pair tty;
  ASSERT_GE(tty.slave, 0) << "no pseudo-terminal";
  // Each byte that is no character is one '?'.
  EXPECT_EQ(term_write_output(tty.slave, tty.master, "C.UTF-8", text),
            std::string("a") + kHyoUtf8 + "?b?");
  EXPECT_EQ(term_write_output(tty.slave, tty.master, "C", text), text);
  // The decision is the tools' one: a UTF-8 locale that is named but not
  // installed counts by its name.
  EXPECT_EQ(term_write_output(tty.slave, tty.master, "xx_XX.UTF-8", text),
            std::string("a") + kHyoUtf8 + "?b?");
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  EXPECT_EQ(term_write_output(pipe_fds[1], pipe_fds[0], "C.UTF-8", text), text);  // redirected
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

}  // namespace
}  // namespace mox
