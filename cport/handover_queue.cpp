// The hand-over queue.
//
// A waiting sender's request lives on the sender's own stack and is linked
// into the queue: a hand-over costs no allocation. The UI thread may touch a
// request only until it releases it; after that the sender may return. So a
// message's procedure and text are taken out of the request before it runs,
// and condition variables are notified after the lock is given up (they
// belong to the shared state, which every waiting sender keeps alive). A
// sender announces with the lock given up too: the UI thread, woken at once
// on another core, would otherwise block on the lock the sender still holds.
#include "cport/handover_queue.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace cport {

namespace {

constexpr const char* kNoLongerServes = "the UI thread no longer serves hand-overs";

struct Receiver {
  explicit Receiver(ReceiverProc p) : proc(std::move(p)) {}
  ReceiverProc proc;
  bool alive = true;  // guarded by State::mutex
};

// A hand-over (work) or a sent message (receiver and message).
struct Request final : HandOverGate {
  bool Passed() const override { return passed.load(std::memory_order_acquire); }

  const std::function<void()>* work = nullptr;
  std::shared_ptr<Receiver> receiver;
  WindowMessage message;
  uint64_t seq = 0;  // place in the order of arrival, shared with posts
  Request* next = nullptr;
  // Guarded by State::mutex.
  bool released = false;  // the sender may go on
  intptr_t result = 0;
  std::exception_ptr error;
  // As `released`, for a sender that looks without the lock.
  std::atomic<bool> passed{false};
};

// First in, first out, linked through the requests themselves.
class RequestList {
 public:
  bool Empty() const { return head_ == nullptr; }
  size_t Size() const { return size_; }
  const Request* Front() const { return head_; }

  void PushBack(Request& request) {
    request.next = nullptr;
    (tail_ != nullptr ? tail_->next : head_) = &request;
    tail_ = &request;
    ++size_;
  }

  Request* PopFront() {
    Request* request = head_;
    if (request == nullptr) return nullptr;
    head_ = request->next;
    if (head_ == nullptr) tail_ = nullptr;
    --size_;
    return request;
  }

  // Unlinks every request `take` accepts (it releases them).
  template <class Take>
  void RemoveIf(Take take) {
    Request* previous = nullptr;
    for (Request** link = &head_; *link != nullptr;) {
      Request* request = *link;
      if (take(*request)) {
        *link = request->next;
        if (tail_ == request) tail_ = previous;
        --size_;
      } else {
        previous = request;
        link = &request->next;
      }
    }
  }

 private:
  Request* head_ = nullptr;
  Request* tail_ = nullptr;
  size_t size_ = 0;
};

struct Posted {
  uint64_t seq;
  std::function<void()> work;
};

}  // namespace

struct HandoverQueue::State {
  explicit State(Waker& w, std::thread::id ui) : waker(&w), uiThread(ui) {}

  mutable std::mutex mutex;
  std::condition_variable releasedCv;  // senders waiting for their request
  RequestList requests;
  std::deque<Posted> posts;
  uint64_t nextSeq = 0;
  uint64_t wakes = 0;      // WakeWaiter calls
  bool announced = false;  // an announcement is on its way to the UI thread
  bool uiWaiting = false;  // the UI thread blocks in WaitServing
  int wakersCalling = 0;   // AnnounceUnlocked calls using the waker without the lock
  std::condition_variable wakersDone;
  Waker* waker;  // nullptr once shut down
  const std::thread::id uiThread;

  bool HasItemsLocked() const { return !requests.Empty() || !posts.empty(); }

  void AnnounceLocked() {
    if (announced || waker == nullptr || !HasItemsLocked()) return;
    announced = true;
    waker->Announce();
  }

  // From a thread other than the UI thread: announces and wakes with the
  // lock given up, so that the UI thread, woken at once, does not block on
  // it. Shutdown waits for such calls to end before the waker may go.
  void AnnounceUnlocked(std::unique_lock<std::mutex>& lock) {
    const bool announce = !announced && waker != nullptr && HasItemsLocked();
    const bool wake = uiWaiting && waker != nullptr;
    if (!announce && !wake) return;
    if (announce) announced = true;
    Waker* w = waker;
    ++wakersCalling;
    lock.unlock();
    if (announce) w->Announce();
    if (wake) w->Wake();
    lock.lock();
    if (--wakersCalling == 0 && waker == nullptr) wakersDone.notify_all();
  }

  // Queues `request` from another thread. False when the UI thread no
  // longer serves.
  bool Push(Request& request, std::unique_lock<std::mutex>& lock) {
    if (waker == nullptr) return false;
    request.seq = nextSeq++;
    requests.PushBack(request);
    AnnounceUnlocked(lock);
    return true;
  }

