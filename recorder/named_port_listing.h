// tessrin-record --list on Windows: the installed ports, each with the name
// Device Manager shows for it where the system has one, for example
//   COM3   USB Serial Port (COM3)
//   COM5
#pragma once

#include <map>
#include <string>
#include <vector>

namespace recorder {

// `friendly`: the names Device Manager shows, by port name.
std::string NamedPortListingText(const std::vector<std::string>& ports,
                                 const std::map<std::string, std::string>& friendly);

}  // namespace recorder
