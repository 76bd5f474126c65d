// The application's title, taken from the executable's name.
#pragma once

#include <string>
#include <string_view>

namespace app {

// The file name of `executablePath` without its directory and without
// everything from its first ".", its first character in capitals and every
// later one in lower case: "tessrin" and "/opt/x/TESSRIN.EXE" give "Tessrin".
// `pathDelimiters`: the file system's (FileSystem::PathDelimiters).
std::string ApplicationTitle(const std::string& executablePath, std::string_view pathDelimiters);

}  // namespace app
