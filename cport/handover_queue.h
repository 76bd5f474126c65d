// The UI-thread services (cport::MainThread) of every toolkit backend and of
// the recorder's loop, written once, in standard C++ alone.
//
// Other threads queue hand-overs, sent messages and posts here, in one order
// of arrival. A backend supplies only a Waker: how its UI thread learns that
// something waits (a posted Qt event, a window message, the headless pump,
// the recorder's eventfd)
// and how it blocks inside WaitServing. Its loops then call ServeNext.
//
// The rules kept here, so that no backend writes them again:
//  - a hand-over or a sent message blocks its sender until the UI thread has
//    run it (a receiver may release it earlier with a reply); a hand-over's
//    exception goes back to its sender;
//  - before the item being served runs, the items behind it are announced
//    again, so that a nested loop it opens (a message box) serves them;
//  - WaitServing serves hand-overs and sent messages only: posts wait for
//    the event loop, and a worker blocked in a hand-over can always be
//    stopped and waited for;
//  - destroying a receiver releases its waiting senders with 0; destroying
//    the queue fails the hand-overs still waiting, releases the senders and
//    drops the posts.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

#include "cport/main_thread.h"

namespace cport {

class HandoverQueue : public MainThread {
 public:
  // What a backend supplies. Announce and Wake are called from any thread,
  // with or without the queue's lock held (never after Shutdown has
  // returned): they must be quick, must not block and must not call into
  // the queue.
  class Waker {
   public:
    virtual ~Waker() = default;
    // The UI thread is to call ServeNext once, soon, from whichever loop it
    // runs, modal loops included (Qt: post an event; Win32: post a message
    // to a hidden window). Mostly one announcement is outstanding at a
    // time; ServeNext announces again while items remain, and a spare
    // announcement finds nothing to serve.
    virtual void Announce() = 0;
    // Makes the WaitUntilWoken that runs now, or else the next one, return.
    virtual void Wake() = 0;
    // UI thread, inside WaitServing, without the lock: blocks until Wake has
    // been called since it last returned; it may return early. A UI thread
    // that must go on serving the system's own sent messages meanwhile does
    // so here (Win32: MsgWaitForMultipleObjects on an event that Wake sets,
    // with QS_SENDMESSAGE, then PeekMessage with PM_NOREMOVE).
    virtual void WaitUntilWoken() = 0;
  };

  // On the thread that is to be the UI thread. `waker` must stay valid until
  // Shutdown (or the destructor) has run. `display` is the standard
  // exception display: HandleException, and what escapes a post or a
  // receiver's procedure served from the queue.
  HandoverQueue(Waker& waker, std::function<void(std::exception_ptr)> display);
  ~HandoverQueue() override;
  HandoverQueue(const HandoverQueue&) = delete;
  HandoverQueue& operator=(const HandoverQueue&) = delete;

  bool IsMainThread() const override;
  // From the UI thread the work runs at once.
  void Synchronize(const std::function<void()>& work) override;
  // `meanwhile` runs on the sender with the work queued; the gate passes
  // when the work has run (or failed with the queue's shutdown).
  void SynchronizeAhead(const std::function<void()>& work,
                        const std::function<void(const HandOverGate&)>& meanwhile) override;
  std::unique_ptr<HiddenReceiver> CreateReceiver(ReceiverProc proc) override;
  void WaitServing(const std::function<bool()>& done) override;
  void WakeWaiter() override;
  void Post(std::function<void()> work) override;
  void HandleException(std::exception_ptr error) override;

  // UI thread, from the backend's loops once announced (or from a pump):
  // runs the oldest waiting hand-over, sent message or post. False when
  // nothing waited.
  bool ServeNext();

  // Hand-overs and sent messages queued and not yet taken up; posts waiting.
  size_t PendingRequests() const;
  size_t PendingPosts() const;

  struct State;  // shared with receivers and waiting senders

 protected:
  // Fails the hand-overs still waiting (their callers get an exception),
  // releases waiting senders with 0, drops the posts and forgets the waker;
  // later calls do nothing. A backend whose waker goes before this object
  // calls it first in its destructor.
  void Shutdown();

 private:
  void Display(std::exception_ptr error) noexcept;

  const std::thread::id uiThread_;
  std::shared_ptr<State> state_;
  std::function<void(std::exception_ptr)> display_;
};

}  // namespace cport
