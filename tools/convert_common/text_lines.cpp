// Reading lines in DOS text mode and the list of output lines.
#include "tools/convert_common/text_lines.h"

#include <cstring>
#include <new>
#include <utility>

#include "platform/console_text.h"
#include "platform/sjis.h"

namespace mox {

// Reads Shift-JIS text a line at a time, keeps a game's output lines and searches text by whole
// characters. The reader takes bytes until a newline, ^Z or end of file, and line_reader remembers
// the end, so later calls return false without touching the file. Cutting and searching both step
// over two bytes after a lead byte.
bool read_text_line(line_reader* r, std::string* line, bool* too_long) {
  line->clear();
  *too_long = false;
  if (r->ended) return false;
  std::string raw;
  bool any = false;
  for (;;) {
    int c = std::fgetc(r->file);
    if (c == EOF || c == 0x1A) {
      r->ended = true;
      break;
    }
    any = true;
    if (c == '\n') break;
    raw.push_back(static_cast<char>(c));
  }
  if (!any) return false;
  ++r->number;
  if (!raw.empty() && raw.back() == '\r') raw.pop_back();
  // The CR is already gone here, so 255 bytes plus CR LF still fit.
  if (raw.size() > kLineMax) {
    *too_long = true;
    std::size_t cut = 0;
    while (cut < raw.size()) {
      std::size_t len = sjis_lead(static_cast<unsigned char>(raw[cut])) ? 2 : 1;
      // With a lead byte at offset 254, 254 + 2 exceeds 255, so the line ends at 254 bytes.
      if (cut + len > kLineMax) break;
      cut += len;
    }
    raw.resize(cut);
  }
  *line = std::move(raw);
  return true;
}

int line_append(line_list* list, const std::string& text) {
  try {
    list->lines.push_back(text);
  } catch (const std::bad_alloc&) {
    console_printf(console_stream::err, "メモリが足りません。\n");
    return 1;
  }
  return 0;
}

void line_list_free(line_list* list) { list->lines.clear(); }

std::size_t sjis_find(const std::string& text, const char* needle, std::size_t from) {
  std::size_t n = std::strlen(needle);
  for (std::size_t at = from; at + n <= text.size();) {
    if (text.compare(at, n, needle) == 0) return at;
    // Stepping by characters keeps a trail byte equal to the needle's first byte from starting a
    // match.
    at += sjis_lead(static_cast<unsigned char>(text[at])) ? 2 : 1;
  }
  return std::string::npos;
}

bool starts_with(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace mox
