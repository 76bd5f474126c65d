// The exit statuses of tessrin-record (also in --help and the man page).
#pragma once

namespace recorder {

enum ExitStatus : int {
  kOk = 0,               // stopped as asked; everything written and synced
  kFailure = 1,          // a failure while recording
  kUsage = 2,            // a bad command line
  kPortUnavailable = 3,  // a port could not be opened
  kFileRefused = 4,      // a capture or index file was refused or not created
};

}  // namespace recorder
