#include "recorder/session.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "cport/errors.h"
#include "cport/line_records.h"
#include "recorder/output_file.h"
#include "recorder/port_name.h"

namespace recorder {

namespace {

using Clock = std::chrono::system_clock;

// How often a lost port is looked for besides the arrival notices: udev may
// give a new node its permissions only after it appeared, and a system
// without a device-change source still finds the port again.
constexpr std::chrono::seconds kRetryEvery{1};

std::string ErrnoText(int32_t error) { return error > 0 ? std::strerror(error) : "unknown error"; }

// Why an open failed, in the user's terms.
std::string OpenFailureText(const cport::EComPort& error) {
  const int32_t os = error.WinErrorCode();
  switch (error.ErrorCode()) {
    case cport::CError_OpenFailed:
      if (os == EBUSY || os == EWOULDBLOCK) return "busy: another program holds the port";
      if (os == ENOENT || os == ENODEV || os == ENXIO) return "no such port";
      if (os == EACCES || os == EPERM) return "permission denied (is the user in group dialout?)";
      return "cannot open: " + ErrnoText(os);
    case cport::CError_SetStateFailed:
      return "the port refuses these line settings: " + ErrnoText(os);
    default:
      return error.what();
  }
}

std::string SettingsText(const LineOptions& line) {
  static const char kParity[] = {'N', 'O', 'E', 'M', 'S'};
  static const char* const kStop[] = {"1", "1.5", "2"};
  return std::to_string(line.baud) + " " + std::to_string(5 + static_cast<int>(line.dataBits)) +
         kParity[line.parity] + kStop[line.stopBits];
}

}  // namespace

// The component with a say in its own loss: what is still queued is written
// before the port goes, and the loss is the session's to report.
class RecordingPort : public cport::TComPort {
 public:
  RecordingPort() : cport::TComPort(nullptr) {}

  std::function<void()> beforeLoss;
  std::function<void()> afterLoss;

