// The field editor and prompted input driven by input scripts, and the
// number fields as tables.
#include "screen/field_edit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pc98.h"
#include "platform/script.h"
#include "screen/console.h"
#include "screen/input.h"
#include "screen/settings.h"
#include "screen/startup.h"
#include "screen_fixture.h"

namespace mox {
namespace {

// The script must be UTF-8. A script with wide characters in a plain literal is Shift-JIS in this
// program and has to be converted first.
void start(const std::string& script) { screen_fixture::start_screen(3, script); }

// Row `row` of the text plane as UTF-8, from column `column` on.
std::string screen_row(int row, int column) {
  // The dump is read line by line down to the row wanted. The column is applied to the UTF-8
  // bytes, so it matches the screen's column only while the cells before it hold single-byte
  // characters. The line must reach at least to that column, or substr throws.
  std::istringstream lines(pc98_text_dump());
  std::string line;
  for (int i = 0; i <= row; ++i) std::getline(lines, line);
  return line.substr(static_cast<std::size_t>(column));
}

// One edit from start to end. The length and the result count Shift-JIS bytes, not characters, and
// the strings here are Shift-JIS as well. The bells are those rung during this edit alone.
struct edit_case {
  const char* name;
  const char* initial;
  int length;
  bool overwrite;
  const char* script;
  const char* expected;  // the buffer afterwards
  int result;
  int bells;
  const char* shown;  // the field's row from its start
};

// The overwrite mode outlives a single edit, so it is put back to insert after each test;
// otherwise the next test could start in the wrong mode.
class FieldEdit : public ::testing::Test {
 protected:
  void TearDown() override { fld_set_overwrite(0); }
};

// The length limits bytes. In the first row three moves reach the end of "abc", x and y fill the
// five bytes, and z rings and is lost. A wide character typed over a byte needs one byte more:
// "abc" becomes four bytes, which fits a length of 5 but rings at 3. Moving right at the end adds
// a blank while there is room, and trailing blanks are cut from the result.
TEST_F(FieldEdit, EditLineScripts) {
  const edit_case cases[] = {
      {"typing past the length rings", "abc", 5, false,
       "key <RIGHT>\nkey <RIGHT>\nkey <RIGHT>\nkey xyz\nkey <ENTER>", "abcxy", 5, 1, "abcxy"},
      {"insert in the middle", "ac", 5, false, "key <RIGHT>\nkey b\nkey <ENTER>", "abc", 3, 0,
       "abc"},
      {"a wide character that does not fit", "ab", 3, false, "key 漢\nkey <ENTER>", "ab", 2, 1,
       "ab "},
      {"a wide character inserted", "ab", 5, false, "key 字\nkey <ENTER>", "字ab", 4, 0, "字ab"},
      {"a blank passed over at the end is dropped", "ab", 5, false,
       "key <RIGHT>\nkey <RIGHT>\nkey <SPACE>\nkey <LEFT>\nkey <ENTER>", "ab", 2, 0, "ab"},
      {"ESC keeps the buffer and shows it again", "abc", 5, false, "key xy\nkey <ESC>", "abc", 3, 0,
       "abc  "},
      {"F1 and up insert nothing", "abc", 5, false, "key <F1>\nkey <UP>\nkey <DOWN>\nkey <ENTER>",
       "abc", 3, 0, "abc"},
      {"BS over a wide character", "漢字", 6, false,
       "key <RIGHT>\nkey <RIGHT>\nkey <BS>\nkey <ENTER>", "漢", 2, 0, "漢  "},
      {"BS at the start rings", "abc", 5, false, "key <BS>\nkey <ENTER>", "abc", 3, 1, "abc"},
      {"DEL at the end rings", "ab", 5, false, "key <RIGHT>\nkey <RIGHT>\nkey <DEL>\nkey <ENTER>",
       "ab", 2, 1, "ab"},
      {"DEL in the middle", "a漢c", 5, false, "key <RIGHT>\nkey <DEL>\nkey <ENTER>", "ac", 2, 0,
       "ac  "},
      {"left at the start rings", "ab", 5, false, "key <LEFT>\nkey <ENTER>", "ab", 2, 1, "ab"},
      {"right stops at the length", "ab", 2, false,
       "key <RIGHT>\nkey <RIGHT>\nkey <RIGHT>\nkey <ENTER>", "ab", 2, 1, "ab"},
      {"right at the end adds a blank", "ab", 5, false,
       "key <RIGHT>\nkey <RIGHT>\nkey <RIGHT>\nkey c\nkey <ENTER>", "ab c", 4, 0, "ab c"},
      {"INS turns overwrite on", "abc", 5, false, "key <INS>\nkey Z\nkey <ENTER>", "Zbc", 3, 0,
       "Zbc"},
      {"INS twice is insert again", "abc", 5, false, "key <INS>\nkey <INS>\nkey Z\nkey <ENTER>",
       "Zabc", 4, 0, "Zabc"},
      {"overwrite a wide character by a byte", "漢字", 6, true, "key a\nkey <ENTER>", "a字", 3, 0,
       "a字 "},
      {"overwrite a byte by a wide character", "abc", 5, true, "key 漢\nkey <ENTER>", "漢bc", 4, 0,
       "漢bc"},
      {"overwrite a wide character by a wide one", "漢字", 4, true, "key 字\nkey <ENTER>", "字字",
       4, 0, "字字"},
      {"overwrite at the full length rings", "abc", 3, true,
       "key <RIGHT>\nkey <RIGHT>\nkey <RIGHT>\nkey d\nkey <ENTER>", "abc", 3, 1, "abc"},
      {"overwrite appends at the end", "ab", 5, true,
       "key <RIGHT>\nkey <RIGHT>\nkey cd\nkey <ENTER>", "abcd", 4, 0, "abcd"},
      {"a wide character needs a byte more when it replaces a byte", "abc", 3, true,
       "key 漢\nkey <ENTER>", "abc", 3, 1, "abc"},
      {"trailing blanks are not text", "ab   ", 5, false, "key <ENTER>", "ab", 2, 0, "ab"},
      {"a trailing full-width space is not text", "ab　", 5, false, "key <ENTER>", "ab", 2, 0,
       "ab"},
      {"the left button is Enter", "abc", 5, false, "key x\nclick L 10 300", "xabc", 4, 0, "xabc"},
      {"the right button is ESC", "abc", 5, false, "key x\nclick R 10 300", "abc", 3, 0, "abc "},
  };
  for (const edit_case& c : cases) {
    SCOPED_TRACE(c.name);
    start(sjis_to_utf8(c.script));  // scripts are UTF-8
    // Set for every row, since some rows press INS and change the mode themselves.
    fld_set_overwrite(c.overwrite ? 1 : 0);
    // Copies of the table, taken before and after, show that an edit puts the keys back however it
    // ends, by Enter, ESC or a mouse button.
    const std::vector<std::uint8_t> keys_before(pc98_fkey_table(),
                                                pc98_fkey_table() + kFkeyTableBytes);
    char buffer[32] = {};
    // Copies no NUL; the zero-filled buffer supplies it.
    std::memcpy(buffer, c.initial, std::strlen(c.initial));
    // The edit starts at the cursor. The row and column here must agree with those in the checks
    // of the screen below.
    con_locate(10, 5);
    const int bells = pc98_bell_count();
    // After ESC the result is the length of the kept text, so it does not tell a cancelled edit
    // from an accepted one.
    EXPECT_EQ(edit_line(buffer, c.length), c.result);
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(pc98_bell_count() - bells, c.bells);
    // The row holds the field's text and nothing after it (the dump drops
    // trailing blanks).
    std::string shown = sjis_to_utf8(c.shown);
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    EXPECT_EQ(screen_row(5, 10), shown);
    // The editing keys are the suite's again.
    const std::vector<std::uint8_t> keys_after(pc98_fkey_table(),
                                               pc98_fkey_table() + kFkeyTableBytes);
    EXPECT_EQ(keys_after, keys_before);
    // No cell is left in reverse video.
    for (int col = 10; col < 20; ++col) EXPECT_EQ(pc98_text_cell(col, 5).attr & 4, 0) << col;
  }
}

TEST_F(FieldEdit, LengthZeroEmptiesTheText) {
  // The script holds no key, so the edit has to return without waiting for one.
  start("");
  char buffer[8] = "abc";
  EXPECT_EQ(edit_line(buffer, 0), 0);
  EXPECT_EQ(buffer[0], '\0');
}

// While the field is edited the editing keys send the editor's codes.
TEST_F(FieldEdit, EditingKeysAreRedefinedOnlyWhileEditing) {
  start("key <INS>\nkey <ENTER>\n");
  // Points at the live table, so each check below sees the keys as they are at that moment.
  const std::uint8_t* keys = pc98_fkey_table();
  EXPECT_EQ(keys[332 + 1], 'K');  // the suite's INS
  // Saving has to come before setting, because the restore below puts back what was saved here.
  fld_keys_save();
  fld_keys_set();
  EXPECT_EQ(keys[332], 0x1B);
  EXPECT_EQ(keys[332 + 1], 'I');
  // DEL sends the single byte 7Fh with no ESC before it, so the NUL follows at once.
  EXPECT_EQ(keys[338], 0x7F);
  EXPECT_EQ(keys[338 + 1], 0);
  EXPECT_EQ(keys[350 + 1], 'D');
  EXPECT_EQ(keys[356 + 1], 'C');
  EXPECT_EQ(keys[344 + 1], 'P');  // up stays
  fld_keys_restore();
  EXPECT_EQ(keys[332 + 1], 'K');
  EXPECT_EQ(keys[338 + 1], 'L');
  EXPECT_EQ(keys[350 + 1], 'M');
  EXPECT_EQ(keys[356 + 1], 'O');
}

TEST_F(FieldEdit, OverwriteCursorIsShownReversed) {
  start("wait 10\nkey <ENTER>\n");
  fld_set_overwrite(1);
  char buffer[8] = "abc";
  con_locate(10, 5);
  EXPECT_EQ(edit_line(buffer, 5), 3);
  // By the time the edit returns the cell is normal again, so only the console log can still show
  // that the cursor was reversed.
  EXPECT_EQ(pc98_text_cell(10, 5).attr & 4, 0);  // removed at the end
  // The console log holds the reverse attribute sequence around the cursor.
  EXPECT_NE(pc98_console_log().find("\x1b[7ma"), std::string::npos);
}

// ---- Prompted input --------------------------------------------------------------------

TEST_F(FieldEdit, PromptTwoNumbers) {
  // A blank typed by the user separates the two numbers. The result counts the values stored.
  start("key 12\nkey <SPACE>\nkey -5\nkey <ENTER>\n");
  con_locate(0, 3);
  std::int16_t a = 0, b = 0;
  EXPECT_EQ(fld_prompt("Move? %3d %3d", &a, &b), 2);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, -5);
  EXPECT_EQ(screen_row(3, 0).rfind("Move? 12 -5", 0), 0u);
}

// The "x" is no decimal word, so reading ends there. The 12 before it is already stored and
// counted, while b keeps the 77 it had.
TEST_F(FieldEdit, PromptStopsAtTheFirstWordThatDoesNotFit) {
  start("key 12\nkey <SPACE>\nkey x\nkey <ENTER>\n");
  std::int16_t a = 0, b = 77;
  EXPECT_EQ(fld_prompt("Move? %3d %3d", &a, &b), 1);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 77);
}

