// Replacing the running program with the next one of the chain.
#include "shell/common/chain.h"

#include <vector>

#include "platform/program_exec.h"

namespace mox {

int chain_program(const std::string& dir, const char* file, std::initializer_list<int> numbers) {
  const std::string path = dir + file;
  std::vector<std::string> argv = {path};
  for (int n : numbers) argv.push_back(std::to_string(n));
  return program_replace(path, argv);
}

}  // namespace mox
