// Reading the emulated planes back in tests of the graphics layer and the
// polygon fill: pixel colours, rows of one colour, and pre-filled VRAM.
#pragma once

#include "platform/pc98.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace mox::probe {

// Colour of pixel (x, y) of a page: bit k from plane k.
inline int colour_at(int page, int x, int y) {
  int c = 0;
  for (int k = 0; k < kPlanes; ++k)
    c |= ((pc98_vram(page, k)[y * 80 + x / 8] >> (7 - x % 8)) & 1) << k;
  return c;
}

inline void set_colour(int page, int x, int y, int colour) {
  for (int k = 0; k < kPlanes; ++k) {
    std::uint8_t& b = pc98_vram(page, k)[y * 80 + x / 8];
    const std::uint8_t m = static_cast<std::uint8_t>(0x80 >> (x % 8));
    b = ((colour >> k) & 1) ? static_cast<std::uint8_t>(b | m) : static_cast<std::uint8_t>(b & ~m);
  }
}

// The x of row y that hold `colour`.
inline std::vector<int> row_of(int page, int y, int colour) {
  std::vector<int> xs;
  for (int x = 0; x < kScreenWidth; ++x)
    if (colour_at(page, x, y) == colour) xs.push_back(x);
  return xs;
}

// True when the pixels of row y in `colour` are exactly x1..x2.
inline bool row_is(int page, int y, int colour, int x1, int x2) {
  std::vector<int> xs = row_of(page, y, colour);
  if (static_cast<int>(xs.size()) != x2 - x1 + 1) return false;
  for (int i = 0; i < static_cast<int>(xs.size()); ++i)
    if (xs[static_cast<std::size_t>(i)] != x1 + i) return false;
  return true;
}

// Every plane of both pages filled with a byte pattern that differs by
// plane, page and offset, so that a stray write shows.
inline void prefill() {
  for (int p = 0; p < kPages; ++p)
    for (int k = 0; k < kPlanes; ++k)
      for (int i = 0; i < kPlaneBytes; ++i)
        pc98_vram(p, k)[i] = static_cast<std::uint8_t>((i * 7 + k * 0x35 + p * 0x5B) ^ (i >> 5));
}

struct snapshot {
  std::vector<std::uint8_t> bytes;
};
inline snapshot take() {
  snapshot s;
  for (int p = 0; p < kPages; ++p)
    for (int k = 0; k < kPlanes; ++k)
      s.bytes.insert(s.bytes.end(), pc98_vram(p, k), pc98_vram(p, k) + kPlaneBytes);
  return s;
}
inline std::uint8_t byte_of(const snapshot& s, int page, int plane, int offset) {
  return s.bytes[static_cast<std::size_t>((page * kPlanes + plane) * kPlaneBytes + offset)];
}
inline int colour_of(const snapshot& s, int page, int x, int y) {
  int c = 0;
  for (int k = 0; k < kPlanes; ++k) c |= ((byte_of(s, page, k, y * 80 + x / 8) >> (7 - x % 8)) & 1) << k;
  return c;
}

}  // namespace mox::probe
