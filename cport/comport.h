// The serial port component: settings, open/close, event delivery, reading.
//
// Everything here runs on the UI thread (the thread of `MainThread`), except
// what the event thread runs under smNone. The component reaches the port only
// through `DeviceDriver`/`Device` and the UI thread only through `MainThread`.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "cport/component.h"
#include "cport/comport_types.h"
#include "cport/device.h"
#include "cport/errors.h"
#include "cport/main_thread.h"
#include "cport/pending_io.h"
#include "cport/settings.h"
#include "cport/settings_store.h"

namespace cport {

class TComThread;
class TUsbClass;

// The message the event thread sends the hidden receiver, one per event, with
// the event's driver flag as wParam (smWindowSync).
inline constexpr uint32_t kSyncMessage = 1025;

class TCustomComPort : public TComponent {
 public:
  // Null driver or UI-thread services stand for the process-wide defaults of
  // device.h and main_thread.h, looked up when first needed.
  explicit TCustomComPort(TComponent* owner, DeviceDriver* driver = nullptr,
                          MainThread* mainThread = nullptr);
  // Closes the port first (with its notifications), then releases the rest.
  ~TCustomComPort() override;

  const char* ClassName() const override { return "TCustomComPort"; }

  // --- open, close, read ---------------------------------------------------
  void Open();
  void Close();
  // Bytes in the driver's input queue.
  int32_t BytesWaiting();
  // Copies up to `count` queued bytes to `buffer`; returns how many.
  int32_t Read(void* buffer, int32_t count);

  // The transfer record of a read (exposed for callers that start and wait
  // themselves). A null record is refused with code 4.
  std::unique_ptr<TPendingIO> CreatePendingIO();
  void ReleasePendingIO(std::unique_ptr<TPendingIO>& record);
  int32_t StartRead(void* buffer, int32_t count, TPendingIO* record);
  int32_t WaitForPendingIO(TPendingIO* record);

  // --- settings --------------------------------------------------------------
  bool Connected() const { return FConnected; }
  void SetConnected(bool value);
  TBaudRate BaudRate() const { return FBaudRate; }
  void SetBaudRate(TBaudRate value);
  int32_t CustomBaudRate() const { return FCustomBaudRate; }
  void SetCustomBaudRate(int32_t value);
  const std::string& Port() const { return FPort; }
  void SetPort(const std::string& value);
  TComParity& Parity() { return *FParity; }
  const TComParity& Parity() const { return *FParity; }
  void SetParity(const TComParity& value);
  TStopBits StopBits() const { return FStopBits; }
  void SetStopBits(TStopBits value);
  TDataBits DataBits() const { return FDataBits; }
  void SetDataBits(TDataBits value);
  bool DiscardNull() const { return FDiscardNull; }
  void SetDiscardNull(bool value);
  char EventChar() const { return FEventChar; }
  void SetEventChar(char value);
  TComEvents Events() const { return FEvents; }
  void SetEvents(TComEvents value);
  TComBuffer& Buffer() { return *FBuffer; }
  const TComBuffer& Buffer() const { return *FBuffer; }
  void SetBuffer(const TComBuffer& value);
  TComFlowControl& FlowControl() { return *FFlowControl; }
  const TComFlowControl& FlowControl() const { return *FFlowControl; }
  void SetFlowControl(const TComFlowControl& value);
  TComTimeouts& Timeouts() { return *FTimeouts; }
  const TComTimeouts& Timeouts() const { return *FTimeouts; }
  void SetTimeouts(const TComTimeouts& value);
  TSyncMethod SyncMethod() const { return FSyncMethod.load(std::memory_order_relaxed); }
  void SetSyncMethod(TSyncMethod value);

