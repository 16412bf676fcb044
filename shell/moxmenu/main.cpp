// moxmenu: the suite's main menu.
#include "shell/moxmenu/moxmenu.h"

int main(int argc, char** argv) { return mox::moxmenu_main(argc, argv); }
