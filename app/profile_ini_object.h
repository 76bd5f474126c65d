// A profile file as the INI file object that the serial port component
// stores its settings in.
#pragma once

#include "app/profile_file.h"
#include "cport/settings_store.h"

namespace app {

class TProfileIniObject : public cport::IniFileObject {
 public:
  // The file is the caller's and must outlive this object.
  explicit TProfileIniObject(TProfileFile& file) : file_(file) {}

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) override;
  // Raises EProfileFileError when the file cannot be written.
  void WriteString(const std::string& section, const std::string& key,
                   const std::string& value) override;
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) override;
  void WriteInteger(const std::string& section, const std::string& key, int32_t value) override;

 private:
  TProfileFile& file_;
};

}  // namespace app
