// Names of ports and files as messages and the index show them.
#pragma once

#include <string>
#include <string_view>

namespace recorder {

// Unchanged when the name is plain text; otherwise in single quotes, with
// every control character, quote and backslash written as an escape (\n,
// \t, \x1b, \', \\), so that no name can break a line or forge another.
// On Windows a backslash alone, the folders' separator, keeps a name plain.
std::string Shown(std::string_view name);

}  // namespace recorder
