// Shift-JIS cutting and window line counting.
#include "core/text_helpers.h"

#include <cstdio>
#include <cstring>

namespace mox {

// Cuts and measures Shift-JIS text and turns a raw game header into display strings. The cut walks
// from the start, two bytes for a lead byte and one otherwise, and stops before a character that
// would cross the limit; sjis_truncate puts the terminator there. make_header_view clears the
// whole view first and then fills it through the small copying helpers, so a field that is skipped
// reads as an empty string.
int sjis_cut_length(const char* text, int length, int n) {
  if (n > length) n = length;
  if (n <= 0) return 0;
  int i = 0;
  while (i < n) {
    const int step = is_sjis_lead(static_cast<unsigned char>(text[i])) ? 2 : 1;
    if (i + step > n) break;
    i += step;
  }
  return i;
}

void sjis_truncate(char* text, int n) {
  if (!text) return;
  if (n < 0) n = 0;
  const std::size_t length = std::strlen(text);
  if (static_cast<std::size_t>(n) >= length) return;
  // n is below the length here, so it serves as both the length and the limit.
  text[sjis_cut_length(text, n, n)] = '\0';
}

std::int16_t count_text_lines(const char* text, int width) {
  if (!text || !*text || width < 1) return 0;
  long lines = 1;
  long column = 0;
  for (const char* p = text; *p; ++p) {
    if (column == width || *p == '\n') {
      column = 0;
      ++lines;
    }
    ++column;
  }
  // With width 10, nine plain characters leave column at 9 and give 2 lines, while eight give 1.
  if (column >= width - 1) ++lines;
  return static_cast<std::int16_t>(lines);
}

namespace {

// Copies a fixed-width field up to its width or its NUL into out.
template <std::size_t N>
void copy_field(char (&out)[N], const char* field, int width) {
  // One byte of out is kept for the NUL; field needs none of its own when width bytes can be read.
  int n = 0;
  while (n < width && n < static_cast<int>(N) - 1 && field[n] != '\0') ++n;
  std::memcpy(out, field, static_cast<std::size_t>(n));
  out[n] = '\0';
}

// Two characters of a digit field (fewer when a NUL comes first).
struct pair_text {
  char t[3];
};
// Returned by value, so several pairs can be arguments of one snprintf call without sharing a
// buffer.
pair_text pair_at(const char* field, int at) {
  pair_text p{};
  copy_field(p.t, field + at, 2);
  return p;
}

template <std::size_t N>
void clock_text(char (&out)[N], const char* field) {
  if (field[0] == '\0') return;
  std::snprintf(out, N, "%s:%s:%s", pair_at(field, 0).t, pair_at(field, 2).t, pair_at(field, 4).t);
}

}  // namespace

void make_header_view(const game_header& header, header_view& view) {
  std::memset(&view, 0, sizeof view);
  char players[30];
  std::memcpy(players, header.players, 29);
  players[29] = '\0';
  // Only the first dash splits: "A-B-C" gives first "A" and second "B-C". Without a dash, second
  // stays empty.
  if (char* dash = std::strchr(players, '-')) {
    copy_field(view.second, dash + 1, 29);
    *dash = '\0';
  }
  copy_field(view.first, players, 29);
  if (header.date[0] != '\0') {
    std::snprintf(view.date, sizeof view.date, "%s/%s/%s", pair_at(header.date, 2).t,
                  pair_at(header.date, 4).t, pair_at(header.date, 6).t);
  }
  copy_field(view.first_rank, header.first_rank, 10);
  copy_field(view.second_rank, header.second_rank, 10);
  copy_field(view.handicap, header.handicap, 6);
  clock_text(view.time_limit, header.time_limit);
  if (header.byoyomi[0] != '\0') {
    if (header.byoyomi[0] == '0' && header.byoyomi[1] == '0') {
      std::snprintf(view.byoyomi, sizeof view.byoyomi, "切負");
    } else {
      std::snprintf(view.byoyomi, sizeof view.byoyomi, "%s秒", pair_at(header.byoyomi, 0).t);
    }
  }
  copy_field(view.result, header.result, 6);
  copy_field(view.moves, header.move_count, 4);
  clock_text(view.first_left, header.first_left);
  clock_text(view.second_left, header.second_left);
  copy_field(view.opening, header.opening, 40);
  copy_field(view.event, header.event, 40);
  copy_field(view.place, header.place, 40);
  if (header.registered[0] != '\0') {
    const char* r = header.registered;
    std::snprintf(view.registered, sizeof view.registered, "%s/%s/%s %s:%s:%s", pair_at(r, 2).t,
                  pair_at(r, 4).t, pair_at(r, 6).t, pair_at(r, 8).t, pair_at(r, 10).t,
                  pair_at(r, 12).t);
  }
  copy_field(view.number, header.number, 6);
}

}  // namespace mox
