// The Shift-JIS character rules that the text plane, the console widths and
// the font generator share.
#include <gtest/gtest.h>

#include "platform/sjis.h"

namespace mox {
namespace {

TEST(Sjis, LeadBytes) {
  for (int b = 0; b < 256; ++b) {
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    EXPECT_EQ(sjis_lead_byte(static_cast<unsigned char>(b)), lead) << b;
  }
}

TEST(Sjis, PairsAndJisCodes) {
  struct known {
    unsigned char lead, trail;
    unsigned jis;
  };
  const known cases[] = {
      {0x81, 0x40, 0x2121},  // ideographic space, first of all
      {0x88, 0x9F, 0x3021},  // 亜, first kanji
      {0x95, 0x5C, 0x493D},  // 表: a trail byte 0x5C
      {0xEA, 0xA4, 0x7426},  // 熙, last kanji of level 2
      {0x82, 0xA0, 0x2422},  // あ: an even row
  };
  for (const known& k : cases) {
    EXPECT_EQ(sjis_pair_to_jis(k.lead, k.trail), k.jis) << std::hex << k.jis;
    unsigned char lead = 0, trail = 0;
    jis_to_sjis(k.jis, lead, trail);
    EXPECT_EQ(lead, k.lead) << std::hex << k.jis;
    EXPECT_EQ(trail, k.trail) << std::hex << k.jis;
  }
  // Every pair of a lead byte and a trail byte (0x40-0xFC but 0x7F) comes
  // back from its code.
  int bad = 0;
  for (int l = 0x81; l <= 0xFC; ++l) {
    if (!sjis_lead_byte(static_cast<unsigned char>(l))) continue;
    for (int t = 0x40; t <= 0xFC; ++t) {
      if (t == 0x7F) continue;
      unsigned char lead = 0, trail = 0;
      jis_to_sjis(sjis_pair_to_jis(static_cast<unsigned char>(l), static_cast<unsigned char>(t)), lead,
                  trail);
      if (lead != l || trail != t) ++bad;
    }
  }
  EXPECT_EQ(bad, 0);
}

}  // namespace
}  // namespace mox
