// moxsolve: solves the mate problem of a CSA file and writes the answer and
// the proof tree.
#include "solver/solver_driver.h"

int main(int argc, char** argv) { return mox::solver_main(argc, argv); }
