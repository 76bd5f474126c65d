// The application's title, taken from the executable's name.
#pragma once

#include <string>

namespace app {

// The file name of `executablePath` without its directory and without
// everything from its first ".", every character after the first in lower
// case: "/opt/tessrin/TESSRIN.EXE" gives "Tessrin".
std::string ApplicationTitle(const std::string& executablePath);

}  // namespace app
