// PROBTOOL: the mate problems of the suite from the command line.
#include "tools/probtool/probtool.h"

int main(int argc, char** argv) { return mox::probtool::probtool_main(argc, argv); }
