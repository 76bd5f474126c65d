/*
 * Fills in the Qt variables that are missing; a value already in the environment wins, because
 * setenv is called with overwrite 0.
 */
#include "support/bench_main.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench {

void PrepareQtEnvironment() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
    static std::string runtime = "/tmp/tessrin-bench-runtime-" + std::to_string(::getuid());
    ::mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 0);
  }
}

}  // namespace bench
