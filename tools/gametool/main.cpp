// GAMETOOL: the game tables from the command line.
#include "tools/gametool/gametool.h"

int main(int argc, char** argv) { return mox::gametool_main(argc, argv); }
