// What the soak and fault tests add to the shared test support: child
// processes (other users, other lock holders) started from this very test
// binary.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cport/port_list.h"
#include "tests/support/byte_stream.h"
#include "tests/support/feeder.h"
#include "tests/support/program_folder_file_system.h"
#include "tests/support/sha256.h"
#include "tests/support/temp_folder.h"
#include "tests/support/virtual_port.h"
#include "tests/support/whole_file.h"

namespace soak {

using Clock = std::chrono::steady_clock;

// The shared test support, under the names the soak tests use.
using test_support::ByteStream;
using test_support::Feeder;
using test_support::FileSize;
using test_support::ProgramFolderFileSystem;
using test_support::RandomBytes;
using test_support::ReadWholeFile;
using test_support::Sha256;
using test_support::Sha256OfFile;
using test_support::TempFolder;
using test_support::VirtualPort;
using test_support::WriteWholeFile;

// The installed ports, as the test chooses them.
using FixedPortList = cport::NamedPortListSource;

// ---------------------------------------------------------- child processes

// Named bodies that the test binary runs in a child of its own
// (`<binary> --soak-child <name> <args...>`); each returns the exit code.
using ChildBody = std::function<int(const std::vector<std::string>& args)>;
std::map<std::string, ChildBody>& ChildBodies();
struct ChildRegistration {
  ChildRegistration(const std::string& name, ChildBody body);
};

// For main(): runs the child body that argv asks for, if it asks for one.
std::optional<int> RunChildIfAsked(int argc, char** argv);

// The user and group that the unprivileged children run as.
inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNogroup = 65534;

struct ChildResult {
  int exitCode = -1;   // -1: did not end normally
  std::string output;  // stdout and stderr together
};

// Runs a child body to its end; as `nobody` when `unprivileged`.
ChildResult RunChild(const std::string& name, const std::vector<std::string>& args,
                     bool unprivileged);

// A child that keeps running until Stop: its stdout can be waited for.
class RunningChild {
 public:
  RunningChild(const std::string& name, const std::vector<std::string>& args);
  ~RunningChild();
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;
  // Waits until the child has written `line` (a whole line) to stdout.
  bool WaitForLine(const std::string& line, std::chrono::seconds deadline);
  void Stop();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string seen_;
};

}  // namespace soak
