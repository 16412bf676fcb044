// The one-line field editor of every form, the prompted input built on it,
// and the fixed-width number fields.
//
// The editor works in place on the console row at the cursor, keeps
// double-byte characters whole, and has an insert and an overwrite mode
// (one flag for the whole program, insert at first). While a field is being
// edited the console's editing keys send the editor's own codes and are put
// back afterwards:
//
//   key     sends          key code seen
//   DEL     7Fh            127
//   INS     ESC "I"        0x1B49
//   left    ESC "D"        0x1B44
//   right   ESC "C"        0x1B43
//
// Number fields are text fields of a fixed width, not NUL-terminated: the
// value is the run of digits at the end of the field.
#pragma once

#include <cstdint>

namespace mox {

inline constexpr int kEditKeyDel = 127;
inline constexpr int kEditKeyIns = 0x1B49;
inline constexpr int kEditKeyLeft = 0x1B44;
inline constexpr int kEditKeyRight = 0x1B43;

// The prompted line is at most this long; its buffer holds 96 bytes.
inline constexpr int kPromptLineBytes = 80;
inline constexpr int kPromptBufferBytes = 96;

// Edits the NUL-terminated text in `buffer`, at most `length` bytes, at the
// console cursor. Enter stores the edited text (NUL-terminated) and returns
// its length in bytes; ESC leaves the buffer as it was, shows it again and
// returns its width in columns. Length 0 edits nothing, empties the text and
// returns 0; so does a work block that cannot be had (the text is kept).
int edit_line(char* buffer, int length);
// Overwrite mode when flag != 0, else insert mode.
void fld_set_overwrite(int flag);
[[nodiscard]] int fld_overwrite();

// Shows `format`'s text before its first directive, edits one line and
// scans it into the pointers that follow, one per directive: "%[width]d"
// (int16_t*), "ld" (int32_t*), "x" (uint16_t*), "lx" (uint32_t*), "s"
// (char*, which also gives the starting text; at most its width, or 80
// bytes, plus a NUL are stored). Returns the number of values stored.
int fld_prompt(const char* format, ...);

// Waits until no mouse button is down, then for a key or a button: left
// gives 13 and right 27 (after release); a single-byte key followed at once
// by another comes as first * 256 + second.
[[nodiscard]] int fld_read_key();
void fld_keys_save();
void fld_keys_set();
void fld_keys_restore();
// Shows the character at `position` of the text (a blank at its end,
// nothing at the full length) with console attribute `attribute` (7
// reverse, 0 normal) and puts the console cursor back onto it.
void fld_show_cursor(const char* text, int length, int position, int text_length, int attribute);
// Moves the console cursor left n cells.
int con_back(int n);

// ---- Number fields ------------------------------------------------------------------

[[nodiscard]] std::int16_t field_to_int(const char* text, int width);
[[nodiscard]] std::int32_t field_to_long(const char* text, int width);
[[nodiscard]] std::uint16_t field_hex_to_int(const char* text, int width);
[[nodiscard]] std::uint32_t field_hex_to_long(const char* text, int width);
// Right-aligned digits, blanks to the left; a value that needs more than
// `width` digits keeps its low digits with "*" in the first position.
// Returns the digits written (the "-" included for int_to_field).
int uint_to_field(std::uint16_t value, char* buffer, int width);
int int_to_field(std::int16_t value, char* buffer, int width);
// Lower-case hexadecimal, zeros to the left.
int int_to_hex_field(std::uint16_t value, char* buffer, int width);
// 1 when n > 0 and every byte is a digit, the first may be "-" or "+".
[[nodiscard]] int is_decimal_word(const char* text, int n);
[[nodiscard]] int is_hex_word(const char* text, int n);

// 1 when the double-byte character at `pair` takes two screen columns: the
// console's width rule, the one rule every caller uses.
[[nodiscard]] int sjis_is_wide(const char* pair);

}  // namespace mox
