// Temporary files with names that no other file has, for overflow storage.
#pragma once

#include <cstddef>
#include <string>

namespace mox {

// Creates a new, empty file for reading and writing in directory dir (the
// current directory when dir is empty) named prefix followed by six
// characters that make the name unique (mkstemp, mode 0600). The descriptor,
// with the name in *path; or -1 with errno set.
[[nodiscard]] int file_create_temp(const char* dir, const char* prefix, std::string* path);

// The directory for temporary files: the environment variable TMP when it
// is set and not empty, else /tmp.
[[nodiscard]] std::string temp_directory();

// Makes the file at path hold exactly the n bytes: they are written to a
// fresh file beside it (mkstemp) that is then renamed into place, so that
// whatever stood at path, a symbolic link planted there included, is
// replaced and never written through. 0, or -1 with errno set (the fresh
// file is removed again).
[[nodiscard]] int file_replace_contents(const char* path, const void* bytes, std::size_t n);

}  // namespace mox
