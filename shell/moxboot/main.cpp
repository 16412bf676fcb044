// moxboot: the program the user starts. It takes an optional colour mode and
// the quick-start option -q, reads the settings, makes sure that the graphics
// come up and a mouse driver answers, and then replaces itself with the title
// screen moxintro (colour mode and "1"), or with -q directly with the menu
// moxmenu (the four shared numbers). The colour mode passed on is the one
// the graphics took, which may differ from the one asked for.
//
//   moxboot [colormode] [-q]      exit 0 for -h, 1 for a bad command line
//                                 or no mouse driver, 255 when the next
//                                 program cannot be started
#include <cstdio>
#include <cstring>

#include "screen/menu.h"
#include "screen/settings.h"
#include "screen/startup.h"
#include "screen/fonts.h"
#include "shell/common/chain.h"

namespace mox {
namespace {

constexpr const char* kUsage = "usage: moxboot [colormode] [-q]\n";

bool all_digits(const char* w) {
  if (*w == '\0') return false;
  for (; *w != '\0'; ++w)
    if (*w < '0' || *w > '9') return false;
  return true;
}

int moxboot_main(int argc, char** argv) {
  const char* mode = nullptr;
  bool quick = false;
  for (int i = 1; i < argc; ++i) {
    const char* w = argv[i];
    if (std::strcmp(w, "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(w, "-q") == 0) {
      quick = true;
    } else if (w[0] != '-' && std::strlen(w) < 9) {
      if (mode != nullptr || !all_digits(w)) {
        std::fputs(kUsage, stderr);
        return 1;
      }
      mode = w;
    }
    // Other words beginning with "-", and words of 9 or more characters,
    // are ignored.
  }

  const char* list[] = {argv[0], mode, nullptr};
  g_settings.M_beep = 0;
  g_settings.M_sense = 20;
  g_settings.Komaspeed = 20;
  g_settings.Dspcounter = 10;
  (void)sysdef_load(mode != nullptr ? 2 : 1, list);

  const int start = scr_start();
  scr_set_palette();
  if (start != 0) {
    (void)msg_show_code(start, g_startup_message);
    scr_end(kStartNoMouse);
    return 1;
  }
  scr_end(0);
  const settings& s = g_settings;
  if (quick)
    (void)chain_program(sys_program_dir(), "moxmenu.exe",
                        {s.Colormode, s.M_sense, s.Komaspeed, s.Dspcounter});
  else
    (void)chain_program(sys_program_dir(), "moxintro.exe", {s.Colormode, 1});
  std::perror("moxboot");
  return 255;
}

}  // namespace
}  // namespace mox

int main(int argc, char** argv) { return mox::moxboot_main(argc, argv); }
