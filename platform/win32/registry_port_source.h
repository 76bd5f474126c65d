// The installed ports on Windows: the values of
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM, read as RegEnumValueA
// gives them (their data are the port names), with the registry's own
// result codes, which the port list's rules expect.
#pragma once

#include <string>

#include "cport/port_list.h"
#include "platform/win32/windows_api.h"

namespace platform_win32 {

class RegistryPortSource : public cport::PortListSource {
 public:
  RegistryPortSource() = default;
  ~RegistryPortSource() override;
  RegistryPortSource(const RegistryPortSource&) = delete;
  RegistryPortSource& operator=(const RegistryPortSource&) = delete;

  int32_t Open() override;
  int32_t EnumValue(uint32_t index, char* name, uint32_t& nameLen, uint8_t* data,
                    uint32_t& dataLen) override;
  void Close() override;

 private:
  HKEY key_ = nullptr;
};

// The Windows order of port names: CompareStringA in the user's locale,
// ignoring case, on the names in the ANSI code page. It orders punctuation
// and accented letters as Windows lists show them (COM_1 before COMA, COMÄ
// before COMB), unlike the byte order of the default rule.
bool WindowsPortNameLess(const std::string& a, const std::string& b);

}  // namespace platform_win32
