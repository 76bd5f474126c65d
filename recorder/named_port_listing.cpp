/*
 * Lines up the shown names in one column, two spaces past the longest port name.
 */
#include "recorder/named_port_listing.h"

#include <algorithm>

namespace recorder {

std::string NamedPortListingText(const std::vector<std::string>& ports,
                                 const std::map<std::string, std::string>& friendly) {
  std::size_t width = 0;
  for (const std::string& port : ports) width = std::max(width, port.size());
  std::string text;
  for (const std::string& port : ports) {
    const auto found = friendly.find(port);
    if (found == friendly.end() || found->second.empty()) {
      text += port + "\n";
    } else {
      // With COM3 and COM10 the width is 5, so COM3 gets 5 - 4 + 2 = 3 spaces.
      text += port + std::string(width - port.size() + 2, ' ') + found->second + "\n";
    }
  }
  return text;
}

}  // namespace recorder
