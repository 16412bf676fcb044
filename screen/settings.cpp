// The settings block: key table, built-in colour defaults, the sysdef.mac
// reader and the start-up order of the sources.
#include "screen/settings.h"

#include "engine/decimal_field.h"
#include "engine/memory_block.h"
#include "platform/file_io.h"
#include "platform/program_dir.h"

#include <cstring>
#include <string>

namespace mox {

// Turns the text of sysdef.mac into words of a settings block through a table that pairs each key
// with a member pointer, so one loop serves all keys. for_each_entry cuts the file into entries
// and hands them to a visitor: sysdef_colormode stops at the first mode entry, sysdef_read stores
// each match. The mode has to be known first, because it selects the defaults that the file's
// values may then overwrite. sysdef_load runs this sequence on the shared g_settings.
settings g_settings{};

namespace {

struct key_entry {
  const char* text;
  std::int16_t settings::*word;
};

// The key text is made from the member's own name, so the two cannot drift apart: MOX_KEY(Brack)
// gives "Brack=" with &settings::Brack.
#define MOX_KEY(name) {#name "=", &settings::name}
// The order matters: sysdef_colormode takes Colormode as entry 0, and find_key prefers the lower
// index when an entry contains several keys.
constexpr key_entry kKeys[kSettingsWords] = {
    MOX_KEY(Colormode), MOX_KEY(M_sense), MOX_KEY(M_screen), MOX_KEY(M_beep),
    MOX_KEY(Komaspeed), MOX_KEY(Dspcounter), MOX_KEY(Brack), MOX_KEY(White),
    MOX_KEY(Komaclr), MOX_KEY(Komared), MOX_KEY(Komablue), MOX_KEY(Komagreen),
    MOX_KEY(Komafcclr), MOX_KEY(Komafcred), MOX_KEY(Komafcblue), MOX_KEY(Komafcgreen),
    MOX_KEY(Komafdclr), MOX_KEY(Komafdred), MOX_KEY(Komafdblue), MOX_KEY(Komafdgreen),
    MOX_KEY(Komaprclr), MOX_KEY(Komaprred), MOX_KEY(Komaprblue), MOX_KEY(Komaprgreen),
    MOX_KEY(Banclr), MOX_KEY(Banred), MOX_KEY(Banblue), MOX_KEY(Bangreen),
    MOX_KEY(Banfcclr), MOX_KEY(Banfcred), MOX_KEY(Banfcblue), MOX_KEY(Banfcgreen),
    MOX_KEY(Banfdclr), MOX_KEY(Banfdred), MOX_KEY(Banfdblue), MOX_KEY(Banfdgreen),
    MOX_KEY(Banframe),
    MOX_KEY(Daiclr), MOX_KEY(Daired), MOX_KEY(Daiblue), MOX_KEY(Daigreen),
    MOX_KEY(Daifcclr), MOX_KEY(Daifcred), MOX_KEY(Daifcblue), MOX_KEY(Daifcgreen),
    MOX_KEY(Daifdclr), MOX_KEY(Daifdred), MOX_KEY(Daifdblue), MOX_KEY(Daifdgreen),
    MOX_KEY(Sujiclr),
    MOX_KEY(Kboxclr), MOX_KEY(Kboxred), MOX_KEY(Kboxblue), MOX_KEY(Kboxgreen),
    MOX_KEY(Kboxfcclr), MOX_KEY(Kboxfcred), MOX_KEY(Kboxfcblue), MOX_KEY(Kboxfcgreen),
    MOX_KEY(Kboxfdclr), MOX_KEY(Kboxfdred), MOX_KEY(Kboxfdblue), MOX_KEY(Kboxfdgreen),
    MOX_KEY(Backclr), MOX_KEY(Backred), MOX_KEY(Backblue), MOX_KEY(Backgreen),
    MOX_KEY(Backframe), MOX_KEY(Backmjclr),
    MOX_KEY(Winfrclr), MOX_KEY(Winfrred), MOX_KEY(Winfrblue), MOX_KEY(Winfrgreen),
    MOX_KEY(Winbkclr), MOX_KEY(Winbkred), MOX_KEY(Winbkblue), MOX_KEY(Winbkgreen),
    MOX_KEY(Winfcclr), MOX_KEY(Winfcred), MOX_KEY(Winfcblue), MOX_KEY(Winfcgreen),
    MOX_KEY(Winfdclr), MOX_KEY(Winfdred), MOX_KEY(Winfdblue), MOX_KEY(Winfdgreen),
    MOX_KEY(Winmjclr),
};
#undef MOX_KEY

// Built-in defaults by colour mode 0..3 for the words the defaults touch.
struct default_entry {
  std::int16_t settings::*word;
  std::int16_t mode[4];
};

// A colour group clr/red/blue/green, one column per mode.
#define MOX_GROUP(g, c0, r0, b0, g0, c1, r1, b1, g1, c2, r2, b2, g2, c3, r3, b3, g3) \
  {&settings::g##clr, {c0, c1, c2, c3}}, {&settings::g##red, {r0, r1, r2, r3}},      \
      {&settings::g##blue, {b0, b1, b2, b3}}, {&settings::g##green, {g0, g1, g2, g3}}
// The group numbers run mode by mode, each as clr, red, blue, green, and the macro regroups them
// into one row per word. Koma in mode 1 is 6, 15, 0, 15: palette entry 6 with red 15, blue 0 and
// green 15.
constexpr default_entry kDefaults[] = {
    {&settings::M_screen, {0, 2, 2, 2}},
    {&settings::Brack, {0, 0, 0, 0}},
    {&settings::White, {7, 7, 7, 7}},
    MOX_GROUP(Koma, 7, 15, 15, 15, 6, 15, 0, 15, 1, 15, 0, 15, 1, 15, 0, 13),
    MOX_GROUP(Komafc, 7, 15, 15, 15, 7, 15, 15, 15, 7, 15, 15, 15, 12, 15, 0, 14),
    MOX_GROUP(Komafd, 7, 15, 15, 15, 0, 0, 0, 0, 0, 0, 0, 0, 13, 8, 0, 6),
    MOX_GROUP(Komapr, 0, 0, 0, 0, 2, 15, 0, 0, 2, 15, 0, 0, 2, 15, 0, 0),
    MOX_GROUP(Ban, 0, 0, 0, 0, 3, 0, 0, 0, 3, 15, 0, 12, 3, 13, 0, 11),
    MOX_GROUP(Banfc, 7, 15, 15, 15, 7, 15, 15, 15, 3, 15, 0, 12, 3, 13, 0, 11),
    MOX_GROUP(Banfd, 7, 15, 15, 15, 7, 15, 15, 15, 3, 15, 0, 12, 3, 13, 0, 11),
    {&settings::Banframe, {7, 7, 0, 0}},
    MOX_GROUP(Dai, 0, 0, 0, 0, 3, 0, 0, 0, 3, 15, 0, 12, 4, 10, 0, 4),
    MOX_GROUP(Daifc, 7, 15, 15, 15, 7, 15, 15, 15, 3, 15, 0, 12, 14, 11, 5, 6),
    MOX_GROUP(Daifd, 7, 15, 15, 15, 7, 15, 15, 15, 3, 15, 0, 12, 15, 8, 0, 3),
    {&settings::Sujiclr, {7, 7, 0, 0}},
    MOX_GROUP(Kbox, 0, 0, 0, 0, 5, 0, 15, 15, 6, 12, 13, 12, 6, 10, 0, 4),
    MOX_GROUP(Kboxfc, 7, 15, 15, 15, 7, 15, 15, 15, 7, 15, 15, 15, 14, 11, 5, 6),
    MOX_GROUP(Kboxfd, 7, 15, 15, 15, 7, 15, 15, 15, 5, 9, 10, 9, 15, 8, 0, 3),
    MOX_GROUP(Back, 0, 0, 0, 0, 2, 15, 0, 0, 4, 10, 5, 10, 5, 9, 4, 9),
    {&settings::Backframe, {0, 2, 4, 5}},
    {&settings::Backmjclr, {7, 7, 7, 7}},
    MOX_GROUP(Winfr, 0, 0, 0, 0, 4, 0, 0, 15, 6, 12, 13, 12, 8, 12, 13, 12),
    MOX_GROUP(Winbk, 0, 0, 0, 0, 7, 15, 15, 15, 6, 12, 13, 12, 9, 10, 10, 10),
    MOX_GROUP(Winfc, 7, 15, 15, 15, 7, 15, 15, 15, 7, 14, 15, 15, 10, 14, 15, 14),
    MOX_GROUP(Winfd, 7, 15, 15, 15, 7, 15, 15, 15, 5, 9, 10, 9, 11, 8, 9, 8),
    {&settings::Winmjclr, {7, 0, 0, 0}},
};
#undef MOX_GROUP
// Every word but Colormode, M_sense, M_beep, Komaspeed and Dspcounter.
static_assert(sizeof(kDefaults) / sizeof(kDefaults[0]) == kSettingsWords - 5);

// The index of the first key (in table order) whose text occurs in the
// entry, with the value's start; -1 when none does.
int find_key(const char* entry, const char** value) {
  for (int i = 0; i < kSettingsWords; ++i) {
    // The search covers the whole entry, so text before the key does no harm. In "White=7 Brack=0"
    // Brack wins, being earlier in the table, and its value is "0".
    const char* at = std::strstr(entry, kKeys[i].text);
    if (at != nullptr) {
      *value = at + std::strlen(kKeys[i].text);
      return i;
    }
  }
  return -1;
}

// Walks the entries of a file in order. For each complete entry (NUL in
// place of its ';'), visit(entry) is called; it returns false to stop.
// Returns -1 when the file cannot be opened (it is opened read-only: the
// reader never writes, so a read-only installation works).
template <typename Visit>
int for_each_entry(const char* path, Visit visit) {
  int fd = file_open(path, open_mode::read_only);
  if (fd < 0) return -1;
  char entry[kSysdefEntryBytes];
  std::size_t used = 0;
  bool dropping = false;  // an entry outgrew the buffer: skip to its ';'
  unsigned char chunk[4096];
  std::int64_t offset = 0;
  // used and dropping keep their values from one chunk to the next, so an entry split at a
  // 4096-byte boundary is joined again.
  for (;;) {
    std::int64_t got = file_read_at(fd, offset, chunk, sizeof chunk);
    // Zero or a negative count ends the walk, and the result is 0 either way; text still waiting
    // for its ';' is not visited.
    if (got <= 0) break;
    offset += got;
    for (std::int64_t k = 0; k < got; ++k) {
      char c = static_cast<char>(chunk[k]);
      // Tested before dropping, so a line feed also ends the skipping of an oversized entry.
      // Shift-JIS trail bytes start at 0x40, so neither this byte nor ';' can be half of a
      // character.
      if (c == '\n') {
        used = 0;
        dropping = false;
        continue;
      }
      if (dropping) {
        if (c == ';') dropping = false;
        continue;
      }
      if (c == ';') {
        entry[used] = '\0';
        used = 0;
        // The visitor gets the shared buffer, which the next entry overwrites, so it must not keep
        // the pointer.
        if (!visit(static_cast<const char*>(entry))) {
          file_close(fd);
          return 0;
        }
        continue;
      }
      // Room must stay for the end mark that replaces the ';'.
      if (used + 1 >= kSysdefEntryBytes) {
        // Reached when 199 characters are stored and another follows; 199 and the end mark just
        // fill the 200 bytes.
        used = 0;
        dropping = true;
        continue;
      }
      entry[used++] = c;
    }
  }
  file_close(fd);
  return 0;
}

std::string g_program_dir;

}  // namespace

const char* settings_key(int i) {
  if (i < 0 || i >= kSettingsWords) return nullptr;
  return kKeys[i].text;
}

std::int16_t& settings_word(settings& s, int i) { return s.*kKeys[i].word; }
std::int16_t settings_word(const settings& s, int i) { return s.*kKeys[i].word; }

char* sys_progdir() {
  std::string dir = program_dir();
  if (dir.empty()) dir = "./";
  std::size_t n = dir.size() + 1;
  // A one-character directory such as "/" would need only 2 bytes, but callers are promised at
  // least 3.
  if (n < 3) n = 3;
  char* block = static_cast<char*>(dos_alloc(n));
  if (block == nullptr) return nullptr;
  // Copies the string's own length, not n, which may have been raised past its end.
  std::memcpy(block, dir.c_str(), dir.size() + 1);
  return block;
}

// The pointer leads into g_program_dir and holds only until the next sysdef_load changes that
// string.
const char* sys_program_dir() { return g_program_dir.c_str(); }

std::int16_t sysdef_colormode(const char* path) {
  std::int16_t mode = 3;
  for_each_entry(path, [&](const char* entry) {
    const char* key = std::strstr(entry, kKeys[0].text);
    if (key == nullptr) return true;
    const char* value = key + std::strlen(kKeys[0].text);
    int len = static_cast<int>(std::strlen(value));
    // An empty value leaves mode at 3 but still ends the search, since false is returned below.
    if (len > 0) mode = digits_to_int(value, len);
    return false;
  });
  return mode;
}

int sysdef_read(const char* path, settings& s) {
  return for_each_entry(path, [&](const char* entry) {
    const char* value = nullptr;
    int i = find_key(entry, &value);
    if (i >= 0) {
      int len = static_cast<int>(std::strlen(value));
      if (len > 0) s.*kKeys[i].word = digits_to_int(value, len);
    }
    return true;
  });
}

int sysdef_default_colors(settings& s) {
  // The remainder of a negative number is negative or zero in C++, hence the added 4: -1 becomes
  // 3, and 5 becomes 1. Only the column choice is reduced; s.Colormode keeps its value.
  int mode = ((s.Colormode % 4) + 4) % 4;
  for (const default_entry& d : kDefaults) s.*d.word = d.mode[mode];
  return 0;
}

int sysdef_load_from(const char* dir, int argc, const char* const* argv, settings& s) {
  // The name is appended without a separator, so dir must bring its own '/'; null or "" means the
  // current directory.
  std::string path = std::string(dir != nullptr ? dir : "") + "sysdef.mac";
  std::int16_t file_mode = sysdef_colormode(path.c_str());
  s.Colormode = file_mode;
  if (argc > 1 && argv[1] != nullptr) {
    s.Colormode = digits_to_int(argv[1], static_cast<int>(std::strlen(argv[1])));
  }
  (void)sysdef_default_colors(s);
  // The file comes after the defaults so that its values win. If it names mode 3 and the argument
  // is 1, it is skipped and the defaults of mode 1 stand; without an argument the modes agree and
  // it is applied.
  if (s.Colormode == file_mode) (void)sysdef_read(path.c_str(), s);
  return 0;
}

int sysdef_load(int argc, const char* const* argv) {
  char* dir = sys_progdir();
  if (dir != nullptr) {
    // The string takes its own copy, so the block can be freed at once.
    g_program_dir = dir;
    dos_free(dir);
  } else {
    g_program_dir.clear();  // no memory: the current directory's file
  }
  return sysdef_load_from(g_program_dir.c_str(), argc, argv, g_settings);
}

int scr_color_value(int colormode, int blue, int red, int green) {
  // The mask keeps the low four bits, so 16 becomes 0 and -1 becomes 15, and no intensity spills
  // into its neighbour's bits.
  blue &= 15;
  red &= 15;
  green &= 15;
  // Blue 5, red 10 and green 10 give 2560 + 160 + 5 = 2725.
  if (colormode >= 2) return green * 256 + red * 16 + blue;
  // An intensity counts as lit from 8 up: red 15 and green 15 without blue give 2 + 4 = 6.
  if (colormode == 1) return (blue >> 3) | ((red >> 3) << 1) | ((green >> 3) << 2);
  return (blue + red + green) != 0 ? 7 : 0;
}

}  // namespace mox
