// Resolution of DOS program paths and the replacement of the running program.
#include "platform/program_exec.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/child_process.h"

namespace mox {
namespace {

bool regular_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string program_resolve(const std::string& path) {
  if (regular_file(path)) return path;
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.size() > 4 && ::strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0)
    name.resize(name.size() - 4);
  if (name.empty()) return "";
  if (regular_file(dir + name)) return dir + name;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return "";
  std::string found;
  while (const dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) == 0 && regular_file(dir + e->d_name)) {
      found = dir + e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

int program_replace(const std::string& path, const std::vector<std::string>& argv) {
  const std::string file = program_resolve(path);
  if (file.empty()) {
    errno = ENOENT;
    return -1;
  }
  return replace_program(file, argv);
}

}  // namespace mox
