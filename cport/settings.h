// The component's four settings objects. Each remembers the component that
// owns it; a setter that changes a value asks that component to hand the
// object's group to the driver again (which does something only while the
// port is open). A free-standing object (no owner) only stores.
#pragma once

#include <cstdint>

#include "cport/component.h"
#include "cport/comport_types.h"

namespace cport {

class TCustomComPort;

class TComTimeouts : public TPersistent {
 public:
  TComTimeouts() = default;
  TComTimeouts(const TComTimeouts&) = delete;
  TComTimeouts& operator=(const TComTimeouts&) = delete;

  const char* ClassName() const override { return "TComTimeouts"; }
  // Copies the five timeouts from another TComTimeouts; re-applies nothing.
  void Assign(const TPersistent* source) override;

  TCustomComPort* ComPort() const { return FComPort; }

  int32_t ReadInterval() const { return FReadInterval; }
  void SetReadInterval(int32_t value);
  int32_t ReadTotalMultiplier() const { return FReadTotalMultiplier; }
  void SetReadTotalMultiplier(int32_t value);
  int32_t ReadTotalConstant() const { return FReadTotalConstant; }
  void SetReadTotalConstant(int32_t value);
  int32_t WriteTotalMultiplier() const { return FWriteTotalMultiplier; }
  void SetWriteTotalMultiplier(int32_t value);
  int32_t WriteTotalConstant() const { return FWriteTotalConstant; }
  void SetWriteTotalConstant(int32_t value);

 private:
  friend class TCustomComPort;
  void Changed();

  TCustomComPort* FComPort = nullptr;
  int32_t FReadInterval = -1;
  int32_t FReadTotalMultiplier = 0;
  int32_t FReadTotalConstant = 0;
  int32_t FWriteTotalMultiplier = 100;
  int32_t FWriteTotalConstant = 1000;
};

class TComFlowControl : public TPersistent {
 public:
  TComFlowControl() = default;
  TComFlowControl(const TComFlowControl&) = delete;
  TComFlowControl& operator=(const TComFlowControl&) = delete;

  const char* ClassName() const override { return "TComFlowControl"; }
  // Copies the ten fields from another TComFlowControl; re-applies nothing.
  void Assign(const TPersistent* source) override;

  TCustomComPort* ComPort() const { return FComPort; }

  // Derived from ControlRTS, OutCTSFlow, XonXoffIn and XonXoffOut.
  TFlowControl FlowControl() const;
  // Sets those four for a named scheme (fcCustom leaves them) and always
  // re-applies, even when nothing changed.
  void SetFlowControl(TFlowControl value);

  bool OutCTSFlow() const { return FOutCTSFlow; }
  void SetOutCTSFlow(bool value);
  bool OutDSRFlow() const { return FOutDSRFlow; }
  void SetOutDSRFlow(bool value);
  TDTRFlowControl ControlDTR() const { return FControlDTR; }
  void SetControlDTR(TDTRFlowControl value);
  TRTSFlowControl ControlRTS() const { return FControlRTS; }
  void SetControlRTS(TRTSFlowControl value);
  bool XonXoffOut() const { return FXonXoffOut; }
  void SetXonXoffOut(bool value);
  bool XonXoffIn() const { return FXonXoffIn; }
  void SetXonXoffIn(bool value);
  bool DSRSensitivity() const { return FDSRSensitivity; }
  void SetDSRSensitivity(bool value);
  bool TxContinueOnXoff() const { return FTxContinueOnXoff; }
  void SetTxContinueOnXoff(bool value);
  char XonChar() const { return FXonChar; }
  void SetXonChar(char value);
  char XoffChar() const { return FXoffChar; }
  void SetXoffChar(char value);

 private:
  friend class TCustomComPort;
  void Changed();

  TCustomComPort* FComPort = nullptr;
  bool FOutCTSFlow = false;
  bool FOutDSRFlow = false;
  TDTRFlowControl FControlDTR = dtrDisable;
  TRTSFlowControl FControlRTS = rtsDisable;
  bool FXonXoffOut = false;
  bool FXonXoffIn = false;
  bool FDSRSensitivity = false;
  bool FTxContinueOnXoff = false;
  char FXonChar = 0x11;
  char FXoffChar = 0x13;
};

class TComParity : public TPersistent {
 public:
  TComParity() = default;
  TComParity(const TComParity&) = delete;
  TComParity& operator=(const TComParity&) = delete;

  const char* ClassName() const override { return "TComParity"; }
  // Copies the four fields from another TComParity; re-applies nothing.
  void Assign(const TPersistent* source) override;

  TCustomComPort* ComPort() const { return FComPort; }

  TParityBits Bits() const { return FBits; }
  void SetBits(TParityBits value);
  bool Check() const { return FCheck; }
  void SetCheck(bool value);
  bool Replace() const { return FReplace; }
  void SetReplace(bool value);
  char ReplaceChar() const { return FReplaceChar; }
  void SetReplaceChar(char value);

 private:
  friend class TCustomComPort;
  void Changed();

  TCustomComPort* FComPort = nullptr;
  TParityBits FBits = prNone;
  bool FCheck = false;
  bool FReplace = false;
  char FReplaceChar = 0;
};

class TComBuffer : public TPersistent {
 public:
  TComBuffer() = default;
  TComBuffer(const TComBuffer&) = delete;
  TComBuffer& operator=(const TComBuffer&) = delete;

  const char* ClassName() const override { return "TComBuffer"; }
  // Copies both sizes from another TComBuffer; re-applies nothing.
  void Assign(const TPersistent* source) override;

  TCustomComPort* ComPort() const { return FComPort; }

  // Sizes are kept even: a positive odd value is stored one less.
  int32_t InputSize() const { return FInputSize; }
  void SetInputSize(int32_t value);
  int32_t OutputSize() const { return FOutputSize; }
  void SetOutputSize(int32_t value);

 private:
  friend class TCustomComPort;
  void Changed();

  TCustomComPort* FComPort = nullptr;
  int32_t FInputSize = 1024;
  int32_t FOutputSize = 1024;
};

}  // namespace cport
