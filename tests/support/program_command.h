// The command that starts one of the project's own programs as a child of a
// test: the program itself, or in a cross build the program behind the
// emulator that runs the tests (CMake's CMAKE_CROSSCOMPILING_EMULATOR), so
// that no machine-wide registration of foreign binaries is needed.
#pragma once

#include <string>
#include <vector>

namespace test_support {

std::vector<std::string> ProgramCommand(const std::string& program);

}  // namespace test_support
