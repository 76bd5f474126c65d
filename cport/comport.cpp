// The component: settings, open and close, the end of loading, destruction,
// the removal reaction, and the deferral of what handlers cannot do at once.
//
// Deferral. A handler that runs inside this component's hand-over (the UI
// thread is serving a batch of the event thread under smThreadSync) or on
// the event thread itself (smNone) cannot end the event thread: the end waits
// for the thread, which waits for the handler. A Close, a Connected := false
// or a Port change asked for there is therefore remembered and posted to the
// UI thread once the delivery has returned; until then the port stays open
// and Connected reads true. An Open asked for after a deferred close turns it
// into a reopen, so the outcome is that of running the calls in order.
// Destruction and the removal reaction cannot wait: they detach the thread
// from the component, tell it to stop and leave its release to the UI thread's
// event loop (see EndEventThread).
#include "cport/comport.h"

#include <stdexcept>
#include <utility>

#include "cport/com_thread.h"
#include "cport/line_records.h"
#include "cport/usb_monitor.h"

namespace cport {

namespace {

// Restores a flag when the scope ends, whichever way.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = old_; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
  bool old_;
};

}  // namespace

TCustomComPort::TCustomComPort(TComponent* owner, DeviceDriver* driver, MainThread* mainThread)
    : TComponent(owner), FDriver(driver), FMainThread(mainThread) {
  FParity = std::make_unique<TComParity>();
  FParity->FComPort = this;
  FFlowControl = std::make_unique<TComFlowControl>();
  FFlowControl->FComPort = this;
  FTimeouts = std::make_unique<TComTimeouts>();
  FTimeouts->FComPort = this;
  FBuffer = std::make_unique<TComBuffer>();
  FBuffer->FComPort = this;
  // Only the removal of a port concerns the component; the other three
  // notices are left unbound, which is the same as doing nothing on them.
  FUsbMonitor = std::make_shared<TUsbClass>(FMainThread);
  FUsbMonitor->OnPortRemoval = [this](TUsbClass*, const std::string& name) { PortRemoved(name); };
}

TCustomComPort::~TCustomComPort() {
  FDestroying = true;
  try {
    if (FConnected && !FClosing) CloseSequence();
  } catch (...) {
    // No caller can receive it: show it as any other error nobody catches.
    ReportException(std::current_exception());
  }
  // Whatever a failed close (or a device closed under the thread) left.
  try {
    ReleaseEventThread();
  } catch (...) {
    ReportException(std::current_exception());
  }
  CloseDevice();
  FConnected = false;
  // Only now: under smNone the event thread may post deferred work until its end.
  FAlive.reset();
  FBuffer.reset();
  FFlowControl.reset();
  FTimeouts.reset();
  FParity.reset();
  FUsbMonitor.reset();
}

DeviceDriver& TCustomComPort::Driver() const {
  DeviceDriver* driver = FDriver != nullptr ? FDriver : DefaultDeviceDriver();
  if (driver == nullptr) throw std::logic_error("no serial driver has been set");
  return *driver;
}

MainThread& TCustomComPort::MainThreadServices() const {
  MainThread* mainThread = FMainThread != nullptr ? FMainThread : DefaultMainThread();
  if (mainThread == nullptr) throw std::logic_error("no UI thread services have been set");
  return *mainThread;
}

OsError TCustomComPort::InvalidHandle() const { return Driver().InvalidHandleError(); }

void TCustomComPort::ReportException(std::exception_ptr error) noexcept {
  try {
    MainThreadServices().HandleException(std::move(error));
  } catch (...) {
    // Nothing is left to tell: the display itself failed.
  }
}

// --- settings --------------------------------------------------------------------

void TCustomComPort::SetConnected(bool value) {
  if (Loading()) {
    FConnected = value;  // recorded; Loaded acts on it
    return;
  }
  if (value == FConnected) return;
  if (value) {
    Open();
  } else {
    Close();
  }
}

void TCustomComPort::SetBaudRate(TBaudRate value) {
  if (FBaudRate == value) return;
  FBaudRate = value;
  ApplyLineSettings();
}

void TCustomComPort::SetCustomBaudRate(int32_t value) {
  if (FCustomBaudRate == value) return;
  FCustomBaudRate = value;
  ApplyLineSettings();
}

void TCustomComPort::SetPort(const std::string& value) {
  if (FPort == value) return;
  FPort = value;
  if (!FConnected || Loading()) return;
  if (InsideOwnDelivery()) {
    // A close already asked for leaves the port closed: the name is only stored.
    if (FDeferred.load() != kDeferClose) FDeferred.store(kDeferReopen);
    return;
  }
  Close();
  Open();
}

void TCustomComPort::SetParity(const TComParity& value) {
  FParity->Assign(&value);
  ApplyLineSettings();
}

void TCustomComPort::SetStopBits(TStopBits value) {
  if (FStopBits == value) return;
  FStopBits = value;
  ApplyLineSettings();
}

void TCustomComPort::SetDataBits(TDataBits value) {
  if (FDataBits == value) return;
  FDataBits = value;
  ApplyLineSettings();
}

