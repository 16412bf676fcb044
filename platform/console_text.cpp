// Console streams with the Shift-JIS / UTF-8 rule, over POSIX descriptors.
#include "platform/console_text.h"

#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace mox {
namespace {

// Redirected standard output goes out in blocks of this size.
constexpr std::size_t kOutBlock = 65536;

// Shared by all the console calls. Until console_setup runs, both convert flags are false and
// bytes go out unchanged. A write failure sticks: once out_failed is set, later standard output is
// dropped and out_errno keeps the first error.
struct console_state {
  std::string out;           // buffered standard output, Shift-JIS
  bool convert_out = false;
  bool convert_err = false;
  bool locale_utf8 = false;
  bool out_failed = false;
  int out_errno = 0;
};

console_state& state() {
  static console_state s;
  return s;
}

enum class text_code { cp932, utf8 };

// How many bytes the character starting with byte c takes in its encoding,
// as far as its first byte tells (a byte that starts nothing counts as one).
std::size_t char_length(text_code code, unsigned char c) {
  // For example, 0xE3 starts 3 bytes in UTF-8; in CP932, 0x82 starts 2 bytes, while the half-width
  // kana 0xB1 stands alone.
  if (code == text_code::utf8) return c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC) ? 2 : 1;
}

bool convert(text_code from, const char* in, std::size_t n, std::string* out, text_invalid rule) {
  out->clear();
  const bool to_utf8 = from == text_code::cp932;
  iconv_t cd = iconv_open(to_utf8 ? "UTF-8" : "CP932", to_utf8 ? "CP932" : "UTF-8");
  // With no converter available, the fail rule reports it; the other rules pass the bytes through
  // unconverted and return true.
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (rule == text_invalid::fail) return false;
    out->assign(in, n);
    return true;
  }
  char buf[1024];
  char* src = const_cast<char*>(in);
  std::size_t left = n;
  bool ok = true;
  while (left > 0) {
    char* dst = buf;
    std::size_t room = sizeof buf;
    std::size_t r = iconv(cd, &src, &left, &dst, &room);
    // iconv moves src and dst even when it stops with an error, so what it did convert is kept
    // before the error is looked at.
    out->append(buf, static_cast<std::size_t>(dst - buf));
    if (r != static_cast<std::size_t>(-1)) continue;
    // Only the 1024-byte buffer was full; the next pass goes on from src with an empty one.
    if (errno == E2BIG) continue;
    // EILSEQ, or EINVAL (a character cut off at the end).
    if (rule == text_invalid::fail) {
      // out keeps the part converted so far, so a caller has to check the result before using it.
      ok = false;
      break;
    }
    out->push_back('?');
    std::size_t skip = 1;
    // For the CP932 bytes 0x81 0x20, mark_char skips both and leaves one '?', while mark_byte
    // skips only the first and keeps the blank.
    if (rule == text_invalid::mark_char) {
      skip = char_length(from, static_cast<unsigned char>(*src));
      // A character cut off at the end claims more bytes than remain; without the cap, left would
      // wrap around.
      if (skip > left) skip = left;
    }
    src += skip;
    left -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return ok;
}

bool name_says_utf8(const char* v) {
  if (v == nullptr || *v == '\0') return false;
  return strcasestr(v, "utf-8") != nullptr || strcasestr(v, "utf8") != nullptr;
}

// The codeset of the environment's LC_CTYPE, without leaving the program in
// that locale (formatting and character classes stay those of "C").
bool read_locale_utf8() {
  const char* cur = std::setlocale(LC_CTYPE, nullptr);
  // Copied because a later setlocale call may overwrite the string it returned.
  std::string saved = cur != nullptr ? cur : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* cs = nl_langinfo(CODESET);
    utf8 = cs != nullptr && (strcasecmp(cs, "UTF-8") == 0 || strcasecmp(cs, "utf8") == 0);
    std::setlocale(LC_CTYPE, saved.c_str());
  } else {
    // A locale that is named but not installed: go by its name, in the
    // order the C library would look.
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* n : names) {
      const char* v = std::getenv(n);
      // The first setting that is not empty decides, even when it says no: LC_ALL=ja_JP.SJIS hides
      // LANG=ja_JP.UTF-8.
      if (v != nullptr && *v != '\0') {
        utf8 = name_says_utf8(v);
        break;
      }
    }
  }
  return utf8;
}

void write_out_bytes(const char* p, std::size_t n) {
  console_state& s = state();
  if (s.out_failed || n == 0) return;
  int err = 0;
  bool ok;
  if (s.convert_out) {
    std::string u;
    (void)text_cp932_to_utf8(p, n, &u, text_invalid::mark_byte);
    ok = console_write_all(STDOUT_FILENO, u.data(), u.size(), &err);
  } else {
    ok = console_write_all(STDOUT_FILENO, p, n, &err);
  }
  if (!ok) {
    s.out_failed = true;
    s.out_errno = err;
  }
}

}  // namespace

