// One posted message per announcement; it serves one item of the queue, which
// announces the next itself before that item runs, so a message box opened by
// one hand-over still serves the ones behind it.
#include "ui/win32/win32_main_thread.h"

#include <stdexcept>
#include <utility>

#include "platform/win32/windows_api.h"
#include "ui/win32/win32_window_class.h"

namespace ui::win32 {

namespace {

constexpr UINT kServeMessage = WM_APP + 1;

LRESULT CALLBACK AnnouncerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kServeMessage) {
    auto* waker = reinterpret_cast<Win32Waker*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (waker != nullptr && waker->Queue() != nullptr)
      waker->Queue()->ServeNext();  // guards what it runs
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

Win32Waker::Win32Waker() {
  woken_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HWND hwnd = CreateMessageWindow(L"TessrinHandOver", AnnouncerProc);
  if (woken_ == nullptr || hwnd == nullptr) {
    if (hwnd != nullptr) DestroyWindow(hwnd);
    if (woken_ != nullptr) CloseHandle(woken_);
    throw std::runtime_error("the UI thread's hand-over window cannot be created");
  }
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  window_ = hwnd;
}

Win32Waker::~Win32Waker() {
  DestroyWindow(static_cast<HWND>(window_));
  CloseHandle(woken_);
}

void Win32Waker::Announce() { PostMessageW(static_cast<HWND>(window_), kServeMessage, 0, 0); }

void Win32Waker::Wake() { SetEvent(woken_); }

void Win32Waker::WaitUntilWoken() {
  HANDLE event = woken_;
  const DWORD r = MsgWaitForMultipleObjects(1, &event, FALSE, INFINITE, QS_SENDMESSAGE);
  if (r == WAIT_OBJECT_0 + 1) {
    // Peeking delivers the messages sent to this thread and takes nothing
    // posted off the queue; the caller looks again at what it waits for.
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  } else if (r == WAIT_FAILED) {
    // Never spin: a failed wait (it should not happen) falls back to the
    // event alone.
    WaitForSingleObject(event, INFINITE);
  }
}

Win32MainThread::Win32MainThread(std::function<void(std::exception_ptr)> display)
    : cport::HandoverQueue(static_cast<Win32Waker&>(*this), std::move(display)) {
  Win32Waker::Serve(*this);
}

}  // namespace ui::win32
