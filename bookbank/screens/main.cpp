// bookbank: the opening-book browser.
#include "bookbank/screens/bookbank_screens.h"

int main(int argc, char** argv) { return mox::bookbank_main(argc, argv); }