// The line takes 3 + 3 bytes for the numbers and 1 for the blank between them. Of the eight bytes
// typed the final 7 rings and is dropped. The widths limit only the line as a whole, so the second
// number may have four digits, 3456, although its directive says 3.
TEST_F(FieldEdit, PromptLineIsTheSumOfTheWidths) {
  start("key 12 34567\nkey <ENTER>\n");  // seven bytes fit
  std::int16_t a = 0, b = 0;
  const int bells = pc98_bell_count();
  EXPECT_EQ(fld_prompt("%3d %3d", &a, &b), 2);
  EXPECT_EQ(pc98_bell_count() - bells, 1);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 3456);
}

// The plain hex directive stores 16 bits, and the ones with "l" store 32. The values are chosen to
// need that, as -70000 does not fit 16 bits. Hex digits may be in either case.
TEST_F(FieldEdit, PromptHexAndLong) {
  start("key ff 1A2B3C4D -70000\nkey <ENTER>\n");
  std::uint16_t x = 0;
  std::uint32_t lx = 0;
  std::int32_t ld = 0;
  EXPECT_EQ(fld_prompt("%x %lx %ld", &x, &lx, &ld), 3);
  EXPECT_EQ(x, 0xFF);
  EXPECT_EQ(lx, 0x1A2B3C4Du);
  EXPECT_EQ(ld, -70000);
}

