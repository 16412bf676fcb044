// A helper of the settings tests: a program that reports where it believes
// its program directory is and the colour mode it read from sysdef.mac
// there. The test starts copies of it with a misleading argv[0].
#include "screen/settings.h"

#include "engine/memory_block.h"

#include <cstdio>

int main(int argc, char** argv) {
  using namespace mox;
  char* dir = sys_progdir();
  if (dir == nullptr) return 1;
  std::printf("progdir=%s\n", dir);
  dos_free(dir);
  (void)sysdef_load(argc, argv);
  std::printf("kept=%s\nmode=%d\n", sys_program_dir(), g_settings.Colormode);
  return 0;
}
