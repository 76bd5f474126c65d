// The UI-thread services on Win32: the shared hand-over queue, announced by a
// message posted to a hidden message-only window. The thread's message loop
// and every modal loop (message boxes, the file dialog, moving the window)
// dispatch it, so hand-overs are served wherever the thread serves messages.
#pragma once

#include <exception>
#include <functional>

#include "cport/handover_queue.h"

namespace ui::win32 {

class Win32Waker : public cport::HandoverQueue::Waker {
 public:
  // On the thread that is to be the UI thread.
  Win32Waker();
  // Destroys the window: the announcements still on their way go with it.
  ~Win32Waker() override;
  Win32Waker(const Win32Waker&) = delete;
  Win32Waker& operator=(const Win32Waker&) = delete;

  void Announce() override;
  void Wake() override;
  // Blocks until Wake, serving the messages other threads send to this
  // thread's windows meanwhile (and nothing posted).
  void WaitUntilWoken() override;

  // The queue that an announcement serves.
  void Serve(cport::HandoverQueue& queue) { queue_ = &queue; }
  cport::HandoverQueue* Queue() const { return queue_; }

 private:
  void* window_ = nullptr;  // HWND
  void* woken_ = nullptr;   // auto-reset event
  cport::HandoverQueue* queue_ = nullptr;
};

// The waker comes first: it outlives the queue, which stops using it when it
// is destroyed.
class Win32MainThread : private Win32Waker, public cport::HandoverQueue {
 public:
  // `display` is the standard exception display (HandleException and what
  // escapes a post or a receiver's procedure).
  explicit Win32MainThread(std::function<void(std::exception_ptr)> display);
};

}  // namespace ui::win32
