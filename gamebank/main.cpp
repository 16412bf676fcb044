// gamebank: the game-database browser.
#include "gamebank/gamebank.h"

int main(int argc, char** argv) { return mox::gamebank_main(argc, argv); }
