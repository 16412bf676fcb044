// gamebank's start-up, main screen and way out.
#include <cstdio>

#include "gamebank/gamebank.h"

namespace mox {

int gamebank_main(int argc, char** argv) {
  (void)argv;
  if (argc < 5) {
    std::fputs("起動エラーです。\n", stderr);
    return 1;
  }
  return 0;
}

}  // namespace mox
