// The game output screen of gamebank: the output settings and their file
// kifout.mox, the output dialog, writing the marked games (or the current
// one) to a file in the standard text form or as CSA, and printing the
// file through the printer stream (a pipe to lpr) with a progress bar.
//
// kifout.mox, in the program directory, 140 bytes written and read whole:
//   0   2    form, signed 16-bit little-endian: 0 standard text, 1 CSA
//   2   128  output file name, NUL-terminated
//   130 2    lines per page (at least 30)
//   132 2    characters per line (at least 60)
//   134 6    not significant (zero in the file)
// A file with a value out of range is told about and that value gets its
// default.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/game_record.h"
#include "gamebank/game_list.h"
#include "screen/window.h"

namespace mox {

inline constexpr int kOutputSettingsBytes = 140;
inline constexpr int kOutputNameBytes = 128;
inline constexpr int kMinLinesPerPage = 30, kMaxLinesPerPage = 9999;
inline constexpr int kMinCharsPerLine = 60, kMaxCharsPerLine = 999;
inline constexpr int kDefaultLinesPerPage = 60, kDefaultCharsPerLine = 72;

struct output_settings {
  std::int16_t form = 0;  // 0 standard text, 1 CSA
  std::string name;       // at most kOutputNameBytes - 1 bytes
  std::int16_t lines = kDefaultLinesPerPage;
  std::int16_t chars = kDefaultCharsPerLine;
  std::vector<result_entry> entries;  // the result list, while the dialog runs
};

// The path of kifout.mox.
[[nodiscard]] std::string output_settings_path();

// The extension rule: when the name has a "." after which no "\" or "/"
// follows, everything from it on is replaced by ext, else ext is appended.
[[nodiscard]] std::string set_output_extension(const std::string& name, const char* ext);
// ".kif" for form 0, ".csa" for form 1.
[[nodiscard]] const char* output_extension(int form);
// The database directory, "\" unless it ends in "\" or "/", "kifout" and ext.
[[nodiscard]] std::string default_output_name(const char* ext);

// The file's 140 bytes of the settings, and back: the fields read and
// checked. Each value out of range takes its default and its field's name
// is added to `bad` (blank-separated); empty when all were sound.
[[nodiscard]] std::array<std::uint8_t, kOutputSettingsBytes> pack_output_settings(
    const output_settings& s);
void unpack_output_settings(const std::uint8_t* bytes, output_settings& s, std::string& bad);

// 0 written, 1 after the error (bell, the system's error with the path on
// text row 1 for two seconds).
int write_output_settings(const output_settings& s);
// 0 read, 1 when it cannot be read (told unless quiet). Values out of range
// are told (also when quiet) and replaced by their defaults.
int read_output_settings(output_settings& s, bool quiet);
// The settings for a visit: read, or the defaults written at once; the
// result list loaded (none when no search has written dbbno.mox yet). False
// when the list reports an error.
[[nodiscard]] bool load_output_settings(output_settings& s);

// True when a typed output name would overwrite a file of the suite: a
// table file (MOXDB_*), a working file (*.mox) or a data file of the
// program directory.
[[nodiscard]] bool is_suite_file_name(const std::string& name);

// The output file is created only after the yes/no box when it exists;
// then the marked games of the list (the current game when none is marked)
// are written in the settings' form into a message window.
void write_game_records(const output_settings& s, const game_record& current);

// Prints the output file through the printer stream with the progress bar.
void print_file(const output_settings& s);

// The screen.
void output_menu(const game_record& current);

// A stream whose "\n" goes out as CR LF into fd (a file or a pipe); the
// stream owns fd and closes it. Null when it cannot be made (fd closed).
[[nodiscard]] std::FILE* open_crlf_stream(int fd);

}  // namespace mox
