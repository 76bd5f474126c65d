// ParseVidPid and the device-change dispatch of the removal monitor on
// arbitrary device paths, records and wParams.
//
// Input: a switch byte, a wParam, then the bytes that serve both as a device
// path and as the record of one device-change message. The record lies in a
// buffer of exactly its length, so any read past its end is an error of
// AddressSanitizer. The ids are checked against a decoding written from the
// path's shape alone; the dispatch against the record layout.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cport/device_change.h"
#include "cport/usb_monitor.h"
#include "fuzz/fuzz_check.h"

namespace {

using cport::TUsbClass;
using cport::TVidPid;

// The value of 1 to 4 hexadecimal digits, as "$" + digits converts; none
// when a character is not a digit.
std::optional<uint16_t> Hex(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  uint16_t value = 0;
  for (const char c : digits) {
    const char* const hexDigits = "0123456789abcdef";
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
    const char* at = c == '\0' ? nullptr : std::strchr(hexDigits, lower);
    if (at == nullptr) return std::nullopt;
    value = static_cast<uint16_t>(value * 16 + (at - hexDigits));
  }
  return value;
}

// Character `n` of `s`, counted from 1, in lower case; 0 past the end.
char LowerAt(std::string_view s, std::size_t n) {
  if (n == 0 || n > s.size()) return '\0';
  const char c = s[n - 1];
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// The ids as the path's shape gives them: the segment between the first and
// the second "#" (the whole path standing in for what follows a missing
// first one) must read vid_XXXX&pid_Y.. with Y one to four hex digits.
TVidPid Expected(std::string_view path) {
  std::string_view rest = path;
  if (const std::size_t first = path.find('#'); first != std::string_view::npos) {
    rest = path.substr(first + 1);
  }
  const std::size_t second = rest.find('#');
  if (second == std::string_view::npos) return {};
  const std::string_view segment = rest.substr(0, second);
  const std::string_view vid = "vid_", pid = "&pid_";
  for (std::size_t i = 0; i < vid.size(); ++i) {
    if (LowerAt(segment, 1 + i) != vid[i]) return {};
  }
  for (std::size_t i = 0; i < pid.size(); ++i) {
    if (LowerAt(segment, 9 + i) != pid[i]) return {};
  }
  const std::optional<uint16_t> vendor = Hex(segment.substr(4, 4));
  const std::optional<uint16_t> product = Hex(segment.substr(13, 4));
  if (!vendor || !product) return {};
  return {*vendor, *product};
}

// The zero-terminated text at `offset` of the record, if it ends within it.
std::optional<std::string> NameAt(const std::vector<uint8_t>& record, std::size_t offset) {
  if (record.size() <= offset) return std::nullopt;
  const auto* begin = record.data() + offset;
  const void* zero = std::memchr(begin, 0, record.size() - offset);
  if (zero == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(begin),
                     static_cast<const uint8_t*>(zero) - begin);
}

struct Call {
  std::string kind;  // "usb+", "usb-", "port+", "port-"
  TVidPid ids;
  std::string port;
};

// UI-thread services that only deliver what the monitor's window procedure
// hands to the standard exception display.
class ExceptionCounter : public cport::MainThread {
 public:
  int exceptions = 0;
  bool IsMainThread() const override { return true; }
  void Synchronize(const std::function<void()>& work) override { work(); }
  // No window: the target calls the window procedure itself.
  std::unique_ptr<cport::HiddenReceiver> CreateReceiver(cport::ReceiverProc) override {
    return nullptr;
  }
  void WaitServing(const std::function<bool()>&) override {}
  void WakeWaiter() override {}
  void Post(std::function<void()>) override {}
  void HandleException(std::exception_ptr) override { ++exceptions; }
};

void Bind(TUsbClass& monitor, std::vector<Call>& calls, bool throwing) {
  auto usb = [&calls, throwing](const char* kind) {
    return [&calls, throwing, kind](TUsbClass*, uint16_t vendor, uint16_t product) {
      calls.push_back({kind, {vendor, product}, {}});
      if (throwing) throw std::runtime_error("from a callback");
    };
  };
  auto port = [&calls, throwing](const char* kind) {
    return [&calls, throwing, kind](TUsbClass*, const std::string& name) {
      calls.push_back({kind, {}, name});
      if (throwing) throw std::runtime_error("from a callback");
    };
  };
  monitor.OnUsbDeviceArrival = usb("usb+");
  monitor.OnUsbDeviceRemoval = usb("usb-");
  monitor.OnPortArrival = port("port+");
  monitor.OnPortRemoval = port("port-");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const uint8_t switches = in.ConsumeIntegral<uint8_t>();
  uintptr_t wParam = in.ConsumeIntegral<uintptr_t>();
  switch (switches & 3) {
    case 0:
      wParam = cport::kDeviceArrival;
      break;
    case 1:
      wParam = cport::kDeviceRemoveComplete;
      break;
    default:
      break;  // as given
  }
  std::vector<uint8_t> record = in.ConsumeRemainingBytes<uint8_t>();
  // Help the search to both record types; the path stays arbitrary.
  if ((switches & 0x0C) != 0 && record.size() >= 8) {
    const uint32_t type = (switches & 0x04) ? cport::kDevTypeDeviceInterface : cport::kDevTypePort;
    for (std::size_t i = 0; i < 4; ++i)
      record[cport::kRecordTypeOffset + i] = static_cast<uint8_t>(type >> (8 * i));
  }
  const bool throwing = (switches & 0x10) != 0;

  // The path as given, with any bytes, zeros included.
  const std::string_view path(reinterpret_cast<const char*>(record.data()), record.size());
  const TVidPid ids = cport::ParseVidPid(path);
  FUZZ_CHECK(ids == Expected(path));

  // What the record asks for.
  std::optional<Call> expected;
  const bool arrival = wParam == cport::kDeviceArrival;
  if ((arrival || wParam == cport::kDeviceRemoveComplete) && record.size() >= 8) {
    uint32_t type = 0;
    std::memcpy(&type, record.data() + cport::kRecordTypeOffset, 4);  // little-endian here
    if (type == cport::kDevTypeDeviceInterface) {
      if (const auto name = NameAt(record, cport::kInterfaceNameOffset)) {
        expected = Call{arrival ? "usb+" : "usb-", Expected(*name), {}};
      }
    } else if (type == cport::kDevTypePort) {
      if (const auto name = NameAt(record, cport::kPortNameOffset)) {
        expected = Call{arrival ? "port+" : "port-", {}, *name};
      }
    }
  }

  // The dispatch, straight.
  {
    TUsbClass monitor(nullptr, nullptr);
    std::vector<Call> calls;
    Bind(monitor, calls, throwing);
    const auto exact = std::make_unique<uint8_t[]>(record.size());
    if (!record.empty()) std::memcpy(exact.get(), record.data(), record.size());
    bool threw = false;
    try {
      monitor.DeviceChange(wParam, cport::DeviceChangeRecord(exact.get(), record.size()));
    } catch (const std::runtime_error&) {
      threw = true;
    }
    FUZZ_CHECK(calls.size() == (expected ? 1u : 0u));
    FUZZ_CHECK(threw == (throwing && expected.has_value()));
    if (expected) {
      FUZZ_CHECK(calls[0].kind == expected->kind);
      FUZZ_CHECK(calls[0].ids == expected->ids);
      FUZZ_CHECK(calls[0].port == expected->port);
    }
  }

  // Through the window procedure: the message's result is always 0 and a
  // callback's exception goes to the exception display, not to the sender.
  {
    ExceptionCounter display;
    TUsbClass monitor(&display, nullptr);
    std::vector<Call> calls;
    Bind(monitor, calls, throwing);
    const cport::DeviceChangeRecord span(record);
    FUZZ_CHECK(monitor.WindowProc(cport::MakeDeviceChangeMessage(wParam, &span)) == 0);
    FUZZ_CHECK(calls.size() == (expected ? 1u : 0u));
    FUZZ_CHECK(display.exceptions == ((throwing && expected) ? 1 : 0));
    if (expected) FUZZ_CHECK(calls[0].kind == expected->kind && calls[0].ids == expected->ids);

    // Other changes may come without a record: lParam is not even looked at.
    if (wParam != cport::kDeviceArrival && wParam != cport::kDeviceRemoveComplete) {
      const intptr_t nowhere = 0x10;  // never mapped
      FUZZ_CHECK(monitor.WindowProc(
                     cport::WindowMessage{cport::kDeviceChangeMessage, wParam, nowhere}) == 0);
    }
    // Nor for any other message.
    if (const auto msg = static_cast<uint32_t>(wParam); msg != cport::kDeviceChangeMessage) {
      FUZZ_CHECK(monitor.WindowProc(cport::WindowMessage{msg, wParam, 0x10}) == 0);
    }
    FUZZ_CHECK(calls.size() == (expected ? 1u : 0u));
  }
  return 0;
}