// The text directive stores at most its width (and a NUL), whatever the line holds.
TEST_F(FieldEdit, PromptTextNeverCopiesMoreThanItsWidth) {
  start("key 12 abcdefgh\nkey <ENTER>\n");
  // The buffer has room for exactly three characters and the NUL. The guard lies right behind it,
  // so one byte too many would change a G.
  struct {
    char out[4];
    char guard[8];
  } s{};
  std::memset(s.guard, 'G', sizeof s.guard);
  std::int16_t n = 0;
  EXPECT_EQ(fld_prompt("%d %3s", &n, s.out), 2);
  EXPECT_EQ(n, 12);
  EXPECT_STREQ(s.out, "abc");
  for (char g : s.guard) EXPECT_EQ(g, 'G');
}

// The text directive's current text is the line's starting text.
TEST_F(FieldEdit, PromptTextStartsFromItsArgument) {
  // The argument is both input and output, so it must hold a NUL-terminated string before the
  // call. The first key moves past the "a", and the X goes in before the "b".
  start("key <RIGHT>\nkey X\nkey <ENTER>\n");
  char name[16] = "abc";
  EXPECT_EQ(fld_prompt("Name: %10s", name), 1);
  EXPECT_STREQ(name, "aXbc");
}

// A text that ends in a character whose trail byte is also a lead byte
// value (戦 is 90 ED) keeps that character whole.
TEST_F(FieldEdit, PromptTextKeepsALastCharacterWhoseTrailLooksLikeALead) {
  // Script text is UTF-8: the keys typed are the Shift-JIS of 名人戦.
  start(reinterpret_cast<const char*>(u8"key 名人戦\nkey <ENTER>\n"));
  // An empty string, not just any buffer, because the edit starts from what it holds. The three
  // characters typed take six of the ten bytes.
  char text[16] = "";
  EXPECT_EQ(fld_prompt("%10s", text), 1);
  EXPECT_STREQ(text, "名人戦");
}