  // Queues `request` and blocks until it is released.
  bool Enqueue(Request& request, std::unique_lock<std::mutex>& lock) {
    if (!Push(request, lock)) return false;
    releasedCv.wait(lock, [&] { return request.released; });
    return true;
  }

  // Under the lock: the sender may go on.
  static void MarkReleased(Request& request, intptr_t result, std::exception_ptr error) {
    request.released = true;
    request.result = result;
    request.error = std::move(error);
    request.passed.store(true, std::memory_order_release);
  }

  // UI thread: lets the sender go on. `request` must not be touched after.
  void Release(Request& request, intptr_t result, std::exception_ptr error) {
    {
      std::lock_guard lock(mutex);
      MarkReleased(request, result, std::move(error));
    }
    releasedCv.notify_all();
  }

  void ReceiverGone(Receiver& receiver) {
    {
      std::lock_guard lock(mutex);
      receiver.alive = false;
      // As a message to a destroyed window returns 0.
      requests.RemoveIf([&](Request& request) {
        if (request.receiver.get() != &receiver) return false;
        MarkReleased(request, 0, nullptr);
        return true;
      });
    }
    releasedCv.notify_all();
  }
};

namespace {

using State = HandoverQueue::State;

// What a procedure may ask about the message it processes.
class SentContext : public MessageContext {
 public:
  // `request` nullptr: sent on the UI thread itself.
  SentContext(State* state, Request* request) : state_(state), request_(request) {}
  bool InSendMessage() const override { return request_ != nullptr; }
  void Reply(intptr_t result) override {
    if (request_ == nullptr) return;  // a later reply is ignored
    Request* request = std::exchange(request_, nullptr);
    state_->Release(*request, result, nullptr);
  }
  bool Replied() const { return request_ == nullptr; }

 private:
  State* state_;
  Request* request_;
};

class QueueReceiver : public HiddenReceiver {
 public:
  QueueReceiver(std::shared_ptr<State> state, ReceiverProc proc)
      : state_(std::move(state)), receiver_(std::make_shared<Receiver>(std::move(proc))) {}
  ~QueueReceiver() override { state_->ReceiverGone(*receiver_); }

  intptr_t Send(const WindowMessage& message) override {
    // Locals: the receiver may be destroyed while this sender waits.
    const std::shared_ptr<State> state = state_;
    Request request;
    request.receiver = receiver_;
    request.message = message;
    if (std::this_thread::get_id() == state->uiThread) {
      SentContext context(state.get(), nullptr);
      return request.receiver->proc(message, context);
    }
    std::unique_lock lock(state->mutex);
    if (!request.receiver->alive || !state->Enqueue(request, lock)) return 0;
    return request.result;
  }

 private:
  std::shared_ptr<State> state_;
  std::shared_ptr<Receiver> receiver_;
};

}  // namespace

HandoverQueue::HandoverQueue(Waker& waker, std::function<void(std::exception_ptr)> display)
    : uiThread_(std::this_thread::get_id()),
      state_(std::make_shared<State>(waker, uiThread_)),
      display_(std::move(display)) {}

HandoverQueue::~HandoverQueue() { Shutdown(); }

void HandoverQueue::Shutdown() {
  std::deque<Posted> posts;
  {
    std::unique_lock lock(state_->mutex);
    if (state_->waker == nullptr) return;
    state_->waker = nullptr;
    // The waker may go once this returns: no other thread may be inside it.
    state_->wakersDone.wait(lock, [&] { return state_->wakersCalling == 0; });
    while (Request* request = state_->requests.PopFront()) {
      std::exception_ptr error;
      if (request->work != nullptr)
        error = std::make_exception_ptr(std::runtime_error(kNoLongerServes));
      State::MarkReleased(*request, 0, std::move(error));
    }
    posts.swap(state_->posts);
  }
  state_->releasedCv.notify_all();
  // Dropped outside the lock: what they hold may still call in here.
  posts.clear();
}

bool HandoverQueue::IsMainThread() const { return std::this_thread::get_id() == uiThread_; }

void HandoverQueue::Synchronize(const std::function<void()>& work) {
  SynchronizeAhead(work, [](const HandOverGate&) {});
}