 protected:
  void HandleDeviceLoss() override {
    if (beforeLoss) beforeLoss();
    try {
      cport::TComPort::HandleDeviceLoss();
    } catch (const cport::EComPort& error) {
      if (error.ErrorCode() != cport::CError_DeviceDisconnected) throw;
    }
    if (afterLoss) afterLoss();
  }
};

Session::Session(SessionSettings settings, EventLoop& loop, fileio::FileSystem& files, Console& console)
    : settings_(std::move(settings)),
      loop_(loop),
      console_(console),
      name_(DisplayName(settings_.recording.port)),
      files_(files),
      writer_(files),
      port_(std::make_unique<RecordingPort>()) {
  if (settings_.splitSize || settings_.splitEvery) parts_.emplace(settings_.recording.file);
  ApplySettings();
  port_->SetOnRxChar([this](cport::TObject*, int32_t count) { OnRxChar(count); });
  port_->beforeLoss = [this] {
    if (stopping_) return;
    std::lock_guard lock(mutex_);
    Drain();
  };
  port_->afterLoss = [this] { OnDeviceLost(); };
}

Session::~Session() {
  Stop();
  // The component before the monitor and the timers its handlers use.
  port_.reset();
}

void Session::ApplySettings() {
  const LineOptions& line = settings_.line;
  cport::TBaudRate rate = cport::brCustom;
  for (int b = cport::br110; b <= cport::br256000; ++b) {
    if (cport::BaudRateValue(static_cast<cport::TBaudRate>(b), 0) ==
        static_cast<uint32_t>(line.baud)) {
      rate = static_cast<cport::TBaudRate>(b);
    }
  }
  port_->SetCustomBaudRate(line.baud);
  port_->SetBaudRate(rate);
  port_->SetDataBits(line.dataBits);
  port_->Parity().SetBits(line.parity);
  port_->SetStopBits(line.stopBits);
  cport::TComFlowControl& flow = port_->FlowControl();
  switch (line.flow) {
    case Flow::None: flow.SetFlowControl(cport::fcNone); break;
    case Flow::RtsCts: flow.SetFlowControl(cport::fcHardware); break;
    case Flow::XonXoff: flow.SetFlowControl(cport::fcSoftware); break;
  }
  flow.SetControlDTR(line.dtr ? cport::dtrEnable : cport::dtrDisable);
  if (line.flow != Flow::RtsCts) flow.SetControlRTS(line.rts ? cport::rtsEnable : cport::rtsDisable);
  // Only received data is of interest: no other event wakes anything.
  port_->SetEvents({cport::evRxChar});
  port_->SetSyncMethod(cport::smNone);
}

std::optional<std::string> Session::CheckFiles() const {
  if (!parts_) {
    if (auto refusal = RefusalOf(settings_.recording.file, settings_.existing, settings_.makeFolders)) {
      return refusal;
    }
  } else {
    PartNames names(settings_.recording.file);
    const std::string first = names.Next(Clock::to_time_t(Clock::now()));
    if (auto refusal = RefusalOf(first, settings_.existing, settings_.makeFolders)) return refusal;
  }
  if (!settings_.index.empty()) {
    if (auto refusal = RefusalOf(settings_.index, settings_.existing, settings_.makeFolders)) {
      return refusal;
    }
  }
  return std::nullopt;
}

ExitStatus Session::OpenPort() {
  std::string why;
  const std::optional<std::string> name = ResolvePortName(settings_.recording.port, why);
  if (name) {
    port_->SetPort(*name);
    try {
      port_->Open();
      connectedBefore_ = true;
      return kOk;
    } catch (const cport::EComPort& error) {
      const bool missing = error.ErrorCode() == cport::CError_OpenFailed &&
                           (error.WinErrorCode() == ENOENT || error.WinErrorCode() == ENODEV ||
                            error.WinErrorCode() == ENXIO || error.WinErrorCode() == EIO);
      if (!(missing && settings_.reconnect)) {
        console_.Error(name_ + ": " + OpenFailureText(error));
        return kPortUnavailable;
      }
    }
  } else if (!settings_.reconnect) {
    console_.Error(why);
    return kPortUnavailable;
  }
  console_.Notice(name_ + ": not there yet; waiting for it");
  OnDeviceLost();
  return kOk;
}

ExitStatus Session::Status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

ExitStatus Session::OpenFiles() {
  // The port is open: its notifications may come already.
  std::lock_guard lock(mutex_);
  std::string message;
  if (!settings_.index.empty()) {
    const auto index = OpenOutput(settings_.index, settings_.existing, settings_.makeFolders, message);
    if (!index) {
      console_.Error(message);
      return kFileRefused;
    }
    createdIndex_ = index->size == 0;
    index_.Attach(index->fd);
  }
  if (!OpenPart(Clock::now(), message, false)) {
    console_.Error(message);
    return kFileRefused;
  }
  createdFile_ = fileOffset_ == 0;
  IndexEvent(waiting_ ? "waiting" : "opened", name_ + " " + SettingsText(settings_.line));
  if (parts_) IndexEvent("part", fileName_);
  recording_ = true;
  if (settings_.splitEvery) ArmSplitTimer();
  return kOk;
}

void Session::Abandon() {
  {
    std::lock_guard lock(mutex_);
    recording_ = false;
  }
  if (port_->Connected()) port_->Close();
  std::lock_guard lock(mutex_);
  const std::string file = fileName_;
  const bool removeFile = createdFile_ && fileOffset_ == 0 && file_ >= 0;
  const bool removeIndex = createdIndex_ && index_.Open();
  CloseFiles();
  if (removeFile) ::unlink(file.c_str());
  if (removeIndex) ::unlink(settings_.index.c_str());
  ended_ = true;
}

bool Session::OpenPart(Clock::time_point when, std::string& message, bool announce) {
  const std::string name = parts_ ? parts_->Next(Clock::to_time_t(when)) : settings_.recording.file;
  const auto opened = OpenOutput(name, settings_.existing, settings_.makeFolders, message);
  if (!opened) return false;
  file_ = opened->fd;
  files_.WatchName(file_);
  fileName_ = name;
  fileOffset_ = opened->size;
  if (parts_ && announce) IndexEvent("part", name);
  return true;
}

void Session::NextPart() {
  if (!recording_) return;
  const int error = CloseCaptureFile();
  if (error != 0) {
    Fail(fileName_ + ": " + ErrnoText(error) + "; the recording has ended");
    return;
  }
  std::string message;
  if (!OpenPart(Clock::now(), message, true)) Fail(message + "; the recording has ended");
}

void Session::ArmSplitTimer() {
  if (!splitTimer_) {
    splitTimer_ = loop_.CreateTimer(CLOCK_REALTIME, [this] {
      std::lock_guard lock(mutex_);
      NextPart();
      if (recording_) ArmSplitTimer();
    });
  }
  const auto now = Clock::now();
  splitTimer_->At(NextBoundary(now, *settings_.splitEvery, LocalUtcOffset(now)));
}

void Session::OnRxChar(int32_t count) {
  std::lock_guard lock(mutex_);
  // Not recording yet (or any more): the bytes stay queued.
  if (!recording_) return;
  Record(count);
}

bool Session::Record(int32_t count) {
  if (!pendingEvent_.empty()) {
    const std::string event = std::move(pendingEvent_);
    pendingEvent_.clear();
    IndexEvent(event, "");
    if (!recording_) return false;
  }
  int32_t wanted = count;
  if (settings_.splitSize) {
    const uint64_t room = *settings_.splitSize - std::min(fileOffset_, *settings_.splitSize);
    if (room == 0) {
      NextPart();
      if (!recording_) return false;
      return Record(count);
    }
    wanted = static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(wanted), room));
  }
  if (settings_.byteLimit) {
    const uint64_t left = *settings_.byteLimit - std::min(Received(), *settings_.byteLimit);
    wanted = static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(wanted), left));
  }
  fileio::CaptureWriter::Step step;
  try {
    step = writer_.Take(*port_, wanted, file_, fileName_);
  } catch (const cport::EComPort& error) {
    Fail(name_ + ": " + error.what());
    return false;
  }
  const auto now = Clock::now();
  received_.fetch_add(step.written, std::memory_order_relaxed);
  if (step.written > 0 && index_.Open()) {
    if (const int error = index_.Chunk(fileOffset_, step.written, now); error != 0) {
      fileOffset_ += step.written;
      Fail(settings_.index + ": " + ErrnoText(error) + "; the recording has ended");
      return false;
    }
  }
  fileOffset_ += step.written;
  if (step.Failed() && step.error == ENOENT) {
    // What it took went with the file: none of it can be found under its name.
    Fail(fileName_ + ": the capture file was deleted or replaced; the recording of " + name_ +
         " has ended after " + std::to_string(Received()) + " bytes");
    return false;
  }
  if (step.Failed()) {
    const std::string why = step.error != 0 ? ErrnoText(step.error)
                                            : "the disk took only " + std::to_string(step.written) +
                                                  " of " + std::to_string(step.received) +
                                                  " bytes (full?)";
    Fail(fileName_ + ": " + why + "; the recording of " + name_ + " has ended after " +
         std::to_string(Received()) + " bytes, all of them in the file");
    return false;
  }
  if (settings_.byteLimit && Received() >= *settings_.byteLimit) {
    recording_ = false;
    // The port cannot be closed inside its own notification.
    std::weak_ptr<int> alive = alive_;
    loop_.MainThread().Post([this, alive] {
      if (!alive.expired()) Stop();
    });
    return false;
  }
  if (settings_.splitSize && fileOffset_ >= *settings_.splitSize) NextPart();
  return recording_;
}

