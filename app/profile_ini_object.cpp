/*
 * Hands each settings call of the serial port component straight to the caller's TProfileFile,
 * keeping no values of its own, so two objects on one file see each other's writes.
 */
#include "app/profile_ini_object.h"

namespace app {

std::string TProfileIniObject::ReadString(const std::string& section, const std::string& key,
                                          const std::string& def) {
  return file_.ReadString(section, key, def);
}

void TProfileIniObject::WriteString(const std::string& section, const std::string& key,
                                    const std::string& value) {
  file_.WriteString(section, key, value);
}

int32_t TProfileIniObject::ReadInteger(const std::string& section, const std::string& key,
                                       int32_t def) {
  return file_.ReadInteger(section, key, def);
}

void TProfileIniObject::WriteInteger(const std::string& section, const std::string& key,
                                     int32_t value) {
  // The number's notation is not kept: "$10" read as 16 goes back as "16".
  file_.WriteInteger(section, key, value);
}

}  // namespace app
