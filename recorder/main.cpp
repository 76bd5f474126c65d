// tessrin-record: records serial ports into files from the command line.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "recorder/console.h"
#include "recorder/exit_status.h"
#include "recorder/options.h"
#include "recorder/run.h"

// The two catch blocks give different statuses: a UsageError from parsing ends with kUsage, an
// exception out of RunRecording with kFailure. RunRecording's own return value is passed on
// unchanged.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  recorder::Options options;
  try {
    options = recorder::ParseOptions(args);
  } catch (const recorder::UsageError& error) {
    std::fprintf(stderr, "tessrin-record: %s\n", error.what());
    return recorder::kUsage;
  }
  // Built only now because it needs options.quiet, which is why a usage error above goes straight
  // to stderr.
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
    // Leaves the switch so that the recording runs inside the try below.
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
