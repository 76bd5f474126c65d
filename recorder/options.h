// The command line of tessrin-record, parsed into what a recording needs.
// Parsing looks at the text only: nothing is opened or examined on disk, so
// a bad value is refused before anything happens.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cport/comport_types.h"

namespace recorder {

// A command line that cannot be used; the message is one line without the
// program's name.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Flow { None, RtsCts, XonXoff };

// The line settings every port of one run is opened with.
struct LineOptions {
  int32_t baud = 115200;
  cport::TDataBits dataBits = cport::dbEight;
  cport::TParityBits parity = cport::prNone;
  cport::TStopBits stopBits = cport::sbOneStopBit;
  Flow flow = Flow::None;
  // Both on, as other serial tools open a port: many USB devices send only
  // while DTR is set.
  bool dtr = true;
  bool rts = true;
  bool operator==(const LineOptions&) const = default;
};

// What --show mirrors to the terminal: nothing, the text form or the hex form.
enum class Show { None, Text, Hex };

// What to do with a capture file (or part) that exists already.
enum class Existing { Refuse, Append, Overwrite };

struct Recording {
  std::string port;  // as given: a name in /dev, /dev/NAME or a link to a port
  std::string file;  // the capture file, or the name pattern of its parts
  bool operator==(const Recording&) const = default;
};

struct Options {
  enum class Action { Record, List, Help, Version };
  Action action = Action::Record;

  LineOptions line;
  std::vector<Recording> recordings;
  Existing existing = Existing::Refuse;
  bool makeFolders = false;
  bool reconnect = false;
  std::string timestamps;  // the index file; empty: none
  std::optional<uint64_t> splitSize;
  std::optional<std::chrono::milliseconds> splitEvery;
  std::optional<std::chrono::milliseconds> duration;
  std::optional<uint64_t> byteLimit;
  bool quiet = false;
  Show show = Show::None;
};

// `args` without the program's name. Throws UsageError.
Options ParseOptions(const std::vector<std::string>& args);

// The index file of the recording of `port` when one run records several
// ports: the port's name before the extension ("idx.txt" -> "idx-ttyUSB0.txt").
std::string IndexPathFor(const std::string& index, const std::string& portName);

// The texts of --help and --version.
std::string HelpText();
std::string VersionText();

}  // namespace recorder
