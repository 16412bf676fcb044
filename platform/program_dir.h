// The program directory: the folder that holds the running executable, where
// every program of the suite and its data files live.
#pragma once

#include <string>

namespace mox {

// The directory of the running executable, read from /proc/self/exe (never
// from argv[0]), with a trailing '/'. Empty when it cannot be read.
[[nodiscard]] const std::string& program_dir();

}  // namespace mox
