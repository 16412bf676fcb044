// Game-row field texts.
#include "tools/gametool/header_text.h"

namespace mox {

// The width bound ends the scan for a field that fills its width and so has no NUL.
std::size_t header_field_length(const std::uint8_t* row, int offset, int width) {
  const char* p = reinterpret_cast<const char*>(row + offset);
  std::size_t n = 0;
  while (n < static_cast<std::size_t>(width) && p[n] != '\0') ++n;
  return n;
}

std::string header_field(const std::uint8_t* row, int offset, int width) {
  return std::string(reinterpret_cast<const char*>(row + offset),
                     header_field_length(row, offset, width));
}

std::size_t sjis_cut_length(const char* text, std::size_t n, std::size_t max) {
  std::size_t i = 0;
  while (i < n && i < max) {
    std::size_t step = sjis_lead(static_cast<unsigned char>(text[i])) ? 2 : 1;
    // A two-byte character that would cross max is dropped whole: with three of them and max 5, i
    // stops at 4.
    if (i + step > max) break;
    i += step;
  }
  return i;
}

std::string sjis_cut(const std::string& text, std::size_t max) {
  return text.substr(0, sjis_cut_length(text.data(), text.size(), max));
}

// max counts bytes, not characters, and applies after the field's own end is found, so bytes
// behind a NUL never count.
std::string header_field_cut(const std::uint8_t* row, int offset, int width, int max) {
  return sjis_cut(header_field(row, offset, width), static_cast<std::size_t>(max));
}

}  // namespace mox
