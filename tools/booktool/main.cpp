// BOOKTOOL: the opening book from the command line.
#include "tools/booktool/booktool.h"

int main(int argc, char** argv) { return mox::booktool_main(argc, argv); }
