// Standard output and standard error of the console programs, and the text
// rule at their edges: inside, every text is Shift-JIS (CP932); a stream that
// is a terminal under a UTF-8 locale gets UTF-8, a redirected stream gets the
// Shift-JIS bytes unchanged. Command-line words that are system text (search
// conditions, names) are converted the other way under a UTF-8 locale.
//
// Standard output is buffered here (line by line at a terminal) and flushed
// before anything goes to standard error, so the two stay in order on a
// terminal. A failed write to standard output (a full disk, a closed pipe:
// SIGPIPE is ignored) is remembered; later output to that stream is dropped
// and the program asks console_out_failed() to stop at its next row.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace mox {

enum class console_stream { out, err };

// Reads the locale from the environment, decides for each stream whether it
// is converted, and ignores SIGPIPE. Called once at program start; output
// before it goes out unconverted.
void console_setup();

// Writes n Shift-JIS bytes to the stream.
void console_write(console_stream s, const char* bytes, std::size_t n);
// printf-style formatting into the stream (the format and the values are
// Shift-JIS like every other text of the programs).
void console_printf(console_stream s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void console_vprintf(console_stream s, const char* fmt, std::va_list ap);

// Writes what standard output holds. 0, or -1 when a write failed (now or
// before).
int console_flush();

// True once a write to standard output has failed; *err receives its errno.
[[nodiscard]] bool console_out_failed(int* err = nullptr);

// True when the stream is converted to UTF-8 (a terminal, UTF-8 locale).
[[nodiscard]] bool console_converts(console_stream s);

// True when the locale that console_setup read has the UTF-8 codeset.
[[nodiscard]] bool console_locale_utf8();

// A command-line word that is system text, as Shift-JIS: under a UTF-8
// locale a word that is valid UTF-8 is converted to CP932; any other word
// (already Shift-JIS, or a locale that is not UTF-8) is kept as it is, as is
// a word with a character that CP932 cannot hold.
[[nodiscard]] std::string console_argument_text(const char* word);

// Writes n bytes to descriptor fd, over partial and interrupted writes.
// false, with *err set to the errno, when a write fails.
[[nodiscard]] bool console_write_all(int fd, const char* bytes, std::size_t n, int* err = nullptr);

// True when output to descriptor fd is shown on a terminal that wants UTF-8:
// fd is a terminal and the environment's locale has the UTF-8 codeset (a
// locale that is named but not installed counts by its name). Every console
// of the suite decides with this; a stream for which it is false gets the
// Shift-JIS bytes unchanged.
[[nodiscard]] bool text_utf8_terminal(int fd);

// True when the environment's locale (read now, as text_utf8_terminal does)
// has the UTF-8 codeset: what files handed to an editor or pager are
// converted to.
[[nodiscard]] bool text_locale_utf8();

// What a conversion does where its input is not valid in its encoding, or
// holds a character that has no form in the other one.
enum class text_invalid {
  fail,       // stop: the conversion returns false, *out is undefined
  mark_byte,  // one '?' for the byte there, and go on with the next byte
  mark_char,  // one '?' for the character there (the UTF-8 sequence its lead
              // byte announces, or a Shift-JIS lead byte and its trail byte),
              // and go on after it
};

// The conversions between Shift-JIS (CP932) and UTF-8, for every caller in
// the suite. With a marking rule they always return true (where the system
// has no converter at all, *out is the input unchanged); with fail, false
// when the input does not convert.
[[nodiscard]] bool text_cp932_to_utf8(const char* in, std::size_t n, std::string* out,
                                      text_invalid rule = text_invalid::fail);
[[nodiscard]] bool text_utf8_to_cp932(const char* in, std::size_t n, std::string* out,
                                      text_invalid rule = text_invalid::fail);

// Tests only: forget the buffered output and the failure, and set the
// streams' conversion as if console_setup had decided so.
void console_reset_for_test(bool convert_out, bool convert_err);

}  // namespace mox