  // --- handlers ------------------------------------------------------------
  const TRxCharEvent& OnRxChar() const { return FOnRxChar; }
  void SetOnRxChar(TRxCharEvent h) { FOnRxChar = std::move(h); }
  const TNotifyEvent& OnTxEmpty() const { return FOnTxEmpty; }
  void SetOnTxEmpty(TNotifyEvent h) { FOnTxEmpty = std::move(h); }
  const TNotifyEvent& OnBreak() const { return FOnBreak; }
  void SetOnBreak(TNotifyEvent h) { FOnBreak = std::move(h); }
  const TNotifyEvent& OnRing() const { return FOnRing; }
  void SetOnRing(TNotifyEvent h) { FOnRing = std::move(h); }
  const TComSignalEvent& OnCTSChange() const { return FOnCTSChange; }
  void SetOnCTSChange(TComSignalEvent h) { FOnCTSChange = std::move(h); }
  const TComSignalEvent& OnDSRChange() const { return FOnDSRChange; }
  void SetOnDSRChange(TComSignalEvent h) { FOnDSRChange = std::move(h); }
  const TComSignalEvent& OnRLSDChange() const { return FOnRLSDChange; }
  void SetOnRLSDChange(TComSignalEvent h) { FOnRLSDChange = std::move(h); }
  const TComErrorEvent& OnError() const { return FOnError; }
  void SetOnError(TComErrorEvent h) { FOnError = std::move(h); }
  const TNotifyEvent& OnRxFlag() const { return FOnRxFlag; }
  void SetOnRxFlag(TNotifyEvent h) { FOnRxFlag = std::move(h); }
  const TNotifyEvent& OnAfterOpen() const { return FOnAfterOpen; }
  void SetOnAfterOpen(TNotifyEvent h) { FOnAfterOpen = std::move(h); }
  const TNotifyEvent& OnAfterClose() const { return FOnAfterClose; }
  void SetOnAfterClose(TNotifyEvent h) { FOnAfterClose = std::move(h); }
  const TNotifyEvent& OnBeforeOpen() const { return FOnBeforeOpen; }
  void SetOnBeforeOpen(TNotifyEvent h) { FOnBeforeOpen = std::move(h); }
  const TNotifyEvent& OnBeforeClose() const { return FOnBeforeClose; }
  void SetOnBeforeClose(TNotifyEvent h) { FOnBeforeClose = std::move(h); }
  const TNotifyEvent& OnRx80Full() const { return FOnRx80Full; }
  void SetOnRx80Full(TNotifyEvent h) { FOnRx80Full = std::move(h); }
  const TNotifyEvent& OnEvent1() const { return FOnEvent1; }
  void SetOnEvent1(TNotifyEvent h) { FOnEvent1 = std::move(h); }
  const TNotifyEvent& OnEvent2() const { return FOnEvent2; }
  void SetOnEvent2(TNotifyEvent h) { FOnEvent2 = std::move(h); }

  // --- state -----------------------------------------------------------------
  // The open device; null while closed.
  const std::shared_ptr<Device>& DeviceHandle() const { return FDeviceHandle; }
  bool EventThreadActive() const { return FEventThreadActive; }
  TComThread* EventThread() const { return FEventThread.get(); }
  // Exists while open under smWindowSync with a non-empty Events.
  HiddenReceiver* SyncWindow() const { return FSyncWindow.get(); }
  // Normal priority, never changed.
  int EventThreadPriority() const { return 0; }
  DeviceDriver& Driver() const;
  MainThread& MainThreadServices() const;

  // --- event processing (UI thread, or the event thread under smNone) ------
  void ProcessRxChar();
  void ProcessTxEmpty();
  void ProcessRxFlag();
  void ProcessRing();
  void ProcessBreak();
  void ProcessCTSChange();
  void ProcessDSRChange();
  void ProcessRLSDChange();
  void ProcessError();
  void ProcessRx80Full();
  void ProcessEvent1();
  void ProcessEvent2();
  // The modem lines as four bits: CTS, DSR, ring, RLSD.
  uint32_t ReadModemSignals();
  // The pending line errors (reset by the call).
  TComErrors ReadLineErrors();
  // The hidden receiver's procedure (UI thread).
  intptr_t SyncWindowProc(const WindowMessage& message, MessageContext& context);

  // --- device removal ------------------------------------------------------
  // Runs HandleDeviceLoss when `port` is exactly Port and the port is open.
  void PortRemoved(const std::string& port);

  // Ends loading; opens the port if Connected was written true meanwhile.
  void Loaded() override;

  // --- settings store --------------------------------------------------------
  // The groups the four operations below write and read; sgLine alone.
  TStoredGroups StoredGroups() const { return FStoredGroups; }
  // Write the stored groups to a registry key or an INI section (named after
  // Name) that the caller has opened, or read them back through the ordinary
  // setters. Errors of the storage object or of a setter pass unchanged.
  virtual void StoreToRegistry(RegistryObject& registry);
  virtual void StoreToIniFile(IniFileObject& iniFile);
  virtual void LoadFromRegistry(RegistryObject& registry);
  virtual void LoadFromIniFile(IniFileObject& iniFile);

 protected:
  // Set once by the constructor; a derived component may choose other groups.
  TStoredGroups FStoredGroups = kDefaultStoredGroups;

  virtual void OpenDevice();
  virtual void CloseDevice();
  virtual void ApplyAllSettings();

