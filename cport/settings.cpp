/*
 * Implements the changing side of the settings objects. A setter stores a differing value first
 * and then calls its object's Changed, so the owning component finds the new value when it is
 * asked to apply the group. Timeouts and queue sizes each have their own call into the component,
 * while flow control and parity share the one for line settings. Assign bypasses this path: it
 * writes the fields directly and leaves FComPort alone, so the target stays with its own
 * component.
 */
#include "cport/settings.h"

#include "cport/comport.h"

namespace cport {

namespace {
// Compare, then store: true when the value changed and must be re-applied.
template <typename T>
bool Update(T& field, T value) {
  if (field == value) return false;
  field = value;
  return true;
}
}  // namespace

// --- TComTimeouts -------------------------------------------------------------

void TComTimeouts::Assign(const TPersistent* source) {
  // The cast gives null for a null source as well as for an object of another type, so both end in
  // AssignError. The copying below relies on that call not returning.
  const auto* from = dynamic_cast<const TComTimeouts*>(source);
  if (from == nullptr) AssignError(source);
  FReadInterval = from->FReadInterval;
  FReadTotalMultiplier = from->FReadTotalMultiplier;
  FReadTotalConstant = from->FReadTotalConstant;
  FWriteTotalMultiplier = from->FWriteTotalMultiplier;
  FWriteTotalConstant = from->FWriteTotalConstant;
}

void TComTimeouts::Changed() {
  if (FComPort != nullptr) FComPort->ApplyTimeoutSettings();
}

void TComTimeouts::SetReadInterval(int32_t value) {
  if (Update(FReadInterval, value)) Changed();
}
void TComTimeouts::SetReadTotalMultiplier(int32_t value) {
  if (Update(FReadTotalMultiplier, value)) Changed();
}
void TComTimeouts::SetReadTotalConstant(int32_t value) {
  if (Update(FReadTotalConstant, value)) Changed();
}
void TComTimeouts::SetWriteTotalMultiplier(int32_t value) {
  if (Update(FWriteTotalMultiplier, value)) Changed();
}
void TComTimeouts::SetWriteTotalConstant(int32_t value) {
  if (Update(FWriteTotalConstant, value)) Changed();
}

// --- TComFlowControl ------------------------------------------------------------

void TComFlowControl::Assign(const TPersistent* source) {
  const auto* from = dynamic_cast<const TComFlowControl*>(source);
  if (from == nullptr) AssignError(source);
  // Fields are copied directly because going through the setters could re-apply the line settings
  // up to ten times, each time with a mixture of old and new values.
  FOutCTSFlow = from->FOutCTSFlow;
  FOutDSRFlow = from->FOutDSRFlow;
  FControlDTR = from->FControlDTR;
  FControlRTS = from->FControlRTS;
  FXonXoffOut = from->FXonXoffOut;
  FXonXoffIn = from->FXonXoffIn;
  FDSRSensitivity = from->FDSRSensitivity;
  FTxContinueOnXoff = from->FTxContinueOnXoff;
  FXonChar = from->FXonChar;
  FXoffChar = from->FXoffChar;
}

void TComFlowControl::Changed() {
  if (FComPort != nullptr) FComPort->ApplyLineSettings();
}

// Recognises a scheme only when all four fields fit it. The DTR and DSR fields and the two
// characters play no part. For example, rtsHandshake with FOutCTSFlow and FXonXoffIn both set
// matches none of the tests and gives fcCustom.
TFlowControl TComFlowControl::FlowControl() const {
  if (FControlRTS == rtsHandshake && FOutCTSFlow && !FXonXoffIn && !FXonXoffOut) return fcHardware;
  if (FControlRTS == rtsDisable && !FOutCTSFlow && FXonXoffIn && FXonXoffOut) return fcSoftware;
  if (FControlRTS == rtsDisable && !FOutCTSFlow && !FXonXoffIn && !FXonXoffOut) return fcNone;
  return fcCustom;
}

void TComFlowControl::SetFlowControl(TFlowControl value) {
  // Clearing first removes what the previous scheme left behind. Without it, going from fcHardware
  // to fcSoftware would keep rtsHandshake and FOutCTSFlow, and FlowControl would then answer
  // fcCustom.
  if (value != fcCustom) {
    FControlRTS = rtsDisable;
    FOutCTSFlow = false;
    FXonXoffIn = false;
    FXonXoffOut = false;
  }
  if (value == fcHardware) {
    FControlRTS = rtsHandshake;
    FOutCTSFlow = true;
  } else if (value == fcSoftware) {
    FXonXoffIn = true;
    FXonXoffOut = true;
  }
  // Called once, after all the fields are set, so that the component is not asked to apply a
  // half-switched scheme.
  Changed();
}

void TComFlowControl::SetOutCTSFlow(bool value) {
  if (Update(FOutCTSFlow, value)) Changed();
}
void TComFlowControl::SetOutDSRFlow(bool value) {
  if (Update(FOutDSRFlow, value)) Changed();
}
void TComFlowControl::SetControlDTR(TDTRFlowControl value) {
  if (Update(FControlDTR, value)) Changed();
}
void TComFlowControl::SetControlRTS(TRTSFlowControl value) {
  if (Update(FControlRTS, value)) Changed();
}
void TComFlowControl::SetXonXoffOut(bool value) {
  if (Update(FXonXoffOut, value)) Changed();
}
void TComFlowControl::SetXonXoffIn(bool value) {
  if (Update(FXonXoffIn, value)) Changed();
}
void TComFlowControl::SetDSRSensitivity(bool value) {
  if (Update(FDSRSensitivity, value)) Changed();
}
void TComFlowControl::SetTxContinueOnXoff(bool value) {
  if (Update(FTxContinueOnXoff, value)) Changed();
}
void TComFlowControl::SetXonChar(char value) {
  if (Update(FXonChar, value)) Changed();
}
void TComFlowControl::SetXoffChar(char value) {
  if (Update(FXoffChar, value)) Changed();
}

// --- TComParity -------------------------------------------------------------------

void TComParity::Assign(const TPersistent* source) {
  const auto* from = dynamic_cast<const TComParity*>(source);
  if (from == nullptr) AssignError(source);
  FBits = from->FBits;
  FCheck = from->FCheck;
  FReplace = from->FReplace;
  FReplaceChar = from->FReplaceChar;
}

void TComParity::Changed() {
  if (FComPort != nullptr) FComPort->ApplyLineSettings();
}

void TComParity::SetBits(TParityBits value) {
  if (Update(FBits, value)) Changed();
}
void TComParity::SetCheck(bool value) {
  if (Update(FCheck, value)) Changed();
}
void TComParity::SetReplace(bool value) {
  if (Update(FReplace, value)) Changed();
}
void TComParity::SetReplaceChar(char value) {
  if (Update(FReplaceChar, value)) Changed();
}

// --- TComBuffer -------------------------------------------------------------------

namespace {
// Drivers want even queue sizes. A negative value is no size at all and is
// kept as given (the remainder takes the sign of the dividend).
int32_t MadeEven(int32_t value) { return value % 2 == 1 ? value - 1 : value; }
}  // namespace

void TComBuffer::Assign(const TPersistent* source) {
  const auto* from = dynamic_cast<const TComBuffer*>(source);
  if (from == nullptr) AssignError(source);
  // Neither MadeEven nor Changed runs here; the sizes arrive exactly as the source holds them.
  FInputSize = from->FInputSize;
  FOutputSize = from->FOutputSize;
}

void TComBuffer::Changed() {
  if (FComPort != nullptr) FComPort->ApplyQueueSizes();
}

void TComBuffer::SetInputSize(int32_t value) {
  // Compares the value as given, before rounding. With 1024 stored, 1024 returns here, while 1025
  // goes on, is stored as 1024 again and is still re-applied.
  if (FInputSize == value) return;
  FInputSize = MadeEven(value);
  Changed();
}

void TComBuffer::SetOutputSize(int32_t value) {
  if (FOutputSize == value) return;
  // 4097 is stored as 4096, and 1 becomes 0.
  FOutputSize = MadeEven(value);
  Changed();
}

}  // namespace cport
