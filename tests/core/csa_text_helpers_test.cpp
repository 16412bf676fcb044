// Shift-JIS cutting, window line counting and the message sink ends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/csa_message.h"
#include "core/text_helpers.h"

namespace mox {
namespace {

// Each row gives a byte limit and the text that must remain. A limit inside a two-byte character
// drops that character whole, and a limit at or past the length, zero or negative is also
// accepted.
TEST(SjisTruncate, CutsWithoutSplittingACharacter) {
  struct row {
    const char* text;
    int n;
    const char* expect;
  } rows[] = {
      {"abcd先手", 5, "abcd"},                           // bytes 5-6 are one character: 4 kept
      {"abcd先手", 6, "abcd先"},                         // cut on a character boundary
      {"abcd先手", 4, "abcd"},   {"先手後手", 3, "先"},  // lead byte at n-1 judged from the start
      {"a先手", 2, "a"},         {"a先手", 3, "a先"},   {"abc", 3, "abc"},  // n at the length:
                                                                            // nothing changes
      {"abc", 9, "abc"},         {"abc", 0, ""},        {"abc", -2, ""},   {"", 0, ""},
  };
  for (const row& r : rows) {
    // The cut is made in place, so the literal is copied first. strcpy does not check the size,
    // and a row longer than 31 bytes would need a larger buffer.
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
  // Pairing from the start gives bytes 0-1 and 2-3. Limit 3 leaves only the lead byte of the
  // second pair, so 2 bytes stay.
  sjis_truncate(buf, 3);
  EXPECT_EQ(std::strlen(buf), 2u);
  char buf2[16] = "\x83\x81\x83\x81x";
  // Limit 4 ends on byte 3, an 81 that closes the second pair. Judging that byte by its value
  // alone would take it for a lead and leave 3 bytes.
  sjis_truncate(buf2, 4);
  EXPECT_EQ(std::strlen(buf2), 4u);
}

TEST(SjisCutLength, StopsAtLengthAndCharacterEdges) {
  // The arguments are text, length and limit. Limit 3 falls inside the second character and gives
  // 2, limit 10 is held to the length 4, and a negative limit gives 0.
  EXPECT_EQ(sjis_cut_length("先手", 4, 3), 2);
  EXPECT_EQ(sjis_cut_length("先手", 4, 10), 4);
  EXPECT_EQ(sjis_cut_length("ab", 2, -1), 0);
}

// A line is full once its text reaches width - 1 columns, and a full line or a newline opens
// another. At width 12, 10 characters stay on one line while 11 make two. Null text, empty text
// and width 0 count as no lines.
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

// Digit fields are copied without a terminator, so readers must go by the field width. The memset
// keeps every byte not set here at zero.
game_header filled_header() {
  game_header h;
  std::memset(&h, 0, sizeof h);
  set_header_text(h.players, 29, "羽生善治-谷川浩司");
  std::memcpy(h.date, "19950412", 8);
  set_header_text(h.first_rank, 10, "七段");
  set_header_text(h.second_rank, 10, "九段");
  set_header_text(h.handicap, 6, "平手");
  std::memcpy(h.time_limit, "030000", 6);
  std::memcpy(h.byoyomi, "60", 2);
  set_header_text(h.result, 6, "先勝");
  set_header_text(h.move_count, 4, "85");
  std::memcpy(h.first_left, "000512", 6);
  std::memcpy(h.second_left, "010203", 6);
  set_header_text(h.opening, 40, "矢倉");
  set_header_text(h.event, 40, "名人戦");
  set_header_text(h.place, 40, "東京");
  std::memcpy(h.registered, "20010203040506", 14);
  std::memcpy(h.number, "000012", 6);
  return h;
}

TEST(HeaderView, EveryField) {
  header_view v;
  // The player names are split at the dash, dates lose their century (19950412 becomes 95/04/12),
  // and times gain colons.
  make_header_view(filled_header(), v);
  EXPECT_STREQ(v.first, "羽生善治");
  EXPECT_STREQ(v.second, "谷川浩司");
  EXPECT_STREQ(v.date, "95/04/12");
  EXPECT_STREQ(v.first_rank, "七段");
  EXPECT_STREQ(v.second_rank, "九段");
  EXPECT_STREQ(v.handicap, "平手");
  EXPECT_STREQ(v.time_limit, "03:00:00");
  EXPECT_STREQ(v.byoyomi, "60秒");
  EXPECT_STREQ(v.result, "先勝");
  EXPECT_STREQ(v.moves, "85");
  EXPECT_STREQ(v.first_left, "00:05:12");
  EXPECT_STREQ(v.second_left, "01:02:03");
  EXPECT_STREQ(v.opening, "矢倉");
  EXPECT_STREQ(v.event, "名人戦");
  EXPECT_STREQ(v.place, "東京");
  EXPECT_STREQ(v.registered, "01/02/03 04:05:06");
  EXPECT_STREQ(v.number, "000012");
}

// An empty field must give an empty string, not bare separators such as "//". For byoyomi, empty
// and "00" are different cases: only "00" has a text of its own.
TEST(HeaderView, EmptyFieldsAndByoyomi) {
  game_header h;
  std::memset(&h, 0, sizeof h);
  header_view v;
  make_header_view(h, v);
  EXPECT_STREQ(v.first, "");
  EXPECT_STREQ(v.second, "");
  EXPECT_STREQ(v.date, "");
  EXPECT_STREQ(v.time_limit, "");
  EXPECT_STREQ(v.byoyomi, "");
  EXPECT_STREQ(v.registered, "");
  std::memcpy(h.byoyomi, "00", 2);
  make_header_view(h, v);
  EXPECT_STREQ(v.byoyomi, "切負");
}

TEST(HeaderView, PlayersFieldFullOrWithoutDash) {
  game_header h = filled_header();
  // 14 + 1 + 14 characters fill all 29 bytes, so only the field width ends the second name.
  std::memcpy(h.players, "abcdefghijklmn-opqrstuvwxyz01", 29);  // no terminator
  header_view v;
  make_header_view(h, v);
  EXPECT_STREQ(v.first, "abcdefghijklmn");
  EXPECT_STREQ(v.second, "opqrstuvwxyz01");
  EXPECT_STREQ(v.date, "95/04/12");  // the next field is not read into the name
  // The first dash splits the names and later ones stay in the second name. Without a dash the
  // whole text is the first name.
  set_header_text(h.players, 29, "one-player-name");
  make_header_view(h, v);
  EXPECT_STREQ(v.first, "one");
  EXPECT_STREQ(v.second, "player-name");
  set_header_text(h.players, 29, "alone");
  make_header_view(h, v);
  EXPECT_STREQ(v.first, "alone");
  EXPECT_STREQ(v.second, "");
}

TEST(MessageSink, StringEndCollectsFormattedTexts) {
  std::string out;
  // The sink writes into out itself, so the string must outlive it.
  const message_sink sink = string_sink(out);
  sink_printf(&sink, kCsaGrammarError, "V2");
  sink_printf(&sink, "%d", 7);
  EXPECT_EQ(out, std::string("文法エラーです。(V2)\n") + "7");
}

TEST(MessageSink, NullAndStderrEndsWriteToStandardError) {
  // Capturing has to begin before the first write. A null sink also ends at standard error, so
  // both texts arrive in call order.
  testing::internal::CaptureStderr();
  sink_printf(nullptr, kCsaSideError, "+");
  const message_sink err = stderr_sink();
  sink_printf(&err, "%s", "x");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("手番指定エラーです。(+)\n") + "x");
}

}  // namespace
}  // namespace mox
