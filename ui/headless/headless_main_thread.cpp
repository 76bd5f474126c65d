#include "ui/headless/headless_main_thread.h"

#include <algorithm>
#include <stdexcept>

namespace ui::headless {

using cport::WindowMessage;

struct HeadlessMainThread::Receiver {
  cport::ReceiverProc proc;
  bool alive = true;  // guarded by the owner's mutex
};

struct HeadlessMainThread::Request {
  // A hand-over when `work` is set, else a message for `receiver`.
  const std::function<void()>* work = nullptr;
  std::shared_ptr<Receiver> receiver;
  WindowMessage message;
  uint64_t seq = 0;
  // Guarded by the owner's mutex.
  bool released = false;  // the sender may go on (replied or done)
  intptr_t result = 0;
  std::exception_ptr error;
};

// What the receiver's procedure may ask about the message being processed.
class HeadlessMainThread::Context : public cport::MessageContext {
 public:
  Context(HeadlessMainThread* owner, Request* request) : owner_(owner), request_(request) {}
  bool InSendMessage() const override {
    if (request_ == nullptr) return false;
    std::lock_guard lock(owner_->mutex_);
    return !request_->released;
  }
  void Reply(intptr_t result) override {
    if (request_ != nullptr) owner_->Complete(*request_, result);
  }

 private:
  HeadlessMainThread* owner_;
  Request* request_;  // null for a message sent on the UI thread itself
};

class HeadlessMainThread::ReceiverHandle : public cport::HiddenReceiver {
 public:
  ReceiverHandle(HeadlessMainThread& owner, std::shared_ptr<Receiver> receiver)
      : owner_(owner), receiver_(std::move(receiver)) {}
  ~ReceiverHandle() override { owner_.ReceiverGone(*receiver_); }
  intptr_t Send(const WindowMessage& message) override { return owner_.SendFrom(receiver_, message); }

 private:
  HeadlessMainThread& owner_;
  std::shared_ptr<Receiver> receiver_;
};

HeadlessMainThread::HeadlessMainThread() : uiThread_(std::this_thread::get_id()) {}

HeadlessMainThread::~HeadlessMainThread() {
  std::deque<std::pair<uint64_t, std::function<void()>>> posts;
  {
    std::unique_lock lock(mutex_);
    shuttingDown_ = true;
    for (const auto& request : requests_) {
      if (request->work != nullptr) {
        request->error = std::make_exception_ptr(std::runtime_error("the UI thread has ended"));
      }
      request->released = true;
    }
    requests_.clear();
    posts.swap(posts_);
    changed_.notify_all();
    // The released senders still need the mutex to leave their wait.
    changed_.wait(lock, [&] { return waitingSenders_ == 0; });
  }
  // Dropped outside the lock: what they hold may still call in here.
  posts.clear();
}

bool HeadlessMainThread::IsMainThread() const { return std::this_thread::get_id() == uiThread_; }

void HeadlessMainThread::Synchronize(const std::function<void()>& work) {
  if (IsMainThread()) {
    work();
    return;
  }
  auto request = std::make_shared<Request>();
  request->work = &work;
  std::unique_lock lock(mutex_);
  if (shuttingDown_) throw std::runtime_error("the UI thread has ended");
  request->seq = nextSeq_++;
  requests_.push_back(request);
  changed_.notify_all();
  ++waitingSenders_;
  changed_.wait(lock, [&] { return request->released; });
  if (--waitingSenders_ == 0) changed_.notify_all();
  // Taken over under the lock: the exception then has one owner only, and
  // the UI thread's copy of the request no longer refers to it.
  std::exception_ptr error = std::move(request->error);
  lock.unlock();
  if (error) std::rethrow_exception(std::move(error));
}

std::unique_ptr<cport::HiddenReceiver> HeadlessMainThread::CreateReceiver(cport::ReceiverProc proc) {
  auto receiver = std::make_shared<Receiver>();
  receiver->proc = std::move(proc);
  return std::make_unique<ReceiverHandle>(*this, std::move(receiver));
}

intptr_t HeadlessMainThread::SendFrom(const std::shared_ptr<Receiver>& receiver, const WindowMessage& message) {
  if (IsMainThread()) {
    Context context(this, nullptr);
    return receiver->proc(message, context);
  }
  auto request = std::make_shared<Request>();
  request->receiver = receiver;
  request->message = message;
  std::unique_lock lock(mutex_);
  if (shuttingDown_ || !receiver->alive) return 0;
  request->seq = nextSeq_++;
  requests_.push_back(request);
  changed_.notify_all();
  ++waitingSenders_;
  changed_.wait(lock, [&] { return request->released; });
  if (--waitingSenders_ == 0) changed_.notify_all();
  return request->result;
}

void HeadlessMainThread::ReceiverGone(Receiver& receiver) {
  std::lock_guard lock(mutex_);
  receiver.alive = false;
  // Senders still queued for it are released with 0, as a destroyed window
  // fails its senders.
  for (auto it = requests_.begin(); it != requests_.end();) {
    if ((*it)->receiver.get() == &receiver) {
      (*it)->released = true;
      it = requests_.erase(it);
    } else {
      ++it;
    }
  }
  changed_.notify_all();
}

void HeadlessMainThread::Complete(Request& request, intptr_t result) {
  std::lock_guard lock(mutex_);
  if (request.released) return;  // a later reply is ignored
  request.released = true;
  request.result = result;
  changed_.notify_all();
}

void HeadlessMainThread::Serve(const std::shared_ptr<Request>& request) {
  if (request->work != nullptr) {
    std::exception_ptr error;
    try {
      (*request->work)();
    } catch (...) {
      error = std::current_exception();  // carried back to the sender
    }
    std::lock_guard lock(mutex_);
    request->error = std::move(error);
    request->released = true;
    changed_.notify_all();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (!request->receiver->alive) {
      request->released = true;
      changed_.notify_all();
      return;
    }
  }
  // The receiver may be destroyed inside its own procedure: `request` keeps
  // the procedure alive until it returns.
  Context context(this, request.get());
  intptr_t result = 0;
  try {
    result = request->receiver->proc(request->message, context);
  } catch (...) {
    HandleException(std::current_exception());
  }
  Complete(*request, result);
}

void HeadlessMainThread::WaitServing(const std::function<bool()>& done) {
  for (;;) {
    uint64_t seen;
    {
      std::lock_guard lock(mutex_);
      seen = wakes_;
    }
    if (done()) return;
    std::shared_ptr<Request> request;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return wakes_ != seen || !requests_.empty(); });
      if (!requests_.empty()) {
        request = requests_.front();
        requests_.pop_front();
      }
    }
    if (request) Serve(request);
  }
}

