// tessrin-record: records serial ports into files from the command line.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "recorder/console.h"
#include "recorder/exit_status.h"
#include "recorder/options.h"
#include "recorder/run.h"

int main(int argc, char** argv) {
  // A reader that has gone (standard error into "| head", a FIFO or a pipe
  // as FILE) makes a write fail with EPIPE instead of ending the process:
  // a notice that cannot be written is dropped, a capture that cannot be
  // written ends its recording with a message.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  recorder::Options options;
  try {
    options = recorder::ParseOptions(args);
  } catch (const recorder::UsageError& error) {
    std::fprintf(stderr, "tessrin-record: %s\n", error.what());
    return recorder::kUsage;
  }
  recorder::Console console(STDERR_FILENO, options.quiet);
  switch (options.action) {
    case recorder::Options::Action::Help:
      std::fputs(recorder::HelpText().c_str(), stdout);
      return recorder::kOk;
    case recorder::Options::Action::Version:
      std::fputs(recorder::VersionText().c_str(), stdout);
      return recorder::kOk;
    case recorder::Options::Action::List:
      return recorder::RunListing(console);
    case recorder::Options::Action::Record:
      break;
  }
  try {
    return recorder::RunRecording(options, console);
  } catch (const std::exception& error) {
    console.Error(error.what());
    return recorder::kFailure;
  }
}
