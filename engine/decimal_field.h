// Decimal fields: fixed-width, right-aligned decimal texts inside table rows
// and settings text, not NUL-terminated.
//
// The value is the longest run of ASCII digits that ends at the field's last
// byte, negated when the byte just before that run (inside the field) is '-'.
// Anything else stops the scan and is ignored; the byte in front of the field
// is never read. Arithmetic wraps in the result's width, as the fields always
// did (a 5-digit field above 32767 read as 16 bits wraps modulo 65536).
#pragma once

#include <cstdint>

namespace mox {

// 16-bit value of the len-byte field at text; len <= 0 gives 0.
[[nodiscard]] std::int16_t digits_to_int(const char* text, int len);

// 32-bit value of the len-byte field at text; len <= 0 gives 0.
[[nodiscard]] std::int32_t digits_to_long(const char* text, int len);

}  // namespace mox
