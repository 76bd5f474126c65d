/*
 * Runs a hidden window on a thread of its own and passes device arrivals and removals on to a hub.
 * The constructor returns only once that thread has its window or has recorded an error. Window
 * messages and the lost listeners both reach the hub through one shared link, whose lock guards
 * the hub pointer. Destruction cuts the link first, then closes the window and joins the thread.
 */
#include "platform/win32/win32_device_changes.h"

#include <dbt.h>

#include <mutex>
#include <vector>

#include "cport/usb_monitor.h"

namespace platform_win32 {

namespace {

constexpr const char* kWindowClass = "TessrinDeviceChanges";
// A record longer than this is no device-change record.
constexpr size_t kMaxRecordSize = 65536;

}  // namespace

// The hub as the devices' lost listeners reach it: cleared when the object
// goes, so a device that outlives it reports into nothing.
struct Win32DeviceChanges::HubLink {
  std::mutex mutex;
  cport::DeviceChangeHub* hub = nullptr;

  void Broadcast(uintptr_t change, std::vector<uint8_t> record) {
    // Held during the hub's call, so the destructor cannot clear the pointer and return while a
    // broadcast is still using the hub. The mutex is not recursive: nothing called from here may
    // take it again on the same thread.
    std::lock_guard<std::mutex> lock(mutex);
    if (hub != nullptr) hub->Broadcast(change, std::move(record));
  }
};

Win32DeviceChanges::Win32DeviceChanges(cport::DeviceChangeHub& hub)
    : link_(std::make_shared<HubLink>()) {
  link_->hub = &hub;
  HANDLE ready = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // The window must be created on the thread that pumps its messages. Each way through Run has to
  // signal the event, or the constructor waits forever.
  thread_ = std::thread([this, ready] { Run(ready); });
  ::WaitForSingleObject(ready, INFINITE);
  ::CloseHandle(ready);
}

Win32DeviceChanges::~Win32DeviceChanges() {
  {
    std::lock_guard<std::mutex> lock(link_->mutex);
    link_->hub = nullptr;
  }
  // Only the thread that created a window can destroy it, so the close is posted. With no window,
  // Run has already returned early and the join is enough.
  if (window_ != nullptr) ::PostMessageA(window_, WM_CLOSE, 0, 0);
  thread_.join();
}

std::function<void(const std::string& port)> Win32DeviceChanges::LostListener() const {
  // The listener holds the link and not this object, so it may be called after the object is gone.
  std::shared_ptr<HubLink> link = link_;
  return [link](const std::string& port) {
    link->Broadcast(cport::kDeviceRemoveComplete, cport::MakePortRecord(port));
  };
}

void Win32DeviceChanges::Run(HANDLE ready) {
  const HINSTANCE instance = ::GetModuleHandleA(nullptr);
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &Win32DeviceChanges::WindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kWindowClass;
  // The class stays registered, so a second object in the process finds it there and uses it.
  if (!::RegisterClassExA(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    error_ = static_cast<cport::OsError>(::GetLastError());
    ::SetEvent(ready);
    return;
  }
  // Top-level, never shown: broadcasts reach only top-level windows.
  window_ = ::CreateWindowExA(0, kWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance,
                              this);
  if (window_ == nullptr) {
    error_ = static_cast<cport::OsError>(::GetLastError());
    ::SetEvent(ready);
    return;
  }
  std::array<uint8_t, 32> filter = cport::MakeUsbInterfaceFilter();
  notification_ =
      ::RegisterDeviceNotificationA(window_, filter.data(), DEVICE_NOTIFY_WINDOW_HANDLE);
  // The error is only recorded: the loop still runs, since port changes are broadcast without a
  // registration.
  if (notification_ == nullptr) error_ = static_cast<cport::OsError>(::GetLastError());
  ::SetEvent(ready);

  MSG message;
  while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
  }
}

LRESULT CALLBACK Win32DeviceChanges::WindowProc(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
  // Messages sent before this one find no object pointer, hence the null checks below.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32DeviceChanges*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
  switch (message) {
    case WM_DEVICECHANGE:
      if (self != nullptr && (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE) &&
          lParam != 0) {
        const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
        const size_t size = header->dbch_size;
        if (size >= sizeof(DEV_BROADCAST_HDR) && size <= kMaxRecordSize) {
          const auto* bytes = reinterpret_cast<const uint8_t*>(lParam);
          // The record belongs to the system and is valid only during this message, so its bytes
          // are copied.
          self->link_->Broadcast(wParam, std::vector<uint8_t>(bytes, bytes + size));
        }
      }
      return TRUE;
    case WM_CLOSE:
      ::DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      if (self != nullptr && self->notification_ != nullptr) {
        ::UnregisterDeviceNotification(self->notification_);
        self->notification_ = nullptr;
      }
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace platform_win32
