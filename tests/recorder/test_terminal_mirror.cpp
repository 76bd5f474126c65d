// --show's terminal: the recording never waits for it, and neither does the
// recorder's end once the terminal has stopped taking anything (a pipe whose
// reader has stopped, a console held by a selection, Ctrl-S).
#include "recorder/terminal_mirror.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr auto kHangGuard = std::chrono::seconds(60);

struct Pipe {
  Pipe() {
#ifdef _WIN32
    EXPECT_EQ(::_pipe(fds, 4096, _O_BINARY), 0);
#else
    EXPECT_EQ(::pipe(fds), 0);
#endif
  }
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  int fds[2] = {-1, -1};
};

TEST(TerminalMirror, EndsThoughTheTerminalHasStoppedTakingAnything) {
  Pipe pipe;  // nobody reads it
  auto mirror = std::make_unique<recorder::TerminalMirror>(view::MirrorForm::Hex, pipe.fds[1]);
  // Far more than the pipe holds, less than the mirror does.
  const std::vector<uint8_t> data(256u << 10, 0x5A);
  for (std::size_t at = 0; at < data.size(); at += 4096) mirror->Offer(data.data() + at, 4096);

  auto done = std::make_shared<std::promise<void>>();
  std::future<void> ended = done->get_future();
  // Detached: under the fault the end would never come.
  std::thread([done, mirror = std::move(mirror)]() mutable {
    mirror.reset();
    done->set_value();
  }).detach();
  EXPECT_EQ(ended.wait_for(kHangGuard), std::future_status::ready)
      << "the mirror waits for a terminal that takes nothing";
}

}  // namespace
