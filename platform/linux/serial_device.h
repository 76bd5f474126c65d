// One open tty, behind the component's device interface.
//
// Threads: the UI thread configures, reads and closes; the event thread
// waits for events. Bytes go from the tty into the device's input queue: the
// line discipline hands out about 4 KiB per wake-up, and a queue of our own
// lets the application take whatever piled up while it was busy in one read,
// as from a Windows driver's queue. While the event thread waits, it reads
// the tty itself (the tty is in its wait set), so an arrival wakes one thread
// only; at every other time (a hand-over in progress, no event thread, a
// full queue) a reader thread of the device's own reads it. Both watch the
// tty exclusively, the event thread's watch first: the kernel wakes the
// reader only when no event thread sleeps in its wait, so nothing is armed
// or disarmed per arrival. A burst the reader began during a
// hand-over stays its own until the tty runs dry, the event thread meanwhile
// waiting for its reports only. Both may read at once around a change of
// turn: the queue lets one producer read at a time, so the order holds. Close may run while the
// other threads are blocked: it wakes every blocked call (an eventfd or the queue's condition),
// waits until none is inside the device any more, joins the reader and only then closes the
// descriptors, so a descriptor number is never used after it was reused.
//
// Error codes beyond the kernel's own: EBADF for every call after Close;
// ECANCELED for a read aborted by Purge(kPurgeRxAbort) or by Close while it
// waited; EIO for waits, and for reads of an empty queue, once the line has
// hung up; EINVAL for line settings Linux cannot do (see termios_mapping.h);
// ENOMEM for an input size the queue cannot be grown to.
//
// Hang-up: bytes already in the queue stay readable (a Windows driver loses
// them with the device; keeping them loses no byte). Bytes not yet reported
// are reported first (kEvRxChar), and the next wait fails; with kEvRxChar
// outside the mask the wait fails at once. The hang-up listener runs once.
//
// Line events: kEvRxChar (new bytes, once per batch, and bytes a read left
// behind), kEvRx80Full (the queue reaching 80 % of the input size), kEvErr
// and kEvBreak (the UART's error counters moved),
// kEvCts/DSR/RLSD/RING (modem inputs, where the device has them). A
// pseudo-terminal has neither counters nor lines: those never fire there.
// kEvRxFlag and kEvTxEmpty never fire (no event character is accepted, and
// nothing is written).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "cport/device.h"
#include "cport/light_mutex.h"
#include "cport/rx80_full.h"
#include "platform/linux/line_counters.h"
#include "platform/linux/posix_device_driver.h"
#include "platform/linux/posix_input_queue.h"

namespace platform_linux {

class ModemLineWatcher;
class ReadTransfer;
class EventFdStopSignal;

// The members are grouped by the file that implements them: lifetime and
// purge (serial_device.cpp), events (serial_device_events.cpp), reads
// (serial_device_reads.cpp); line settings go through termios_apply.h.
class SerialDevice final : public cport::Device, public std::enable_shared_from_this<SerialDevice> {
 public:
  // Takes over `fd` (an open, locked, raw tty) on success and on failure.
  static cport::OsError Create(int fd, std::string port,
                               std::shared_ptr<cport::LostListenerSlot> hangup,
                               std::shared_ptr<SerialDevice>& device);
  ~SerialDevice() override;

  cport::OsError SetupQueues(int32_t inputSize, int32_t outputSize) override;
  cport::OsError SetLineSettings(const cport::LineSettings& line) override;
  cport::OsError SetTimeouts(const cport::TimeoutSettings& timeouts) override;
  cport::OsError Purge(uint32_t flags) override;
  cport::OsError SetEventMask(uint32_t mask) override;
  std::unique_ptr<cport::StopSignal> CreateStopSignal() override;
  cport::WaitOutcome WaitEvent(cport::StopSignal& stop, uint32_t& mask,
                               cport::OsError& error) override;
  cport::WaitOutcome WaitEventAhead(cport::StopSignal& stop, uint32_t& mask, cport::OsError& error,
                                    const cport::HandOverGate& gate) override;
  cport::OsError ClearError(uint32_t& errors, uint32_t& inQueue) override;
  cport::OsError GetModemStatus(uint32_t& status) override;
  std::unique_ptr<cport::Transfer> CreateTransfer() override;
  cport::OsError StartRead(cport::Transfer& transfer, void* buffer, uint32_t count,
                           uint32_t& immediate) override;
  cport::OsError WaitTransfer(cport::Transfer& transfer, uint32_t& transferred) override;
  cport::OsError ReadQueued(void* buffer, uint32_t count, uint32_t& got, bool& done) override;
  void Close() override;

