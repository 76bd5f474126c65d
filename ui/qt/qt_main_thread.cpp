// Hand-overs and sent messages on Qt.
//
// Other threads queue a call under the mutex and wait for its release. The
// GUI thread learns of the queue through one posted event at a time: the
// event serves the call at the front and, if more wait behind it, posts the
// next event before it runs the call. So when a call opens a nested loop (a
// message box), the calls behind it are served inside that loop instead of
// waiting until it ends. WaitServing drains the same queue directly while
// it blocks, and serves nothing else: a worker blocked in a hand-over can
// always be stopped and waited for from the GUI thread.
#include "ui/qt/qt_main_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace ui::qt {

namespace {

QEvent::Type ServeEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

struct ReceiverState {
  explicit ReceiverState(cport::ReceiverProc p) : proc(std::move(p)) {}
  cport::ReceiverProc proc;
  bool alive = true;  // guarded by Shared::mutex
};

// A hand-over (work) or a sent message (receiver + message).
struct Call {
  std::function<void()> work;
  std::shared_ptr<ReceiverState> receiver;
  cport::WindowMessage message;
  // Guarded by Shared::mutex.
  bool released = false;
  intptr_t result = 0;
  std::exception_ptr error;
};

}  // namespace

struct QtMainThread::Shared {
  std::mutex mutex;
  std::condition_variable releasedCv;  // callers waiting for their call
  std::condition_variable waiterCv;    // the GUI thread in WaitServing
  std::deque<std::shared_ptr<Call>> queue;
  bool announced = false;  // a serve event is on its way to `announcer`
  bool alive = true;
  uint64_t wakes = 0;
  QObject* announcer = nullptr;
  std::thread::id guiThread;
  std::function<void(std::exception_ptr)>* display = nullptr;  // GUI thread only

  void AnnounceLocked() {
    if (announced || announcer == nullptr || queue.empty()) return;
    announced = true;
    QCoreApplication::postEvent(announcer, new QEvent(ServeEventType()));
  }

  std::shared_ptr<Call> PopLocked() {
    if (queue.empty()) return nullptr;
    std::shared_ptr<Call> call = std::move(queue.front());
    queue.pop_front();
    AnnounceLocked();  // the rest are served even if this call opens a nested loop
    return call;
  }

  void Release(Call& call, intptr_t result, std::exception_ptr error) {
    std::lock_guard lock(mutex);
    if (call.released) return;
    call.released = true;
    call.result = result;
    call.error = std::move(error);
    releasedCv.notify_all();
  }

  void Show(std::exception_ptr error) noexcept {
    try {
      if (display != nullptr && *display) (*display)(error);
    } catch (...) {
      std::fputs("unhandled error in the exception display\n", stderr);
    }
  }

  // Queues `call` from a thread other than the GUI thread and blocks until
  // it is released. Returns false when the GUI thread no longer serves.
  bool Enqueue(const std::shared_ptr<Call>& call) {
    std::unique_lock lock(mutex);
    if (!alive) return false;
    queue.push_back(call);
    AnnounceLocked();
    waiterCv.notify_all();
    releasedCv.wait(lock, [&] { return call->released; });
    return true;
  }

  // GUI thread, no lock held.
  void Run(Call& call);
};

namespace {

class SendContext : public cport::MessageContext {
 public:
  SendContext(QtMainThread::Shared* shared, Call* call) : shared_(shared), call_(call) {}
  bool InSendMessage() const override {
    if (call_ == nullptr) return false;
    std::lock_guard lock(shared_->mutex);
    return !call_->released;
  }
  void Reply(intptr_t result) override {
    if (call_ != nullptr) shared_->Release(*call_, result, nullptr);
  }

 private:
  QtMainThread::Shared* shared_;
  Call* call_;  // nullptr: sent from the GUI thread itself
};

class Announcer : public QObject {
 public:
  explicit Announcer(QtMainThread::Shared* shared) : shared_(shared) {}

  bool event(QEvent* event) override {
    if (event->type() != ServeEventType()) return QObject::event(event);
    std::shared_ptr<Call> call;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->announced = false;
      call = shared_->PopLocked();
    }
    if (call) shared_->Run(*call);
    return true;
  }

 private:
  QtMainThread::Shared* shared_;
};

class QtReceiver : public cport::HiddenReceiver {
 public:
  QtReceiver(std::shared_ptr<QtMainThread::Shared> shared, cport::ReceiverProc proc)
      : shared_(std::move(shared)), state_(std::make_shared<ReceiverState>(std::move(proc))) {}

  ~QtReceiver() override {
    // Senders still queued for this receiver are released with 0, as a
    // message to a destroyed window returns 0.
    std::lock_guard lock(shared_->mutex);
    state_->alive = false;
    for (auto it = shared_->queue.begin(); it != shared_->queue.end();) {
      if ((*it)->receiver == state_) {
        (*it)->released = true;
        (*it)->result = 0;
        it = shared_->queue.erase(it);
      } else {
        ++it;
      }
    }
    shared_->releasedCv.notify_all();
  }

