// The driver records built from the component's settings: the line settings
// (DCB) and the timeouts (COMMTIMEOUTS). Pure functions of the settings.
#pragma once

#include <cstdint>

#include "cport/comport_types.h"
#include "cport/device.h"

namespace cport {

class TCustomComPort;
class TComTimeouts;

// Bits per second: brCustom stands for `customBaudRate`.
uint32_t BaudRateValue(TBaudRate rate, int32_t customBaudRate);

LineSettings BuildLineSettings(const TCustomComPort& port);
TimeoutSettings BuildTimeoutSettings(const TComTimeouts& timeouts);

}  // namespace cport
