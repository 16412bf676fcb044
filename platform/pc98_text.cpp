// The 80x25 text plane and the console that writes it: DOS direct output
// with the PC-9801 console's escape sequences, the console BIOS (function
// keys, cursor) and the character glyphs of the text plane and the kanji
// service, read from the shinonome bitmap fonts.
#include "platform/lazy_library.h"
#include "platform/pc98_devices.h"
#include "platform/sjis.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#ifndef MOX_KANJI16_FONT
// A build can define this path itself. A font that does not open leaves its characters without
// glyphs and stops nothing else.
#define MOX_KANJI16_FONT "/usr/share/fonts/X11/misc/shnmk16.pcf.gz"
#endif
#ifndef MOX_ANK16_FONT
#define MOX_ANK16_FONT "/usr/share/fonts/X11/misc/shnm8x16r.pcf.gz"
#endif

namespace mox {

// ---- Glyphs --------------------------------------------------------------------------------

namespace {

// FreeType is loaded when the first glyph is asked for.
#define MOX_FT_CALLS(X) \
  X(FT_Init_FreeType) \
  X(FT_Done_FreeType) \
  X(FT_New_Face) \
  X(FT_Done_Face) \
  X(FT_Select_Size) \
  X(FT_Set_Charmap) \
  X(FT_Get_Char_Index) \
  X(FT_Load_Glyph)

struct ft_calls {
  MOX_FT_CALLS(MOX_LAZY_FIELD)
};
constinit const char* const kFtNames[] = {MOX_FT_CALLS(MOX_LAZY_NAME)};
lazy_calls<ft_calls> g_ft{"libfreetype.so.6", kFtNames};

// Keeps both faces open and every rendered glyph. A missing glyph is remembered as well, so it is
// not looked for again each time the screen is drawn.
struct glyph_cache {
  bool tried = false;
  const ft_calls* ft = nullptr;  // set when FreeType could be loaded
  FT_Library lib = nullptr;
  FT_Face kanji = nullptr;
  FT_Face ank = nullptr;
  // 0 not loaded, 1 loaded, 2 missing.
  std::unique_ptr<std::uint8_t[]> kanji_state;  // 94 x 94
  std::unique_ptr<std::uint8_t[][32]> kanji_bits;
  std::uint8_t ank_state[256] = {};
  std::uint8_t ank_bits[256][16] = {};

