// Pixel layout of the 640x400 board screen and the conversions between
// pixels and places.
//
//   element                     pixels
//   menu bar                    y 0..31 (two rows of 16-pixel cells)
//   square (file f, rank r)     40x40, top-left x = 500 - 40f, y = 40r - 4
//                               (file 1 on the right, rank 1 at the top;
//                               the board spans x 140..499, y 36..395)
//   first player's stand s      top-left x = 511 + ((s-1) mod 3)*40,
//     (slot 1..9)                        y = 221 + ((s-1) div 3)*57
//   second player's stand s     top-left x = 89 - ((s-1) mod 3)*40,
//                                        y = 172 - ((s-1) div 3)*57
//   piece box                   top-left (608, 17)
#pragma once

namespace mox {

// What a place of the board screen is.
enum : int {
  kPlaceNone = -1,
  kPlaceSquare = 0,  // a = file 1..9, b = rank 1..9
  kPlaceStand = 1,   // a = slot 1..9, b = side (0 first player, 1 second)
  kPlaceBox = 2,     // the piece box
};

inline constexpr int kPieceBoxX = 608;
inline constexpr int kPieceBoxY = 17;

// The place under a pixel: kPlaceSquare with a = file and b = rank,
// kPlaceStand with a = slot and b = side, kPlaceBox, or kPlaceNone (a and b
// then hold what the board test left: unchanged).
[[nodiscard]] int pixel_to_place(int x, int y, int& a, int& b);

// The top-left pixel of a place: a square (file a mod 10, rank b), a stand
// slot (slot a, out-of-range slots taken as 1; side b), or the piece box.
// A stand with a side other than 0 or 1, and any other place, give 0, 0.
void place_to_pixel(int a, int b, int place, int& x, int& y);

}  // namespace mox
