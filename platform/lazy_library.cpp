// Loading a shared library and its functions by name, at first use.
#include "platform/lazy_library.h"

#include <dlfcn.h>

#include <cstring>

namespace mox {

bool load_library(const char* soname, const char* const* names, void* slots, std::size_t count,
                  std::string& error) {
  // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load and
  // not a later call.
  void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* why = dlerror();
    error = why != nullptr ? why : std::string(soname) + " cannot be loaded";
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    void* fn = dlsym(lib, names[i]);
    if (fn == nullptr) {
      error = std::string(names[i]) + " missing from " + soname;
      return false;
    }
    // Copied as bytes because the slots have differing function pointer types; with 8-byte
    // pointers, name 2 lands at byte 16.
    std::memcpy(static_cast<char*>(slots) + i * sizeof(void*), &fn, sizeof fn);
  }
  return true;
}

}  // namespace mox
