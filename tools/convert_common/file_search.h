// File names and patterns as the converters and TBLINFO take them from the
// command line: the path splitter, the wildcard match and the file search
// (the DOS find-first / find-next with attribute 0: regular files only).
//
// The programs match patterns themselves, so a user quotes them:
//   - "*" matches any run of characters, "?" exactly one (a Shift-JIS
//     double-byte character counts as one);
//   - letters compare without regard to case, double-byte characters
//     exactly;
//   - a pattern ending in ".*" also matches a name that has no dot, as
//     "*.*" matched every file on DOS;
//   - a wildcard never matches the leading dot of a hidden file;
//   - matches come in the sorted order of their names.
// A pattern without wildcards is the name itself, taken as it is.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace mox {

// split_dir's flags.
inline constexpr int kSplitDrive = 0x80;  // the path began with a drive "X:"
inline constexpr int kSplitDir = 0x40;    // it has a directory part
inline constexpr int kSplitFile = 0x20;   // it has a file part

// Splits path into its drive and directory part (dir, may be null), with
// the separator that ends it, and its file part (file, may be null); both
// start empty. The directory part ends at the last "\" or "/" (a byte of a
// double-byte character is never taken for one); a remaining "." or ".." is
// a directory too and gets a "\" appended. Returns the flags above.
int split_dir(const char* path, std::string* dir, std::string* file);

// True when the text holds a wildcard ("*" or "?") outside double-byte
// characters.
[[nodiscard]] bool has_wildcards(const char* text);

// True when name matches pattern by the rules above.
[[nodiscard]] bool pattern_match(const char* pattern, const char* name);

// DOS codes of a search that found nothing.
inline constexpr int kDosFileNotFound = 2;   // a name without wildcards: no such regular file
inline constexpr int kDosPathNotFound = 3;   // the directory cannot be read
inline constexpr int kDosNoMoreFiles = 18;   // a pattern matched nothing (more)

// A running search: the matches of one pattern and the next to give.
struct file_search {
  std::string dir;                  // the pattern's directory part (split_dir)
  std::vector<std::string> names;   // the matching file names, sorted
  std::size_t next = 0;
};

// Starts a search for pattern. 0 with the first match in *name, or one of
// the DOS codes above.
[[nodiscard]] int find_first(const char* pattern, file_search* s, std::string* name);

// The next match into *name: 0, or kDosNoMoreFiles.
[[nodiscard]] int find_next(file_search* s, std::string* name);

}  // namespace mox