void TCustomComPort::SetDiscardNull(bool value) {
  if (FDiscardNull == value) return;
  FDiscardNull = value;
  ApplyLineSettings();
}

void TCustomComPort::SetEventChar(char value) {
  if (FEventChar == value) return;
  FEventChar = value;
  ApplyLineSettings();
}

void TCustomComPort::SetEvents(TComEvents value) { FEvents = value; }

void TCustomComPort::SetBuffer(const TComBuffer& value) {
  FBuffer->Assign(&value);
  ApplyQueueSizes();
}

void TCustomComPort::SetFlowControl(const TComFlowControl& value) {
  FFlowControl->Assign(&value);
  ApplyLineSettings();
}

void TCustomComPort::SetTimeouts(const TComTimeouts& value) {
  FTimeouts->Assign(&value);
  ApplyTimeoutSettings();
}

void TCustomComPort::SetSyncMethod(TSyncMethod value) {
  if (SyncMethod() == value) return;
  // The event thread reads it at every batch: it must not change under it.
  if (FConnected && !Loading()) throw EComPort(CError_ConnChangeProp);
  FSyncMethod.store(value, std::memory_order_relaxed);
}

// --- applying settings --------------------------------------------------------------

void TCustomComPort::ApplyQueueSizes() {
  if (!FConnected || Loading()) return;
  const OsError e = FDeviceHandle
                        ? FDeviceHandle->SetupQueues(FBuffer->InputSize(), FBuffer->OutputSize())
                        : InvalidHandle();
  if (e != 0) throw EComPort(CError_SetupComFailed, e);
}

void TCustomComPort::ApplyLineSettings() {
  if (!FConnected || Loading()) return;
  const OsError e =
      FDeviceHandle ? FDeviceHandle->SetLineSettings(BuildLineSettings(*this)) : InvalidHandle();
  if (e != 0) throw EComPort(CError_SetStateFailed, e);
}

void TCustomComPort::ApplyTimeoutSettings() {
  if (!FConnected || Loading()) return;
  const OsError e = FDeviceHandle ? FDeviceHandle->SetTimeouts(BuildTimeoutSettings(*FTimeouts))
                                  : InvalidHandle();
  if (e != 0) throw EComPort(CError_TimeoutsFailed, e);
}

void TCustomComPort::ApplyAllSettings() {
  ApplyQueueSizes();
  ApplyLineSettings();
  ApplyTimeoutSettings();
}

// --- open and close -------------------------------------------------------------------

void TCustomComPort::OpenDevice() {
  std::shared_ptr<Device> device;
  OsError e = Driver().Open(FPort, device);
  if (e == 0 && !device) e = InvalidHandle();
  if (e != 0) throw EComPort(CError_OpenFailed, e);
  FDeviceHandle = std::move(device);
}

void TCustomComPort::CloseDevice() {
  if (!FDeviceHandle) return;
  FDeviceHandle->Close();
  FDeviceHandle.reset();
}

void TCustomComPort::Open() {
  if (FConnected) {
    // Open after a close that a handler asked for: reopen once it has run.
    if (FDeferred.load() == kDeferClose && InsideOwnDelivery()) FDeferred.store(kDeferReopen);
    return;
  }
  // A thread whose device was closed under it (evEvent2) goes before a new one comes.
  ReleaseEventThread();
  NotifyBeforeOpen();
  OpenDevice();
  FConnected = true;
  try {
    ApplyAllSettings();
  } catch (...) {
    CloseDevice();
    FConnected = false;
    throw;
  }
  if (FEvents.Empty()) {
    FEventThreadActive = false;
  } else {
    if (SyncMethod() == smWindowSync) {
      FSyncWindow = MainThreadServices().CreateReceiver(
          [this](const WindowMessage& message, MessageContext& context) {
            return SyncWindowProc(message, context);
          });
    }
    FEventThread = std::make_unique<TComThread>(*this);
    FEventThreadActive = true;
  }
  NotifyAfterOpen();
}

void TCustomComPort::Close() {
  if (!FConnected) return;
  // A close already under way (asked for again by one of its notifications)
  // finishes the job; a second run would close under the first.
  if (FClosing) return;
  if (InsideOwnDelivery()) {
    FDeferred.store(kDeferClose);
    return;
  }
  CloseSequence();
}

void TCustomComPort::CloseSequence() {
  {
    // Up to the last notification: its handler may open the port again.
    FlagScope closing(FClosing);
    NotifyBeforeClose();
    AbortPendingTransfers();
    if (FEventThreadActive) {
      FEventThreadActive = false;
      EndEventThread();
      if (SyncMethod() == smWindowSync) ReleaseSyncWindow();
    }
    CloseDevice();
    FConnected = false;
  }
  NotifyAfterClose();
}

void TCustomComPort::Loaded() {
  TComponent::Loaded();
  // A component that was open before its settings were loaded stays as it is.
  if (!FConnected || FDeviceHandle) return;
  FConnected = false;
  try {
    Open();
  } catch (...) {
    // Nobody called Open: the error goes to the standard display.
    ReportException(std::current_exception());
  }
}

// --- the event thread's end ---------------------------------------------------------

