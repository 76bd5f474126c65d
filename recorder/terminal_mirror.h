// --show: what arrives, mirrored to a terminal (or whatever standard output
// or error is) through the viewer's formatter. The recording hands bytes to
// Offer(), which never waits; the writing happens on the mirror's thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "view/mirror.h"

namespace recorder {

class TerminalMirror {
 public:
  TerminalMirror(view::MirrorForm form, int fd);
  // Shows what is still held, unless the terminal takes nothing for a
  // while: a stopped terminal (Ctrl-S, a reader that never reads) must not
  // keep the recorder from ending.
  ~TerminalMirror();
  TerminalMirror(const TerminalMirror&) = delete;
  TerminalMirror& operator=(const TerminalMirror&) = delete;

  void Offer(const uint8_t* data, std::size_t size) { mirror_->Offer(data, size); }

 private:
  // How long a terminal may take nothing once the recording has ended before
  // the rest of the mirror is given up: kIdleLooksAtEnd looks kLookEvery
  // apart.
  static constexpr std::chrono::milliseconds kLookEvery{100};
  static constexpr int kIdleLooksAtEnd = 20;

  bool Write(std::string_view text);
  // Ends the mirror's thread once it has shown what it holds, or once the
  // terminal has taken nothing for a while.
  void EndMirror();

  int fd_;
  std::atomic<bool> ending_{false};
  // Where a write that waits can only be given up from outside (Windows):
  // what the terminal has taken so far, and the thread that writes.
  std::atomic<uint64_t> taken_{0};
  std::atomic<void*> writer_{nullptr};
  std::unique_ptr<view::Mirror> mirror_;
};

}  // namespace recorder
