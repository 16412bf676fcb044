// The directory service behind the DOS file search: the regular files of one
// directory, and whether one path names a regular file. The pattern matching
// itself belongs to the callers (tools/convert_common/file_search.h).
#pragma once

#include <string>
#include <vector>

namespace mox {

// The names of the regular files in directory dir ("" is the current
// directory), symbolic links to regular files included, sorted by their
// bytes. 0, or the errno of a directory that cannot be read.
[[nodiscard]] int dir_regular_files(const std::string& dir, std::vector<std::string>* names);

// True when path names a regular file (following symbolic links).
[[nodiscard]] bool path_is_regular_file(const std::string& path);

}  // namespace mox