 private:
  friend class ReadTransfer;
  class CallInProgress;
  struct Wake;

  SerialDevice(int fd, std::string port, std::shared_ptr<cport::LostListenerSlot> hangup);

  // --- lifetime ---
  cport::OsError Setup();
  void CloseDescriptors();

  // --- events ---
  // WaitEvent (no gate) and WaitEventAhead: the wait, then the hang-up
  // listener if the wait saw the line hang up.
  cport::WaitOutcome WaitAndTell(cport::StopSignal& stop, uint32_t& mask, cport::OsError& error,
                                 const cport::HandOverGate* gate);
  cport::WaitOutcome Wait(EventFdStopSignal& stop, uint32_t& mask, cport::OsError& error,
                          bool& hungUpNow, const cport::HandOverGate* gate);
  std::optional<cport::WaitOutcome> EnterWait(EventFdStopSignal& stop, cport::OsError& error,
                                              const cport::HandOverGate* gate);
  std::optional<cport::WaitOutcome> SleepThroughHandOver(EventFdStopSignal& stop,
                                                         const cport::HandOverGate& gate,
                                                         cport::OsError& error);
  cport::OsError JoinStopSignal(EventFdStopSignal& stop);
  cport::WaitOutcome WaitForEvents(EventFdStopSignal& stop, uint32_t& mask, cport::OsError& error,
                                   bool& hungUpNow);
  cport::OsError AwaitWake(Wake& wake);
  std::optional<cport::WaitOutcome> TakeEvents(const Wake& wake, uint32_t& mask,
                                               cport::OsError& error, bool& hungUpNow);
  cport::WaitOutcome ReportHangUp(const InputQueue::Report& report, bool linesChanged,
                                  uint32_t& mask, cport::OsError& error, bool& hungUpNow);
  // `armReader`: the tty goes to the reader thread until the next wait. Not
  // after a wait ahead that reported: its thread is straight back for the
  // next one (its hand-over does not block it), and edges keep meanwhile.
  void LeaveWait(bool armReader);
  uint32_t CollectEvents(const InputQueue::Report* data, bool linesChanged);
  void RearmRx80Full(size_t queued);
  // ClearError where there are counters to read or a mark to rearm.
  [[gnu::noinline]] cport::OsError ClearCountedErrors(uint32_t& errors, uint32_t& inQueue);

  // --- reads ---
  // How reading the tty into the queue ended.
  enum class Drained {
    Dry,     // the tty had nothing more
    Enough,  // a report's worth is queued (the event thread reports first)
    NotNow,  // no room, the queue is held, or the reader owns a burst
    Busy,    // the other producer is reading: it reports what it finds
    Ended,   // the line has ended (hang-up or a failing read)
    Shut,    // Close began
  };
  // Reads until the tty is dry. `wait`: wait for room and for the other
  // producer (the reader thread); otherwise stop at a report's worth.
  // `hangUpSeen`: the wake-up said the line hung up, so an empty read means
  // the end. `fresh`: set when these reads began a new batch. `report` (the
  // event thread's, which reports at once): a drain that ends with a short
  // read takes the queue's report into it together with the bytes.
  Drained Drain(bool wait, bool hangUpSeen, bool& fresh,
                std::optional<InputQueue::Report>* report = nullptr);
  // Drain(false, ...) on the event thread, keeping ttyDry_.
  Drained DrainForEvents(bool hangUpSeen, bool& fresh,
                         std::optional<InputQueue::Report>* report = nullptr);
  void ReadLine();
  // Adds the two exclusive watches on the tty in the order the kernel is
  // to try them: the event thread's, then the reader's.
  cport::OsError AddTtyWatches();
  // The tty may hold bytes the event thread leaves to the reader: wakes the
  // reader if it sleeps (under the mutex).
  void HandTtyToReaderLocked();
  // The event thread waits and reads the tty itself again (under the mutex).
  void TakeTtyBackLocked();
  // The event thread reads the tty itself now (its wait, or a wait ahead).
  bool EventThreadReadsLocked() const { return waiting_ || ahead_ != nullptr; }
  void EndOwnershipLocked();
  void WatchTtyForEventsLocked(bool on);
  cport::OsError WaitForRead(ReadTransfer& t);
  // What a read starts with: up to `count` queued bytes into `buffer`.
  cport::OsError TakeQueued(uint8_t* buffer, uint32_t count, uint32_t& got);
  void Unregister(ReadTransfer* t);

