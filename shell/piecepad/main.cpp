// piecepad: the piece-glyph editor that the menu starts.
#include "shell/piecepad/piecepad.h"

int main(int argc, char** argv) { return mox::piecepad_main(argc, argv); }
