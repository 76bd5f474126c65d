// The UI-thread services on Qt: the shared hand-over queue, announced by an
// event posted to a receiver object, which the GUI thread's main loop and
// every modal loop deliver.
#pragma once

#include <exception>
#include <functional>
#include <memory>

#include "cport/handover_queue.h"
#include "cport/signal_waker.h"

class QObject;

namespace ui::qt {

class QtWaker : public cport::SignalWaker {
 public:
  // On the GUI thread, with the QApplication in place.
  QtWaker();
  // Drops the announcements still on their way.
  ~QtWaker() override;
  QtWaker(const QtWaker&) = delete;
  QtWaker& operator=(const QtWaker&) = delete;

  void Announce() override;
  // The queue that an announcement serves.
  void Serve(cport::HandoverQueue& queue);

 private:
  std::unique_ptr<QObject> announcer_;
};

// The waker comes first: it outlives the queue, which stops using it when
// it is destroyed.
class QtMainThread : private QtWaker, public cport::HandoverQueue {
 public:
  // `display` is the standard exception display (HandleException and what
  // escapes a post).
  explicit QtMainThread(std::function<void(std::exception_ptr)> display);
};

}  // namespace ui::qt
