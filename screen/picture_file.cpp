// Reading of the one-plane picture files into image blocks.
#include "screen/picture_file.h"

#include "engine/memory_block.h"
#include "platform/file_io.h"
#include "platform/pc98.h"
#include "screen/graphics.h"

namespace mox {

// Keeps a one-plane picture as the file's header followed by its rows, in one block from
// dos_alloc. read() drops the old picture first and hands the new block to the object only once
// every row has arrived, so block_ is either null or complete; release() and the destructor free
// it.
picture_block::~picture_block() { release(); }

void picture_block::release() {
  dos_free(block_);
  block_ = nullptr;
}

std::size_t picture_block::block_bytes() const {
  return block_ == nullptr ? 0 : image_block_bytes(width_, height_, 1);
}

bool picture_block::pixel(int x, int y) const {
  if (block_ == nullptr || x < 0 || y < 0 || x >= width_ || y >= height_) return false;
  const std::uint8_t byte =
      block_[kImageHeaderBytes + static_cast<std::size_t>(y) * row_bytes() + x / 8];
  // Bit 7 is the leftmost pixel: x = 10 lies in byte 1 of its row and is reached by a shift of 5.
  return ((byte >> (7 - x % 8)) & 1) != 0;
}

picture_status picture_block::read(const char* path) {
  release();
  width_ = height_ = 0;
  const int fd = file_open(path, open_mode::read_only);
  if (fd < 0) return picture_status::missing;
  struct closer {
    // Closes the file on every return below, the early failures included.
    int fd;
    ~closer() { file_close(fd); }
  } close_at_end{fd};

  std::uint8_t header[4];
  const std::int64_t got = file_read_at(fd, 0, header, sizeof header);
  if (got < 2) return picture_status::no_width;
  width_ = header[0] | header[1] << 8;
  if (got < 4) return picture_status::no_height;
  height_ = header[2] | header[3] << 8;
  if (width_ == 0 || height_ == 0 || width_ > kScreenWidth || height_ > kScreenHeight)
    return picture_status::bad_size;

  const std::size_t bytes = image_block_bytes(width_, height_, 1);
  auto* block = static_cast<std::uint8_t*>(dos_alloc(bytes));
  if (block == nullptr) return picture_status::no_memory;
  const std::size_t rows = bytes - kImageHeaderBytes;
  if (file_read_at(fd, 4, block + kImageHeaderBytes, rows) != static_cast<std::int64_t>(rows)) {
    dos_free(block);
    return picture_status::short_rows;
  }
  for (int i = 0; i < 4; ++i) block[i] = header[i];
  // Ownership passes to the object here; until then a failure leaves block_ null.
  block_ = block;
  return picture_status::ok;
}

}  // namespace mox
