// Temporary files through mkstemp, which creates the file and its unique
// name in one step, so no other process can take the name in between.
#include "platform/temp_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace mox {

int file_create_temp(const char* dir, const char* prefix, std::string* path) {
  std::string name = dir != nullptr ? dir : "";
  if (!name.empty() && name.back() != '/') name += '/';
  name += prefix != nullptr ? prefix : "";
  name += "XXXXXX";
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  int fd = mkstemp(buf.data());
  if (fd < 0) return -1;
  if (path != nullptr) *path = buf.data();
  return fd;
}

std::string temp_directory() {
  const char* tmp = getenv("TMP");
  if (tmp != nullptr && tmp[0] != '\0') return tmp;
  return "/tmp";
}

}  // namespace mox
