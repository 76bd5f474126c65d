// The recorder's command line, sizes, durations and part names on arbitrary
// input.
//
// Input: the arguments, separated by NUL bytes. A parse either refuses with
// a one-line message or gives options that keep their rules; a size or a
// duration read back from its decimal text is the same; a part name is
// never reused within a run.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "recorder/options.h"
#include "recorder/quantities.h"
#include "recorder/split_naming.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= input.size(); ++at) {
    if (at == input.size() || input[at] == '\0') {
      args.push_back(input.substr(start, at - start));
      start = at + 1;
    }
  }

  try {
    const recorder::Options options = recorder::ParseOptions(args);
    if (options.action == recorder::Options::Action::Record) {
      FUZZ_CHECK(!options.recordings.empty());
      std::set<std::string> files;
      for (const recorder::Recording& r : options.recordings) {
        FUZZ_CHECK(!r.port.empty() && !r.file.empty());
        FUZZ_CHECK(files.insert(r.file).second);
      }
    }
    FUZZ_CHECK(options.line.baud > 0);
    FUZZ_CHECK(!options.splitSize || *options.splitSize > 0);
    FUZZ_CHECK(!options.splitEvery || options.splitEvery->count() > 0);
  } catch (const recorder::UsageError& error) {
    const std::string message = error.what();
    FUZZ_CHECK(!message.empty());
  }

  for (const std::string& arg : args) {
    if (const auto bytes = recorder::ParseSize(arg)) {
      FUZZ_CHECK(recorder::ParseSize(std::to_string(*bytes)) == bytes);
    }
    if (const auto duration = recorder::ParseDuration(arg)) {
      FUZZ_CHECK(duration->count() >= 0);
      FUZZ_CHECK(recorder::ParseDuration(std::to_string(duration->count()) + "ms") == duration);
    }
  }

  if (!args.empty() && args[0].size() < 256) {
    recorder::PartNames names(args[0]);
    std::set<std::string> used;
    for (int part = 0; part < 3; ++part) {
      FUZZ_CHECK(used.insert(names.Next(static_cast<std::time_t>(1'797'937'323))).second);
    }
  }
  return 0;
}