void HandoverQueue::SynchronizeAhead(const std::function<void()>& work,
                                     const std::function<void(const HandOverGate&)>& meanwhile) {
  if (IsMainThread()) {
    work();
    Request done;
    done.passed = true;
    meanwhile(done);
    return;
  }
  // A local: this object may be destroyed while the caller waits.
  const std::shared_ptr<State> state = state_;
  Request request;
  request.work = &work;
  {
    std::unique_lock lock(state->mutex);
    if (!state->Push(request, lock)) throw std::runtime_error(kNoLongerServes);
  }
  // The request stays linked (or is being served) while this runs; only
  // this frame's return may end it, and that waits for the release below.
  std::exception_ptr meanwhileError;
  try {
    meanwhile(request);
  } catch (...) {
    meanwhileError = std::current_exception();
  }
  std::exception_ptr error;
  {
    std::unique_lock lock(state->mutex);
    state->releasedCv.wait(lock, [&] { return request.released; });
    error = std::move(request.error);
  }
  if (error) std::rethrow_exception(std::move(error));
  if (meanwhileError) std::rethrow_exception(std::move(meanwhileError));
}

std::unique_ptr<HiddenReceiver> HandoverQueue::CreateReceiver(ReceiverProc proc) {
  return std::make_unique<QueueReceiver>(state_, std::move(proc));
}

namespace {

// UI thread, without the lock: runs a request taken from the queue.
void Serve(State& state, Request& request, MainThread& display) {
  if (request.work != nullptr) {
    std::exception_ptr error;
    try {
      (*request.work)();
    } catch (...) {
      error = std::current_exception();  // goes back to the sender
    }
    state.Release(request, 0, std::move(error));
    return;
  }
  // Taken out first: a reply lets the sender return while the procedure
  // still runs, and the procedure may destroy its own receiver.
  const std::shared_ptr<Receiver> receiver = request.receiver;
  const WindowMessage message = request.message;
  SentContext context(&state, &request);
  intptr_t result = 0;
  try {
    result = receiver->proc(message, context);
  } catch (...) {
    // A procedure guards itself; what still escapes must not reach the loop.
    display.HandleException(std::current_exception());
  }
  if (!context.Replied()) context.Reply(result);
}

}  // namespace

bool HandoverQueue::ServeNext() {
  State& state = *state_;
  Request* request = nullptr;
  std::function<void()> post;
  {
    std::lock_guard lock(state.mutex);
    state.announced = false;
    const bool takeRequest =
        !state.requests.Empty() &&
        (state.posts.empty() || state.requests.Front()->seq < state.posts.front().seq);
    if (takeRequest) {
      request = state.requests.PopFront();
    } else if (!state.posts.empty()) {
      post = std::move(state.posts.front().work);
      state.posts.pop_front();
    } else {
      return false;
    }
    state.AnnounceLocked();  // the rest are served even if this item opens a nested loop
  }
  if (request != nullptr) {
    Serve(state, *request, *this);
    return true;
  }
  try {
    post();
  } catch (...) {
    Display(std::current_exception());
  }
  return true;
}

void HandoverQueue::WaitServing(const std::function<bool()>& done) {
  State& state = *state_;
  std::unique_lock lock(state.mutex);
  for (;;) {
    const uint64_t seen = state.wakes;
    lock.unlock();
    if (done()) return;
    lock.lock();
    if (Request* request = state.requests.PopFront()) {
      lock.unlock();
      Serve(state, *request, *this);
      lock.lock();
      continue;
    }
    if (state.wakes != seen || state.waker == nullptr) continue;
    Waker* waker = state.waker;
    state.uiWaiting = true;
    lock.unlock();
    waker->WaitUntilWoken();
    lock.lock();
    state.uiWaiting = false;
  }
}

void HandoverQueue::WakeWaiter() {
  std::lock_guard lock(state_->mutex);
  ++state_->wakes;
  if (state_->waker != nullptr) state_->waker->Wake();
}

void HandoverQueue::Post(std::function<void()> work) {
  std::unique_lock lock(state_->mutex);
  if (state_->waker == nullptr) return;
  state_->posts.push_back({state_->nextSeq++, std::move(work)});
  if (IsMainThread()) {
    state_->AnnounceLocked();
  } else {
    state_->AnnounceUnlocked(lock);
  }
}

void HandoverQueue::HandleException(std::exception_ptr error) {
  if (error) Display(error);
}

void HandoverQueue::Display(std::exception_ptr error) noexcept {
  try {
    if (display_) display_(error);
  } catch (...) {
    std::fputs("unhandled error in the exception display\n", stderr);
  }
}

size_t HandoverQueue::PendingRequests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests.Size();
}

size_t HandoverQueue::PendingPosts() const {
  std::lock_guard lock(state_->mutex);
  return state_->posts.size();
}

}  // namespace cport
