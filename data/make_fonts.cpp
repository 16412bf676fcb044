// Build-time generator of the font and picture files of the program directory:
//   komafnt.ft2  piece pictures, four sections (colour modes 0..3) of 32
//                39x39 image blocks: record = kind*4 + face*2 + side;
//   sujifnt.ft1  hand-count digits, 20 one-plane 16x16 image blocks,
//                digit-major (digit 0 of set 0, digit 0 of set 1, ...);
//   title.wb     the title picture: the suite's name in kanji enlarged four
//                times and a line under it enlarged twice, in a double frame;
//   kmfont.wb    the piece body's silhouette at the glyph size (39x39).
// The two pictures are one-plane pictures: width, height (16-bit LE), then
// height rows of ceil(width / 8) bytes, leftmost pixel in bit 7.
// Every picture is drawn here: a pentagon piece body in the palette entries
// that each colour mode's default settings give the piece colours, with the
// piece's kanji from the public-domain 16x16 JIS X 0208 bitmap font (read
// through FreeType, which reads PCF). The second player's pictures are the
// first player's turned by 180 degrees.
//
// Usage: make_fonts OUTPUT_DIR KANJI_FONT.pcf[.gz]
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sjis.h"

namespace {

constexpr int kGlyphSide = 39;
constexpr int kGlyphRowBytes = 5;  // ceil(39 / 8)
constexpr int kDigitSide = 16;

// Palette entries of the piece picture in one colour mode: the defaults of
// Komaclr (body), Komafcclr (light edge), Komafdclr (dark edge), Komaprclr
// (promoted text), Banclr (transparent surround) and Brack (text ink).
struct mode_colors {
  int planes;
  int body, light, dark, promoted, transparent, ink;
};
constexpr std::array<mode_colors, 4> kModes = {{
    {1, 7, 7, 7, 0, 0, 0},
    {3, 6, 7, 0, 2, 3, 0},
    {3, 1, 7, 0, 2, 3, 0},
    {4, 1, 12, 13, 2, 3, 0},
}};

// A 16x16 bitmap, one bool per pixel.
using bitmap16 = std::array<std::array<bool, 16>, 16>;

// JIS X 0208 code of a Shift-JIS pair (this file's literals are Shift-JIS).
unsigned jis_of(const char* sjis) {
  return mox::sjis_pair_to_jis(static_cast<unsigned char>(sjis[0]), static_cast<unsigned char>(sjis[1]));
}

// Renders one character of the kanji font into a 16x16 cell.
bool render(FT_Face face, unsigned jis, bitmap16& out) {
  for (auto& row : out) row.fill(false);
  FT_UInt index = FT_Get_Char_Index(face, jis);
  if (index == 0) return false;
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return false;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
  for (unsigned r = 0; r < bm.rows; ++r) {
    for (unsigned c = 0; c < bm.width; ++c) {
      bool on = ((bm.buffer[r * bm.pitch + c / 8] >> (7 - c % 8)) & 1) != 0;
      int y = ascent - slot->bitmap_top + static_cast<int>(r);
      int x = slot->bitmap_left + static_cast<int>(c);
      if (on && x >= 0 && x < 16 && y >= 0 && y < 16) out[y][x] = true;
    }
  }
  return true;
}

// Palette entry per pixel of a 39x39 picture.
using picture = std::array<std::array<int, kGlyphSide>, kGlyphSide>;

// True inside the piece body: a pentagon with its point at the top.
bool in_body(int x, int y) {
  constexpr int kPx[5] = {19, 31, 35, 3, 7};
  constexpr int kPy[5] = {1, 8, 37, 37, 8};
  // Even-odd test at the pixel centre against the polygon's edges.
  double px = x + 0.5, py = y + 0.5;
  bool inside = false;
  for (int i = 0, j = 4; i < 5; j = i++) {
    double xi = kPx[i] + 0.5, yi = kPy[i] + 0.5, xj = kPx[j] + 0.5, yj = kPy[j] + 0.5;
    if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

// The first player's picture of one character: body, shaded edges, and the
// 16x16 character enlarged by half (16 -> 24 pixels) so it fills the face.
picture draw_piece(const mode_colors& m, const bitmap16& glyph, bool promoted) {
  picture p{};
  for (int y = 0; y < kGlyphSide; ++y) {
    for (int x = 0; x < kGlyphSide; ++x) {
      if (!in_body(x, y)) {
        p[y][x] = m.transparent;
        continue;
      }
      bool out_left = !in_body(x - 1, y) || !in_body(x, y - 1);
      bool out_right = !in_body(x + 1, y) || !in_body(x, y + 1);
      p[y][x] = out_right ? m.dark : out_left ? m.light : m.body;
    }
  }
  const int ink = promoted ? m.promoted : m.ink;
  constexpr int kLeft = 7, kTop = 11;  // 24x24 text area inside the body
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 24; ++x) {
      if (glyph[y * 2 / 3][x * 2 / 3]) p[kTop + y][kLeft + x] = ink;
    }
  }
  return p;
}

picture turned(const picture& p) {
  picture q{};
  for (int y = 0; y < kGlyphSide; ++y)
    for (int x = 0; x < kGlyphSide; ++x) q[y][x] = p[kGlyphSide - 1 - y][kGlyphSide - 1 - x];
  return q;
}

// An image block: width, height (little-endian), then per row each plane's
// bytes, leftmost pixel in bit 7.
void put_block(std::vector<unsigned char>& out, const picture& p, int planes) {
  out.push_back(kGlyphSide & 0xFF);
  out.push_back(kGlyphSide >> 8);
  out.push_back(kGlyphSide & 0xFF);
  out.push_back(kGlyphSide >> 8);
  for (int y = 0; y < kGlyphSide; ++y) {
    for (int plane = 0; plane < planes; ++plane) {
      for (int b = 0; b < kGlyphRowBytes; ++b) {
        unsigned char byte = 0;
        for (int bit = 0; bit < 8; ++bit) {
          int x = b * 8 + bit;
          if (x < kGlyphSide && ((p[y][x] >> plane) & 1) != 0) byte |= 0x80 >> bit;
        }
        out.push_back(byte);
      }
    }
  }
}

void put_digit(std::vector<unsigned char>& out, const bitmap16& g, bool turn) {
  out.push_back(kDigitSide);
  out.push_back(0);
  out.push_back(kDigitSide);
  out.push_back(0);
  for (int y = 0; y < kDigitSide; ++y) {
    for (int b = 0; b < 2; ++b) {
      unsigned char byte = 0;
      for (int bit = 0; bit < 8; ++bit) {
        int x = b * 8 + bit;
        bool on = turn ? g[15 - y][15 - x] : g[y][x];
        if (on) byte |= 0x80 >> bit;
      }
      out.push_back(byte);
    }
  }
}

// A one-plane picture of w x h pixels: the header, then the rows.
template <typename Pixel>
std::vector<unsigned char> one_plane(int w, int h, Pixel on) {
  std::vector<unsigned char> out = {static_cast<unsigned char>(w & 0xFF), static_cast<unsigned char>(w >> 8),
                                    static_cast<unsigned char>(h & 0xFF), static_cast<unsigned char>(h >> 8)};
  for (int y = 0; y < h; ++y) {
    for (int b = 0; b < (w + 7) / 8; ++b) {
      unsigned char byte = 0;
      for (int bit = 0; bit < 8; ++bit) {
        int x = b * 8 + bit;
        if (x < w && on(x, y)) byte |= 0x80 >> bit;
      }
      out.push_back(byte);
    }
  }
  return out;
}

// The title picture: a 440 x 150 canvas with a double frame, the name at
// four times the font's size and the subtitle at twice, both centred.
constexpr int kTitleWidth = 440, kTitleHeight = 150;

std::vector<unsigned char> draw_title(FT_Face face, bool& ok) {
  std::vector<std::vector<bool>> canvas(kTitleHeight, std::vector<bool>(kTitleWidth, false));
  for (int y = 0; y < kTitleHeight; ++y) {
    for (int x = 0; x < kTitleWidth; ++x) {
      auto band = [&](int inset, int thick) {
        bool in_outer = x >= inset && x < kTitleWidth - inset && y >= inset && y < kTitleHeight - inset;
        int i = inset + thick;
        bool in_inner = x >= i && x < kTitleWidth - i && y >= i && y < kTitleHeight - i;
        return in_outer && !in_inner;
      };
      canvas[y][x] = band(0, 3) || band(7, 1);
    }
  }
  // Draws a Shift-JIS text of double-byte characters scaled by `scale`,
  // centred across the canvas with its top at `top`.
  auto text = [&](const char* sjis, int scale, int top) {
    const int count = static_cast<int>(std::char_traits<char>::length(sjis)) / 2;
    const int left = (kTitleWidth - count * 16 * scale) / 2;
    for (int i = 0; i < count; ++i) {
      bitmap16 g;
      if (!render(face, jis_of(sjis + 2 * i), g)) ok = false;
      for (int y = 0; y < 16 * scale; ++y)
        for (int x = 0; x < 16 * scale; ++x)
          if (g[y / scale][x / scale]) canvas[top + y][left + i * 16 * scale + x] = true;
    }
  };
  text("ＭＯＸ将棋", 4, 22);
  text("棋譜データベース", 2, 98);
  return one_plane(kTitleWidth, kTitleHeight, [&](int x, int y) { return canvas[y][x]; });
}

bool write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_fonts OUTPUT_DIR KANJI_FONT\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, argv[2], 0, &face) != 0) {
    std::fprintf(stderr, "make_fonts: cannot read %s\n", argv[2]);
    return 1;
  }
  // The bitmap font's only charmap holds its native JIS codes.
  if (face->num_charmaps < 1 || FT_Set_Charmap(face, face->charmaps[0]) != 0 ||
      FT_Set_Pixel_Sizes(face, 16, 16) != 0) {
    std::fprintf(stderr, "make_fonts: %s is not a 16-dot JIS font\n", argv[2]);
    return 1;
  }

  // Kinds in piece-code order; the promoted face of 玉 and 金 never shows
  // and repeats the unpromoted one.
  const char* const kFaces[8][2] = {
      {"玉", "玉"}, {"飛", "龍"}, {"角", "馬"}, {"金", "金"},
      {"銀", "全"}, {"桂", "圭"}, {"香", "杏"}, {"歩", "と"},
  };
  bitmap16 glyphs[8][2];
  for (int kind = 0; kind < 8; ++kind) {
    for (int f = 0; f < 2; ++f) {
      if (!render(face, jis_of(kFaces[kind][f]), glyphs[kind][f])) {
        std::fprintf(stderr, "make_fonts: the font lacks a piece character\n");
        return 1;
      }
    }
  }
  std::vector<unsigned char> pieces;
  for (const mode_colors& m : kModes) {
    for (int kind = 0; kind < 8; ++kind) {
      for (int f = 0; f < 2; ++f) {
        bool promoted = f == 1 && kind != 0 && kind != 3;
        picture first = draw_piece(m, glyphs[kind][f], promoted);
        put_block(pieces, first, m.planes);
        put_block(pieces, turned(first), m.planes);
      }
    }
  }

  std::vector<unsigned char> digits;
  for (int d = 0; d < 10; ++d) {
    bitmap16 g;
    if (!render(face, 0x2330u + static_cast<unsigned>(d), g)) {  // full-width digits
      std::fprintf(stderr, "make_fonts: the font lacks a digit\n");
      return 1;
    }
    put_digit(digits, g, false);
    put_digit(digits, g, true);
  }
  bool title_ok = true;
  const std::vector<unsigned char> title = draw_title(face, title_ok);
  const std::vector<unsigned char> silhouette = one_plane(kGlyphSide, kGlyphSide, in_body);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  if (!title_ok) {
    std::fprintf(stderr, "make_fonts: the font lacks a title character\n");
    return 1;
  }

  if (pieces.size() != 69152 || digits.size() != 720) {
    std::fprintf(stderr, "make_fonts: wrong font sizes\n");
    return 1;
  }
  if (!write_file(dir + "komafnt.ft2", pieces) || !write_file(dir + "sujifnt.ft1", digits) ||
      !write_file(dir + "title.wb", title) || !write_file(dir + "kmfont.wb", silhouette)) {
    std::fprintf(stderr, "make_fonts: cannot write into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
