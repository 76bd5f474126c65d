// --list on Windows: the ports from the registry (SERIALCOMM), in Windows'
// order, with the friendly names of the Ports class's devices (SetupAPI),
// which Wine mostly lacks: a port without one is listed by its name alone.
#include "platform/win32/windows_api.h"
// After windows.h, which they need.
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>

#include <cstdio>

#include "cport/port_list.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/windows_platform.h"
#include "recorder/named_port_listing.h"
#include "recorder/run.h"

namespace recorder {

namespace {

std::wstring RegistryText(HKEY key, const wchar_t* value) {
  wchar_t text[256] = {};
  DWORD size = sizeof text - sizeof(wchar_t);
  DWORD type = 0;
  if (::RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return {};
  }
  return text;
}

// Port name (the device's "PortName") to SPDRP_FRIENDLYNAME.
std::map<std::string, std::string> FriendlyPortNames() {
  std::map<std::string, std::string> names;
  const HDEVINFO devices = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (devices == INVALID_HANDLE_VALUE) return names;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD i = 0; ::SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
    const HKEY key = ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    const std::wstring port = RegistryText(key, L"PortName");
    ::RegCloseKey(key);
    wchar_t friendly[256] = {};
    if (port.empty() ||
        !::SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                             reinterpret_cast<BYTE*>(friendly),
                                             sizeof friendly - sizeof(wchar_t), nullptr)) {
      continue;
    }
    names[platform_win32::WideToUtf8(port)] = platform_win32::WideToUtf8(friendly);
  }
  ::SetupDiDestroyDeviceInfoList(devices);
  return names;
}

}  // namespace

ExitStatus RunListing(Console& console) {
  platform_win32::WindowsPlatform platform;
  cport::TStrings names;
  cport::ListComPorts(names, platform.Ports());
  if (names.empty()) {
    console.Notice("no serial ports found");
    return kOk;
  }
  const std::string text = NamedPortListingText(names, FriendlyPortNames());
  std::fwrite(text.data(), 1, text.size(), stdout);
  return kOk;
}

}  // namespace recorder
