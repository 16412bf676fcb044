// The field editor, prompted input and number fields.
#include "screen/field_edit.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "engine/memory_block.h"
#include "screen/console.h"
#include "screen/input.h"

namespace mox {
namespace {

// 0 inserts, 1 overwrites. The INS key toggles it inside edit_line, and the mode carries over to
// the next field.
int g_overwrite = 0;

// The four editing keys: their place in the key block and what they send
// while a field is edited.
struct edit_key {
  std::size_t offset;
  const char* sends;
};
constexpr std::size_t kEditKeyBytes = 6;
// Offsets into the console's key block. ESC and a letter arrive as two bytes that fld_read_key
// joins into one code; DEL sends a single byte. Up and down are not listed, so they keep their
// strings.
constexpr edit_key kEditKeys[4] = {
    {338, "\x7f"},  // DEL
    {332,
     "\x1b"
     "I"},  // INS
    {350,
     "\x1b"
     "D"},  // left
    {356,
     "\x1b"
     "C"},  // right
};
// One set only: each fld_keys_save overwrites the last, so save and restore pairs must not nest.
unsigned char g_saved_keys[4][kEditKeyBytes] = {};

bool lead(const char* s, int i) { return sjis_lead(static_cast<unsigned char>(s[i])); }

// Printable ASCII and the single-byte katakana range; 0x7F stays out because DEL sends it.
bool printable_byte(int k) { return (k >= 0x20 && k <= 0x7E) || (k >= 0xA1 && k <= 0xDF); }

// Bytes of the character at i of a text of n bytes (2 for a whole pair).
int char_bytes(const char* s, int i, int n) { return lead(s, i) && i + 1 < n ? 2 : 1; }

// Screen columns of bytes a..b of a text (b on a character boundary).
int columns(const char* s, int a, int b) {
  // Counts columns, not bytes, for cursor moves: "A" followed by a full-width pair is 3 bytes and
  // 3 columns, but a pair from the one-column rows adds only 1.
  int c = 0;
  for (int i = a; i < b;) {
    const int k = char_bytes(s, i, b);
    c += k == 2 ? (sjis_is_wide(s + i) ? 2 : 1) : 1;
    i += k;
  }
  return c;
}

// Start of the character that ends at p (walking from the text's start).
int prev_char(const char* s, int p) {
  // Looking back from p would not do, because a trail byte can have the value of a lead byte; only
  // a walk from the start finds the boundaries. For p = 0 the result is 0.
  int i = 0, last = 0;
  while (i < p) {
    last = i;
    i += char_bytes(s, i, p);
  }
  return last;
}

void write_run(const char* s, int a, int b) {
  // Pairs are joined into one value because con_putch tells a pair by its high byte. The cursor
  // ends up behind the last character written.
  for (int i = a; i < b;) {
    if (char_bytes(s, i, b) == 2) {
      (void)con_putch(static_cast<std::uint16_t>(static_cast<unsigned char>(s[i]) << 8 |
                                                 static_cast<unsigned char>(s[i + 1])));
      i += 2;
    } else {
      (void)con_putch(static_cast<unsigned char>(s[i]));
      ++i;
    }
  }
}

// With the console cursor on p: writes the text from p on and `blanks`
// more blanks, and puts the cursor back on p.
void redraw_from(const char* s, int p, int n, int blanks) {
  con_cursor_off();
  write_run(s, p, n);
  // The blanks wipe columns that the old, longer text still occupies; they must be counted in the
  // move back as well.
  for (int i = 0; i < blanks; ++i) (void)con_putch(' ');
  (void)con_back(columns(s, p, n) + blanks);
  con_cursor_on();
}

// True for an ASCII space or the full-width space, the pair 0x81 0x40.
bool blank_at(const char* s, int i, int n) {
  if (s[i] == ' ') return true;
  return i + 1 < n && static_cast<unsigned char>(s[i]) == 0x81 &&
         static_cast<unsigned char>(s[i + 1]) == 0x40;
}

// Takes the run of digits at the right end of the field, with a '-' directly before it as the
// sign: "  -42" gives -42 and "12a34" gives 34. A field that ends in no digit gives 0.
template <typename T>
T field_value(const char* text, int width, int base) {
  auto digit = [base](unsigned char b) -> int {
    if (b >= '0' && b <= '9') return b - '0';
    if (base == 16 && b >= 'a' && b <= 'f') return b - 'a' + 10;
    if (base == 16 && b >= 'A' && b <= 'F') return b - 'A' + 10;
    return -1;
  };
  int i = width - 1;
  while (i >= 0 && digit(static_cast<unsigned char>(text[i])) >= 0) --i;
  // Unsigned arithmetic wraps without undefined behaviour, and the final cast keeps the low bits:
  // 70000 read as a 16-bit value is 4464.
  std::uint64_t v = 0;
  for (int k = i + 1; k < width; ++k)
    v = v * static_cast<unsigned>(base) +
        static_cast<unsigned>(digit(static_cast<unsigned char>(text[k])));
  if (i >= 0 && text[i] == '-') v = 0 - v;
  return static_cast<T>(v);
}

// Right-aligns the number in exactly width bytes, writes no NUL, and returns how many characters
// are in use, sign or '*' included.
int digits_to_field(std::uint32_t magnitude, bool negative, char* buffer, int width, int base) {
  if (width <= 0) return 0;
  char digits[16];
  int n = 0;
  // A do loop, so that 0 still yields one digit. Digits come out lowest first, at most 10 for a
  // 32-bit value.
  do {
    const unsigned d = magnitude % static_cast<unsigned>(base);
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    magnitude /= static_cast<unsigned>(base);
  } while (magnitude != 0);
  const char pad = base == 16 ? '0' : ' ';
  std::memset(buffer, pad, static_cast<std::size_t>(width));
  const int shown = std::min(n, width);
  for (int k = 0; k < shown; ++k) buffer[width - 1 - k] = digits[k];
  // Too many digits: the low ones stay and '*' takes the first cell, so 12345 in width 3 becomes
  // "*45".
  if (n > width) {
    buffer[0] = '*';
    return width;
  }
  if (negative) {
    // The sign needs a cell of its own: -42 in width 5 gives "  -42" and returns 3; in width 2 it
    // gives "*2" and returns 2.
    if (n < width) {
      buffer[width - 1 - n] = '-';
      return n + 1;
    }
    buffer[0] = '*';
  }
  return shown;
}

bool hex_digit(unsigned char b) {
  return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
}

}  // namespace

int sjis_is_wide(const char* pair) {
  const auto l = static_cast<unsigned char>(pair[0]), t = static_cast<unsigned char>(pair[1]);
  return char_columns(static_cast<std::uint16_t>(l << 8 | t)) == 2 ? 1 : 0;
}

// ---- Number fields ---------------------------------------------------------------------------

std::int16_t field_to_int(const char* text, int width) {
  return field_value<std::int16_t>(text, width, 10);
}
std::int32_t field_to_long(const char* text, int width) {
  return field_value<std::int32_t>(text, width, 10);
}
std::uint16_t field_hex_to_int(const char* text, int width) {
  return field_value<std::uint16_t>(text, width, 16);
}
std::uint32_t field_hex_to_long(const char* text, int width) {
  return field_value<std::uint32_t>(text, width, 16);
}

int uint_to_field(std::uint16_t value, char* buffer, int width) {
  return digits_to_field(value, false, buffer, width, 10);
}
int int_to_field(std::int16_t value, char* buffer, int width) {
  // Widened first, because -(-32768) does not fit in 16 bits.
  const std::int32_t v = value;
  return digits_to_field(static_cast<std::uint32_t>(v < 0 ? -v : v), v < 0, buffer, width, 10);
}
int int_to_hex_field(std::uint16_t value, char* buffer, int width) {
  return digits_to_field(value, false, buffer, width, 16);
}

// A sign is accepted in the first position only; an empty word fails. fld_prompt tests a word with
// this before field_to_int or field_to_long converts it.
int is_decimal_word(const char* text, int n) {
  if (n <= 0) return 0;
  for (int i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (i == 0 && (b == '-' || b == '+')) continue;
    if (b < '0' || b > '9') return 0;
  }
  return 1;
}

int is_hex_word(const char* text, int n) {
  if (n <= 0) return 0;
  for (int i = 0; i < n; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (i == 0 && (b == '-' || b == '+')) continue;
    if (!hex_digit(b)) return 0;
  }
  return 1;
}

// ---- Keys and cursor -------------------------------------------------------------------------

void fld_set_overwrite(int flag) { g_overwrite = flag != 0 ? 1 : 0; }
int fld_overwrite() { return g_overwrite; }

// n counts screen columns, not bytes or characters; callers get it from columns(). Nothing moves
// when n <= 0.
int con_back(int n) {
  for (int i = 0; i < n; ++i) con_cursor_left();
  return 0;
}

// Reads the whole block but keeps only the four entries that fld_keys_set will change.
void fld_keys_save() {
  unsigned char block[kFkeyBlockBytes];
  key_get_fkeys(block);
  for (int k = 0; k < 4; ++k)
    std::memcpy(g_saved_keys[k], block + kEditKeys[k].offset, kEditKeyBytes);
}

void fld_keys_set() {
  unsigned char block[kFkeyBlockBytes];
  // Starts from the block in force, so that all keys outside the four entries are written back
  // unchanged.
  key_get_fkeys(block);
  for (const edit_key& k : kEditKeys) {
    // Cleared first, or the tail of a longer old string would follow the new one.
    std::memset(block + k.offset, 0, kEditKeyBytes);
    std::memcpy(block + k.offset, k.sends, std::strlen(k.sends));
  }
  key_put_fkeys(block);
}

void fld_keys_restore() {
  unsigned char block[kFkeyBlockBytes];
  // Read afresh rather than kept from the save, so that only the four entries go back to their old
  // strings.
  key_get_fkeys(block);
  for (int k = 0; k < 4; ++k)
    std::memcpy(block + kEditKeys[k].offset, g_saved_keys[k], kEditKeyBytes);
  key_put_fkeys(block);
}

int fld_read_key() {
  std::int16_t left = 0, right = 0, x = 0, y = 0;
  // Waits until both buttons are up, so a press that began before this call is not taken as an
  // answer.
  for (;;) {
    mouse_read(left, right, x, y);
    if (left == 0 && right == 0) break;
    con_delay_short();
  }
  for (;;) {
    mouse_read(left, right, x, y);
    if (left != 0 || right != 0) {
      // A left click counts as Enter and a right click as ESC; left wins when both are down. The
      // code is returned only after release, so one click gives one key.
      const int code = left != 0 ? 13 : 27;
      do {
        con_delay_short();
        mouse_read(left, right, x, y);
      } while (left != 0 || right != 0);
      return code;
    }
    if (con_key_ready() != 0) {
      // The cast undoes the sign of key_code, so that pairs compare as 256 and up.
      int k = static_cast<std::uint16_t>(con_getch());
      // A byte with another waiting behind it is the first half of a key string: 27 then 'D' gives
      // 27*256 + 68 = 6980. An ESC with nothing behind it stays 27 and cancels.
      if (k < 256 && con_key_ready() != 0) k = k * 256 + static_cast<std::uint8_t>(con_getch());
      return k;
    }
    con_delay_short();
  }
}

// Draws the cell at position in the given attribute: edit_line passes 7 to show the block cursor
// and 0 to remove it. Past the text it draws a blank, and at the field's end nothing. The console
// cursor returns to where it stood.
void fld_show_cursor(const char* text, int length, int position, int text_length, int attribute) {
  if (position >= length) return;
  con_cursor_off();
  con_attr(attribute);
  int cols = 1;
  if (position >= text_length) {
    (void)con_putch(' ');
  } else if (char_bytes(text, position, text_length) == 2) {
    cols = sjis_is_wide(text + position) ? 2 : 1;
    write_run(text, position, position + 2);
  } else {
    write_run(text, position, position + 1);
  }
  // Attributes go back to normal before anything else is written, or later text would take on the
  // cursor's look.
  con_attr(0);
  (void)con_back(cols);
  con_cursor_on();
}

// ---- The editor ------------------------------------------------------------------------------

int edit_line(char* buffer, int length) {
  if (length <= 0) {
    buffer[0] = '\0';
    return 0;
  }
  const int L = length;
  // Editing happens in a copy, so that ESC can bring back the caller's text. When the allocation
  // fails, buffer and keys are left as they were.
  auto* w = static_cast<char*>(dos_alloc(static_cast<std::size_t>(L) + 1));
  if (w == nullptr) return 0;
  // Save before set; the reverse order would save the editor's own strings.
  fld_keys_save();
  fld_keys_set();

  // The text: whole characters up to the NUL, at most L bytes; blanks after.
  int n = 0;
  while (n < L && buffer[n] != '\0') {
    const auto b = static_cast<unsigned char>(buffer[n]);
    if (sjis_lead(b)) {
      // A pair that would cross the field's end, or whose trail byte is missing, ends the text
      // instead of being split.
      if (n + 1 >= L || buffer[n + 1] == '\0') break;
      n += 2;
    } else if (printable_byte(b)) {
      ++n;
    } else {
      break;
    }
  }
  for (int i = 0; i < L; ++i) w[i] = i < n ? buffer[i] : ' ';
  w[L] = '\0';
  for (;;) {  // trailing blanks and full-width spaces do not count
    // prev_char confirms that the last character really is one byte long; the branch below does
    // the same for the two-byte blank.
    if (n >= 1 && w[n - 1] == ' ' && (n < 2 || prev_char(w, n) == n - 1)) {
      --n;
    } else if (n >= 2 && prev_char(w, n) == n - 2 && blank_at(w, n - 2, n)) {
      n -= 2;
    } else {
      break;
    }
  }

  // Holds at each turn of the loop: 0 <= p <= n <= L, p lies on a character boundary, and the
  // console cursor stands on the column of p. A branch that changes p or n has to keep all three.
  int p = 0;
  redraw_from(w, 0, n, 0);
  if (g_overwrite) fld_show_cursor(w, L, p, n, 7);

  int key = 0;
  for (;;) {
    key = fld_read_key();
    if (key == 13 || key == 27) break;
    // The block cursor is removed before the key acts, while p and the text still describe the
    // cell it covers.
    if (g_overwrite) fld_show_cursor(w, L, p, n, 0);
    if (key == 8) {
      if (p == 0) {
        con_beep();
      } else {
        // Bytes and columns are both measured before the move, which overwrites the character. The
        // cursor steps back by columns; the text shrinks by bytes.
        const int a = prev_char(w, p), k = p - a, cols = columns(w, a, p);
        (void)con_back(cols);
        std::memmove(w + a, w + p, static_cast<std::size_t>(n - p));
        n -= k;
        p = a;
        redraw_from(w, p, n, cols);
      }
    } else if (key == kEditKeyDel) {
      if (p < n) {
        // Removes the character under the cursor; p and the cursor stay, and cols blanks clear the
        // freed columns at the end.
        const int k = char_bytes(w, p, n), cols = columns(w, p, p + k);
        std::memmove(w + p, w + p + k, static_cast<std::size_t>(n - p - k));
        n -= k;
        redraw_from(w, p, n, cols);
      } else {
        con_beep();
      }
    } else if (key == kEditKeyLeft) {
      if (p == 0) {
        con_beep();
      } else {
        const int a = prev_char(w, p);
        (void)con_back(columns(w, a, p));
        // Moving left off a blank at the text's end drops it, which undoes the blank that the
        // right key adds there: "AB" grows to "AB " and shrinks back to "AB".
        if (p == n && blank_at(w, a, n)) n = a;
        p = a;
      }
    } else if (key == kEditKeyRight) {
      if (p >= L) {
        con_beep();
      } else if (p < n) {
        const int k = char_bytes(w, p, n);
        write_run(w, p, p + k);  // steps over it
        p += k;
      } else {
        // At the end of the text the right key extends it by a blank, as long as the field has
        // room.
        w[n++] = ' ';
        (void)con_putch(' ');
        ++p;
      }
    } else if (key == kEditKeyIns) {
      g_overwrite = !g_overwrite;
    } else if (key >= 256 && sjis_lead(static_cast<unsigned char>(key >> 8))) {
      const char pair[2] = {static_cast<char>(key >> 8), static_cast<char>(key & 0xFF)};
      // Columns from p on before the change; compared with the count afterwards, it tells how many
      // blanks redraw_from has to add.
      const int before = columns(w, p, n);
      bool ok = true;
      if (!g_overwrite) {
        // A pair needs two free bytes: with L = 10 it fits at n = 8 but not at n = 9.
        if (n + 1 >= L) {
          ok = false;
        } else {
          std::memmove(w + p + 2, w + p, static_cast<std::size_t>(n - p));
          n += 2;
        }
      } else if (p + 1 >= L) {
        ok = false;
      } else if (p >= n) {
        n = p + 2;
      } else if (char_bytes(w, p, n) == 1) {
        // Overwriting a one-byte character with a pair makes the text one byte longer, so a full
        // field refuses it.
        if (n >= L) {
          ok = false;
        } else {
          std::memmove(w + p + 2, w + p + 1, static_cast<std::size_t>(n - p - 1));
          ++n;
        }
      }
      if (!ok) {
        con_beep();
      } else {
        w[p] = pair[0];
        w[p + 1] = pair[1];
        // redraw_from leaves the cursor on p; writing the new character again carries it past that
        // character, in step with p += 2.
        redraw_from(w, p, n, std::max(0, before - columns(w, p, n)));
        write_run(w, p, p + 2);
        p += 2;
      }
    } else if (key < 256 && printable_byte(key)) {
      const int before = columns(w, p, n);
      bool ok = true;
      if (!g_overwrite) {
        if (n >= L) {
          ok = false;
        } else {
          std::memmove(w + p + 1, w + p, static_cast<std::size_t>(n - p));
          ++n;
        }
      } else if (p >= L) {
        ok = false;
      } else if (p >= n) {
        n = p + 1;
      } else if (char_bytes(w, p, n) == 2) {
        // A single byte replaces a pair, so the tail closes up by one byte. Over a two-column
        // pair, before exceeds the new count by 1, and one blank clears the leftover column.
        std::memmove(w + p + 1, w + p + 2, static_cast<std::size_t>(n - p - 2));
        --n;
      }
      if (!ok) {
        con_beep();
      } else {
        w[p] = static_cast<char>(key);
        redraw_from(w, p, n, std::max(0, before - columns(w, p, n)));
        write_run(w, p, p + 1);
        ++p;
      }
    }
    if (g_overwrite) fld_show_cursor(w, L, p, n, 7);
  }

  // Enter and ESC leave the loop before the removal at its top, so the block cursor is taken off
  // here.
  if (g_overwrite) fld_show_cursor(w, L, p, n, 0);
  fld_keys_restore();
  w[n] = '\0';
  int result = n;
  if (key == 13) {
    // Copies the NUL too, so buffer needs length + 1 bytes. Blanks at the end that were added
    // during editing are kept.
    std::memcpy(buffer, w, static_cast<std::size_t>(n) + 1);
  } else {
    (void)con_back(columns(w, 0, p));
    // ESC: from the start of the field, blanks cover all columns of the edited text before the
    // caller's unchanged text is written again.
    const int cols = columns(w, 0, n);
    for (int i = 0; i < cols; ++i) (void)con_putch(' ');
    (void)con_back(cols);
    // After ESC the result is the columns of the restored text; after Enter it is the byte length
    // of the new one.
    result = con_puts(buffer);
  }
  dos_free(w);
  return result;
}

// ---- Prompted input --------------------------------------------------------------------------

namespace {

enum class conversion { none, d, ld, x, lx, s };

struct directive {
  int width = -1;  // -1: none given
  conversion kind = conversion::none;
};

// Reads the directive at format[i] == '%'; i moves past it.
directive read_directive(const char* f, std::size_t& i) {
  directive d;
  ++i;
  if (f[i] >= '0' && f[i] <= '9') {
    d.width = 0;
    while (f[i] >= '0' && f[i] <= '9') {
      // The cap keeps a long run of digits from overflowing int.
      d.width = std::min(d.width * 10 + (f[i] - '0'), 1000);
      ++i;
    }
  }
  bool is_long = false;
  if (f[i] == 'l') {
    is_long = true;
    ++i;
  }
  switch (f[i]) {
    case 'd':
      d.kind = is_long ? conversion::ld : conversion::d;
      break;
    case 'x':
      d.kind = is_long ? conversion::lx : conversion::x;
      break;
    case 's':
      // "%ls" has no meaning here and counts as an unknown directive.
      d.kind = is_long ? conversion::none : conversion::s;
      break;
    default:
      d.kind = conversion::none;
      break;
  }
  // Never steps over the NUL, so a format that ends in '%' still stops the caller's loop.
  if (f[i] != '\0') ++i;
  return d;
}

}  // namespace

int fld_prompt(const char* format, ...) {
  // One line is edited for all directives together and then split into values, so the format is
  // walked twice: first for length and starting text, then for storing. The result is the number
  // of values stored.
  auto* line = static_cast<char*>(dos_alloc(kPromptBufferBytes));
  if (line == nullptr) return 0;
  line[0] = '\0';

  va_list args;
  va_start(args, format);
  // The first pass uses up arguments to reach the text of a %s; the second needs the same pointers
  // again from the beginning.
  va_list first;
  va_copy(first, args);

  // First pass: the line's length and its starting text.
  int length = -1;
  bool any = false, valid = true;
  for (std::size_t i = 0; format[i] != '\0';) {
    if (format[i] != '%') {
      ++i;
      continue;
    }
    const directive d = read_directive(format, i);
    if (d.kind == conversion::none) {
      // An unknown directive cancels the edit. The line is then still empty, so the second pass
      // stores nothing and 0 is returned.
      valid = false;
      break;
    }
    any = true;
    // Adds one blank between neighbouring fields; the start at -1 cancels the one too many.
    // "%3d%4d" gives -1 + 3 + 1 = 3, then 3 + 4 + 1 = 8.
    length = d.width < 0 ? kPromptLineBytes : length + d.width + 1;
    if (d.width < 0) length = kPromptLineBytes;
    // The caller's string is the text the user starts from. A %s takes the rest of the line, so
    // directives after it are not looked at in either pass.
    if (d.kind == conversion::s) {
      const char* start = va_arg(first, char*);
      std::size_t k = 0;
      while (k < kPromptLineBytes && start[k] != '\0') {
        line[k] = start[k];
        ++k;
      }
      line[k] = '\0';
      break;
    }
    (void)va_arg(first, void*);
  }
  va_end(first);
  length = std::min(length, kPromptLineBytes);

  for (std::size_t i = 0; format[i] != '\0' && format[i] != '%'; ++i)
    (void)con_putch(static_cast<unsigned char>(format[i]));

  // The edit result is not needed: after ESC the line holds its starting text again, so a purely
  // numeric prompt stores nothing and a %s gets its old text back.
  if (any && valid) {
    (void)edit_line(line, length);
    const std::size_t fl = std::strlen(format);
    // Of the format's text behind the first directive, only a newline at the very end is written.
    if (fl > 0 && format[fl - 1] == '\n') (void)con_putch('\n');
  }

  // Second pass: the values.
  int stored = 0;
  const char* at = line;
  for (std::size_t i = 0; format[i] != '\0';) {
    if (format[i] != '%') {
      ++i;
      continue;
    }
    const directive d = read_directive(format, i);
    if (d.kind == conversion::none) break;
    while (*at == ' ') ++at;
    if (d.kind == conversion::s) {
      char* out = va_arg(args, char*);
      // The text can fill limit bytes and the NUL follows, so the caller's array needs limit + 1.
      const std::size_t limit = d.width < 0 ? kPromptLineBytes : static_cast<std::size_t>(d.width);
      std::size_t k = 0;
      while (k < limit && at[k] != '\0') {
        // A double-byte character is copied whole (its trail byte may look
        // like a lead byte), or stays out when it does not fit.
        if (sjis_lead(static_cast<unsigned char>(at[k]))) {
          // With limit 3 and two pairs, the first is copied and the second would end at byte 4, so
          // the result is 2 bytes long.
          if (k + 1 >= limit || at[k + 1] == '\0') break;
          out[k] = at[k];
          ++k;
        }
        out[k] = at[k];
        ++k;
      }
      out[k] = '\0';
      ++stored;
      break;
    }
    int n = 0;
    while (at[n] != '\0' && at[n] != ' ') ++n;
    // Words end at blanks, whatever width was given. When the line runs out of words, the
    // remaining pointers are left unwritten.
    if (n == 0) break;
    const bool ok = (d.kind == conversion::d || d.kind == conversion::ld)
                        ? is_decimal_word(at, n) != 0
                        : is_hex_word(at, n) != 0;
    // The first word that is no number ends the scan, and values already stored remain: "12 x 5"
    // read with "%d%d%d" stores 12 and returns 1.
    if (!ok) break;
    void* out = va_arg(args, void*);
    switch (d.kind) {
      case conversion::d:
        *static_cast<std::int16_t*>(out) = field_to_int(at, n);
        break;
      case conversion::ld:
        *static_cast<std::int32_t*>(out) = field_to_long(at, n);
        break;
      case conversion::x:
        *static_cast<std::uint16_t*>(out) = field_hex_to_int(at, n);
        break;
      case conversion::lx:
        *static_cast<std::uint32_t*>(out) = field_hex_to_long(at, n);
        break;
      default:
        break;
    }
    ++stored;
    at += n;
  }
  va_end(args);
  dos_free(line);
  return stored;
}

}  // namespace mox