bool TCustomComPort::InsideOwnDelivery() const {
  if (FHandOverDepth > 0) return true;
  const TComThread* current = TComThread::Current();
  return current != nullptr && &current->ComPort() == this;
}

void TCustomComPort::EndEventThread() {
  std::unique_ptr<TComThread> thread = std::move(FEventThread);
  if (!thread) return;
  if (thread->CallerInsideDelivery()) {
    // The thread waits for the delivery we are in: it cannot end before the
    // delivery has returned. Tell it to stop, cut it off from the component
    // and let the UI thread release it later from its event loop.
    TComThread::Retire(std::move(thread), FDestroying);
    return;
  }
  FlagScope waiting(FWaitingForThread);
  thread->SignalStop();
  thread->WaitFor();
}

void TCustomComPort::ReleaseEventThread() {
  if (FEventThread) EndEventThread();
  FEventThreadActive = false;
  ReleaseSyncWindow();
}

void TCustomComPort::ReleaseSyncWindow() { FSyncWindow.reset(); }

void TCustomComPort::PostDeferred() {
  const int action = FDeferred.exchange(kDeferNone);
  if (action == kDeferNone) return;
  std::weak_ptr<int> alive = FAlive;
  MainThreadServices().Post([this, alive, action] {
    if (alive.expired()) return;
    try {
      Close();
      if (action == kDeferReopen) Open();
    } catch (...) {
      ReportException(std::current_exception());
    }
  });
}

// --- notifications ----------------------------------------------------------------------

void TCustomComPort::NotifyBeforeOpen() { FireBeforeOpen(); }

void TCustomComPort::NotifyAfterOpen() {
  FireAfterOpen();
  ProcessCTSChange();
  ProcessDSRChange();
  ProcessRLSDChange();
}

void TCustomComPort::NotifyBeforeClose() {
  FireCTSChange(false);
  FireDSRChange(false);
  FireRLSDChange(false);
  FireBeforeClose();
}

void TCustomComPort::NotifyAfterClose() { FireAfterClose(); }

void TCustomComPort::AbortPendingTransfers() {
  const OsError e =
      FDeviceHandle ? FDeviceHandle->Purge(kPurgeTxAbort | kPurgeRxAbort) : InvalidHandle();
  if (e != 0) throw EComPort(CError_PurgeFailed, e);
}

// --- hooks ----------------------------------------------------------------------------------

void TCustomComPort::FireAfterClose() {
  if (FOnAfterClose) FOnAfterClose(this);
}
void TCustomComPort::FireAfterOpen() {
  if (FOnAfterOpen) FOnAfterOpen(this);
}
void TCustomComPort::FireBeforeClose() {
  if (FOnBeforeClose) FOnBeforeClose(this);
}
void TCustomComPort::FireBeforeOpen() {
  if (FOnBeforeOpen) FOnBeforeOpen(this);
}
void TCustomComPort::FireRxChar(int32_t count) {
  if (FOnRxChar) FOnRxChar(this, count);
}
void TCustomComPort::FireTxEmpty() {
  if (FOnTxEmpty) FOnTxEmpty(this);
}
void TCustomComPort::FireBreak() {
  if (FOnBreak) FOnBreak(this);
}
void TCustomComPort::FireRing() {
  if (FOnRing) FOnRing(this);
}
void TCustomComPort::FireRxFlag() {
  if (FOnRxFlag) FOnRxFlag(this);
}
void TCustomComPort::FireCTSChange(bool onOff) {
  if (FOnCTSChange) FOnCTSChange(this, onOff);
}
void TCustomComPort::FireDSRChange(bool onOff) {
  if (FOnDSRChange) FOnDSRChange(this, onOff);
}
void TCustomComPort::FireError(TComErrors errors) {
  if (FOnError) FOnError(this, errors);
}
void TCustomComPort::FireRLSDChange(bool onOff) {
  if (FOnRLSDChange) FOnRLSDChange(this, onOff);
}
void TCustomComPort::FireRx80Full() {
  if (FOnRx80Full) FOnRx80Full(this);
}
void TCustomComPort::FireEvent1() {
  if (FOnEvent1) FOnEvent1(this);
}

void TCustomComPort::FireEvent2() {
  // The thread stays: its next wait fails on the closed device and ends it;
  // the next Open or the destructor releases it.
  CloseDevice();
  FConnected = false;
  if (FOnEvent2) FOnEvent2(this);
}

// --- device removal ---------------------------------------------------------------------

void TCustomComPort::PortRemoved(const std::string& port) {
  if (port.empty() || !FConnected || port != FPort) return;
  HandleDeviceLoss();
}

void TCustomComPort::HandleDeviceLoss() {
  FConnected = false;  // a second removal notice now finds nothing to do
  if (FEventThreadActive) {
    FEventThreadActive = false;
    EndEventThread();
    if (SyncMethod() == smWindowSync) ReleaseSyncWindow();
  }
  // A Close waiting for the thread closes the device itself once the thread
  // has gone; closing it now would pull it from under the ending thread.
  if (!FWaitingForThread) CloseDevice();
  throw EComPort(CError_DeviceDisconnected);
}

}  // namespace cport