  virtual void FireAfterClose();
  virtual void FireAfterOpen();
  virtual void FireBeforeClose();
  virtual void FireBeforeOpen();
  virtual void FireRxChar(int32_t count);
  virtual void FireTxEmpty();
  virtual void FireBreak();
  virtual void FireRing();
  virtual void FireRxFlag();
  virtual void FireCTSChange(bool onOff);
  virtual void FireDSRChange(bool onOff);
  virtual void FireError(TComErrors errors);
  virtual void FireRLSDChange(bool onOff);
  virtual void FireRx80Full();
  virtual void FireEvent1();
  // Closes the device and clears Connected without the close sequence, then
  // calls OnEvent2.
  virtual void FireEvent2();
  // The removal reaction: gives the port up and raises code 24.
  virtual void HandleDeviceLoss();
  virtual void ApplyLineSettings();
  virtual void ApplyTimeoutSettings();
  virtual void ApplyQueueSizes();

  void NotifyBeforeOpen();
  void NotifyAfterOpen();
  void NotifyBeforeClose();
  void NotifyAfterClose();
  void AbortPendingTransfers();

 private:
  friend class TComTimeouts;
  friend class TComFlowControl;
  friend class TComParity;
  friend class TComBuffer;
  friend class TComThread;

  // What a handler asked for that must wait until its delivery has returned.
  enum DeferredAction : int { kDeferNone = 0, kDeferClose = 1, kDeferReopen = 2 };

  // The calling thread is inside a delivery of this component's event
  // thread: a hand-over on the UI thread, or the event thread itself.
  bool InsideOwnDelivery() const;
  // Posts what a handler asked for, once its delivery has returned. Nearly
  // every batch leaves nothing: a look costs less than a call and a swap.
  void RunDeferred() {
    if (FDeferred.load(std::memory_order_acquire) != kDeferNone) PostDeferred();
  }
  void PostDeferred();
  // Stops the event thread and waits for its end, or, inside one of its
  // deliveries, detaches it and leaves its release to the UI thread.
  void EndEventThread();
  // Ends any event thread left and releases the hidden receiver.
  void ReleaseEventThread();
  void ReleaseSyncWindow();
  void CloseSequence();
  OsError InvalidHandle() const;
  void ReportException(std::exception_ptr error) noexcept;

  std::unique_ptr<TComThread> FEventThread;
  bool FEventThreadActive = false;
  std::shared_ptr<Device> FDeviceHandle;
  std::unique_ptr<HiddenReceiver> FSyncWindow;
  bool FConnected = false;
  TBaudRate FBaudRate = br9600;
  int32_t FCustomBaudRate = 9600;
  // "COM1" on Linux too: a new component reads the same everywhere (stored
  // settings are compared with it), and the application names the real port.
  std::string FPort = "COM1";
  TStopBits FStopBits = sbOneStopBit;
  TDataBits FDataBits = dbEight;
  bool FDiscardNull = false;
  char FEventChar = 0;
  TComEvents FEvents = kAllComEvents;
  std::unique_ptr<TComBuffer> FBuffer;
  std::unique_ptr<TComParity> FParity;
  std::unique_ptr<TComTimeouts> FTimeouts;
  std::unique_ptr<TComFlowControl> FFlowControl;
  std::atomic<TSyncMethod> FSyncMethod{smThreadSync};

  TRxCharEvent FOnRxChar;
  TNotifyEvent FOnTxEmpty;
  TNotifyEvent FOnBreak;
  TNotifyEvent FOnRing;
  TComSignalEvent FOnCTSChange;
  TComSignalEvent FOnDSRChange;
  TComSignalEvent FOnRLSDChange;
  TComErrorEvent FOnError;
  TNotifyEvent FOnRxFlag;
  TNotifyEvent FOnAfterOpen;
  TNotifyEvent FOnAfterClose;
  TNotifyEvent FOnBeforeOpen;
  TNotifyEvent FOnBeforeClose;
  TNotifyEvent FOnRx80Full;
  TNotifyEvent FOnEvent1;
  TNotifyEvent FOnEvent2;

  // The removal monitor (created in the constructor, bound to PortRemoved).
  std::shared_ptr<TUsbClass> FUsbMonitor;

  DeviceDriver* FDriver;
  MainThread* FMainThread;
  // Depth of this component's hand-overs running on the UI thread.
  int FHandOverDepth = 0;
  // A close sequence is running.
  bool FClosing = false;
  // A close or removal is waiting for the event thread's end.
  bool FWaitingForThread = false;
  bool FDestroying = false;
  std::atomic<int> FDeferred{kDeferNone};
  // Expires with the component, so that deferred work posted for it can tell.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};

// Publishes the settings and events; adds nothing.
class TComPort : public TCustomComPort {
 public:
  using TCustomComPort::TCustomComPort;
  const char* ClassName() const override { return "TComPort"; }
};

}  // namespace cport