void Session::Drain() {
  if (!recording_) return;
  try {
    while (recording_) {
      const int32_t waiting = port_->BytesWaiting();
      if (waiting <= 0) break;
      if (!Record(waiting)) break;
    }
  } catch (const cport::EComPort&) {
    // The device is gone already: what it held is what was recorded.
  }
}

void Session::OnDeviceLost() {
  if (stopping_ || ended_) return;
  bool filesOpen = false;
  {
    std::lock_guard lock(mutex_);
    IndexEvent("unplugged", "");
    if (!settings_.reconnect) {
      Fail(name_ + ": the device has been disconnected; the recording has ended after " +
           std::to_string(Received()) + " bytes");
      return;
    }
    filesOpen = file_ >= 0;
  }
  if (!waiting_ && filesOpen) {
    console_.Notice(name_ + ": unplugged; the file stays open, waiting for the port to come back");
  }
  waiting_ = true;
  if (!monitor_) {
    monitor_ = std::make_unique<cport::TUsbClass>(&loop_.MainThread());
    monitor_->OnPortArrival = [this](cport::TUsbClass*, const std::string&) {
      if (waiting_) TryReopen();
    };
  }
  if (!retry_) retry_ = loop_.CreateTimer(CLOCK_MONOTONIC, [this] { TryReopen(); });
  retry_->After(kRetryEvery, true);
}