void console_setup() {
  console_state& s = state();
  // Writing to a closed pipe then fails with EPIPE, which is recorded like any other error,
  // instead of ending the program.
  std::signal(SIGPIPE, SIG_IGN);
  s.locale_utf8 = read_locale_utf8();
  s.convert_out = text_utf8_terminal(STDOUT_FILENO);
  s.convert_err = text_utf8_terminal(STDERR_FILENO);
}

int console_flush() {
  console_state& s = state();
  if (!s.out.empty()) {
    write_out_bytes(s.out.data(), s.out.size());
    s.out.clear();
  }
  // Tells of any failure so far, not just one in this flush.
  return s.out_failed ? -1 : 0;
}

void console_write(console_stream st, const char* bytes, std::size_t n) {
  console_state& s = state();
  if (st == console_stream::out) {
    if (s.out_failed) return;
    s.out.append(bytes, n);
    if (s.convert_out) {
      // A terminal sees each line as it is finished; the cut at a newline
      // never splits a double-byte character (0x0A is no lead or trail byte).
      std::size_t nl = s.out.rfind('\n');
      if (nl != std::string::npos) {
        // Only up to the last newline: "abc\nde" sends 4 bytes and keeps "de". A prompt without a
        // newline stays unseen until console_flush or a write to the error stream.
        write_out_bytes(s.out.data(), nl + 1);
        s.out.erase(0, nl + 1);
      }
    } else if (s.out.size() >= kOutBlock) {
      console_flush();
    }
    return;
  }
  // Buffered output goes first, so that messages on the two streams appear in the order they were
  // written.
  console_flush();
  int err = 0;
  if (s.convert_err) {
    std::string u;
    (void)text_cp932_to_utf8(bytes, n, &u, text_invalid::mark_byte);
    (void)console_write_all(STDERR_FILENO, u.data(), u.size(), &err);
  } else {
    (void)console_write_all(STDERR_FILENO, bytes, n, &err);
  }
}

void console_vprintf(console_stream st, const char* fmt, std::va_list ap) {
  char small[512];
  std::va_list copy;
  // The first vsnprintf uses up its argument list, and a long text needs the list a second time.
  va_copy(copy, ap);
  int len = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (len < 0) return;
  // len does not count the ending null: 511 bytes fit in the small buffer, 512 take the string
  // below.
  if (static_cast<std::size_t>(len) < sizeof small) {
    console_write(st, small, static_cast<std::size_t>(len));
    return;
  }
  std::string big(static_cast<std::size_t>(len) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  console_write(st, big.data(), static_cast<std::size_t>(len));
}

void console_printf(console_stream st, const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  console_vprintf(st, fmt, ap);
  va_end(ap);
}

bool console_out_failed(int* err) {
  if (err != nullptr) *err = state().out_errno;
  return state().out_failed;
}

bool console_converts(console_stream st) {
  return st == console_stream::out ? state().convert_out : state().convert_err;
}

bool console_locale_utf8() { return state().locale_utf8; }

// Falls back to the word as given: when the locale is not UTF-8, when it is plain ASCII, or when
// some character has no CP932 form. A null word gives an empty string.
std::string console_argument_text(const char* word) {
  std::string in = word != nullptr ? word : "";
  if (!state().locale_utf8) return in;
  bool ascii = true;
  for (unsigned char c : in) {
    if (c >= 0x80) ascii = false;
  }
  if (ascii) return in;
  std::string out;
  if (!text_utf8_to_cp932(in.data(), in.size(), &out)) return in;
  return out;
}

bool console_write_all(int fd, const char* p, std::size_t n, int* err) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    // A signal before anything was written is simply retried. A short write is no error either;
    // the loop goes on with the rest.
    if (w < 0) {
      if (errno == EINTR) continue;
      if (err != nullptr) *err = errno;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Both must hold, so output redirected to a file or a pipe stays Shift-JIS even under a UTF-8
// locale.
bool text_utf8_terminal(int fd) { return isatty(fd) == 1 && read_locale_utf8(); }

bool text_locale_utf8() { return read_locale_utf8(); }

bool text_cp932_to_utf8(const char* in, std::size_t n, std::string* out, text_invalid rule) {
  return convert(text_code::cp932, in, n, out, rule);
}

bool text_utf8_to_cp932(const char* in, std::size_t n, std::string* out, text_invalid rule) {
  return convert(text_code::utf8, in, n, out, rule);
}

// Drops unwritten output and clears the sticky failure; locale_utf8 is left as it was.
void console_reset_for_test(bool convert_out, bool convert_err) {
  console_state& s = state();
  s.out.clear();
  s.out_failed = false;
  s.out_errno = 0;
  s.convert_out = convert_out;
  s.convert_err = convert_err;
}

}  // namespace mox
