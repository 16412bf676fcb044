// Loading of the piece and digit fonts into their stores.
#include "screen/fonts.h"

#include "platform/file_io.h"
#include "screen/settings.h"

#include <cstring>
#include <string>

namespace mox {

// Loads one colour mode's piece glyphs and the whole digit font into fixed-size slots. The same
// size function gives the length of each piece read and, summed over the lower modes, where the
// section starts, so size and offset cannot drift apart. A short file stops the reading without an
// error; only a failed open is reported.
glyph_store g_glyphs{};
digit_store g_digits{};
char g_startup_message[kStartupMessageBytes] = {};

namespace {

int planes_of(int colormode) {
  // Adding 4 after the first remainder brings negative modes into 0..3: -1 becomes 3, so four
  // planes.
  switch (((colormode % 4) + 4) % 4) {
    case 0:
      return 1;
    case 3:
      return 4;
    default:
      return 3;
  }
}

void set_message(char* message, const char* text) {
  std::strncpy(message, text, kStartupMessageBytes - 1);
  // strncpy writes no NUL when the text fills the count.
  message[kStartupMessageBytes - 1] = '\0';
}

}  // namespace

std::size_t piece_glyph_bytes(int colormode) {
  return static_cast<std::size_t>(planes_of(colormode)) * 195 + 4;
}

std::int64_t piece_font_offset(int colormode) {
  int mode = ((colormode % 4) + 4) % 4;
  std::int64_t offset = 0;
  // Mode 2 skips 32 * 199 + 32 * 589 = 25216 bytes.
  for (int m = 0; m < mode; ++m) offset += kGlyphRecords * static_cast<std::int64_t>(piece_glyph_bytes(m));
  return offset;
}

const unsigned char* piece_glyph(const glyph_store& store, int code) {
  // Code 131 passes and gives side 1, kind 3, face 1; 132 is refused for its last digit.
  if (code < 0 || code >= 200 || (code % 10) > 1) return nullptr;
  return store.slot[code / 100][(code % 100) / 10][code % 2];
}

int piece_font_read_section(const char* path, int colormode, glyph_store& glyphs) {
  const int fd = file_open(path, open_mode::read_only);
  if (fd < 0) return -1;
  const std::size_t size = piece_glyph_bytes(colormode);
  std::int64_t offset = piece_font_offset(colormode);
  bool short_file = false;
  for (int kind = 0; kind < 8 && !short_file; ++kind) {
    for (int face = 0; face < 2 && !short_file; ++face) {
      for (int side = 0; side < 2 && !short_file; ++side) {
        // A record cut short by the end of the file is still read as far
        // as it goes; the slots after it keep what they held.
        std::int64_t got = file_read_at(fd, offset, glyphs.slot[side][kind][face], size);
        // The signed cast makes a negative count end the loops too.
        short_file = got < static_cast<std::int64_t>(size);
        offset += static_cast<std::int64_t>(size);
      }
    }
  }
  file_close(fd);
  return 0;
}

int scr_load_fonts_from(const char* dir, int colormode, glyph_store& glyphs,
                        digit_store& digits, char* message) {
  // The file names are appended directly, so dir must end with its separator.
  const std::string base = dir != nullptr ? dir : "";
  int result = 0;

  if (piece_font_read_section((base + "komafnt.ft2").c_str(), colormode, glyphs) != 0) {
    set_message(message, "駒フォントファイルが有りません");
    result = 2;
  }

  int fd = file_open((base + "sujifnt.ft1").c_str(), open_mode::read_only);
  if (fd < 0) {
    set_message(message, "数字フォントファイルが有りません");
    result = 2;
  } else {
    std::int64_t offset = 0;
    bool short_file = false;
    for (int digit = 0; digit < 10 && !short_file; ++digit) {
      for (int set = 0; set < 2 && !short_file; ++set) {
        // File order is digit first but the store is set first: the third record, at offset 72,
        // goes to slot[0][1].
        std::int64_t got = file_read_at(fd, offset, digits.slot[set][digit], kDigitGlyphBytes);
        short_file = got < static_cast<std::int64_t>(kDigitGlyphBytes);
        offset += static_cast<std::int64_t>(kDigitGlyphBytes);
      }
    }
    file_close(fd);
  }
  return result;
}

int scr_load_fonts() {
  return scr_load_fonts_from(sys_program_dir(), g_settings.Colormode, g_glyphs, g_digits,
                             g_startup_message);
}

}  // namespace mox
