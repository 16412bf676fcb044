// One-plane picture files of the program directory: the title picture
// title.wb and the piece silhouette kmfont.wb.
//
//   offset  width  meaning
//   0       2      width w in pixels (little-endian)
//   2       2      height h in pixels
//   4       ...    h rows of ceil(w / 8) bytes, leftmost pixel in bit 7
//
// In memory the picture is an image block of the same form (screen/graphics.h,
// one plane), ready for gr_put_image. Files are opened read-only; a size of
// 0 or larger than the 640 x 400 screen is refused before any memory is taken
// for the rows, so that a damaged header cannot make a program draw or read
// past its buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mox {

enum class picture_status {
  ok,
  missing,     // the file cannot be opened
  no_width,    // the file ends before the width
  no_height,   // the file ends before the height
  bad_size,    // a width or height of 0, or beyond the screen
  no_memory,   // no block for the rows
  short_rows,  // the file ends inside the rows
};

// A picture read into a memory block (released by the destructor).
class picture_block {
 public:
  picture_block() = default;
  ~picture_block();
  picture_block(const picture_block&) = delete;
  picture_block& operator=(const picture_block&) = delete;

  // Reads the file at `path`. On any status but ok nothing is kept, except
  // that width() and height() tell what the header said (0 when it was not
  // reached).
  [[nodiscard]] picture_status read(const char* path);
  // Releases the block.
  void release();

  [[nodiscard]] int width() const { return width_; }
  [[nodiscard]] int height() const { return height_; }
  [[nodiscard]] int row_bytes() const { return (width_ + 7) / 8; }
  // The image block (header and rows), or null when none is held.
  [[nodiscard]] const std::uint8_t* block() const { return block_; }
  [[nodiscard]] std::size_t block_bytes() const;
  // Pixel (x, y) of the picture held; false outside it or when none is held.
  [[nodiscard]] bool pixel(int x, int y) const;

 private:
  std::uint8_t* block_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace mox
