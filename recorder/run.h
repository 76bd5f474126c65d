// A whole run of tessrin-record: every port's session on one event loop,
// the signals that end it, --duration, and the progress line.
#pragma once

#include "recorder/console.h"
#include "recorder/exit_status.h"
#include "recorder/options.h"

namespace recorder {

// Records as `options` say until a signal, --duration, --bytes or a
// failure ends it. Nothing is recorded unless every port opened and every
// file was created.
ExitStatus RunRecording(const Options& options, Console& console);

// Prints the port list to standard output.
ExitStatus RunListing(Console& console);

}  // namespace recorder
