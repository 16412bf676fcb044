// The rules engine's per-node work (make_eftab, move, re_move, and chk_move
// with the listing built on them) must not touch the heap: the solver calls
// them millions of times. Every allocation of this test binary is counted,
// by interposing malloc and friends in a plain build and by the allocator's
// hooks under AddressSanitizer, and a perft run must count none.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <vector>

#include "core/pcell.h"
#include "tests/core/rules_support.h"

namespace {

// Plain globals: they must be usable before any constructor has run.
bool g_counting = false;
long g_allocations = 0;

}  // namespace

#if defined(__SANITIZE_ADDRESS__)

// The sanitizer runtime's allocation hooks (its header does not ship with g++).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             std::size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {

void count_malloc(const volatile void*, std::size_t) {
  if (g_counting) ++g_allocations;
}
void ignore_free(const volatile void*) {}

// Installs the hooks once, before the tests run.
const int g_hooks_installed = __sanitizer_install_malloc_and_free_hooks(count_malloc, ignore_free);

}  // namespace

#else

// glibc's own allocator under its internal names; operator new calls malloc,
// so C++ allocations are counted too.
extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* p, std::size_t size);

extern "C" void* malloc(std::size_t size) noexcept {
  if (g_counting) ++g_allocations;
  return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) noexcept {
  if (g_counting) ++g_allocations;
  return __libc_calloc(count, size);
}

extern "C" void* realloc(void* p, std::size_t size) noexcept {
  if (g_counting) ++g_allocations;
  return __libc_realloc(p, size);
}

#endif

namespace mox {
namespace {

// Counts the allocations made while it is alive.
struct allocation_counter {
  long start;
  allocation_counter() : start(g_allocations) { g_counting = true; }
  ~allocation_counter() { g_counting = false; }
  long count() const { return g_allocations - start; }
};

// Keeps a test allocation from being optimised away.
void* volatile g_sink;

TEST(Allocation, TheCounterSeesHeapWork) {
  allocation_counter counter;
  g_sink = std::malloc(64);
  std::free(g_sink);
  {
    std::vector<int> v(100);
    g_sink = v.data();
  }
  EXPECT_GE(counter.count(), 2);
}

// Perft over positions with captures, promotions and drops: every make,
// unmake, effect-table build and legality test of the run is counted.
TEST(Allocation, MakeUnmakeAndAttackTablesUseNoHeap) {
  const char* sfens[] = {
      test::kEvenSfen,
      // Promoted pieces on both sides, pieces in both hands, the first
      // player's king in check from the horse.
      "lnsgkg1nl/1r7/p1ppppp+Pp/9/9/9/PP+bPPPP1P/7R1/LNSGKGSNL b B2Psp 1",
      // A king in check with pinned defenders.
      "4k4/4r4/9/9/4B4/9/4S4/3G5/4K4 b Pp 1",
  };
  const long depth3[] = {25470, -1, -1};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(sfens[i]);
    board_array b = test::board_from_sfen(sfens[i]);
    engine_position* pos = new_ban();
    ASSERT_NE(pos, nullptr);
    ASSERT_EQ(load_ban(b, pos), 0);
    long nodes;
    long allocations;
    {
      allocation_counter counter;
      nodes = test::perft(pos, 3);
      for (int n = 0; n < 50; ++n) {
        // Rebuilds of the tables after a make and after an unmake.
        ASSERT_EQ(move(pos, to_ban_square(59), to_ban_square(58), 0, 0), 0);
        make_eftab(pos);
        ASSERT_EQ(re_move(pos), 0);
        make_eftab(pos);
      }
      allocations = counter.count();
    }
    EXPECT_GT(nodes, 1000);
    if (depth3[i] > 0) {
      EXPECT_EQ(nodes, depth3[i]);
    }
    EXPECT_EQ(allocations, 0);
    free_ban(pos);
  }
  EXPECT_EQ(pool_users(), 0);
}

}  // namespace
}  // namespace mox
