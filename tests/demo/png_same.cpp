// Compares the pixels of two PNG files (not their bytes, which depend on the
// compressor): exit 0 when every pixel is the same, 1 when they differ (with
// the count and the first difference on standard error), 2 when a file
// cannot be read.
//
// Usage: png_same EXPECTED.png ACTUAL.png
#include <png.h>

#include <cstdio>
#include <vector>

namespace {

bool read_rgb(const char* path, png_image& image, std::vector<png_byte>& pixels) {
  image = png_image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path) == 0) return false;
  image.format = PNG_FORMAT_RGB;
  pixels.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: png_same EXPECTED.png ACTUAL.png\n");
    return 2;
  }
  png_image a, b;
  std::vector<png_byte> pa, pb;
  if (!read_rgb(argv[1], a, pa) || !read_rgb(argv[2], b, pb)) {
    std::fprintf(stderr, "png_same: cannot read %s or %s\n", argv[1], argv[2]);
    return 2;
  }
  if (a.width != b.width || a.height != b.height) {
    std::fprintf(stderr, "png_same: %ux%u against %ux%u\n", a.width, a.height, b.width, b.height);
    return 1;
  }
  long differ = 0, first = -1;
  for (std::size_t i = 0; i < pa.size(); i += 3) {
    if (pa[i] != pb[i] || pa[i + 1] != pb[i + 1] || pa[i + 2] != pb[i + 2]) {
      if (first < 0) first = static_cast<long>(i / 3);
      ++differ;
    }
  }
  if (differ == 0) return 0;
  std::fprintf(stderr, "png_same: %ld pixels differ, the first at (%ld, %ld)\n", differ,
               first % static_cast<long>(a.width), first / static_cast<long>(a.width));
  return 1;
}
