// Shift-JIS characters as the machine knows them: which bytes start a
// double-byte character, and the JIS X 0208 code (row and cell byte) that the
// fonts and the text plane use for one.
#pragma once

namespace mox {

// True for a byte that starts a double-byte character: 0x81-0x9F, 0xE0-0xFC.
[[nodiscard]] constexpr bool sjis_lead_byte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The same test under the name the parser, the matcher and the console use.
[[nodiscard]] constexpr bool sjis_lead(unsigned char b) { return sjis_lead_byte(b); }

// The JIS X 0208 code of the Shift-JIS pair lead, trail. For a pair that is
// no character each byte of the result is still cut to 8 bits.
[[nodiscard]] constexpr unsigned sjis_pair_to_jis(unsigned char lead, unsigned char trail) {
  unsigned row = (lead - (lead <= 0x9F ? 0x70u : 0xB0u)) * 2u;
  unsigned cell;
  if (trail < 0x9F) {
    row -= 1;
    cell = trail - 0x1Fu - (trail >= 0x80 ? 1u : 0u);
  } else {
    cell = trail - 0x7Eu;
  }
  return ((row & 0xFFu) << 8) | (cell & 0xFFu);
}

// The Shift-JIS pair of a JIS X 0208 code.
constexpr void jis_to_sjis(unsigned jis, unsigned char& lead, unsigned char& trail) {
  unsigned row = jis >> 8, cell = jis & 0xFF;
  lead = static_cast<unsigned char>(((row + 1) >> 1) + (row <= 0x5E ? 0x70 : 0xB0));
  if (row & 1) {
    trail = static_cast<unsigned char>(cell + (cell <= 0x5F ? 0x1F : 0x20));
  } else {
    trail = static_cast<unsigned char>(cell + 0x7E);
  }
}

}  // namespace mox
