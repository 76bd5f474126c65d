#include "tests/support/program_command.h"

#include <algorithm>

namespace test_support {

std::vector<std::string> ProgramCommand(const std::string& program) {
  std::vector<std::string> command;
#ifdef TESSRIN_TEST_EMULATOR
  // The emulator's words, separated by '|' (a CMake list cannot pass ';').
  const std::string words = TESSRIN_TEST_EMULATOR;
  std::size_t start = 0;
  while (start <= words.size()) {
    const std::size_t end = std::min(words.find('|', start), words.size());
    if (end > start) command.push_back(words.substr(start, end - start));
    start = end + 1;
  }
#endif
  command.push_back(program);
  return command;
}

}  // namespace test_support
