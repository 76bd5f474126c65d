// A file's whole contents, read and written in one call.
#pragma once

#include <string>

namespace test_support {

// Empty when the file cannot be read.
std::string ReadWholeFile(const std::string& path);
// Creates or truncates the file; false when it could not be written.
bool WriteWholeFile(const std::string& path, const std::string& contents);
// -1 when the file does not exist.
long long FileSize(const std::string& path);

}  // namespace test_support
