// Text helpers of the game screens and writers that need no screen: cutting a
// Shift-JIS text without splitting a double-byte character, counting the
// lines a text needs in a window of a given width.
#pragma once

#include <cstdint>

namespace mox {

// A lead byte of a double-byte Shift-JIS character: 0x81-0x9F, 0xE0-0xFC.
[[nodiscard]] constexpr bool is_sjis_lead(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The largest count of bytes, at most n and at most length, that the first
// length bytes of text can be cut to without leaving the first half of a
// double-byte character at the end (characters judged from the start).
[[nodiscard]] int sjis_cut_length(const char* text, int length, int n);

// Cuts text in place to at most n bytes: when n is below its length the byte
// at n becomes the terminator, or the byte at n-1 when that is the first byte
// of a double-byte character. A negative n counts as 0.
void sjis_truncate(char* text, int n);

// The number of window lines of the given width that text needs: 0 for a
// null or empty text or a width below 1. A newline starts a new line; a line
// that reaches the last column or beyond counts one more line, where the
// cursor stands after it.
[[nodiscard]] std::int16_t count_text_lines(const char* text, int width);

}  // namespace mox
