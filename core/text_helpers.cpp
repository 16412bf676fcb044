// Shift-JIS cutting and window line counting.
#include "core/text_helpers.h"

#include <cstring>

namespace mox {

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
  if (column >= width - 1) ++lines;
  return static_cast<std::int16_t>(lines);
}

}  // namespace mox