void Session::TryReopen() {
  if (!waiting_ || stopping_ || ended_) return;
  std::string why;
  const std::optional<std::string> name = ResolvePortName(settings_.recording.port, why);
  if (!name) return;
  {
    // Data may come as soon as the port is open; the index names the
    // reconnection before it.
    std::lock_guard lock(mutex_);
    pendingEvent_ = connectedBefore_ ? "reconnected" : "connected";
  }
  try {
    port_->SetPort(*name);
    port_->Open();
  } catch (const cport::EComPort&) {
    std::lock_guard lock(mutex_);
    pendingEvent_.clear();
    return;  // not (yet) usable: the next arrival or retry tries again
  }
  waiting_ = false;
  retry_->Stop();
  {
    std::lock_guard lock(mutex_);
    if (!pendingEvent_.empty()) {
      const std::string event = std::move(pendingEvent_);
      pendingEvent_.clear();
      IndexEvent(event, "");
    }
  }
  console_.Notice(name_ + (connectedBefore_ ? ": reconnected; recording goes on" : ": there now; recording"));
  connectedBefore_ = true;
}

void Session::IndexEvent(std::string_view event, std::string_view detail) {
  if (!index_.Open()) return;
  if (const int error = index_.Event(fileOffset_, event, detail, Clock::now()); error != 0) {
    Fail(settings_.index + ": " + ErrnoText(error) + "; the recording has ended");
  }
}

void Session::Fail(const std::string& message) {
  if (status_ != kOk) return;
  recording_ = false;
  status_ = kFailure;
  // The console and the port's closing belong to the loop's thread.
  std::weak_ptr<int> alive = alive_;
  loop_.MainThread().Post([this, alive, message] {
    if (alive.expired()) return;
    console_.Error(message);
    Stop();
  });
}

void Session::Stop() {
  if (ended_ || stopping_) return;
  stopping_ = true;
  waiting_ = false;
  if (retry_) retry_->Stop();
  if (splitTimer_) splitTimer_->Stop();
  if (port_->Connected()) {
    // What has arrived is written; what still comes while the port closes
    // is written by its notification.
    {
      std::lock_guard lock(mutex_);
      Drain();
    }
    try {
      port_->Close();
    } catch (const cport::EComPort& error) {
      console_.Error(name_ + ": " + error.what());
    }
  }
  {
    std::lock_guard lock(mutex_);
    recording_ = false;
    if (status_ == kOk) IndexEvent("stopped", "");
    CloseFiles();
  }
  End();
}

int Session::CloseCaptureFile() {
  files_.UnwatchName(file_);
  const int error = SyncAndClose(file_);
  file_ = -1;
  return error;
}

void Session::CloseFiles() {
  if (file_ >= 0) {
    const int error = CloseCaptureFile();
    if (error != 0 && status_ == kOk) {
      status_ = kFailure;
      console_.Error(fileName_ + ": " + ErrnoText(error));
    }
  }
  if (const int error = index_.Close(); error != 0 && status_ == kOk) {
    status_ = kFailure;
    console_.Error(settings_.index + ": " + ErrnoText(error));
  }
}

void Session::End() {
  if (ended_) return;
  ended_ = true;
  if (onEnded) onEnded();
}

}  // namespace recorder
