// Temporary files through mkstemp, which creates the file and its unique
// name in one step, so no other process can take the name in between.
#include "platform/temp_file.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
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

int file_replace_contents(const char* path, const void* bytes, std::size_t n) {
  const std::string target = path != nullptr ? path : "";
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string fresh;
  const int fd = file_create_temp(dir.c_str(), ("." + base + ".").c_str(), &fresh);
  if (fd < 0) return -1;
  const auto* p = static_cast<const char*>(bytes);
  std::size_t left = n;
  while (left > 0) {
    const ssize_t w = write(fd, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      const int e = w < 0 ? errno : EIO;
      close(fd);
      unlink(fresh.c_str());
      errno = e;
      return -1;
    }
    p += w;
    left -= static_cast<std::size_t>(w);
  }
  // The working files are the user's own: readable like any file they save.
  (void)fchmod(fd, 0644);
  if (close(fd) != 0 || rename(fresh.c_str(), target.c_str()) != 0) {
    const int e = errno;
    unlink(fresh.c_str());
    errno = e;
    return -1;
  }
  return 0;
}

std::string temp_directory() {
  const char* tmp = getenv("TMP");
  if (tmp != nullptr && tmp[0] != '\0') return tmp;
  return "/tmp";
}

}  // namespace mox
