// The platform's real file system, for tests that need real files but no
// platform object.
#pragma once

#ifdef _WIN32
#include "platform/win32/windows_file_system.h"
#else
#include "platform/linux/linux_file_system.h"
#endif

namespace test_support {

#ifdef _WIN32
using PlatformFileSystem = platform_win32::WindowsFileSystem;
#else
using PlatformFileSystem = platform_linux::LinuxFileSystem;
#endif

}  // namespace test_support
