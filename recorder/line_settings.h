// The line settings of a recording as the component takes them, and as the
// index names them.
#pragma once

#include <string>

#include "cport/comport.h"
#include "recorder/options.h"

namespace recorder {

// Sets the rate (a standard one where it is one, else the custom rate),
// the frame, the flow control and the lines. Only received data is of
// interest, without a hand-over: the notifications run on the event thread.
void ApplyLineSettings(cport::TComPort& port, const LineOptions& line);

// "115200 8N1".
std::string LineSettingsText(const LineOptions& line);

}  // namespace recorder
