// Turning driver events into the component's events: the per-event routines,
// the two status readings they use, and the hidden receiver's procedure.
#include <exception>

#include "cport/comport.h"

namespace cport {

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
void TCustomComPort::ProcessCTSChange() { FireCTSChange((ReadModemSignals() & 0x1) != 0); }
void TCustomComPort::ProcessDSRChange() { FireDSRChange((ReadModemSignals() & 0x2) != 0); }
void TCustomComPort::ProcessRLSDChange() { FireRLSDChange((ReadModemSignals() & 0x8) != 0); }

void TCustomComPort::ProcessError() {
  const TComErrors errors = ReadLineErrors();
  if (!errors.Empty()) FireError(errors);
}

uint32_t TCustomComPort::ReadModemSignals() {
  uint32_t status = 0;
  const OsError e = FDeviceHandle ? FDeviceHandle->GetModemStatus(status) : InvalidHandle();
  if (e != 0) throw EComPort(CError_ModemStatFailed, e);
  return (status & 0xF0) >> 4;
}

TComErrors TCustomComPort::ReadLineErrors() {
  uint32_t flags = 0;
  uint32_t inQueue = 0;
  const OsError e = FDeviceHandle ? FDeviceHandle->ClearError(flags, inQueue) : InvalidHandle();
  if (e != 0) throw EComPort(CError_ClearComFailed, e);
  TComErrors errors;
  if (flags & CE_FRAME) errors.Include(leFrame);
  if ((flags & CE_RXPARITY) && FParity->Check()) errors.Include(leRxParity);
  if (flags & CE_OVERRUN) errors.Include(leOverrun);
  if (flags & CE_BREAK) errors.Include(leBreak);
  if (flags & CE_IOE) errors.Include(leIOE);
  if (flags & CE_MODE) errors.Include(leMode);
  if (flags & CE_RXOVER) errors.Include(leRxOver);
  if (flags & CE_TXFULL) errors.Include(leTxFull);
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
      switch (message.wParam) {
        case EV_RXCHAR: ProcessRxChar(); break;
        case EV_RXFLAG: ProcessRxFlag(); break;
        case EV_TXEMPTY: ProcessTxEmpty(); break;
        case EV_CTS: ProcessCTSChange(); break;
        case EV_DSR: ProcessDSRChange(); break;
        case EV_RLSD: ProcessRLSDChange(); break;
        case EV_BREAK: ProcessBreak(); break;
        case EV_ERR: ProcessError(); break;
        case EV_RING: ProcessRing(); break;
        case EV_RX80FULL: ProcessRx80Full(); break;
        case EV_EVENT1: ProcessEvent1(); break;
        case EV_EVENT2: ProcessEvent2(); break;
        default: break;
      }
    }
  } catch (...) {
    ReportException(std::current_exception());
  }
  return 0;
}

}  // namespace cport
