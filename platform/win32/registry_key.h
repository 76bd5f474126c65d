// A registry key for the component's settings store: typed values (REG_SZ
// text, REG_DWORD integers) on the real registry. Text is UTF-8 here and
// ANSI in the registry. Failures raise ERegistryError naming the value.
#pragma once

#include <memory>
#include <string>

#include "cport/settings_store.h"
#include "platform/win32/windows_api.h"

namespace platform_win32 {

class RegistryKey : public cport::RegistryObject {
 public:
  // Opens `path` under `root` for reading and writing, creating it (and
  // what leads to it) when `create` is set. Raises ERegistryError when it
  // cannot.
  RegistryKey(HKEY root, const std::string& path, bool create);
  ~RegistryKey() override;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  void WriteString(const std::string& name, const std::string& value) override;
  void WriteInteger(const std::string& name, int32_t value) override;
  std::string ReadString(const std::string& name) override;
  int32_t ReadInteger(const std::string& name) override;

  // Removes the key `path` under `root` with everything below it; true when
  // it is gone (or was not there).
  static bool DeleteTree(HKEY root, const std::string& path);

 private:
  HKEY key_ = nullptr;
};

}  // namespace platform_win32
