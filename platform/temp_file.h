// Temporary files with names that no other file has, for overflow storage.
#pragma once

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

}  // namespace mox
