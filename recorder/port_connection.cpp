#include "recorder/port_connection.h"

#include <optional>

#include "cport/errors.h"
#include "recorder/line_settings.h"
#include "recorder/port_name.h"
#include "recorder/shown_name.h"
#include "recorder/system.h"

namespace recorder {

namespace {

// How often a lost port is looked for besides the arrival notices: udev may
// give a new node its permissions only after it appeared, and a system
// without a device-change source still finds the port again.
constexpr std::chrono::seconds kRetryEvery{1};

// Why an open failed, in the user's terms.
std::string OpenFailureText(const cport::EComPort& error) {
  const int32_t os = error.WinErrorCode();
  switch (error.ErrorCode()) {
    case cport::CError_OpenFailed:
      return PortOpenErrorText(os);
    case cport::CError_SetStateFailed:
      return "the port refuses these line settings: " + SystemErrorText(os);
    default:
      return error.what();
  }
}

}  // namespace

// The component with a say in its own loss: what is still queued is written
// before the port goes, and the loss is the recording's to report.
class RecordingPort : public cport::TComPort {
 public:
  explicit RecordingPort(PortConnection::Listener& listener)
      : cport::TComPort(nullptr), listener_(listener) {}

  std::function<void()> afterLoss;

 protected:
  void HandleDeviceLoss() override {
    listener_.BeforeLoss();
    try {
      cport::TComPort::HandleDeviceLoss();
    } catch (const cport::EComPort& error) {
      if (error.ErrorCode() != cport::CError_DeviceDisconnected) throw;
    }
    if (afterLoss) afterLoss();
  }

 private:
  PortConnection::Listener& listener_;
};

PortConnection::PortConnection(const std::string& given, const LineOptions& line, bool reconnect,
                               EventLoop& loop, Console& console, Listener& listener)
    : given_(given),
      name_(Shown(DisplayName(given))),
      reconnect_(reconnect),
      loop_(loop),
      console_(console),
      listener_(listener),
      port_(std::make_unique<RecordingPort>(listener)) {
  ApplyLineSettings(*port_, line);
  port_->afterLoss = [this] { Wait(); };
}

PortConnection::~PortConnection() {
  // The component before the monitor and the timer its handlers use.
  port_.reset();
}

cport::TComPort& PortConnection::Port() { return *port_; }

ExitStatus PortConnection::Open() {
  std::string why;
  const std::optional<std::string> name = ResolvePortName(given_, why);
  if (name) {
    if (const auto refusal = PortNodeRefusal(*name)) {
      console_.Error(*refusal);
      return kPortUnavailable;
    }
    port_->SetPort(*name);
    try {
      port_->Open();
      connectedBefore_ = true;
      return kOk;
    } catch (const cport::EComPort& error) {
      const bool missing = error.ErrorCode() == cport::CError_OpenFailed &&
                           IsMissingPortError(error.WinErrorCode());
      if (!(missing && reconnect_)) {
        console_.Error(name_ + ": " + OpenFailureText(error));
        return kPortUnavailable;
      }
    }
  } else if (!reconnect_) {
    console_.Error(why);
    return kPortUnavailable;
  }
  console_.Notice(name_ + ": not there yet; waiting for it");
  Wait();
  return kOk;
}

void PortConnection::Wait() {
  if (!listener_.Lost()) return;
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

void PortConnection::StopWaiting() {
  waiting_ = false;
  if (retry_) retry_->Stop();
}

void PortConnection::TryReopen() {
  if (!waiting_) return;
  std::string why;
  const std::optional<std::string> name = ResolvePortName(given_, why);
  if (!name || PortNodeRefusal(*name)) return;
  const bool first = !connectedBefore_;
  listener_.Reopening(first);
  try {
    port_->SetPort(*name);
    port_->Open();
  } catch (const cport::EComPort&) {
    listener_.ReopenFailed();
    return;  // not (yet) usable: the next arrival or retry tries again
  }
  StopWaiting();
  listener_.Reopened(first);
  console_.Notice(name_ + (first ? ": there now; recording" : ": reconnected; recording goes on"));
  connectedBefore_ = true;
}

}  // namespace recorder
