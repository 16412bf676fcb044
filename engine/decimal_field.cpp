// Right-to-left digit scan shared by both widths; unsigned arithmetic gives
// the defined wrap-around of the original 16- and 32-bit registers.
#include "engine/decimal_field.h"

namespace mox {
namespace {

template <typename Unsigned>
Unsigned scan_digits(const char* text, int len) {
  if (len <= 0) return 0;
  Unsigned value = 0;
  Unsigned place = 1;
  int taken = 0;
  const char* p = text + len - 1;
  while (taken < len && *p >= '0' && *p <= '9') {
    value = static_cast<Unsigned>(value + static_cast<Unsigned>(*p - '0') * place);
    place = static_cast<Unsigned>(place * 10u);
    --p;
    ++taken;
  }
  if (taken < len && *p == '-') value = static_cast<Unsigned>(0u - value);
  return value;
}

}  // namespace

std::int16_t digits_to_int(const char* text, int len) {
  return static_cast<std::int16_t>(scan_digits<std::uint16_t>(text, len));
}

std::int32_t digits_to_long(const char* text, int len) {
  return static_cast<std::int32_t>(scan_digits<std::uint32_t>(text, len));
}

}  // namespace mox
