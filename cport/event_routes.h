// Each event with its driver flag and its processing, in the order a batch
// is processed: the one place that ties the driver's kEv* flags to the
// component's events. The event thread converts masks and processes batches
// by it; the hidden receiver processes a sent flag by it.
#pragma once

#include <array>
#include <cstdint>

#include "cport/comport.h"

namespace cport {

struct EventRoute {
  TComEvent event;
  uint32_t flag;
  void (TCustomComPort::*process)();
};

inline constexpr std::array<EventRoute, 12> kEventRoutes = {{
    {evError, kEvErr, &TCustomComPort::ProcessError},
    {evRxChar, kEvRxChar, &TCustomComPort::ProcessRxChar},
    {evTxEmpty, kEvTxEmpty, &TCustomComPort::ProcessTxEmpty},
    {evBreak, kEvBreak, &TCustomComPort::ProcessBreak},
    {evRing, kEvRing, &TCustomComPort::ProcessRing},
    {evCTS, kEvCts, &TCustomComPort::ProcessCTSChange},
    {evDSR, kEvDsr, &TCustomComPort::ProcessDSRChange},
    {evRxFlag, kEvRxFlag, &TCustomComPort::ProcessRxFlag},
    {evRLSD, kEvRlsd, &TCustomComPort::ProcessRLSDChange},
    {evRx80Full, kEvRx80Full, &TCustomComPort::ProcessRx80Full},
    {evEvent1, kEvEvent1, &TCustomComPort::ProcessEvent1},
    {evEvent2, kEvEvent2, &TCustomComPort::ProcessEvent2},
}};

}  // namespace cport