// The unknown conversion makes the whole call fail with 0 before the line is edited, so the valid
// %d after it stores nothing either.
TEST_F(FieldEdit, PromptWithABadConversionEditsNothing) {
  start("");  // any wait for a key would end the run
  std::int16_t a = 5;
  EXPECT_EQ(fld_prompt("What %q %d", &a), 0);
  EXPECT_EQ(a, 5);
}

// ---- Number fields --------------------------------------------------------------------------

TEST(NumberFields, TextToNumbers) {
  // The fields are given by their width and need no NUL. A minus inside the field starts the
  // number anew, so "12-34" gives -34, while "12 ab" gives 0 and not 12. A lone minus is 0 too.
  EXPECT_EQ(field_to_int("  -42", 5), -42);
  EXPECT_EQ(field_to_int("12-34", 5), -34);
  EXPECT_EQ(field_to_int("-12345" + 1, 5), 12345);  // the byte before the field is not read
  EXPECT_EQ(field_to_int("12 ab", 5), 0);
  EXPECT_EQ(field_to_int(" 7", 2), 7);
  EXPECT_EQ(field_to_int("-", 1), 0);
  EXPECT_EQ(field_to_long("-1234567", 8), -1234567);
  EXPECT_EQ(field_to_long(" 2000000000", 11), 2000000000);
  EXPECT_EQ(field_hex_to_int("00ff", 4), 0xFF);
  // The hex reader gets past the "x:" and still finds AB, unlike the decimal one, which gives 0
  // for "12 ab".
  EXPECT_EQ(field_hex_to_int("x:Ab", 4), 0xAB);
  EXPECT_EQ(field_hex_to_long("DEADbeef", 8), 0xDEADBEEFu);
}