void HeadlessMainThread::WakeWaiter() {
  std::lock_guard lock(mutex_);
  ++wakes_;
  changed_.notify_all();
}

void HeadlessMainThread::Post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (shuttingDown_) return;
  posts_.emplace_back(nextSeq_++, std::move(work));
  changed_.notify_all();
}

void HeadlessMainThread::HandleException(std::exception_ptr error) {
  std::string message = "unknown error";
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
  }
  std::function<void(std::exception_ptr)> handler;
  {
    std::lock_guard lock(mutex_);
    exceptions_.push_back(message);
    handler = exceptionHandler_;
  }
  if (handler) handler(error);
}

int HeadlessMainThread::Pump() {
  int ran = 0;
  for (;;) {
    std::shared_ptr<Request> request;
    std::function<void()> post;
    {
      std::lock_guard lock(mutex_);
      const bool takeRequest =
          !requests_.empty() && (posts_.empty() || requests_.front()->seq < posts_.front().first);
      if (takeRequest) {
        request = requests_.front();
        requests_.pop_front();
      } else if (!posts_.empty()) {
        post = std::move(posts_.front().second);
        posts_.pop_front();
      } else {
        return ran;
      }
    }
    ++ran;
    if (request) {
      Serve(request);
    } else {
      try {
        post();
      } catch (...) {
        HandleException(std::current_exception());
      }
    }
  }
}

bool HeadlessMainThread::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Pump();
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // `done` may turn true on another thread without a word to us: look again
    // after a short while even when nothing arrives.
    const auto slice = std::min<std::chrono::steady_clock::duration>(deadline - now, std::chrono::milliseconds(5));
    std::unique_lock lock(mutex_);
    const uint64_t seen = wakes_;
    changed_.wait_for(lock, slice, [&] { return !requests_.empty() || !posts_.empty() || wakes_ != seen; });
  }
}

std::vector<std::string> HeadlessMainThread::ExceptionMessages() const {
  std::lock_guard lock(mutex_);
  return exceptions_;
}

void HeadlessMainThread::ClearExceptions() {
  std::lock_guard lock(mutex_);
  exceptions_.clear();
}

void HeadlessMainThread::SetExceptionHandler(std::function<void(std::exception_ptr)> handler) {
  std::lock_guard lock(mutex_);
  exceptionHandler_ = std::move(handler);
}

size_t HeadlessMainThread::PendingPosts() const {
  std::lock_guard lock(mutex_);
  return posts_.size();
}

size_t HeadlessMainThread::PendingRequests() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

}  // namespace ui::headless
