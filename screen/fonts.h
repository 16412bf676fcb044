// The piece and digit fonts of the board screen and their in-memory stores.
//
// komafnt.ft2 (piece font): four sections, one per colour mode 0..3, each of
// 32 piece glyphs of that mode's size, no header, no padding:
//
//   section  mode  record bytes  records  file offset
//   0        0     199           32       0
//   1        1     589           32       6368
//   2        2     589           32       25216
//   3        3     784           32       44064      (69152 bytes in all)
//
// Record r = kind*4 + face*2 + side: kind 0..7 in piece-code order
// (玉 飛 角 金 銀 桂 香 歩), face 0 unpromoted / 1 promoted, side 0 the first
// player (pointing up) / 1 the second. A record is an image block of 39x39
// pixels: width (16-bit LE), height (16-bit LE), then 39 rows of 5 bytes for
// each plane in turn (1 plane in mode 0, 3 in modes 1 and 2, 4 in mode 3),
// leftmost pixel in bit 7. Pixels hold palette entries.
//
// sujifnt.ft1 (digit font): 20 one-plane 16x16 image blocks of 36 bytes
// (4-byte header, 16 rows of 2 bytes), 720 bytes, digit-major: digit 0 of
// set 0, digit 0 of set 1, digit 1 of set 0, ... digit 9 of set 1. Set 0
// serves the first player's stand, set 1 the second player's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mox {

inline constexpr int kGlyphPixels = 39;
inline constexpr std::size_t kGlyphSlotBytes = 784;
inline constexpr int kGlyphRecords = 32;
inline constexpr std::size_t kPieceFontBytes = 69152;
inline constexpr std::size_t kDigitGlyphBytes = 36;
inline constexpr std::size_t kDigitSlotBytes = 132;
inline constexpr std::size_t kDigitFontBytes = 720;
inline constexpr std::size_t kStartupMessageBytes = 102;

// Bytes of one piece glyph in a colour mode (taken modulo 4 as a
// non-negative number): planes * 195 + 4.
[[nodiscard]] std::size_t piece_glyph_bytes(int colormode);
// File offset of a colour mode's section of komafnt.ft2.
[[nodiscard]] std::int64_t piece_font_offset(int colormode);

// Glyphs by [side][kind][face]; a smaller mode's glyph uses the start of its
// 784-byte slot.
struct glyph_store {
  unsigned char slot[2][8][2][kGlyphSlotBytes];
};
static_assert(sizeof(glyph_store) == 2 * 12544);

// Digit glyphs by [set][digit]; a glyph uses the first 36 bytes of its slot.
struct digit_store {
  unsigned char slot[2][10][kDigitSlotBytes];
};
static_assert(sizeof(digit_store) == 2 * 1320);

// The program's stores, filled once at start-up by scr_load_fonts.
extern glyph_store g_glyphs;
extern digit_store g_digits;
// The reason of a start-up failure (Shift-JIS, NUL-terminated).
extern char g_startup_message[kStartupMessageBytes];

// The glyph of a piece code (side*100 + kind*10 + promoted); nullptr for a
// code that names no piece.
[[nodiscard]] const unsigned char* piece_glyph(const glyph_store& store, int code);

// Reads the colour mode's section of the piece font at `path` (opened
// read-only) into the glyph store, record by record in file order. A short
// file leaves the slots it did not reach as they were. 0, or -1 when the
// file cannot be opened.
[[nodiscard]] int piece_font_read_section(const char* path, int colormode, glyph_store& glyphs);

// Loads the colour mode's section of dir + "komafnt.ft2" into the glyph store
// and dir + "sujifnt.ft1" into the digit store; both files are opened
// read-only. A short file leaves the slots it did not reach as they were.
// Returns 0, or 2 when a file is missing, with the reason in message (at
// least kStartupMessageBytes): a missing piece font still lets the digit
// font load, and the digit font's reason wins when both are missing.
[[nodiscard]] int scr_load_fonts_from(const char* dir, int colormode, glyph_store& glyphs,
                                      digit_store& digits, char* message);

// The same for the program directory, g_settings.Colormode and the
// program's stores and start-up message.
[[nodiscard]] int scr_load_fonts();

}  // namespace mox
