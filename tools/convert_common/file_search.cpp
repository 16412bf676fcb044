// The path splitter, the wildcard match and the file search.
#include "tools/convert_common/file_search.h"

#include <cstring>
#include <utility>

#include "platform/dir_list.h"
#include "platform/sjis.h"

namespace mox {
namespace {

// The length of the character at p: 2 for a lead byte with a trail byte, 1
// otherwise (a lead byte before the NUL counts as one byte).
std::size_t char_len(const char* p) {
  return sjis_lead(static_cast<unsigned char>(p[0])) && p[1] != '\0' ? 2 : 1;
}

char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Trail bytes can fall in the range of ASCII letters, so folding them would make different
// double-byte characters equal.
bool same_char(const char* a, std::size_t la, const char* b, std::size_t lb) {
  if (la != lb) return false;
  if (la == 1) return fold(a[0]) == fold(b[0]);
  return a[0] == b[0] && a[1] == b[1];
}

// The whole name must be used up, not just a prefix of it. Each run of stars hands the rest of the
// pattern to a recursive call.
bool match_from(const char* p, const char* n) {
  while (*p != '\0') {
    if (*p == '*') {
      while (*p == '*') ++p;
      if (*p == '\0') return true;
      // The rest is tried at each character start and also at the terminating NUL. For "*.txt" on
      // "a.b.txt" it fails at "a", ".b" and "b", then matches at the last ".txt".
      for (const char* at = n;; at += char_len(at)) {
        if (match_from(p, at)) return true;
        if (*at == '\0') return false;
      }
    }
    if (*n == '\0') return false;
    std::size_t lp = char_len(p), ln = char_len(n);
    if (!(*p == '?' || same_char(p, lp, n, ln))) return false;
    p += *p == '?' ? 1 : lp;
    // The name advances by its own character length, so one "?" consumes both bytes of a
    // double-byte character.
    n += ln;
  }
  return *n == '\0';
}

bool has_dot(const char* name) {
  for (const char* p = name; *p != '\0'; p += char_len(p)) {
    if (*p == '.') return true;
  }
  return false;
}

}  // namespace

// "C:\data\a.txt" gives "C:\data\", "a.txt" and all three flags (0xE0); "C:a.txt" gives "C:",
// "a.txt" and 0xA0.
int split_dir(const char* path, std::string* dir, std::string* file) {
  if (dir != nullptr) dir->clear();
  if (file != nullptr) file->clear();
  int flags = 0;
  const char* rest = path;
  if (rest[0] != '\0' && char_len(rest) == 1 && rest[1] == ':') {
    if (dir != nullptr) dir->append(rest, 2);
    flags |= kSplitDrive;
    rest += 2;
  }
  const char* last = nullptr;
  // Stepping by whole characters matters because a Shift-JIS trail byte can be 0x5C, the code of
  // "\".
  for (const char* p = rest; *p != '\0'; p += char_len(p)) {
    if (*p == '\\' || *p == '/') last = p;
  }
  if (last != nullptr) {
    if (dir != nullptr) dir->append(rest, static_cast<std::size_t>(last + 1 - rest));
    flags |= kSplitDir;
    rest = last + 1;
  }
  // Tested after the last separator is cut off, so "..\.." yields the directory "..\..\" and no
  // file part.
  if (std::strcmp(rest, ".") == 0 || std::strcmp(rest, "..") == 0) {
    if (dir != nullptr) {
      dir->append(rest);
      dir->push_back('\\');
    }
    return flags | kSplitDir;
  }
  if (*rest != '\0') {
    if (file != nullptr) file->assign(rest);
    flags |= kSplitFile;
  }
  return flags;
}

bool has_wildcards(const char* text) {
  for (const char* p = text; *p != '\0'; p += char_len(p)) {
    if (*p == '*' || *p == '?') return true;
  }
  return false;
}

bool pattern_match(const char* pattern, const char* name) {
  // This comes before both match attempts, so "*" and "*.*" pass over ".profile" while ".*" can
  // take it.
  if (name[0] == '.' && pattern[0] != '.') return false;
  if (match_from(pattern, name)) return true;
  // "x.*" also takes the name "x" without an extension.
  std::size_t n = std::strlen(pattern);
  // "*.*" fails on "README" for want of a dot; cut to "*", it matches.
  if (n >= 2 && pattern[n - 2] == '.' && pattern[n - 1] == '*' && !has_dot(name)) {
    return match_from(std::string(pattern, n - 2).c_str(), name);
  }
  return false;
}

int find_first(const char* pattern, file_search* s, std::string* name) {
  std::string file;
  split_dir(pattern, &s->dir, &file);
  s->names.clear();
  s->next = 0;
  // A pattern that names only a directory, such as "data\" or "..", ends here without reading it.
  if (file.empty()) return kDosNoMoreFiles;
  if (!has_wildcards(file.c_str())) {
    // The test uses the full pattern, but the stored name is the file part alone; its directory
    // stays in s->dir.
    if (!path_is_regular_file(pattern)) return kDosFileNotFound;
    s->names.push_back(file);
  } else {
    std::vector<std::string> all;
    if (dir_regular_files(s->dir, &all) != 0) return kDosPathNotFound;
    for (std::string& n : all) {
      if (pattern_match(file.c_str(), n.c_str())) s->names.push_back(std::move(n));
    }
  }
  // The first match is handed out like later ones, so an empty result becomes kDosNoMoreFiles
  // here.
  return find_next(s, name);
}

int find_next(file_search* s, std::string* name) {
  // At the end *name and the position are left unchanged, so further calls return the same code.
  if (s->next >= s->names.size()) return kDosNoMoreFiles;
  *name = s->names[s->next++];
  return 0;
}

}  // namespace mox
