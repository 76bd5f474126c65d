/*
 * Walks the values of one registry key by index and supplies a comparison for sorting port names.
 * EnumValue works on the key that Open leaves in key_, so Open comes first.
 */
#include "platform/win32/registry_port_source.h"

#include "platform/win32/win32_text.h"

namespace platform_win32 {

RegistryPortSource::~RegistryPortSource() { Close(); }

int32_t RegistryPortSource::Open() {
  // Reopening must not leak the earlier handle.
  Close();
  return static_cast<int32_t>(
      ::RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key_));
}

int32_t RegistryPortSource::EnumValue(uint32_t index, char* name, uint32_t& nameLen, uint8_t* data,
                                      uint32_t& dataLen) {
  // Capacities go in and used lengths come out; on failure the caller's lengths stay unchanged.
  DWORD nl = nameLen;
  DWORD dl = dataLen;
  DWORD type = 0;
  const LONG r = ::RegEnumValueA(key_, index, name, &nl, nullptr, &type, data, &dl);
  if (r == ERROR_SUCCESS) {
    nameLen = nl;
    dataLen = dl;
  }
  return static_cast<int32_t>(r);
}

void RegistryPortSource::Close() {
  if (key_ != nullptr) ::RegCloseKey(key_);
  key_ = nullptr;
}

bool WindowsPortNameLess(const std::string& a, const std::string& b) {
  const std::string x = platform_win32::Utf8ToAnsi(a);
  const std::string y = platform_win32::Utf8ToAnsi(b);
  // Equal names, and a failed comparison (0), both give false.
  return ::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, x.data(),
                          static_cast<int>(x.size()), y.data(),
                          static_cast<int>(y.size())) == CSTR_LESS_THAN;
}

}  // namespace platform_win32
