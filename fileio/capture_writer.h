// The capture rules every recorder of the program follows, the window and
// the command-line recorder alike: per notification of received data, one
// read of at most 65,536 bytes and one write of exactly the bytes read,
// straight to the operating system. A failed or short write ends the
// recording, and so does a file deleted or replaced by another under its
// name while it is recorded into (everything written would be lost); the
// owner says so in its own words and closes the port once the notification
// has returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cport/comport.h"
#include "fileio/file_system.h"

namespace fileio {

class CaptureWriter {
 public:
  // One notification reads at most this much.
  static constexpr int32_t kBufferSize = 65536;

  // What one notification brought.
  struct Step {
    int32_t received = 0;     // bytes read from the port
    std::size_t written = 0;  // bytes the file took
    // The write's error code, or ENOENT when the file was deleted or
    // replaced; 0 when neither happened.
    OsError error = 0;
    // The write failed or was short: the recording is over.
    bool Failed() const { return error != 0 || written < static_cast<std::size_t>(received); }
  };

  // The buffer is allocated here, once, and reused by every notification.
  explicit CaptureWriter(FileSystem& files);

  // Reads at most kBufferSize of the `count` bytes waiting with one Read and
  // writes exactly those bytes to `file` with one write, then checks that
  // the file was neither deleted nor replaced under `fileName`
  // (FileSystem::CheckFileName). A file the file system already knows to
  // be lost (FileSystem::CheckFileNameBeforeWrite) is neither read for nor
  // written: ENOENT with nothing received. Bytes beyond the buffer stay
  // queued for the next notification. A read error of the component passes
  // through; nothing has been written then.
  Step Take(cport::TCustomComPort& port, int32_t count, FileHandle file,
            const std::string& fileName);
  // The bytes the last Take read, for a mirror of them.
  const uint8_t* Data() const { return buffer_.data(); }

 private:
  FileSystem& files_;
  std::vector<uint8_t> buffer_;
};

}  // namespace fileio
