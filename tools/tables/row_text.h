// Texts of fixed-width row fields (a text field ends at the first NUL inside
// its width), and cuts that never split a double-byte character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/regex.h"  // sjis_lead

namespace mox {

// The field's text: its bytes up to the first NUL inside its width.
[[nodiscard]] std::string header_field(const std::uint8_t* row, int offset, int width);
// The length of that text.
[[nodiscard]] std::size_t header_field_length(const std::uint8_t* row, int offset, int width);

// The field's text cut to at most max bytes; a double-byte character that
// would straddle the cut is dropped whole.
[[nodiscard]] std::string header_field_cut(const std::uint8_t* row, int offset, int width, int max);

// text cut to at most max bytes the same way.
[[nodiscard]] std::string sjis_cut(const std::string& text, std::size_t max);
// The length of the n bytes of text cut to at most max bytes the same way.
[[nodiscard]] std::size_t sjis_cut_length(const char* text, std::size_t n, std::size_t max);

// A registration time yyyymmddhhmmss at offset (14 bytes) as
// "yy/mm/dd hh:mm:ss" ("%2s" each part); empty when its first byte is 0.
[[nodiscard]] std::string stamp_text(const std::uint8_t* row, int offset);

}  // namespace mox