  intptr_t Send(const cport::WindowMessage& message) override {
    // Locals: the receiver may be destroyed while this sender waits.
    const std::shared_ptr<QtMainThread::Shared> shared = shared_;
    const std::shared_ptr<ReceiverState> state = state_;
    if (std::this_thread::get_id() == shared->guiThread) {
      SendContext context(shared.get(), nullptr);
      return state->proc(message, context);
    }
    auto call = std::make_shared<Call>();
    call->receiver = state;
    call->message = message;
    {
      std::lock_guard lock(shared->mutex);
      if (!state->alive) return 0;
    }
    if (!shared->Enqueue(call)) return 0;
    std::lock_guard lock(shared->mutex);
    return call->result;
  }

 private:
  std::shared_ptr<QtMainThread::Shared> shared_;
  std::shared_ptr<ReceiverState> state_;
};

}  // namespace

void QtMainThread::Shared::Run(Call& call) {
  if (call.work) {
    std::exception_ptr error;
    try {
      call.work();
    } catch (...) {
      error = std::current_exception();  // goes back to the caller
    }
    Release(call, 0, std::move(error));
    return;
  }
  bool alive;
  {
    std::lock_guard lock(mutex);
    alive = call.receiver->alive;
  }
  intptr_t result = 0;
  if (alive) {
    SendContext context(this, &call);
    try {
      result = call.receiver->proc(call.message, context);
    } catch (...) {
      // A procedure guards itself; what still escapes must not reach Qt.
      Show(std::current_exception());
    }
  }
  Release(call, result, nullptr);
}

QtMainThread::QtMainThread(std::function<void(std::exception_ptr)> display)
    : shared_(std::make_shared<Shared>()), display_(std::move(display)) {
  shared_->guiThread = std::this_thread::get_id();
  shared_->display = &display_;
  shared_->announcer = new Announcer(shared_.get());
}

QtMainThread::~QtMainThread() {
  QObject* announcer;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->alive = false;
    announcer = shared_->announcer;
    shared_->announcer = nullptr;
    shared_->display = nullptr;
    for (const std::shared_ptr<Call>& call : shared_->queue) {
      call->released = true;
      if (call->work)
        call->error = std::make_exception_ptr(
            std::runtime_error("the UI thread no longer serves hand-overs"));
    }
    shared_->queue.clear();
    shared_->releasedCv.notify_all();
  }
  delete announcer;  // drops its pending events and posts
}

bool QtMainThread::IsMainThread() const { return std::this_thread::get_id() == shared_->guiThread; }

void QtMainThread::Synchronize(const std::function<void()>& work) {
  if (IsMainThread()) {
    work();
    return;
  }
  // A local: this object may be destroyed while the caller waits.
  const std::shared_ptr<Shared> shared = shared_;
  auto call = std::make_shared<Call>();
  call->work = work;
  if (!shared->Enqueue(call)) throw std::runtime_error("the UI thread no longer serves hand-overs");
  std::exception_ptr error;
  {
    std::lock_guard lock(shared->mutex);
    error = call->error;
  }
  if (error) std::rethrow_exception(error);
}

std::unique_ptr<cport::HiddenReceiver> QtMainThread::CreateReceiver(cport::ReceiverProc proc) {
  return std::make_unique<QtReceiver>(shared_, std::move(proc));
}

void QtMainThread::WaitServing(const std::function<bool()>& done) {
  std::unique_lock lock(shared_->mutex);
  for (;;) {
    const uint64_t seen = shared_->wakes;
    lock.unlock();
    if (done()) return;
    lock.lock();
    if (std::shared_ptr<Call> call = shared_->PopLocked()) {
      lock.unlock();
      shared_->Run(*call);
      lock.lock();
      continue;
    }
    shared_->waiterCv.wait(lock, [&] { return !shared_->queue.empty() || shared_->wakes != seen; });
  }
}

void QtMainThread::WakeWaiter() {
  std::lock_guard lock(shared_->mutex);
  ++shared_->wakes;
  shared_->waiterCv.notify_all();
}

void QtMainThread::Post(std::function<void()> work) {
  std::lock_guard lock(shared_->mutex);
  if (!shared_->alive || shared_->announcer == nullptr) return;
  Shared* shared = shared_.get();
  QMetaObject::invokeMethod(
      shared_->announcer,
      [shared, work = std::move(work)] {
        try {
          work();
        } catch (...) {
          shared->Show(std::current_exception());
        }
      },
      Qt::QueuedConnection);
}

size_t QtMainThread::PendingRequests() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->queue.size();
}

void QtMainThread::HandleException(std::exception_ptr error) {
  if (error) shared_->Show(error);
}

}  // namespace ui::qt
