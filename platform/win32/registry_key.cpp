/*
 * Wraps one open registry handle, taken in the constructor and closed in the destructor, so a
 * constructed object has a key to work on. The readers and writers convert names and text at each
 * call and turn failing result codes into exceptions. A missing value reads as empty text, while a
 * missing integer raises.
 */
#include "platform/win32/registry_key.h"

#include <vector>

#include "platform/win32/win32_text.h"

namespace platform_win32 {

namespace {

using platform_win32::AnsiToUtf8;
using platform_win32::Utf8ToAnsi;

}  // namespace

RegistryKey::RegistryKey(HKEY root, const std::string& path, bool create) {
  const std::string ansi = Utf8ToAnsi(path);
  const LONG r = create ? ::RegCreateKeyExA(root, ansi.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                            KEY_READ | KEY_WRITE, nullptr, &key_, nullptr)
                        : ::RegOpenKeyExA(root, ansi.c_str(), 0, KEY_READ | KEY_WRITE, &key_);
  if (r != ERROR_SUCCESS) {
    // A constructor that throws gets no destructor call, so nothing may be held open here.
    key_ = nullptr;
    throw cport::ERegistryError("failed to open key '" + path + "'");
  }
}

RegistryKey::~RegistryKey() {
  if (key_ != nullptr) ::RegCloseKey(key_);
}

void RegistryKey::WriteString(const std::string& name, const std::string& value) {
  const std::string text = Utf8ToAnsi(value);
  // The size counts the terminating zero: "COM3" is stored as five bytes.
  if (::RegSetValueExA(key_, Utf8ToAnsi(name).c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1)) != ERROR_SUCCESS) {
    throw cport::ERegistryError("failed to set data for '" + name + "'");
  }
}

void RegistryKey::WriteInteger(const std::string& name, int32_t value) {
  // The bits are kept, so negative numbers survive: -1 is stored as 0xFFFFFFFF and ReadInteger
  // casts it back.
  const DWORD number = static_cast<DWORD>(value);
  if (::RegSetValueExA(key_, Utf8ToAnsi(name).c_str(), 0, REG_DWORD,
                       reinterpret_cast<const BYTE*>(&number), sizeof number) != ERROR_SUCCESS) {
    throw cport::ERegistryError("failed to set data for '" + name + "'");
  }
}

std::string RegistryKey::ReadString(const std::string& name) {
  const std::string ansiName = Utf8ToAnsi(name);
  DWORD type = 0;
  DWORD size = 0;
  LONG r = ::RegQueryValueExA(key_, ansiName.c_str(), nullptr, &type, nullptr, &size);
  if (r == ERROR_FILE_NOT_FOUND) return {};
  if (r != ERROR_SUCCESS) throw cport::ERegistryError("failed to get data for '" + name + "'");
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    throw cport::ERegistryError("invalid data type for '" + name + "'");
  // The value may grow between the two calls: asked again until it fits.
  std::vector<char> buffer;
  do {
    // The spare byte keeps the buffer non-empty even for size 0, so the call gets a real address
    // and does not turn into a size query. If the value grew from 5 to 9 bytes, the call sets size
    // to 9 and the next round allocates 10.
    buffer.assign(size + 1, '\0');
    size = static_cast<DWORD>(buffer.size() - 1);
    r = ::RegQueryValueExA(key_, ansiName.c_str(), nullptr, &type,
                           reinterpret_cast<BYTE*>(buffer.data()), &size);
  } while (r == ERROR_MORE_DATA);
  if (r != ERROR_SUCCESS) throw cport::ERegistryError("failed to get data for '" + name + "'");
  std::string text(buffer.data(), size);
  // Data stored with their terminating zero(s) end at the first one.
  const size_t end = text.find('\0');
  // Text stored without a zero is kept whole.
  if (end != std::string::npos) text.resize(end);
  return AnsiToUtf8(text);
}

int32_t RegistryKey::ReadInteger(const std::string& name) {
  DWORD type = 0;
  DWORD number = 0;
  DWORD size = sizeof number;
  const LONG r = ::RegQueryValueExA(key_, Utf8ToAnsi(name).c_str(), nullptr, &type,
                                    reinterpret_cast<BYTE*>(&number), &size);
  if (r == ERROR_SUCCESS && type == REG_DWORD && size == sizeof number)
    return static_cast<int32_t>(number);
  // ERROR_MORE_DATA means more than four bytes are stored, which counts as a wrong type.
  if (r == ERROR_SUCCESS || r == ERROR_MORE_DATA)
    throw cport::ERegistryError("invalid data type for '" + name + "'");
  throw cport::ERegistryError("failed to get data for '" + name + "'");
}

bool RegistryKey::DeleteTree(HKEY root, const std::string& path) {
  const LONG r = ::RegDeleteTreeA(root, Utf8ToAnsi(path).c_str());
  return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND;
}

}  // namespace platform_win32
