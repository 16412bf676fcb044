// moxintro: the title screen of the start-up chain.
#include "shell/moxintro/intro.h"

int main(int argc, char** argv) { return mox::moxintro_main(argc, argv); }
