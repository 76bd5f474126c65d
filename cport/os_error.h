// The operating system's error code as the component and the application
// pass it on: errno on Linux, GetLastError on Windows.
#pragma once

#include <cstdint>

namespace cport {

using OsError = int32_t;  // 0 = success

}  // namespace cport
