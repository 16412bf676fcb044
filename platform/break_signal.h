// Ctrl-C for the console programs: a SIGINT handler that only raises a flag,
// so the program goes on and stops by itself at its next poll.
//
// For tests, the environment setting MOXBREAK=N delivers a real SIGINT to the
// process (through the installed handler) right before the N-th poll, so a
// test can stop a run at a chosen row or game without racing it.
#pragma once

namespace mox {

// Saves the current SIGINT action and installs the flag handler; nothing
// when a handler of ours is installed already.
void break_signal_install();

// Puts the saved action back and forgets it; nothing when none is saved.
void break_signal_restore();

// True when the flag handler is installed.
[[nodiscard]] bool break_signal_installed();

// Returns the flag (true once SIGINT arrived) and clears it.
[[nodiscard]] bool break_signal_take();

}  // namespace mox
