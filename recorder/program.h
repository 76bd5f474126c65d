// The whole of tessrin-record after the program entry: the options, then
// --help, --version, --list or the recording. Each system's entry
// (main.cpp, main_win32.cpp) prepares its process and calls it.
#pragma once

#include <string>
#include <vector>

namespace recorder {

// The exit status of the run (exit_status.h).
int RecorderMain(const std::vector<std::string>& args);

}  // namespace recorder
