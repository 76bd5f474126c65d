// Paths as the program holds them: UTF-8 text, joined with the platform's
// own separator.
#pragma once

#include <filesystem>
#include <string>

namespace test_support {

// `name` inside `folder`.
std::string JoinPath(const std::string& folder, const std::string& name);
// UTF-8 text as a std::filesystem path (on Windows a plain string would be
// taken as the ANSI code page).
std::filesystem::path FsPath(const std::string& path);
// A std::filesystem path as UTF-8 text.
std::string PathText(const std::filesystem::path& path);

}  // namespace test_support
