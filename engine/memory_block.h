// Far-memory blocks: whole blocks of paragraph-rounded size, the unit in which
// every record buffer, window save area and game record of the suite is held.
//
// A block has (n + 15) / 16 paragraphs of 16 bytes for a request of n bytes,
// at most 64 KB. Its contents are not cleared. There is no status word: an
// exhausted or refused request gives nullptr and the caller reports it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mox {

// The largest block: one full 64 KB segment.
inline constexpr std::size_t kMaxBlockBytes = 65536;

// Bytes that a request of n bytes really occupies: n rounded up to whole
// paragraphs; requests from 0xFFF1 to 0xFFFF get the full 64 KB segment.
// 0 for n = 0 and for requests above 0xFFFF, which are refused.
[[nodiscard]] std::size_t dos_block_bytes(std::size_t n);

// A new block of dos_block_bytes(n) bytes, or nullptr when n is 0, larger
// than 0xFFFF (never truncated to 16 bits) or memory is exhausted.
[[nodiscard]] void* dos_alloc(std::size_t n);

// Releases a block from dos_alloc. nullptr is accepted and ignored.
void dos_free(void* p);

}  // namespace mox
