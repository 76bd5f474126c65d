// --list on Windows: the ports with the names Device Manager shows, and by
// their names alone where the system has none (as under Wine).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "recorder/named_port_listing.h"

namespace recorder {
namespace {

TEST(NamedPortListing, FriendlyNamesStandInAColumnAndPortsWithoutOneStandAlone) {
  struct Case {
    const char* what;
    std::vector<std::string> ports;
    std::map<std::string, std::string> friendly;
    std::string text;
  };
  const Case cases[] = {
      {"no friendly names (Wine)", {"COM1", "COM5", "COM6"}, {}, "COM1\nCOM5\nCOM6\n"},
      {"every port named",
       {"COM3", "COM10"},
       {{"COM3", "USB Serial Port (COM3)"}, {"COM10", "Prolific USB-to-Serial Comm Port (COM10)"}},
       "COM3   USB Serial Port (COM3)\nCOM10  Prolific USB-to-Serial Comm Port (COM10)\n"},
      {"some named, a name for a port not installed ignored, an empty one as none",
       {"COM1", "COM5", "COM6"},
       {{"COM1", "Communications Port (COM1)"}, {"COM6", ""}, {"COM9", "Gone (COM9)"}},
       "COM1  Communications Port (COM1)\nCOM5\nCOM6\n"},
      {"nothing installed", {}, {{"COM1", "Communications Port (COM1)"}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(NamedPortListingText(c.ports, c.friendly), c.text);
  }
}

}  // namespace
}  // namespace recorder
