#include "cport/usb_monitor.h"

#include <optional>
#include <utility>
#include <vector>

namespace cport {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view text, std::string_view lowerWord) {
  if (text.size() != lowerWord.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (LowerAscii(text[i]) != lowerWord[i]) return false;
  }
  return true;
}

// The text-to-integer conversion of "$" + digits: hexadecimal digits only,
// at least one, no sign and no blank. At most four digits come in here.
std::optional<uint16_t> HexValue(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  return static_cast<uint16_t>(value);
}

uint32_t ReadLe32(DeviceChangeRecord record, size_t offset) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(record[offset + i]) << (8 * i);
  return value;
}

// The zero-terminated text at `offset`; none when the record ends before
// the terminator.
std::optional<std::string> ReadName(DeviceChangeRecord record, size_t offset) {
  if (record.size() <= offset) return std::nullopt;
  for (size_t i = offset; i < record.size(); ++i) {
    if (record[i] == 0) {
      return std::string(reinterpret_cast<const char*>(record.data() + offset), i - offset);
    }
  }
  return std::nullopt;
}

}  // namespace

TVidPid ParseVidPid(std::string_view path) {
  const size_t first = path.find('#');
  const std::string_view rest = first == std::string_view::npos ? path : path.substr(first + 1);
  const size_t second = rest.find('#');
  const std::string_view segment =
      second == std::string_view::npos ? std::string_view() : rest.substr(0, second);
  // Positions 1-4 "vid_", 9-13 "&pid_" (counted from 1).
  if (segment.size() < 13 || !EqualsIgnoringCase(segment.substr(0, 4), "vid_") ||
      !EqualsIgnoringCase(segment.substr(8, 5), "&pid_")) {
    return {};
  }
  const std::optional<uint16_t> vendor = HexValue(segment.substr(4, 4));
  const std::optional<uint16_t> product = HexValue(segment.substr(13, 4));
  if (!vendor || !product) return {};
  return TVidPid{*vendor, *product};
}

std::array<uint8_t, 32> MakeUsbInterfaceFilter() {
  std::array<uint8_t, 32> filter{};
  filter[0] = 32;                       // dbcc_size
  filter[4] = kDevTypeDeviceInterface;  // dbcc_devicetype
  for (size_t i = 0; i < kUsbDeviceInterfaceClass.size(); ++i) {
    filter[kInterfaceClassOffset + i] = kUsbDeviceInterfaceClass[i];
  }
  return filter;  // dbcc_reserved and dbcc_name stay zero
}

TUsbClass::TUsbClass(MainThread* mainThread, DeviceChangeHub* hub)
    : FMainThread(mainThread != nullptr ? mainThread : DefaultMainThread()) {
  if (FMainThread == nullptr) return;
  FWindow =
      FMainThread->CreateReceiver([this](const WindowMessage& message, MessageContext& context) {
        return WindowProc(message, &context);
      });
  DeviceChangeHub* source = hub != nullptr ? hub : DefaultDeviceChangeHub();
  if (source != nullptr) FMembership = source->Join(*FMainThread, *FWindow);
}

TUsbClass::~TUsbClass() {
  // Leaving may serve a delivery already on its way here: it finds the
  // monitor going and calls nothing.
  FDestroying = true;
  FMembership.reset();
  FWindow.reset();
}

intptr_t TUsbClass::WindowProc(const WindowMessage& message, MessageContext* context) {
  if (message.msg != kDeviceChangeMessage) return 0;  // the default answer of a hidden window
  if (FDestroying) return 0;
  // Nothing is read for other changes: their lParam need not point anywhere.
  if (message.wParam != kDeviceArrival && message.wParam != kDeviceRemoveComplete) return 0;
  // The sender owns the record: keep a copy, then release the sender so that
  // a callback that waits (a message box, the end of an event thread) holds
  // up no other monitor.
  const DeviceChangeRecord given = RecordOfMessage(message);
  const std::vector<uint8_t> record(given.begin(), given.end());
  MainThread* display = FMainThread != nullptr ? FMainThread : DefaultMainThread();
  if (context != nullptr && context->InSendMessage()) context->Reply(0);
  try {
    DeviceChange(message.wParam, record);
  } catch (...) {
    // Only locals from here on: the callback may have destroyed this monitor.
    if (display != nullptr) {
      try {
        display->HandleException(std::current_exception());
      } catch (...) {
        // The display itself failed; nothing is left to tell.
      }
    }
  }
  return 0;
}

void TUsbClass::DeviceChange(uintptr_t wParam, DeviceChangeRecord record) {
  const bool arrival = wParam == kDeviceArrival;
  if (!arrival && wParam != kDeviceRemoveComplete) return;
  if (record.size() < kRecordTypeOffset + 4) return;
  // Copies of the callbacks: one may destroy this monitor while it runs.
  switch (ReadLe32(record, kRecordTypeOffset)) {
    case kDevTypeDeviceInterface: {
      const std::optional<std::string> path = ReadName(record, kInterfaceNameOffset);
      if (!path) return;
      const TVidPid ids = ParseVidPid(*path);
      const TUsbDeviceEvent handler = arrival ? OnUsbDeviceArrival : OnUsbDeviceRemoval;
      if (handler) handler(this, ids.VendorId, ids.ProductId);
      return;
    }
    case kDevTypePort: {
      const std::optional<std::string> port = ReadName(record, kPortNameOffset);
      if (!port) return;
      const TPortEvent handler = arrival ? OnPortArrival : OnPortRemoval;
      if (handler) handler(this, *port);
      return;
    }
    default:
      return;
  }
}

}  // namespace cport
