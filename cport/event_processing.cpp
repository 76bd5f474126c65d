// Turning driver events into the component's events: the per-event routines,
// the two status readings they use, and the hidden receiver's procedure.
#include <algorithm>
#include <exception>

#include "cport/comport.h"
#include "cport/event_routes.h"

namespace cport {

namespace {

// ReadModemSignals moves the four MS_*_ON bits down to bits 0 to 3.
constexpr uint32_t kModemStatusLines = kMsCtsOn | kMsDsrOn | kMsRingOn | kMsRlsdOn;  // 0xF0
constexpr int kModemSignalsShift = 4;
constexpr uint32_t kSignalCts = kMsCtsOn >> kModemSignalsShift;    // bit 0
constexpr uint32_t kSignalDsr = kMsDsrOn >> kModemSignalsShift;    // bit 1
constexpr uint32_t kSignalRlsd = kMsRlsdOn >> kModemSignalsShift;  // bit 3

}  // namespace

void TCustomComPort::ProcessRxChar() {
  const int32_t count = BytesWaiting();
  if (count > 0) FireRxChar(count);
}

void TCustomComPort::ProcessTxEmpty() { FireTxEmpty(); }
void TCustomComPort::ProcessRxFlag() { FireRxFlag(); }
void TCustomComPort::ProcessRing() { FireRing(); }
void TCustomComPort::ProcessBreak() { FireBreak(); }
void TCustomComPort::ProcessRx80Full() { FireRx80Full(); }
void TCustomComPort::ProcessEvent1() { FireEvent1(); }
void TCustomComPort::ProcessEvent2() { FireEvent2(); }

// The line's state now, not at the change: a short pulse may be over already.
void TCustomComPort::ProcessCTSChange() { FireCTSChange((ReadModemSignals() & kSignalCts) != 0); }
void TCustomComPort::ProcessDSRChange() { FireDSRChange((ReadModemSignals() & kSignalDsr) != 0); }
void TCustomComPort::ProcessRLSDChange() {
  FireRLSDChange((ReadModemSignals() & kSignalRlsd) != 0);
}

void TCustomComPort::ProcessError() {
  const TComErrors errors = ReadLineErrors();
  if (!errors.Empty()) FireError(errors);
}

uint32_t TCustomComPort::ReadModemSignals() {
  uint32_t status = 0;
  const OsError e = FDeviceHandle ? FDeviceHandle->GetModemStatus(status) : InvalidHandle();
  if (e != 0) throw EComPort(CError_ModemStatFailed, e);
  return (status & kModemStatusLines) >> kModemSignalsShift;
}

TComErrors TCustomComPort::ReadLineErrors() {
  uint32_t flags = 0;
  uint32_t inQueue = 0;
  const OsError e = FDeviceHandle ? FDeviceHandle->ClearError(flags, inQueue) : InvalidHandle();
  if (e != 0) throw EComPort(CError_ClearComFailed, e);
  TComErrors errors;
  if (flags & kCeFrame) errors.Include(leFrame);
  if ((flags & kCeRxParity) && FParity->Check()) errors.Include(leRxParity);
  if (flags & kCeOverrun) errors.Include(leOverrun);
  if (flags & kCeBreak) errors.Include(leBreak);
  if (flags & kCeIoe) errors.Include(leIOE);
  if (flags & kCeMode) errors.Include(leMode);
  if (flags & kCeRxOver) errors.Include(leRxOver);
  if (flags & kCeTxFull) errors.Include(leTxFull);
  return errors;
}

intptr_t TCustomComPort::SyncWindowProc(const WindowMessage& message, MessageContext& context) {
  // Other messages need no default treatment here: a hidden receiver has no
  // window behaviour to fall back on.
  if (message.msg != kSyncMessage) return 0;
  try {
    // Release the event thread first: it goes on while the event is processed.
    if (context.InSendMessage()) context.Reply(0);
    if (FConnected) {
      // One flag per message; any other value names no event.
      const auto route =
          std::find_if(kEventRoutes.begin(), kEventRoutes.end(),
                       [&](const EventRoute& r) { return r.flag == message.wParam; });
      if (route != kEventRoutes.end()) (this->*route->process)();
    }
  } catch (...) {
    ReportException(std::current_exception());
  }
  return 0;
}

}  // namespace cport
