// The end of a converter's or TBLINFO's run: what standard output holds
// must reach it, or the run has failed.
#pragma once

namespace mox {

// Writes what standard output holds. 0, or 1 after "<program>: <reason>" on
// standard error when standard output could not take it (a full disk, a
// closed pipe).
[[nodiscard]] int finish_output(const char* program);

}  // namespace mox
