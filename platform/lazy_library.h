// Shared libraries loaded at their first use instead of at program start:
// a program that never opens a window, writes a screenshot or draws text
// glyphs then never loads SDL, libpng or FreeType, nor the libraries behind
// them (the dynamic loader's work is most of a small program's start).
//
// A table of the functions a file calls is a struct with one pointer for
// each, declared with an X-macro list:
//
//   #define MY_CALLS(X) X(FT_Init_FreeType) X(FT_New_Face)
//   struct ft_calls { MY_CALLS(MOX_LAZY_FIELD) };
//   constinit const char* const kFtNames[] = {MY_CALLS(MOX_LAZY_NAME)};
//   lazy_calls<ft_calls> g_ft{"libfreetype.so.6", kFtNames};
//   ...
//   if (const ft_calls* ft = g_ft.get()) ft->FT_Init_FreeType(&lib);
#pragma once

#include <cstddef>
#include <string>

#define MOX_LAZY_FIELD(name) decltype(&::name) name = nullptr;
#define MOX_LAZY_NAME(name) #name,

namespace mox {

// Opens soname and looks up count names into the pointers at slots (in
// order). true when every one was found; else false with error saying why.
[[nodiscard]] bool load_library(const char* soname, const char* const* names, void* slots,
                                std::size_t count, std::string& error);

template <class Calls>
struct lazy_calls {
  const char* soname;
  const char* const* names;
  Calls calls{};
  int state = 0;  // 0 not tried, 1 loaded, -1 not to be had
  std::string error;

  template <std::size_t N>
  lazy_calls(const char* so, const char* const (&list)[N]) : soname(so), names(list) {
    static_assert(sizeof(Calls) == N * sizeof(void*), "one name for each function pointer");
  }

  // The loaded functions (the first call loads them), or null (error says why).
  const Calls* get() {
    if (state == 0) {
      state = load_library(soname, names, &calls, sizeof(Calls) / sizeof(void*), error) ? 1 : -1;
    }
    return state > 0 ? &calls : nullptr;
  }
};

}  // namespace mox
