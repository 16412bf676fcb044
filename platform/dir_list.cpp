// Directory listing over opendir/readdir and stat.
#include "platform/dir_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace mox {

// Lists a directory by passing each entry to path_is_regular_file, whose stat follows symbolic
// links, so a link counts by its target and a dangling one is left out.
int dir_regular_files(const std::string& dir, std::vector<std::string>* names) {
  names->clear();
  std::string base = dir.empty() ? "." : dir;
  DIR* d = opendir(base.c_str());
  if (d == nullptr) return errno != 0 ? errno : ENOENT;
  // Entry names come without their directory, so stat needs the prefix: "data" becomes "data/",
  // while "/" stays.
  if (base.back() != '/') base += '/';
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (path_is_regular_file(base + name)) names->push_back(name);
  }
  closedir(d);
  std::sort(names->begin(), names->end());
  return 0;
}

bool path_is_regular_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace mox
