// Text helpers of the game screens and writers that need no screen: cutting a
// Shift-JIS text without splitting a double-byte character, counting the
// lines a text needs in a window of a given width, and the header view (the
// display form of a game header).
#pragma once

#include <cstdint>

#include "core/game_record.h"
#include "platform/sjis.h"

namespace mox {

// A lead byte of a double-byte Shift-JIS character: 0x81-0x9F, 0xE0-0xFC.
[[nodiscard]] constexpr bool is_sjis_lead(unsigned char b) { return sjis_lead_byte(b); }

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

// The display form of a game_header: every field a NUL-terminated text,
// empty when its source field is empty.
struct header_view {
  char first[30];   // players up to the first "-" (all of it without one)
  char second[30];  // players after the first "-"
  char date[9];     // yy/mm/dd
  char first_rank[11];
  char second_rank[11];
  char handicap[7];
  char time_limit[9];  // hh:mm:ss
  char byoyomi[5];     // "切負" for "00", else the digits and "秒"
  char result[7];
  char moves[5];
  char first_left[9];   // hh:mm:ss
  char second_left[9];  // hh:mm:ss
  char opening[41];
  char event[41];
  char place[41];
  char registered[18];  // yy/mm/dd hh:mm:ss
  char number[7];
};

// Builds the view of header (its players field read as 29 bytes, terminated
// or not; dates and times converted only when their first byte is not 0).
void make_header_view(const game_header& header, header_view& view);

}  // namespace mox
