/*
 * Turns the arguments into one action and its exit status. Help and version text go to standard
 * output, while usage errors and exceptions from a recording become a message and a status.
 */
#include "recorder/program.h"

#include <cstdio>

#include "recorder/console.h"
#include "recorder/exit_status.h"
#include "recorder/options.h"
#include "recorder/run.h"
#include "recorder/system.h"

namespace recorder {

int RecorderMain(const std::vector<std::string>& args) {
  Options options;
  // Parsed before the console exists, since the console needs options.quiet; a usage error is
  // therefore printed directly.
  try {
    options = ParseOptions(args);
  } catch (const UsageError& error) {
    std::fprintf(stderr, "tessrin-record: %s\n", error.what());
    return kUsage;
  }
  Console console(kStandardError, options.quiet);
  switch (options.action) {
    case Options::Action::Help:
      std::fputs(HelpText().c_str(), stdout);
      return kOk;
    case Options::Action::Version:
      std::fputs(VersionText().c_str(), stdout);
      return kOk;
    case Options::Action::List:
      return RunListing(console);
    case Options::Action::Record:
      break;
  }
  try {
    return RunRecording(options, console);
  } catch (const std::exception& error) {
    console.Error(error.what());
    return kFailure;
  }
}

}  // namespace recorder
