#include <io.h>

#include <algorithm>

#include "platform/win32/windows_api.h"
#include "recorder/terminal_mirror.h"

namespace recorder {

namespace {

// A console write of more than some kilobytes can fail on older Windows.
constexpr std::size_t kChunk = 16384;

}  // namespace

// A console, a pipe or a file: Windows has no readiness to wait for, so a
// write blocks until it is taken (a console held by a selection waits).
bool TerminalMirror::Write(std::string_view text) {
  const auto out = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
  if (out == INVALID_HANDLE_VALUE) return false;
  while (!text.empty()) {
    DWORD written = 0;
    const auto part = static_cast<DWORD>(std::min(text.size(), kChunk));
    if (!::WriteFile(out, text.data(), part, &written, nullptr) || written == 0) return false;
    text.remove_prefix(written);
  }
  return true;
}

}  // namespace recorder
