// Every setting the component stores, set away from its value after
// construction, and a listing of them that names what differs.
#pragma once

#include <string>
#include <vector>

#include "cport/comport.h"

namespace test_support {

// A component that stores the groups it is told to.
class TStoringComPort : public cport::TComPort {
 public:
  using cport::TComPort::TComPort;
  void StoreGroups(cport::TStoredGroups groups) { FStoredGroups = groups; }
};

inline const cport::TStoredGroups kAllGroups = cport::TStoredGroups::FromWord(0x3F);

// The flow control flags form no named scheme, so each one has to be kept
// on its own. The characters are those a text line could lose: an '=', a
// quote, a space (stored as a code) and one above ASCII.
void SetEverySetting(cport::TCustomComPort& port);

// Each stored setting as "name value", in the order of the stored keys.
std::vector<std::string> SettingLines(const cport::TCustomComPort& port);

}  // namespace test_support
