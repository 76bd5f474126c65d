#include <io.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/win32/windows_api.h"
#include "recorder/terminal_mirror.h"

namespace recorder {

namespace {

// A console write of more than some kilobytes can fail on older Windows.
constexpr std::size_t kChunk = 16384;

}  // namespace

// A console, a pipe or a file: Windows has no readiness to wait for, so a
// write blocks until it is taken (a console held by a selection waits, a
// pipe whose reader has stopped too). EndMirror cancels such a write.
bool TerminalMirror::Write(std::string_view text) {
  const auto out = reinterpret_cast<HANDLE>(::_get_osfhandle(fd_));
  if (out == INVALID_HANDLE_VALUE) return false;
  if (writer_.load() == nullptr) {
    HANDLE self = nullptr;
    if (::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                          &self, 0, FALSE, DUPLICATE_SAME_ACCESS))
      writer_.store(self);
  }
  while (!text.empty()) {
    DWORD written = 0;
    const auto part = static_cast<DWORD>(std::min(text.size(), kChunk));
    if (!::WriteFile(out, text.data(), part, &written, nullptr) || written == 0) return false;
    text.remove_prefix(written);
    taken_.fetch_add(written, std::memory_order_relaxed);
  }
  return true;
}

// While the mirror shows what it still holds, a watch gives up the write
// the terminal has taken nothing of for kIdleLooksAtEnd looks; a cancel
// that finds no write waiting does nothing, so it is tried again.
void TerminalMirror::EndMirror() {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::thread watch([&] {
    std::unique_lock<std::mutex> lock(mutex);
    uint64_t seen = taken_.load(std::memory_order_relaxed);
    int idle = 0;
    while (!ended.wait_for(lock, kLookEvery, [&] { return done; })) {
      const uint64_t now = taken_.load(std::memory_order_relaxed);
      if (now != seen) {
        seen = now;
        idle = 0;
      } else if (++idle >= kIdleLooksAtEnd) {
        if (HANDLE writer = static_cast<HANDLE>(writer_.load())) ::CancelSynchronousIo(writer);
      }
    }
  });
  mirror_.reset();
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  ended.notify_one();
  watch.join();
  if (HANDLE writer = static_cast<HANDLE>(writer_.exchange(nullptr))) ::CloseHandle(writer);
}

}  // namespace recorder
