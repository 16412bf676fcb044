// Board-screen geometry. Divisions truncate toward zero, as the screen's
// hit tests always did, so the second player's stand answers on the pixels
// its mirrored formula reaches.
#include "screen/board_geometry.h"

namespace mox {

int pixel_to_place(int x, int y, int& a, int& b) {
  int result = kPlaceNone;
  if (x > 140 && x < 500 && y >= 37 && y <= 395) {
    a = (140 - x) / 40 + 9;
    b = (y - 36) / 40 + 1;
    result = kPlaceSquare;
  }
  if (x > 510 && x <= 630 && y > 218 && y < 392) {
    a = ((y - 221) / 57) * 3 + (x - 511) / 40 + 1;
    b = 0;
    result = kPlaceStand;
  }
  if (x > 9 && x < 128 && y >= 40 && y <= 210) {
    a = ((210 - y) / 57) * 3 + (129 - x) / 40 + 1;
    b = 1;
    result = kPlaceStand;
  }
  if (x >= 608 && x <= 631 && y > 16 && y < 30) result = kPlaceBox;
  return result;
}

void place_to_pixel(int a, int b, int place, int& x, int& y) {
  x = 0;
  y = 0;
  switch (place) {
    case kPlaceSquare: {
      int file = ((a % 10) + 10) % 10;
      x = 500 - 40 * file;
      y = 40 * b - 4;
      return;
    }
    case kPlaceStand: {
      int slot = (a >= 1 && a <= 9) ? a : 1;
      int col = (slot - 1) % 3, row = (slot - 1) / 3;
      if (b == 0) {
        x = 511 + col * 40;
        y = 221 + row * 57;
      } else if (b == 1) {
        x = 89 - col * 40;
        y = 172 - row * 57;
      }
      return;
    }
    case kPlaceBox:
      x = kPieceBoxX;
      y = kPieceBoxY;
      return;
    default:
      return;
  }
}

}  // namespace mox
