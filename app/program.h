// The program's start and run, the same on every platform; the entry of
// each platform picks the backends and calls it.
#pragma once

#include <optional>
#include <string>

#include "cport/device.h"
#include "fileio/file_system.h"
#include "ui/toolkit.h"

namespace app {

// Takes the application's title from the executable's name, creates the
// main window (which runs its create handler), shows it and processes
// messages until it has closed. Returns the exit code: 0 also when the
// create handler ended the program because no serial port is installed.
// `driver` null: the process-wide default serial driver.
int RunApplication(ui::Toolkit& toolkit, fileio::FileSystem& fileSystem,
                   cport::DeviceDriver* driver = nullptr);

// The answer of a program that takes no arguments besides --help (or -h)
// and --version, when its first argument asks for one of them: the text
// for standard output, `usage` or its name and Tessrin's version. Nothing
// for any other command line.
std::optional<std::string> InformationAnswer(int argc, const char* const* argv,
                                             const std::string& name, const std::string& usage);

}  // namespace app
