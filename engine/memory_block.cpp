// Far-memory blocks over the C heap, keeping the paragraph rounding and the
// 64 KB ceiling of the DOS allocator so that sizes behave as they always did.
#include "engine/memory_block.h"

#include <cstdlib>

namespace mox {

std::size_t dos_block_bytes(std::size_t n) {
  if (n == 0 || n > 0xFFFF) return 0;
  if (n > 0xFFF0) return kMaxBlockBytes;  // n + 15 would wrap in 16 bits
  return (n + 15) / 16 * 16;
}

void* dos_alloc(std::size_t n) {
  std::size_t bytes = dos_block_bytes(n);
  if (bytes == 0) return nullptr;
  return std::malloc(bytes);
}

void dos_free(void* p) { std::free(p); }

}  // namespace mox
