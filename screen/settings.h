// The settings block of the graphical programs and the sysdef.mac reader.
//
// Every graphical program keeps its user settings in one block of 85 signed
// 16-bit words, filled at start-up from built-in defaults, from the text file
// sysdef.mac in the program directory and from the command line. From word 8
// on most words form colour groups of four in the order clr, red, blue, green:
// clr is the palette entry the element is drawn with, the other three are the
// 4-bit intensities loaded into that entry at start-up.
//
// sysdef.mac is plain text (Shift-JIS) of entries ended by ';':
//   - a line feed empties the entry buffer, so an entry never spans lines and
//     text in front of a newline (a comment line without ';') is dropped;
//   - bytes after the last ';' of the file are ignored;
//   - the first key of the table (in word order) whose text "Name=" occurs
//     anywhere in the entry decides; the value is the rest of the entry, read
//     as the run of digits at its end (negated by a '-' just before it);
//   - an empty value changes nothing; later entries win over earlier ones.
// The entry buffer holds 200 bytes (the ';' included, which becomes the end
// mark); an entry that does not fit is dropped up to its ';'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mox {

// One word for each key, in key order (the order of the file's key table).
struct settings {
  std::int16_t Colormode, M_sense, M_screen, M_beep, Komaspeed, Dspcounter, Brack, White;
  std::int16_t Komaclr, Komared, Komablue, Komagreen;
  std::int16_t Komafcclr, Komafcred, Komafcblue, Komafcgreen;
  std::int16_t Komafdclr, Komafdred, Komafdblue, Komafdgreen;
  std::int16_t Komaprclr, Komaprred, Komaprblue, Komaprgreen;
  std::int16_t Banclr, Banred, Banblue, Bangreen;
  std::int16_t Banfcclr, Banfcred, Banfcblue, Banfcgreen;
  std::int16_t Banfdclr, Banfdred, Banfdblue, Banfdgreen;
  std::int16_t Banframe;
  std::int16_t Daiclr, Daired, Daiblue, Daigreen;
  std::int16_t Daifcclr, Daifcred, Daifcblue, Daifcgreen;
  std::int16_t Daifdclr, Daifdred, Daifdblue, Daifdgreen;
  std::int16_t Sujiclr;
  std::int16_t Kboxclr, Kboxred, Kboxblue, Kboxgreen;
  std::int16_t Kboxfcclr, Kboxfcred, Kboxfcblue, Kboxfcgreen;
  std::int16_t Kboxfdclr, Kboxfdred, Kboxfdblue, Kboxfdgreen;
  std::int16_t Backclr, Backred, Backblue, Backgreen;
  std::int16_t Backframe, Backmjclr;
  std::int16_t Winfrclr, Winfrred, Winfrblue, Winfrgreen;
  std::int16_t Winbkclr, Winbkred, Winbkblue, Winbkgreen;
  std::int16_t Winfcclr, Winfcred, Winfcblue, Winfcgreen;
  std::int16_t Winfdclr, Winfdred, Winfdblue, Winfdgreen;
  std::int16_t Winmjclr;
};

inline constexpr int kSettingsWords = 85;
static_assert(sizeof(settings) == kSettingsWords * 2, "settings is 85 packed 16-bit words");

// The size of the entry buffer of the reader, the end mark included.
inline constexpr std::size_t kSysdefEntryBytes = 200;

// The program's one settings block, read by every screen of the program.
extern settings g_settings;

// Key text of word i (0..84), with its "=" ("Colormode=", ...); nullptr for
// any other i.
[[nodiscard]] const char* settings_key(int i);
// Word i (0..84) of a block. i must be in range.
[[nodiscard]] std::int16_t& settings_word(settings& s, int i);
[[nodiscard]] std::int16_t settings_word(const settings& s, int i);

// A copy of the program directory (of the running executable, with its
// trailing '/') in a new memory block of at least 3 bytes; "./" when the
// executable's path cannot be read; nullptr when no memory is left. The
// caller releases it with dos_free.
[[nodiscard]] char* sys_progdir();

// The program directory kept by sysdef_load for the whole run ("" before).
[[nodiscard]] const char* sys_program_dir();

// The colour mode named by the first entry of the file that contains
// "Colormode="; 3 when the file cannot be opened, has no such entry or its
// value is empty. Reading stops at that entry.
[[nodiscard]] std::int16_t sysdef_colormode(const char* path);

// Applies every entry of the file to the block, in file order. A file that
// cannot be opened changes nothing. Returns 0 when the file was read, -1 when
// it could not be opened (no error to the programs, which ignore it).
int sysdef_read(const char* path, settings& s);

// Writes the built-in defaults of colour mode Colormode into M_screen,
// Brack, White and every colour word; Colormode, M_sense, M_beep, Komaspeed
// and Dspcounter are left alone. A mode outside 0..3 is taken modulo 4 as a
// non-negative number. Returns 0.
int sysdef_default_colors(settings& s);

// Start-up filling of the block from the program directory's sysdef.mac and
// the first argument (colour mode): keeps the program directory, reads the
// file's mode, lets argv[1] override it, writes that mode's defaults and
// applies the whole file only when its mode is the mode in effect. M_sense,
// Komaspeed, Dspcounter and M_beep keep what they held before (the caller's
// start-up values) unless the file is applied. Returns 0.
int sysdef_load(int argc, const char* const* argv);
// The same for a given directory (with its trailing '/') and block; the
// directory is not kept.
int sysdef_load_from(const char* dir, int argc, const char* const* argv, settings& s);

// The value that a palette entry receives from 4-bit intensities (each taken
// modulo 16 as a non-negative number) in a colour mode: 12-bit GRB
// (green*256 + red*16 + blue) from mode 2 on, the top bit of each intensity
// as a 3-bit digital colour (bit 0 blue, 1 red, 2 green) in mode 1, and 7 or
// 0 (any intensity or none) in monochrome.
[[nodiscard]] int scr_color_value(int colormode, int blue, int red, int green);

}  // namespace mox
