// Texts of fixed-width row fields.
#include "tools/tables/row_text.h"

#include <cstdio>

namespace mox {

// Turns fixed-width row fields into strings. The plain and the cut forms find the end of the text
// through header_field_length, and the cuts walk it character by character in sjis_cut_length.
std::size_t header_field_length(const std::uint8_t* row, int offset, int width) {
  const char* p = reinterpret_cast<const char*>(row + offset);
  // A field filled to its whole width has no NUL, so the width bound is what ends the scan.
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
    // With max 3 and two double-byte characters, i reaches 2, then 2 + 2 > 3 stops the walk and
    // the result is 2.
    if (i + step > max) break;
    i += step;
  }
  return i;
}

std::string sjis_cut(const std::string& text, std::size_t max) {
  return text.substr(0, sjis_cut_length(text.data(), text.size(), max));
}

std::string header_field_cut(const std::uint8_t* row, int offset, int width, int max) {
  return sjis_cut(header_field(row, offset, width), static_cast<std::size_t>(max));
}

std::string stamp_text(const std::uint8_t* row, int offset) {
  if (row[offset] == 0) return std::string();
  std::string r = header_field(row, offset, 14);
  // Pads a time that a NUL cut short, so that each substr below starts inside the string;
  // std::string::substr throws past the end.
  r.resize(14, ' ');
  char buf[40];
  std::snprintf(buf, sizeof buf, "%2s/%2s/%2s %2s:%2s:%2s", r.substr(2, 2).c_str(),
                r.substr(4, 2).c_str(), r.substr(6, 2).c_str(), r.substr(8, 2).c_str(),
                r.substr(10, 2).c_str(), r.substr(12, 2).c_str());
  return buf;
}

}  // namespace mox
