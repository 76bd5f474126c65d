// The program's start and run, the same on every platform; the entry of
// each platform picks the backends and calls it.
#pragma once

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

}  // namespace app
