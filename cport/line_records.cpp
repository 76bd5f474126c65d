/*
 * Translates a component's settings into the two records a serial driver takes, without touching a
 * device. BuildLineSettings reads the port's parity, flow control and buffer settings, calls
 * BaudRateValue for the speed, and gathers the on/off options into one flags word.
 * BuildTimeoutSettings copies the five timeouts unchanged apart from their type.
 */
#include "cport/line_records.h"

#include <array>

#include "cport/comport.h"

namespace cport {

uint32_t BaudRateValue(TBaudRate rate, int32_t customBaudRate) {
  static constexpr std::array<uint32_t, 17> kRates = {
      0,     110,   300,   600,   1200,   2400,   4800,   9600,   14400,
      19200, 38400, 56000, 57600, 115200, 128000, 230400, 256000,
  };
  // The enumeration value is the table index, so 7 gives 9600. A value past the table's end takes
  // the custom rate instead of reading out of bounds.
  if (rate == brCustom || rate >= kRates.size()) return static_cast<uint32_t>(customBaudRate);
  return kRates[rate];
}

LineSettings BuildLineSettings(const TCustomComPort& port) {
  const TComParity& parity = port.Parity();
  const TComFlowControl& flow = port.FlowControl();
  // Replacement needs parity checking as well; without both, the flag stays clear and ErrorChar is
  // 0.
  const bool errorChar = parity.Check() && parity.Replace();

  LineSettings dcb;
  dcb.DCBlength = 28;
  dcb.BaudRate = BaudRateValue(port.BaudRate(), port.CustomBaudRate());
  uint32_t flags = kDcbBinary;
  if (parity.Check()) flags |= kDcbParity;
  if (flow.OutCTSFlow()) flags |= kDcbOutxCtsFlow;
  if (flow.OutDSRFlow()) flags |= kDcbOutxDsrFlow;
  // The mask keeps an out-of-range control value from spilling into neighbouring flags.
  flags |= (static_cast<uint32_t>(flow.ControlDTR()) << kDcbDtrControlShift) & kDcbDtrControlMask;
  if (flow.DSRSensitivity()) flags |= kDcbDsrSensitivity;
  if (flow.TxContinueOnXoff()) flags |= kDcbTxContinueOnXoff;
  if (flow.XonXoffOut()) flags |= kDcbOutX;
  if (flow.XonXoffIn()) flags |= kDcbInX;
  if (errorChar) flags |= kDcbErrorChar;
  if (port.DiscardNull()) flags |= kDcbNull;
  flags |= (static_cast<uint32_t>(flow.ControlRTS()) << kDcbRtsControlShift) & kDcbRtsControlMask;
  dcb.Flags = flags;
  // Division truncates toward zero; only the low 16 bits fit the record.
  dcb.XonLim = static_cast<uint16_t>(port.Buffer().InputSize() / 4);
  dcb.XoffLim = dcb.XonLim;
  // Data bits are stored as an offset from five, so 3 gives 8.
  dcb.ByteSize = static_cast<uint8_t>(5 + port.DataBits());
  dcb.Parity = static_cast<uint8_t>(parity.Bits());
  dcb.StopBits = static_cast<uint8_t>(port.StopBits());
  dcb.XonChar = static_cast<uint8_t>(flow.XonChar());
  dcb.XoffChar = static_cast<uint8_t>(flow.XoffChar());
  dcb.ErrorChar = errorChar ? static_cast<uint8_t>(parity.ReplaceChar()) : 0;
  dcb.EofChar = 0;
  dcb.EvtChar = static_cast<uint8_t>(port.EventChar());
  return dcb;
}

TimeoutSettings BuildTimeoutSettings(const TComTimeouts& timeouts) {
  TimeoutSettings t;
  // A setting of -1 converts to 0xFFFFFFFF, which PlanRead treats as the interval that ends a read
  // at its first byte.
  t.ReadIntervalTimeout = static_cast<uint32_t>(timeouts.ReadInterval());
  t.ReadTotalTimeoutMultiplier = static_cast<uint32_t>(timeouts.ReadTotalMultiplier());
  t.ReadTotalTimeoutConstant = static_cast<uint32_t>(timeouts.ReadTotalConstant());
  t.WriteTotalTimeoutMultiplier = static_cast<uint32_t>(timeouts.WriteTotalMultiplier());
  t.WriteTotalTimeoutConstant = static_cast<uint32_t>(timeouts.WriteTotalConstant());
  return t;
}

}  // namespace cport
