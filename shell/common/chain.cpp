// Replacing the running program with the next one of the chain.
#include "shell/common/chain.h"

#include <vector>

#include "platform/program_exec.h"

namespace mox {

int chain_program(const std::string& dir, const char* file, std::initializer_list<int> numbers) {
  const std::string path = dir + file;
  std::vector<std::string> words;
  for (int n : numbers) words.push_back(std::to_string(n));
  std::vector<const char*> argv = {path.c_str()};
  for (const auto& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);
  return program_replace(path, argv.data());
}

}  // namespace mox
