// The event thread of an open port: waits on the device for the component's
// events and delivers each batch as the component's SyncMethod says.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "cport/comport_types.h"
#include "cport/device.h"
#include "cport/main_thread.h"

namespace cport {

class TCustomComPort;

// Driver event mask <-> events, flag by flag. Bits without a counterpart
// (kEvPerr, bits above kEvEvent2, set bits 12 to 15) are dropped.
uint32_t EventsToMask(TComEvents events);
TComEvents MaskToEvents(uint32_t mask);

class TComThread {
 public:
  // Hands the component's Events to the device as its mask and starts the
  // thread; it is running when the constructor returns.
  explicit TComThread(TCustomComPort& comPort);
  // Signals the stop and waits for the end.
  ~TComThread();
  TComThread(const TComThread&) = delete;
  TComThread& operator=(const TComThread&) = delete;

  // Sets the stop signal (once) and yields so the thread can see it at once.
  void SignalStop();
  // Waits until the body has ended. On the UI thread the wait keeps serving
  // hand-overs and sent messages (the thread may be blocked in one); on any
  // other thread it simply joins.
  void WaitFor();
  // The body has returned.
  bool Finished() const { return FFinished.load(std::memory_order_acquire); }
  std::thread::id ThreadId() const { return FThreadId; }
  TCustomComPort& ComPort() const { return FComPort; }

  // The thread of which the caller is the body, or null.
  static TComThread* Current();

 private:
  friend class TCustomComPort;

  // One wait's result.
  struct WaitResult {
    WaitOutcome outcome = WaitOutcome::Dropped;
    uint32_t mask = 0;
    OsError error = 0;
  };

  void Execute();
  // Delivers the batch; gives the next wait's result when the delivery
  // made that wait already.
  std::optional<WaitResult> DeliverEvents();
  void ProcessEvents();
  void SendEventMessages();
  // The component no longer expects anything from this thread (it was
  // destroyed or gave the port up inside a delivery of this thread): the
  // rest of the batch being processed is dropped and nothing more comes.
  // `componentGone`: the component is being destroyed, so not even the
  // end of the delivery in progress may touch it.
  void Detach(bool componentGone) {
    if (componentGone) FComponentGone.store(true, std::memory_order_release);
    FDetached.store(true, std::memory_order_release);
  }
  bool Detached() const { return FDetached.load(std::memory_order_acquire); }
  bool ComponentGone() const { return FComponentGone.load(std::memory_order_acquire); }
  // Runs the batch on the UI thread inside the hand-over.
  void RunHandOver();
  // The calling thread is inside a delivery of this thread: it is this
  // thread, or the UI thread serving its hand-over. Waiting for the end
  // would never return then.
  bool CallerInsideDelivery() const;
  // Stops a thread that cannot be waited for now and leaves its release to
  // the UI thread's event loop, after the delivery in progress has returned.
  static void Retire(std::unique_ptr<TComThread> thread, bool componentGone);

  TCustomComPort& FComPort;
  MainThread& FMainThread;
  // The thread's own reference: the device lives on while the thread runs,
  // even if the component closes it under the thread.
  std::shared_ptr<Device> FDevice;
  HiddenReceiver* FSyncWindow;
  std::unique_ptr<StopSignal> FStopEvent;
  std::atomic<bool> FStopSignalled{false};
  TComEvents FBatch;
  std::atomic<bool> FFinished{false};
  std::atomic<bool> FDetached{false};
  std::atomic<bool> FComponentGone{false};
  std::atomic<bool> FInHandOver{false};
  // Keeps a retired thread alive until its hand-over has returned.
  std::shared_ptr<TComThread> FSelf;
  std::thread FThread;
  std::thread::id FThreadId;
};

}  // namespace cport