// The value is a plain int so that one table can hold both 65535 and -32768; the loop narrows it
// to the type each function takes. The result counts the characters of the number without its
// padding: 2 for "  -5".
struct to_field_case {
  int kind;  // 0 uint, 1 int, 2 hex
  int value, width;
  const char* text;
  int result;
};

// A number too long for its field keeps its last digits behind a star: 1234 in three places gives
// "*34", and -123 gives "*23" with the sign lost. The result is then the full width. Decimal
// fields are padded with blanks and hex fields with zeros, so 255 in four places is "00ff" with a
// result of 2.
TEST(NumberFields, NumbersToText) {
  const to_field_case cases[] = {
      {0, 1234, 3, "*34", 3},      {0, 0, 3, "  0", 1},     {0, 65535, 5, "65535", 5},
      {0, 7, 1, "7", 1},           {1, -5, 4, "  -5", 2},   {1, -123, 3, "*23", 3},
      {1, -32768, 6, "-32768", 6}, {1, 42, 4, "  42", 2},   {1, -7, 1, "*", 1},
      {2, 255, 4, "00ff", 2},      {2, 0x1234, 2, "*4", 2}, {2, 0, 2, "00", 1},
  };
  for (const to_field_case& c : cases) {
    SCOPED_TRACE(c.text);
    char buffer[16];
    // The filler is a character that none of the functions writes, so that a byte past the width
    // would show.
    std::memset(buffer, '#', sizeof buffer);
    int r = 0;
    if (c.kind == 0) r = uint_to_field(static_cast<std::uint16_t>(c.value), buffer, c.width);
    if (c.kind == 1) r = int_to_field(static_cast<std::int16_t>(c.value), buffer, c.width);
    if (c.kind == 2) r = int_to_hex_field(static_cast<std::uint16_t>(c.value), buffer, c.width);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(c.width)), c.text);
    EXPECT_EQ(buffer[c.width], '#');  // not NUL-terminated, nothing written past the width
    EXPECT_EQ(r, c.result);
  }
}

// A sign is allowed only in front, for hex words too, and an empty word is no number. The prompts
// rely on such a distinction, where 0 from the readers above could also be a real zero.
TEST(NumberFields, Words) {
  EXPECT_EQ(is_decimal_word("-12", 3), 1);
  EXPECT_EQ(is_decimal_word("+1", 2), 1);
  EXPECT_EQ(is_decimal_word("1-2", 3), 0);
  EXPECT_EQ(is_decimal_word("12a", 3), 0);
  EXPECT_EQ(is_decimal_word("", 0), 0);
  EXPECT_EQ(is_hex_word("fF09", 4), 1);
  EXPECT_EQ(is_hex_word("-a", 2), 1);
  EXPECT_EQ(is_hex_word("g", 1), 0);
}

// One width rule for double-byte characters: the console's.
TEST(NumberFields, WideCharactersByTheConsolesRule) {
  // Narrow here means one column; the character still takes two bytes. The change lies between
  // 0x869E and 0x869F, the same codes at which the console's returned widths go from 1 to 2.
  EXPECT_EQ(sjis_is_wide("\x85\x40"), 0);
  EXPECT_EQ(sjis_is_wide("\x86\x9E"), 0);
  EXPECT_EQ(sjis_is_wide("\x86\x9F"), 1);
  EXPECT_EQ(sjis_is_wide("字"), 1);
}

}  // namespace
}  // namespace mox
