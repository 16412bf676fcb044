// Text files as the converters read them, line by line, and the list of
// output lines that a converter collects for one game before writing it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace mox {

// The longest input line the converters take, in bytes.
inline constexpr std::size_t kLineMax = 255;

// Lines of a text file as DOS text mode gave them: a CR before the line end
// is dropped and a ^Z byte ends the input.
struct line_reader {
  std::FILE* file = nullptr;
  bool ended = false;
  long number = 0;     // lines read so far
};

// One line into *line without its line end: at most kLineMax bytes, never
// cut inside a double-byte character. A longer line is not split: its rest
// is read and dropped and *too_long becomes true (false otherwise). False at
// the end of the input (no line).
[[nodiscard]] bool read_text_line(line_reader* r, std::string* line, bool* too_long);

// The output lines of one game (without their line ends).
struct line_list {
  std::vector<std::string> lines;
};

// Adds a line at the end. 0, or 1 after "メモリが足りません。" on standard
// error.
[[nodiscard]] int line_append(line_list* list, const std::string& text);

// Empties the list.
void line_list_free(line_list* list);

// Position of the first occurrence of needle in text counted in whole
// characters (a match never starts on a trail byte), or std::string::npos.
[[nodiscard]] std::size_t sjis_find(const std::string& text, const char* needle,
                                    std::size_t from = 0);

// True when text begins with prefix.
[[nodiscard]] bool starts_with(const std::string& text, const char* prefix);

}  // namespace mox
