// The narrow interface between the serial port component and the UI thread.
//
// The UI thread owns every component. The event thread reaches it only
// through these services, which each toolkit backend implements (ui/qt,
// ui/headless, later ui/win32):
//  - the blocking hand-over (Synchronize): the calling thread blocks until
//    the UI thread has run the work; an exception comes back to the caller.
//    A caller may sleep on something of its own meanwhile (SynchronizeAhead)
//    and learn from a gate that the work has run, without being woken for it.
//    The UI thread runs hand-overs only where it serves such requests: its
//    message loop, every modal loop, and WaitServing.
//  - the hidden receiver: a window-like object owned by the UI thread that
//    other threads send one message at a time; its procedure may reply
//    before it processes, which releases the sender.
//  - WaitServing: the UI thread waits for something (a thread's end) while
//    serving hand-overs and sent messages, and nothing else.
//  - Post: run work later on the UI thread from its event loop.
//  - HandleException: the application's standard exception display.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "cport/hand_over_gate.h"

namespace cport {

struct WindowMessage {
  uint32_t msg = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// What a receiver's procedure may ask about the message it is processing.
class MessageContext {
 public:
  virtual ~MessageContext() = default;
  // True while the message came from another thread and no reply was given.
  virtual bool InSendMessage() const = 0;
  // Releases the sender with `result`; later replies are ignored.
  virtual void Reply(intptr_t result) = 0;
};

using ReceiverProc = std::function<intptr_t(const WindowMessage&, MessageContext&)>;

class HiddenReceiver {
 public:
  // Destroying the receiver (on the UI thread) fails senders that wait.
  virtual ~HiddenReceiver() = default;
  // Any thread. From another thread: queues the message for the UI thread
  // and blocks until the procedure replied or returned; gives its result.
  // From the UI thread: runs the procedure at once.
  virtual intptr_t Send(const WindowMessage& message) = 0;
};

class MainThread {
 public:
  virtual ~MainThread() = default;

  virtual bool IsMainThread() const = 0;

  // From a thread other than the UI thread. Rethrows the work's exception.
  virtual void Synchronize(const std::function<void()>& work) = 0;
  // As Synchronize, but once the work is queued the caller first runs
  // `meanwhile` with the work's gate, and blocks for the work only after
  // `meanwhile` has returned. Whatever `meanwhile` waits for must not need
  // the work to have run; passing the gate wakes nobody. The work's
  // exception is rethrown after `meanwhile` returned. This default runs
  // `meanwhile` after the work, with the gate passed.
  virtual void SynchronizeAhead(const std::function<void()>& work,
                                const std::function<void(const HandOverGate&)>& meanwhile);

  virtual std::unique_ptr<HiddenReceiver> CreateReceiver(ReceiverProc proc) = 0;

  // On the UI thread: returns once `done` is true, serving hand-overs and
  // sent messages meanwhile. Whoever makes `done` true calls WakeWaiter.
  virtual void WaitServing(const std::function<bool()>& done) = 0;
  virtual void WakeWaiter() = 0;  // any thread

  // Any thread: run `work` on the UI thread from its event loop (any loop,
  // modal ones included), after what runs now has returned.
  virtual void Post(std::function<void()> work) = 0;

  // On the UI thread: the application's standard exception display.
  virtual void HandleException(std::exception_ptr error) = 0;
};

// The services a component uses when none is given; set by the program's
// entry (or a test). Not owned.
void SetDefaultMainThread(MainThread* mainThread);
MainThread* DefaultMainThread();

}  // namespace cport