  const std::string port_;
  const std::shared_ptr<cport::LostListenerSlot> hangup_;
  const int fd_;
  int epollFd_ = -1;
  int readerEpollFd_ = -1;  // the reader thread's: the tty, closeFd_ and kickFd_
  int kickFd_ = -1;         // the event thread leaves the tty's bytes to the reader
  int closeFd_ = -1;        // readable for good once Close began
  int dataFd_ = -1;         // the reader queued bytes to report, or the line ended
  int maskFd_ = -1;         // a mask change completes the pending wait
  int modemFd_ = -1;        // the modem-line watcher saw a change
  bool isPty_ = false;
  bool hasCounters_ = false;
  bool hasModemLines_ = false;

  // Guards everything below up to the queue.
  cport::LightMutex mutex_;
  // Calls inside the device, which Close waits for (see CallInProgress).
  // Atomics of their own: every call counts itself without the mutex.
  std::condition_variable_any idle_;
  std::atomic<int> users_{0};
  std::atomic<bool> closed_{false};
  bool descriptorsClosed_ = false;
  // Settings.
  // Read without the mutex where nothing else is needed (a report of bytes).
  std::atomic<uint32_t> eventMask_{0};
  int32_t inputSize_ = 4096;
  // The queue count of the 80 % mark for inputSize_, read without the mutex:
  // bytes below it, with the mark not reached, change nothing there.
  std::atomic<int64_t> rx80Mark_{cport::Rx80FullThreshold(4096)};
  int32_t outputSize_ = 4096;
  cport::TimeoutSettings timeouts_{};
  // Whether timeouts_ makes every read return at once: such a read needs
  // none of the rest and reads this without the mutex.
  std::atomic<bool> readsAtOnce_{false};
  // The event thread's wait. Set under the mutex, except as a plain wait
  // ends (see LeaveWait); ahead_ is set and cleared under the mutex only,
  // and the event thread, its only writer, reads it without.
  std::atomic<bool> waiting_{false};
  // The event thread sleeps through a hand-over's end (WaitEventAhead): it
  // reads the tty, and its wait begins once this gate has passed.
  const cport::HandOverGate* ahead_ = nullptr;
  std::atomic<bool> readerAwake_{true};  // draining, not asleep in its epoll_wait
  std::atomic<bool> readerOwns_{false};  // a burst is the reader's alone to read
  bool ttyUnwatched_ = false;            // ... so the event thread's watch on the tty is off
  uint64_t readerRequests_ = 0;          // the waiting event thread left the tty to the reader
  bool maskRaised_ = false;              // maskFd_ was raised and not yet cleared
  // The event thread's last read found the tty empty and it has taken no
  // edge since without reading: every byte to come brings an edge, so its
  // next wait need not read first. Event thread only.
  bool ttyDry_ = false;
  // The last wait was a plain one whose report took everything queued: the
  // next need not look at the queue before its wake-up. Event thread only.
  bool reportedAll_ = false;
  bool hungUp_ = false;
  cport::OsError waitFailure_ = 0;  // a failed epoll_wait, repeated at once from then on
  cport::Rx80FullEdge rx80Full_;
  LineCounters eventBase_{};
  LineCounters errorBase_{};
  int modemBase_ = 0;
  // A line change seen with a mask change, for the next wait (waiting thread
  // only). Bytes need no such note: their report stays in the queue.
  bool carriedLines_ = false;
  uint64_t stopId_ = 0;
  int stopFd_ = -1;
  // Reads waiting for bytes, which a purge or Close aborts.
  std::set<ReadTransfer*> pending_;

  InputQueue queue_;
  std::atomic<int> lineError_{0};  // why the reader ended (EIO for a hang-up)
  std::thread reader_;

  std::mutex watcherMutex_;
  std::unique_ptr<ModemLineWatcher> watcher_;
  unsigned watchedLines_ = 0;
};

// Marks a call as inside the device, so that Close waits for it before it
// closes the descriptors. Fails (false) when the device is closed. Both
// sides write one atomic and then read the other's (sequentially
// consistent): either the call sees closed_, or Close sees the call.
class SerialDevice::CallInProgress {
 public:
  explicit CallInProgress(SerialDevice& device) : device_(device) {
    device_.users_.fetch_add(1);
    ok_ = !device_.closed_.load();
    if (!ok_) Leave();
  }
  ~CallInProgress() {
    if (ok_) Leave();
  }
  CallInProgress(const CallInProgress&) = delete;
  CallInProgress& operator=(const CallInProgress&) = delete;
  explicit operator bool() const { return ok_; }

 private:
  void Leave() {
    if (device_.users_.fetch_sub(1) != 1 || !device_.closed_.load()) return;
    // Under the mutex, so that Close cannot miss it between its look at
    // users_ and its wait.
    std::lock_guard lock(device_.mutex_);
    device_.idle_.notify_all();
  }

  SerialDevice& device_;
  bool ok_ = false;
};

}  // namespace platform_linux
