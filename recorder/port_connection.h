// The port of one recording: the component, opened with the line settings,
// and with --reconnect the wait for a port that is missing at the start or
// was lost, and its opening again under the name the user gave.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cport/comport.h"
#include "cport/usb_monitor.h"
#include "recorder/console.h"
#include "recorder/event_loop.h"
#include "recorder/exit_status.h"
#include "recorder/options.h"

namespace recorder {

class RecordingPort;

class PortConnection {
 public:
  // What the recording is told; every call comes on the loop's thread.
  class Listener {
   public:
    virtual ~Listener() = default;
    // The device is going: what it still holds is read now.
    virtual void BeforeLoss() = 0;
    // The port was lost, or is missing at the start. False: nothing is
    // waited for (the recording has ended).
    virtual bool Lost() = 0;
    // The port is about to be opened again; its data may come as soon as
    // the open succeeds. `first`: it was never open before.
    virtual void Reopening(bool first) = 0;
    virtual void ReopenFailed() = 0;
    virtual void Reopened(bool first) = 0;
  };

  // The component is made here, on the loop's thread, with the process-wide
  // driver and device-change hub.
  PortConnection(const std::string& given, const LineOptions& line, bool reconnect, EventLoop& loop,
                 Console& console, Listener& listener);
  ~PortConnection();
  PortConnection(const PortConnection&) = delete;
  PortConnection& operator=(const PortConnection&) = delete;

  cport::TComPort& Port();
  // Opens the port; with --reconnect a port that is not there yet is waited
  // for. kOk, or kPortUnavailable (and says why).
  ExitStatus Open();
  // The port is gone and waited for.
  bool Waiting() const { return waiting_; }
  // Waits no longer.
  void StopWaiting();

 private:
  void Wait();
  void TryReopen();

  std::string given_;
  std::string name_;  // as shown
  bool reconnect_;
  EventLoop& loop_;
  Console& console_;
  Listener& listener_;
  std::unique_ptr<RecordingPort> port_;
  // Hears of ports arriving while a lost port is waited for.
  std::unique_ptr<cport::TUsbClass> monitor_;
  std::unique_ptr<LoopTimer> retry_;
  bool waiting_ = false;
  bool connectedBefore_ = false;
};

}  // namespace recorder
