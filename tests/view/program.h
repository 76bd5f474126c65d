// Linux only. A program of the build run as a child: to its end with its
// output gathered, or in the background with its output going to a file
// (tessrin-view --follow, tessrin-record) until the test ends it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace view_test {

struct Ran {
  int status = -1;  // the exit status; -1 when a signal ended it
  std::string out;
  std::string err;
};

// Runs `args` (the program first) in `cwd` to its end.
Ran RunToEnd(const std::vector<std::string>& args, const std::string& cwd);

class Background {
 public:
  // Standard output to `out`, standard error to `err`.
  Background(const std::vector<std::string>& args, const std::string& cwd, std::string out,
             std::string err);
  ~Background();
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  void Signal(int signal);
  // The exit status; -1 after a signal or past the hang guard.
  int Wait();
  std::string Out() const;
  std::string Err() const;

 private:
  pid_t pid_ = -1;
  std::string out_, err_;
};

// Waits for `done`, looking every few milliseconds; false after `limit`
// (a hang guard, not a timing).
bool Eventually(const std::function<bool()>& done,
                std::chrono::seconds limit = std::chrono::seconds(120));

}  // namespace view_test
