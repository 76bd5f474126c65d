/*
 * Keeps no state between calls: each helper works only on its arguments and reports failure
 * through its return value, so a test decides itself what to do.
 */
#include "support/end_to_end.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

namespace win32test {

bool Await(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  // The condition is tested before the clock, so one that already holds returns true without a
  // sleep.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string MakeTempFolder(const std::string& name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string folder = std::string(temp) + name + "-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool SendAll(HANDLE port, const std::string& bytes, DWORD& error) {
  // A string of 100000 bytes goes out as blocks of 65536 and 34464; an empty one makes no write
  // and succeeds.
  for (std::size_t at = 0; at < bytes.size(); at += 65536) {
    DWORD n = 0;
    const DWORD part = static_cast<DWORD>(std::min<std::size_t>(65536, bytes.size() - at));
    if (!WriteFile(port, bytes.data() + at, part, &n, nullptr) || n != part) {
      error = GetLastError();
      return false;
    }
  }
  return true;
}

}  // namespace win32test
