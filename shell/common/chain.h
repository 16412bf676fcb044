// The start-up chain's hand-over: each program replaces itself with the
// next one, found in the program directory, passing the shared numbers
// (colour mode, M_sense, Komaspeed, Dspcounter, and for the menu's children
// the return flag) as decimal words.
#pragma once

#include <initializer_list>
#include <string>

namespace mox {

// Replaces the running program with dir + file (a DOS name such as
// "moxmenu.exe"), argv[0] being that path and the numbers written with
// "%d" after it. Returns only on failure: -1 with errno set.
int chain_program(const std::string& dir, const char* file, std::initializer_list<int> numbers);

}  // namespace mox
