/*
 * Carries the parsed line options over to the component's port object, and spells rate and frame
 * as the short text the index uses.
 */
#include "recorder/line_settings.h"

#include <cstdint>

#include "cport/line_records.h"

namespace recorder {

void ApplyLineSettings(cport::TComPort& port, const LineOptions& line) {
  cport::TBaudRate rate = cport::brCustom;
  // brCustom stays when no standard rate has the same number. The custom rate is set in both
  // cases, so no branch is needed below.
  for (int b = cport::br110; b <= cport::br256000; ++b) {
    if (cport::BaudRateValue(static_cast<cport::TBaudRate>(b), 0) ==
        static_cast<uint32_t>(line.baud)) {
      rate = static_cast<cport::TBaudRate>(b);
    }
  }
  port.SetCustomBaudRate(line.baud);
  port.SetBaudRate(rate);
  port.SetDataBits(line.dataBits);
  port.Parity().SetBits(line.parity);
  port.SetStopBits(line.stopBits);
  cport::TComFlowControl& flow = port.FlowControl();
  switch (line.flow) {
    case Flow::None:
      flow.SetFlowControl(cport::fcNone);
      break;
    case Flow::RtsCts:
      flow.SetFlowControl(cport::fcHardware);
      break;
    case Flow::XonXoff:
      flow.SetFlowControl(cport::fcSoftware);
      break;
  }
  flow.SetControlDTR(line.dtr ? cport::dtrEnable : cport::dtrDisable);
  // With RTS/CTS the handshake drives RTS, so the option is not applied.
  if (line.flow != Flow::RtsCts)
    flow.SetControlRTS(line.rts ? cport::rtsEnable : cport::rtsDisable);
  // Only received data is of interest: no other event wakes anything.
  port.SetEvents({cport::evRxChar});
  port.SetSyncMethod(cport::smNone);
}

std::string LineSettingsText(const LineOptions& line) {
  // Both tables are indexed by the component's enum values, and the data bits are counted from 5,
  // so dbEight must be 3 to print 8. A reordered enum would print a wrong frame.
  static const char kParity[] = {'N', 'O', 'E', 'M', 'S'};
  static const char* const kStop[] = {"1", "1.5", "2"};
  return std::to_string(line.baud) + " " + std::to_string(5 + static_cast<int>(line.dataBits)) +
         kParity[line.parity] + kStop[line.stopBits];
}

}  // namespace recorder
