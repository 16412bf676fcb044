// Shift-JIS cutting, window line counting and the message sink ends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/csa_message.h"
#include "core/text_helpers.h"

namespace mox {
namespace {

TEST(SjisTruncate, CutsWithoutSplittingACharacter) {
  struct row {
    const char* text;
    int n;
    const char* expect;
  } rows[] = {
      {"abcd先手", 5, "abcd"},     // bytes 5-6 are one character: 4 kept
      {"abcd先手", 6, "abcd先"},   // cut on a character boundary
      {"abcd先手", 4, "abcd"},
      {"先手後手", 3, "先"},       // lead byte at n-1 judged from the start
      {"a先手", 2, "a"},
      {"a先手", 3, "a先"},
      {"abc", 3, "abc"},           // n at the length: nothing changes
      {"abc", 9, "abc"},
      {"abc", 0, ""},
      {"abc", -2, ""},
      {"", 0, ""},
  };
  for (const row& r : rows) {
    char buf[32];
    std::strcpy(buf, r.text);
    sjis_truncate(buf, r.n);
    EXPECT_STREQ(buf, r.expect) << r.text << " at " << r.n;
  }
}

TEST(SjisTruncate, TrailByteThatLooksLikeALeadIsNotCut) {
  // "ソ" is 83 5C and "表" is 95 5C in Shift-JIS; "\x83\x81" is a character
  // whose trail byte is itself in the lead range.
  char buf[16] = "\x83\x81\x83\x81x";
  sjis_truncate(buf, 3);
  EXPECT_EQ(std::strlen(buf), 2u);
  char buf2[16] = "\x83\x81\x83\x81x";
  sjis_truncate(buf2, 4);
  EXPECT_EQ(std::strlen(buf2), 4u);
}

TEST(SjisCutLength, StopsAtLengthAndCharacterEdges) {
  EXPECT_EQ(sjis_cut_length("先手", 4, 3), 2);
  EXPECT_EQ(sjis_cut_length("先手", 4, 10), 4);
  EXPECT_EQ(sjis_cut_length("ab", 2, -1), 0);
}

TEST(CountTextLines, Table) {
  struct row {
    const char* text;
    int width;
    int lines;
  } rows[] = {
      {nullptr, 10, 0},
      {"", 10, 0},
      {"abc", 0, 0},
      {"0123456789", 10, 2},  // fills the line: the cursor stands on the next
      {"0123456789", 12, 1},
      {"01234567890", 12, 2},  // reaches width - 1
      {"0123456789ab", 10, 2},
      {"ab\ncd", 10, 2},
      {"ab\n", 10, 2},
      {"a", 1, 2},
  };
  for (const row& r : rows) {
    EXPECT_EQ(count_text_lines(r.text, r.width), r.lines)
        << (r.text ? r.text : "(null)") << " width " << r.width;
  }
}

TEST(MessageSink, StringEndCollectsFormattedTexts) {
  std::string out;
  const message_sink sink = string_sink(out);
  sink_printf(&sink, kCsaGrammarError, "V2");
  sink_printf(&sink, "%d", 7);
  EXPECT_EQ(out, std::string("文法エラーです。(V2)\n") + "7");
}

TEST(MessageSink, NullAndStderrEndsWriteToStandardError) {
  testing::internal::CaptureStderr();
  sink_printf(nullptr, kCsaSideError, "+");
  const message_sink err = stderr_sink();
  sink_printf(&err, "%s", "x");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("手番指定エラーです。(+)\n") + "x");
}

}  // namespace
}  // namespace mox
