// A graphical program of the tests, built on the view library the way
// gamebank and bookbank are: it checks and parses the shared command line,
// reports what it got, and ends through exit_to_menu. The tests copy it
// into a scratch program directory (with the fonts, sysdef.mac and a stub
// moxmenu) and run it headless.
//
// Environment: MOXPROBE_REPORT names the file that receives one line
// "status=S mode=M sense=N speed=K counter=D return=R".
#include <cstdio>
#include <cstdlib>

#include "core/view/startup_args.h"
#include "screen/settings.h"

int main(int argc, char** argv) {
  using namespace mox;
  if (const int refused = check_startup_args(argc); refused != 0) return refused;
  int return_flag = 0;
  const int status = parse_startup_args(argc, argv, return_flag);
  if (const char* report = std::getenv("MOXPROBE_REPORT"); report != nullptr) {
    if (std::FILE* f = std::fopen(report, "w"); f != nullptr) {
      const settings& s = g_settings;
      std::fprintf(f, "status=%d mode=%d sense=%d speed=%d counter=%d return=%d\n", status,
                   s.Colormode, s.M_sense, s.Komaspeed, s.Dspcounter, return_flag);
      std::fclose(f);
    }
  }
  exit_to_menu(status, "gamebank", return_flag);
}
