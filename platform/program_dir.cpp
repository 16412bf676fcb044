// Locates the program directory once per process.
#include "platform/program_dir.h"

#include <unistd.h>

#include <climits>

namespace mox {

// Reads the link once, on the first call, and gives every later caller the same string, so an
// empty result from a failed read stays empty.
const std::string& program_dir() {
  static const std::string dir = [] {
    std::string path(PATH_MAX, '\0');
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0) return std::string();
    path.resize(static_cast<std::size_t>(n));
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  }();
  return dir;
}

}  // namespace mox
