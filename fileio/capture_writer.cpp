#include "fileio/capture_writer.h"

#include <algorithm>

namespace fileio {

CaptureWriter::CaptureWriter(FileSystem& files) : files_(files), buffer_(kBufferSize, 0) {}

CaptureWriter::Step CaptureWriter::Take(cport::TCustomComPort& port, int32_t count, FileHandle file,
                                        const std::string& fileName) {
  Step step;
  // A file already known to be lost takes nothing more, and the bytes stay
  // in the port.
  if (const OsError lost = files_.CheckFileNameBeforeWrite(file, fileName); lost != 0) {
    step.error = lost;
    return step;
  }
  const int32_t wanted = std::clamp<int32_t>(count, 0, kBufferSize);
  step.received = port.Read(buffer_.data(), wanted);
  if (step.received > 0) {
    step.error = files_.WriteFile(file, buffer_.data(), static_cast<std::size_t>(step.received),
                                  step.written);
    if (step.error == 0) step.error = files_.CheckFileName(file, fileName);
  }
  return step;
}

}  // namespace fileio
