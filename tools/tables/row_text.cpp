// Texts of fixed-width row fields.
#include "tools/tables/row_text.h"

namespace mox {

std::string header_field(const std::uint8_t* row, int offset, int width) {
  const char* p = reinterpret_cast<const char*>(row + offset);
  int n = 0;
  while (n < width && p[n] != '\0') ++n;
  return std::string(p, static_cast<std::size_t>(n));
}

std::string sjis_cut(const std::string& text, std::size_t max) {
  std::size_t i = 0;
  while (i < text.size() && i < max) {
    std::size_t step = sjis_lead(static_cast<unsigned char>(text[i])) ? 2 : 1;
    if (i + step > max) break;
    i += step;
  }
  return text.substr(0, i);
}

std::string header_field_cut(const std::uint8_t* row, int offset, int width, int max) {
  return sjis_cut(header_field(row, offset, width), static_cast<std::size_t>(max));
}

}  // namespace mox
