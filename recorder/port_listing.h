// tessrin-record --list: the installed ports with what tells them apart.
#pragma once

#include <string>
#include <vector>

#include "platform/linux/sysfs_port_details.h"

namespace recorder {

// One block per port, for example:
//   ttyUSB0  /dev/ttyUSB0
//     by-id    /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A600XYZ-if00-port0
//     usb      0403:6001  FTDI  FT232R USB UART  serial A600XYZ
//     driver   ftdi_sio
// Lines sysfs has nothing for are left out.
std::string PortListingText(const std::vector<platform_linux::PortDetails>& ports);

}  // namespace recorder