  // The faces must go before the library, because closing the library discards any faces still
  // open in it.
  ~glyph_cache() {
    if (kanji) ft->FT_Done_Face(kanji);
    if (ank) ft->FT_Done_Face(ank);
    if (lib) ft->FT_Done_FreeType(lib);
  }
};

glyph_cache& cache() {
  static glyph_cache c;
  if (!c.tried) {
    // Set before the attempt, so a failure is final: without FreeType or a font, glyphs are
    // reported missing and no new loading is tried for each character.
    c.tried = true;
    c.kanji_state.reset(new std::uint8_t[94 * 94]());
    c.kanji_bits.reset(new std::uint8_t[94 * 94][32]());
    c.ft = g_ft.get();
    if (c.ft != nullptr && c.ft->FT_Init_FreeType(&c.lib) == 0) {
      const ft_calls* ft = c.ft;
      if (ft->FT_New_Face(c.lib, MOX_KANJI16_FONT, 0, &c.kanji) != 0) c.kanji = nullptr;
      if (ft->FT_New_Face(c.lib, MOX_ANK16_FONT, 0, &c.ank) != 0) c.ank = nullptr;
      // The bitmap fonts carry one charmap in their own encoding (JIS X 0208
      // row and cell, JIS X 0201 bytes), which FreeType does not select.
      for (FT_Face f : {c.kanji, c.ank}) {
        if (!f) continue;
        if (f->num_fixed_sizes > 0) ft->FT_Select_Size(f, 0);
        if (!f->charmap && f->num_charmaps > 0) ft->FT_Set_Charmap(f, f->charmaps[0]);
      }
    }
  }
  return c;
}

// Renders one character into a cell of width w (8 or 16) and height 16.
bool render(FT_Face face, unsigned code, int w, std::uint8_t* out) {
  if (!face) return false;
  // A face exists only when FreeType was loaded.
  const ft_calls* ft = g_ft.get();
  FT_UInt index = ft->FT_Get_Char_Index(face, code);
  if (index == 0) return false;
  if (ft->FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return false;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  // FreeType gives the ascender in 1/64 pixels.
  const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
  const int bpr = w / 8;
  for (unsigned r = 0; r < bm.rows; ++r) {
    for (unsigned c = 0; c < bm.width; ++c) {
      bool on = ((bm.buffer[r * static_cast<unsigned>(bm.pitch) + c / 8] >> (7 - c % 8)) & 1) != 0;
      // Places the bitmap by its baseline: with an ascent of 14 and a bitmap top of 12 the first
      // row lands on row 2. Dots outside the cell are cut off. The result is ORed into the output,
      // which must therefore start out zeroed.
      int y = ascent - slot->bitmap_top + static_cast<int>(r);
      int x = slot->bitmap_left + static_cast<int>(c);
      if (on && x >= 0 && x < w && y >= 0 && y < 16)
        out[y * bpr + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    }
  }
  return true;
}

}  // namespace

// Fetches one 8-dot half of a character, half 0 being the left. Codes below 100h are single-byte
// characters with only a left half; the others are JIS codes with both bytes in 21h to 7Eh. The
// rows are cleared first, so a false result still leaves a blank glyph.
bool font_glyph_half(std::uint16_t code, int half, std::uint8_t rows[16]) {
  std::memset(rows, 0, 16);
  glyph_cache& c = cache();
  if (code < 0x100) {
    if (half != 0) return false;
    std::uint8_t& st = c.ank_state[code];
    if (st == 0) st = render(c.ank, code, 8, c.ank_bits[code]) ? 1 : 2;
    if (st != 1) return false;
    std::memcpy(rows, c.ank_bits[code], 16);
    return true;
  }
  int hi = code >> 8, lo = code & 0xFF;
  if (hi < 0x21 || hi > 0x7E || lo < 0x21 || lo > 0x7E) return false;
  // Numbers the 94 x 94 table row by row: 2422h gives 3 * 94 + 1 = 283.
  int i = (hi - 0x21) * 94 + (lo - 0x21);
  std::uint8_t& st = c.kanji_state[i];
  if (st == 0) st = render(c.kanji, code, 16, c.kanji_bits[i]) ? 1 : 2;
  if (st != 1) return false;
  // Each glyph row is stored as a left and a right byte, so row 5 of the right half is byte 11.
  for (int r = 0; r < 16; ++r) rows[r] = c.kanji_bits[i][r * 2 + (half & 1)];
  return true;
}

// ---- Text plane -------------------------------------------------------------------------------

namespace {

// The last row that takes part in scrolling. The shown function-key line takes the row below it.
int bottom_row(const text_device& t) { return t.fkey_shown ? kTextRows - 2 : kTextRows - 1; }

void blank(text_cell& c, std::uint8_t attr) { c = text_cell{0x20, 0, attr}; }

void clear_all(text_device& t) {
  for (auto& row : t.cells)
    for (auto& c : row) blank(c, kTextAttrNormal);
}

// Rows below the bottom row do not move, so the one under the function-key line keeps its cells.
void scroll_up(text_device& t) {
  int bottom = bottom_row(t);
  for (int r = 0; r < bottom; ++r) std::memcpy(t.cells[r], t.cells[r + 1], sizeof t.cells[r]);
  for (auto& c : t.cells[bottom]) blank(c, kTextAttrNormal);
}

void new_line(text_device& t) {
  t.pending_wrap = false;
  t.col = 0;
  if (t.row >= bottom_row(t)) {
    // The cursor can stand below the bottom row, since locate() allows the last row of the screen.
    // It is brought back before scrolling.
    t.row = bottom_row(t);
    scroll_up(t);
  } else {
    ++t.row;
  }
}

// A character in the last column leaves the cursor there and only notes the wrap, which is carried
// out when the next character comes. A line of exactly 80 characters thus does not scroll the
// screen by itself. A wide character that finds one column left moves to the next line whole.
void put_char(text_device& t, std::uint16_t code, int width) {
  if (t.pending_wrap) new_line(t);
  if (t.col + width > kTextColumns) new_line(t);
  for (int i = 0; i < width; ++i)
    t.cells[t.row][t.col + i] = text_cell{code, static_cast<std::uint8_t>(i), t.attr};
  t.col += width;
  if (t.col >= kTextColumns) {
    t.col = kTextColumns - 1;
    t.pending_wrap = true;
  }
}

// Takes positions counted from 0, forces them onto the screen and cancels a waiting wrap.
void locate(text_device& t, int col, int row) {
  t.col = std::clamp(col, 0, kTextColumns - 1);
  t.row = std::clamp(row, 0, kTextRows - 1);
  t.pending_wrap = false;
}

void apply_sgr(text_device& t, int n) {
  switch (n) {
    case 0: t.attr = kTextAttrNormal; break;
    case 2: t.attr |= 0x10; break;
    case 4: t.attr |= 0x08; break;
    case 5: t.attr |= 0x02; break;
    case 7: t.attr |= 0x04; break;
    // Bit 0 is the visible bit, so secret text is made by clearing it; the other codes set bits.
    case 8: t.attr &= static_cast<std::uint8_t>(~0x01); break;
    default:
      if ((n >= 30 && n <= 37) || (n >= 40 && n <= 47)) {
        int ansi = n % 10;  // bit 0 red, bit 1 green, bit 2 blue
        // Swaps the ANSI colour order for that of the plane. For 33, ansi is 3, red and green,
        // which gives 6 and the attribute bits C0h. The codes from 40 on choose the same colour
        // and show it reversed.
        int grb = ((ansi & 4) ? 1 : 0) | ((ansi & 1) ? 2 : 0) | ((ansi & 2) ? 4 : 0);
        t.attr = static_cast<std::uint8_t>((t.attr & 0x1F) | grb << 5);
        if (n >= 40) t.attr |= 0x04;
      }
      break;
  }
}

// Both ends are included and cut to the line. Erased cells get the normal attribute, not the
// current one. The row is not checked and must be valid.
void erase(text_device& t, int row, int from, int to) {
  for (int c = std::max(0, from); c <= std::min(kTextColumns - 1, to); ++c) blank(t.cells[row][c], kTextAttrNormal);
}

void run_csi(text_device& t, char final) {
  std::string a = t.esc_args;
  bool priv = !a.empty() && a[0] == '>';
  if (priv) a.erase(0, 1);
  std::vector<int> p;
  std::size_t start = 0;
  for (;;) {
    std::size_t semi = a.find(';', start);
    std::string part = a.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    // An empty field becomes -1, for which arg() supplies the default of the command. "12;" before
    // H thus means row 12, column 1.
    p.push_back(part.empty() ? -1 : std::atoi(part.c_str()));
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  auto arg = [&](std::size_t i, int def) { return i < p.size() && p[i] >= 0 ? p[i] : def; };
  if (priv) {
    if (final != 'h' && final != 'l') return;
    // With the > prefix the sense is turned round: h hides the function-key line or the cursor,
    // and l shows it.
    bool on = final == 'h';
    if (arg(0, 0) == 1) t.fkey_shown = !on;
    if (arg(0, 0) == 5) t.cursor_shown = !on;
    return;
  }
  switch (final) {
    case 'm':
      // A bare ESC [ m still has one empty field, which counts as 0 and resets the attributes.
      for (std::size_t i = 0; i < p.size(); ++i) apply_sgr(t, arg(i, 0));
      break;
    case 'K':
      switch (arg(0, 0)) {
        case 1: erase(t, t.row, 0, t.col); break;
        case 2: erase(t, t.row, 0, kTextColumns - 1); break;
        default: erase(t, t.row, t.col, kTextColumns - 1); break;
      }
      break;
    case 'J':
      switch (arg(0, 0)) {
        case 2:
          clear_all(t);
          locate(t, 0, 0);
          break;
        case 1:
          for (int r = 0; r < t.row; ++r) erase(t, r, 0, kTextColumns - 1);
          erase(t, t.row, 0, t.col);
          break;
        default:
          erase(t, t.row, t.col, kTextColumns - 1);
          for (int r = t.row + 1; r < kTextRows; ++r) erase(t, r, 0, kTextColumns - 1);
          break;
      }
      break;
    // The vertical and horizontal moves treat a count of 0 as 1.
    case 'A': locate(t, t.col, t.row - std::max(1, arg(0, 1))); break;
    // Moving down stops above the function-key line, whereas H and f can reach the last row.
    case 'B': locate(t, t.col, std::min(t.row + std::max(1, arg(0, 1)), bottom_row(t))); break;
    case 'C': locate(t, t.col + std::max(1, arg(0, 1)), t.row); break;
    case 'D': locate(t, t.col - std::max(1, arg(0, 1)), t.row); break;
    case 'H':
    // The row comes first and both numbers count from 1.
    case 'f': locate(t, arg(1, 1) - 1, arg(0, 1) - 1); break;
    case 's':
      t.saved_col = t.col;
      t.saved_row = t.row;
      break;
    case 'u': locate(t, t.saved_col, t.saved_row); break;
    default: break;
  }
}

// The console's start-up key strings: F1..F10 send ESC "S" and a digit; the
// editing keys their control codes.
void default_fkeys(std::uint8_t* k) {
  // The slots of the shifted function keys stay empty after this, so those keys send nothing until
  // the program fills them.
  std::memset(k, 0, kFkeyTableBytes);
  for (int i = 0; i < 10; ++i) {
    k[i * 16] = 0x1B;
    k[i * 16 + 1] = 'S';
    // The remainder makes F10 send 0.
    k[i * 16 + 2] = static_cast<std::uint8_t>('0' + (i + 1) % 10);
  }
  // ROLL UP, ROLL DOWN, INS, DEL, up, left, right, down, HOME, HELP, SHIFT+HOME.
  static const std::uint8_t kEdit[11] = {0x12, 0x13, 0x10, 0x7F, 0x0B, 0x08, 0x0C, 0x0A, 0x1E, 0x00, 0x1A};
  for (int i = 0; i < 11; ++i) k[320 + i * 6] = kEdit[i];
}

}  // namespace

void text_reset(text_device& t) {
  clear_all(t);
  t.col = t.row = 0;
  t.pending_wrap = false;
  t.attr = kTextAttrNormal;
  t.cursor_shown = true;
  t.fkey_shown = true;
  t.saved_col = t.saved_row = 0;
  t.esc_state = 0;
  t.esc_args.clear();
  t.lead = 0;
  t.bells = 0;
  t.log.clear();
  default_fkeys(t.fkeys);
}

// Takes one byte and keeps everything unfinished in the device, so sequences and double-byte
// characters may be split over any number of calls. The states are 0 for text, 1 after ESC, 2
// while ESC [ collects its arguments, and 3 and 4 for the row and column of ESC =. The log
// receives each byte as it came.
void text_out(text_device& t, std::uint8_t b) {
  t.log.push_back(static_cast<char>(b));
  switch (t.esc_state) {
    case 1:
      t.esc_state = 0;
      if (b == '[') {
        t.esc_state = 2;
        t.esc_args.clear();
      } else if (b == '*') {
        clear_all(t);
        locate(t, 0, 0);
      } else if (b == '=') {
        t.esc_state = 3;
      }
      return;
    case 2:
      if ((b >= '0' && b <= '9') || b == ';' || b == '>' || b == '?') {
        // Too long an argument list abandons the sequence; the bytes that follow are taken as
        // ordinary text.
        if (t.esc_args.size() < 32) t.esc_args.push_back(static_cast<char>(b));
        else t.esc_state = 0;
        return;
      }
      t.esc_state = 0;
      run_csi(t, static_cast<char>(b));
      return;
    case 3:
      // Row and column arrive as bytes raised by 20h: 25h and then 2Ah mean row 5, column 10,
      // counted from 0.
      t.esc_row = b - 0x20;
      t.esc_state = 4;
      return;
    case 4:
      t.esc_state = 0;
      locate(t, b - 0x20, t.esc_row);
      return;
    default: break;
  }
  if (t.lead) {
    std::uint8_t lead = t.lead;
    t.lead = 0;
    if (b >= 0x40 && b <= 0xFC && b != 0x7F) {
      unsigned jis = sjis_pair_to_jis(lead, b);
      // These JIS rows hold characters one column wide, so they take a single cell.
      bool narrow = jis >= 0x2921 && jis <= 0x2B7E;
      put_char(t, static_cast<std::uint16_t>(jis), narrow ? 1 : 2);
      return;
    }
    // Not a trail byte: the lead is dropped and the byte taken on its own.
  }
  if (sjis_lead_byte(b)) {
    t.lead = b;
    return;
  }
  switch (b) {
    case 0x07: ++t.bells; return;
    case 0x08:
      // With a wrap waiting the cursor still stands on the last character, so the first backspace
      // only cancels the wrap.
      if (t.pending_wrap) t.pending_wrap = false;
      else if (t.col > 0) --t.col;
      return;
    case 0x09: {
      // Goes to the next multiple of 8, from column 10 to 16, and stops at the last column.
      int next = std::min(kTextColumns - 1, (t.col / 8 + 1) * 8);
      t.col = next;
      return;
    }
    case 0x0A:
      // A line feed keeps the column; going back to column 0 is left to the carriage return.
      t.pending_wrap = false;
      if (t.row >= bottom_row(t)) scroll_up(t);
      else ++t.row;
      return;
    case 0x0B: locate(t, t.col, t.row - 1); return;
    case 0x0C: locate(t, t.col + 1, t.row); return;
    case 0x0D: t.col = 0; t.pending_wrap = false; return;
    case 0x1A:
      clear_all(t);
      locate(t, 0, 0);
      return;
    case 0x1B: t.esc_state = 1; return;
    case 0x1E: locate(t, 0, 0); return;
    default: break;
  }
  if (b < 0x20) return;
  put_char(t, b, 1);
}

void dos_con_out(std::uint8_t byte) { text_out(machine().text, byte); }

void cbios_get_fkeys(std::uint8_t* block) {
  // The whole table is copied, so the caller's block must hold kFkeyTableBytes.
  std::memcpy(block, machine().text.fkeys, kFkeyTableBytes);
}
void cbios_put_fkeys(const std::uint8_t* block) {
  std::memcpy(machine().text.fkeys, block, kFkeyTableBytes);
}
void cbios_locate(int column, int row) { locate(machine().text, column, row); }

// ---- Inspectors ---------------------------------------------------------------------------------

text_cell pc98_text_cell(int column, int row) {
  if (column < 0 || column >= kTextColumns || row < 0 || row >= kTextRows) return text_cell{};
  return machine().text.cells[row][column];
}
void pc98_text_cursor(int& column, int& row) {
  column = machine().text.col;
  row = machine().text.row;
}
bool pc98_text_cursor_shown() { return machine().text.cursor_shown; }
bool pc98_fkey_line_shown() { return machine().text.fkey_shown; }
int pc98_bell_count() { return machine().text.bells; }
const std::string& pc98_console_log() { return machine().text.log; }
const std::uint8_t* pc98_fkey_table() { return machine().text.fkeys; }

// Gives the cells as UTF-8, one line for each screen row, empty rows included, without trailing
// blanks. Attributes are left out, so secret text appears too.
std::string pc98_text_dump() {
  const text_device& t = machine().text;
  std::string out;
  for (int r = 0; r < kTextRows; ++r) {
    std::string line;
    for (int c = 0; c < kTextColumns; ++c) {
      const text_cell& cell = t.cells[r][c];
      if (cell.code < 0x100) {
        line.push_back(cell.code >= 0x20 ? static_cast<char>(cell.code) : ' ');
      } else if (cell.half == 0) {
        std::uint8_t lead, trail;
        jis_to_sjis(cell.code, lead, trail);
        line.push_back(static_cast<char>(lead));
        line.push_back(static_cast<char>(trail));
      }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += sjis_to_utf8(line);
    out.push_back('\n');
  }
  return out;
}

}  // namespace mox
