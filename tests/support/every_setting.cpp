/*
 * Gives a port a full set of recognisable settings and turns a port's settings into text. A test
 * can fill one port, carry its settings to another by the route it checks, and compare the two
 * listings line by line. The setters and the listing have to cover the same settings: one that is
 * set but not listed could get lost without a difference showing.
 */
#include "tests/support/every_setting.h"

namespace test_support {

using namespace cport;

void SetEverySetting(TCustomComPort& p) {
  p.SetPort("ttyUSB3");
  p.SetBaudRate(brCustom);
  // The rate is a number of its own beside the brCustom choice, and the listing shows both.
  p.SetCustomBaudRate(250000);
  p.SetStopBits(sbOne5StopBits);
  p.SetDataBits(dbFive);
  p.Parity().SetBits(prSpace);
  p.Parity().SetCheck(true);
  p.Parity().SetReplace(true);
  p.Parity().SetReplaceChar('"');
  p.SetEventChar('=');
  p.SetDiscardNull(true);
  p.Buffer().SetOutputSize(4096);
  p.Buffer().SetInputSize(-2);
  // The five timeouts all differ and one is negative, so two swapped values or a lost sign change
  // the listing.
  p.Timeouts().SetReadInterval(7);
  p.Timeouts().SetReadTotalConstant(-8);
  p.Timeouts().SetReadTotalMultiplier(9);
  p.Timeouts().SetWriteTotalConstant(10);
  p.Timeouts().SetWriteTotalMultiplier(11);
  TComFlowControl& f = p.FlowControl();
  f.SetControlRTS(rtsToggle);
  f.SetControlDTR(dtrHandshake);
  f.SetDSRSensitivity(true);
  f.SetOutCTSFlow(true);
  f.SetOutDSRFlow(true);
  f.SetTxContinueOnXoff(true);
  // In and out get opposite values, so mixing up the two directions shows.
  f.SetXonXoffIn(true);
  f.SetXonXoffOut(false);
  f.SetXoffChar(' ');
  // Where char is signed this is held as -56.
  f.SetXonChar(static_cast<char>(200));
}

std::vector<std::string> SettingLines(const TCustomComPort& p) {
  const TComFlowControl& f = p.FlowControl();
  // Characters are listed by their code. The step through unsigned char gives 200 for the XON
  // character on each platform, not -56, and keeps a space or a quote visible.
  auto code = [](char c) { return std::to_string(static_cast<unsigned char>(c)); };
  return {
      "Port " + p.Port(),
      "BaudRate " + std::to_string(p.BaudRate()),
      "CustomBaudRate " + std::to_string(p.CustomBaudRate()),
      "StopBits " + std::to_string(p.StopBits()),
      "DataBits " + std::to_string(p.DataBits()),
      "Parity " + std::to_string(p.Parity().Bits()),
      "Parity.Check " + std::to_string(p.Parity().Check()),
      "Parity.Replace " + std::to_string(p.Parity().Replace()),
      "Parity.ReplaceChar " + code(p.Parity().ReplaceChar()),
      "EventChar " + code(p.EventChar()),
      "DiscardNull " + std::to_string(p.DiscardNull()),
      "Buffer.OutputSize " + std::to_string(p.Buffer().OutputSize()),
      "Buffer.InputSize " + std::to_string(p.Buffer().InputSize()),
      "Timeouts.ReadInterval " + std::to_string(p.Timeouts().ReadInterval()),
      "Timeouts.ReadTotalConstant " + std::to_string(p.Timeouts().ReadTotalConstant()),
      "Timeouts.ReadTotalMultiplier " + std::to_string(p.Timeouts().ReadTotalMultiplier()),
      "Timeouts.WriteTotalConstant " + std::to_string(p.Timeouts().WriteTotalConstant()),
      "Timeouts.WriteTotalMultiplier " + std::to_string(p.Timeouts().WriteTotalMultiplier()),
      "FlowControl.ControlRTS " + std::to_string(f.ControlRTS()),
      "FlowControl.ControlDTR " + std::to_string(f.ControlDTR()),
      "FlowControl.DSRSensitivity " + std::to_string(f.DSRSensitivity()),
      "FlowControl.OutCTSFlow " + std::to_string(f.OutCTSFlow()),
      "FlowControl.OutDSRFlow " + std::to_string(f.OutDSRFlow()),
      "FlowControl.TxContinueOnXoff " + std::to_string(f.TxContinueOnXoff()),
      "FlowControl.XonXoffIn " + std::to_string(f.XonXoffIn()),
      "FlowControl.XonXoffOut " + std::to_string(f.XonXoffOut()),
      "FlowControl.XoffChar " + code(f.XoffChar()),
      "FlowControl.XonChar " + code(f.XonChar()),
  };
}

}  // namespace test_support
