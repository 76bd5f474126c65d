#include "cport/com_thread.h"

#include <array>
#include <bit>
#include <optional>
#include <utility>

#include "cport/comport.h"
#include "cport/event_routes.h"

namespace cport {

namespace {

thread_local TComThread* tCurrentThread = nullptr;

}  // namespace

uint32_t EventsToMask(TComEvents events) {
  uint32_t mask = 0;
  for (const EventRoute& route : kEventRoutes) {
    if (events.Contains(route.event)) mask |= route.flag;
  }
  return mask;
}

namespace {

// Each driver flag's event, by the flag's bit number; every flag is one bit.
// A batch is converted once per arrival: by the bits it has, not by the
// whole table.
constexpr int kFlagBits = 13;  // kEvEvent2 is bit 12
constexpr std::array<uint16_t, kFlagBits> kEventOfFlagBit = [] {
  std::array<uint16_t, kFlagBits> events{};
  for (const EventRoute& route : kEventRoutes)
    events[static_cast<size_t>(std::countr_zero(route.flag))] =
        TComEvents({route.event}).ToWord();
  return events;
}();

}  // namespace

TComEvents MaskToEvents(uint32_t mask) {
  uint16_t events = 0;
  for (uint32_t left = mask & ((1u << kFlagBits) - 1); left != 0; left &= left - 1)
    events = static_cast<uint16_t>(events | kEventOfFlagBit[std::countr_zero(left)]);
  return TComEvents::FromWord(events);
}

TComThread* TComThread::Current() { return tCurrentThread; }

TComThread::TComThread(TCustomComPort& comPort)
    : FComPort(comPort),
      FMainThread(comPort.MainThreadServices()),
      FDevice(comPort.DeviceHandle()),
      FSyncWindow(comPort.SyncWindow()) {
  FStopEvent = FDevice->CreateStopSignal();
  // Not examined: a refused mask leaves the driver's own, which the waits use.
  (void)FDevice->SetEventMask(EventsToMask(comPort.Events()));
  FThread = std::thread([this] { Execute(); });
  FThreadId = FThread.get_id();
}

TComThread::~TComThread() {
  SignalStop();
  WaitFor();
}

void TComThread::SignalStop() {
  if (FStopSignalled.exchange(true)) return;  // set once
  FStopEvent->Set();
  // Gives up the rest of the time slice, so that the event thread wakes and
  // ends at once instead of after the waiting thread's next slice.
  std::this_thread::yield();
}

void TComThread::WaitFor() {
  if (!FThread.joinable()) return;
  if (!Finished() && FMainThread.IsMainThread()) {
    // The thread may be blocked in a hand-over or a sent message that only
    // this thread can serve.
    FMainThread.WaitServing([this] { return Finished(); });
  }
  FThread.join();
}

void TComThread::Execute() {
  tCurrentThread = this;
  bool clean = true;
  try {
    std::optional<WaitResult> next;  // a wait made during the last hand-over
    for (;;) {
      WaitResult wait;
      if (next) {
        wait = *next;
        next.reset();
      } else {
        wait.outcome = FDevice->WaitEvent(*FStopEvent, wait.mask, wait.error);
      }
      if (wait.outcome == WaitOutcome::Events) {
        FBatch = MaskToEvents(wait.mask);
        next = DeliverEvents();
      } else if (wait.outcome != WaitOutcome::Dropped) {
        // Stopped, or no wait can be made any more (the device was closed
        // under the thread or has hung up): waiting again would spin.
        break;
      }
    }
  } catch (...) {
    // A delivery raised: the thread ends at once and says nothing; the port
    // stays open and can still be read.
    clean = false;
  }
  if (clean) {
    // Results not examined: a closed or vanished device refuses both.
    (void)FDevice->SetEventMask(0);
    (void)FDevice->Purge(kPurgeTxClear | kPurgeRxClear);
  }
  tCurrentThread = nullptr;
  FFinished.store(true, std::memory_order_release);
  FMainThread.WakeWaiter();
}

std::optional<TComThread::WaitResult> TComThread::DeliverEvents() {
  switch (FComPort.SyncMethod()) {
    case smThreadSync: {
      // The next wait is made while the UI thread runs the batch: the thread
      // sleeps through the hand-over's end and wakes only for the device.
      // It goes on only once the hand-over has returned, as if it had waited
      // for it first.
      std::optional<WaitResult> ahead;
      FMainThread.SynchronizeAhead(
          [this] {
            try {
              RunHandOver();
            } catch (...) {
              // The thread ends as soon as the hand-over returns: its wait
              // must not sleep on until the device stirs.
              if (!FStopSignalled.exchange(true)) FStopEvent->Set();
              throw;
            }
          },
          [&](const HandOverGate& gate) {
            WaitResult wait;
            wait.outcome = FDevice->WaitEventAhead(*FStopEvent, wait.mask, wait.error, gate);
            if (wait.outcome != WaitOutcome::Gated) ahead = wait;
          });
      return ahead;
    }
    case smWindowSync:
      SendEventMessages();
      break;
    case smNone: {
      struct Leave {
        TComThread& thread;
        ~Leave() {
          if (!thread.ComponentGone()) thread.FComPort.RunDeferred();
        }
      } leave{*this};
      ProcessEvents();
      break;
    }
  }
  return std::nullopt;
}

void TComThread::RunHandOver() {
  TCustomComPort& comPort = FComPort;
  FInHandOver.store(true);
  ++comPort.FHandOverDepth;
  // Runs however the batch ends; touches the component only while it exists.
  struct Leave {
    TComThread& thread;
    ~Leave() {
      if (!thread.ComponentGone()) {
        --thread.FComPort.FHandOverDepth;
        thread.FComPort.RunDeferred();
      }
      thread.FInHandOver.store(false);
      if (thread.FSelf) {
        std::shared_ptr<TComThread> self = std::move(thread.FSelf);
        thread.FMainThread.Post([self] { self->WaitFor(); });
      }
    }
  } leave{*this};
  ProcessEvents();
}

bool TComThread::CallerInsideDelivery() const { return Current() == this || FInHandOver.load(); }

void TComThread::Retire(std::unique_ptr<TComThread> thread, bool componentGone) {
  thread->Detach(componentGone);
  thread->SignalStop();
  std::shared_ptr<TComThread> self(thread.release());
  if (self->FInHandOver.load()) {
    self->FSelf = self;  // RunHandOver posts the release on its way out
  } else {
    MainThread& mainThread = self->FMainThread;
    mainThread.Post([self] { self->WaitFor(); });
  }
}

void TComThread::ProcessEvents() {
  // The table in its order, up to the batch's last event.
  TComEvents left = FBatch;
  for (const EventRoute& route : kEventRoutes) {
    if (left.Empty()) return;
    if (!left.Contains(route.event)) continue;
    left.Exclude(route.event);
    // A handler of this batch may have let the thread go.
    if (Detached()) return;
    (FComPort.*route.process)();
  }
}

void TComThread::SendEventMessages() {
  if (FSyncWindow == nullptr) return;
  for (const EventRoute& route : kEventRoutes) {
    if (FBatch.Contains(route.event)) FSyncWindow->Send(WindowMessage{kSyncMessage, route.flag, 0});
  }
}

}  // namespace cport
