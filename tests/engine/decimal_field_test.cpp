// Decimal fields and block sizes, as tables of cases.
#include "engine/decimal_field.h"
#include "engine/memory_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace mox {
namespace {

struct FieldCase {
  const char* field;  // the field's bytes; its width is strlen
  int len;            // width passed (may be smaller than the text)
  int expected16;
  long expected32;
};

TEST(DecimalField, ReadsRightAlignedDigits) {
  const FieldCase cases[] = {
      {"  123", 5, 123, 123},
      {"  -45", 5, -45, -45},
      {"-0045", 5, -45, -45},
      {"12 ", 3, 0, 0},              // a trailing blank stops the scan at once
      {"1-2", 3, -2, -2},            // the '1' before the sign is never reached
      {"00000", 5, 0, 0},
      {"40000", 5, -25536, 40000},   // 16 bits wrap modulo 65536
      {"12345678", 8, 24910, 12345678},
      {"abc", 3, 0, 0},
      {"007", 0, 0, 0},              // len <= 0 gives 0
      {"007", -3, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(digits_to_int(c.field, c.len), c.expected16) << '"' << c.field << '"';
    EXPECT_EQ(digits_to_long(c.field, c.len), c.expected32) << '"' << c.field << '"';
  }
}

TEST(DecimalField, NeverReadsBeforeAFieldOfDigits) {
  // The field is the last three bytes; the '-' in front of it must not count.
  const char text[] = "-123";
  EXPECT_EQ(digits_to_int(text + 1, 3), 123);
  EXPECT_EQ(digits_to_long(text + 1, 3), 123);
}

TEST(MemoryBlock, RoundsToParagraphsUnderTheSegmentCeiling) {
  const struct {
    std::size_t request;
    std::size_t bytes;
  } cases[] = {
      {0, 0}, {1, 16}, {16, 16}, {17, 32}, {0xFFF0, 4095 * 16},
      {0xFFF1, 65536}, {0xFFFF, 65536}, {0x10000, 0}, {0x10010, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos_block_bytes(c.request), c.bytes) << c.request;
    void* p = dos_alloc(c.request);
    EXPECT_EQ(p != nullptr, c.bytes != 0) << c.request;
    if (p) std::memset(p, 0xA5, c.bytes);  // the whole rounded size is usable
    dos_free(p);
  }
}

}  // namespace
}  // namespace mox
