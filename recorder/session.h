// One port's recording: the component on the recorder's loop, the capture
// file (or its parts), the index, and what happens when the port goes away.
//
// Notifications of received data are handled on the port's event thread
// (smNone): a hand-over to the loop's thread would cost two more wake-ups
// per arrival. Everything they touch (the files, the index, the counts) is
// guarded by one mutex; the loop's thread takes it for splitting, draining
// and closing, never while it waits for the event thread.
//
// Every notification of received data is one read and one write (the
// window's capture rules, fileio/capture_writer.h); a read is only ever made
// smaller, never split, to end a part or the byte limit exactly at its
// boundary, and the rest stays queued for the next notification, which the
// driver brings because bytes were left.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cport/light_mutex.h"
#include "fileio/capture_writer.h"
#include "fileio/file_system.h"
#include "recorder/capture_parts.h"
#include "recorder/console.h"
#include "recorder/event_loop.h"
#include "recorder/exit_status.h"
#include "recorder/file_claims.h"
#include "recorder/options.h"
#include "recorder/port_connection.h"
#include "recorder/terminal_mirror.h"
#include "recorder/timestamp_index.h"

namespace recorder {

struct SessionSettings {
  Recording recording;
  LineOptions line;
  Existing existing = Existing::Refuse;
  bool makeFolders = false;
  bool reconnect = false;
  std::string index;  // the index file; empty: none
  std::optional<uint64_t> splitSize;
  std::optional<std::chrono::milliseconds> splitEvery;
  std::optional<uint64_t> byteLimit;
  // --show: gets every byte the file took; it outlives the session.
  TerminalMirror* mirror = nullptr;
};

class Session : private PortConnection::Listener {
 public:
  // The port's component is made here, on the loop's thread, with the
  // process-wide driver and device-change hub.
  // `claims`: the files every recording of the run has open.
  Session(SessionSettings settings, EventLoop& loop, fileio::FileSystem& files, FileClaims& claims,
          Console& console);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Before anything is opened: why the capture file or the index would be
  // refused, if it would.
  std::optional<std::string> CheckFiles() const;
  // The files it would open first: the capture file or first part, the index.
  std::vector<std::string> FirstFiles() const;
  // Opens the port with the settings; with --reconnect a port that is not
  // there yet is waited for. kOk, or kPortUnavailable (and says why).
  ExitStatus OpenPort();
  // Creates the index and the capture file (a part is made only when its
  // first byte is due), and starts recording. kOk, or kFileRefused (and
  // says why).
  ExitStatus OpenFiles();
  // Undoes a start that the run gives up: closes the port, and removes the
  // files this run created if nothing was written to them.
  void Abandon();

  // Everything queued is written, the port closed, the files synced and
  // closed. Idempotent. Not from inside a notification.
  void Stop();

  bool Ended() const { return ended_; }
  ExitStatus Status() const;
  uint64_t Received() const { return received_.load(std::memory_order_relaxed); }
  const std::string& Name() const { return name_; }
  // What was recorded where: "ttyUSB0: 1234 bytes into cap.bin".
  std::string Summary() const;
  // Runs once the session has ended, by Stop or by a failure.
  std::function<void()> onEnded;

 private:
  // The event thread's notification.
  void OnRxChar(int32_t count);
  // The port's comings and goings (PortConnection::Listener).
  void BeforeLoss() override;
  bool Lost() override;
  void Reopening(bool first) override;
  void ReopenFailed() override;
  void Reopened(bool first) override;
  void ArmSplitTimer();
  void End();

  // With mutex_ held:
  // Reads and writes what is queued now (the port is about to go).
  void Drain();
  // One read and one write of at most `count` bytes; false once the
  // recording has ended.
  bool Record(int32_t count);
  // Opens the part the next byte is due in; false once the recording ended.
  bool OpenPart();
  // Ends the part open now; the next byte makes the next one.
  void EndPart();
  // Ends the recording with `message`, which the loop's thread prints before
  // it stops the session.
  void Fail(const std::string& message);
  void IndexEvent(std::string_view event, std::string_view detail);
  // Ends the recording for a failed write of the index.
  void IndexFailed(int error);
  void CloseFiles();

  SessionSettings settings_;
  EventLoop& loop_;
  Console& console_;
  std::string name_;  // the port as shown
  fileio::FileSystem& files_;
  FileClaims& claims_;
  fileio::CaptureWriter writer_;
  std::unique_ptr<LoopTimer> splitTimer_;

  mutable cport::LightMutex mutex_;
  // Guarded by mutex_:
  CaptureParts capture_;
  TimestampIndex index_;
  bool createdIndex_ = false;
  bool recording_ = false;
  ExitStatus status_ = kOk;
  // When the next part begins, for its name: a boundary of --split-every.
  std::chrono::system_clock::time_point partBegins_{};
  // The index line of a reconnection, written before the first data after it.
  std::string pendingEvent_;
  std::atomic<uint64_t> received_{0};
  // Read from the port but not taken by a reader that stopped reading (the
  // stop cancelled the write), and where they were to go.
  uint64_t undelivered_ = 0;
  std::string undeliveredTo_;
  // Set by Stop before it takes the mutex: the event thread leaves the bytes
  // queued for Stop's drain instead of holding the mutex from one arrival
  // to the next under a steady feed.
  std::atomic<bool> stopRequested_{false};

  // The loop's thread only:
  bool stopping_ = false;
  bool ended_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  // Last: the component goes first, before everything its handlers use.
  PortConnection connection_;
  cport::TComPort& port_;
};

}  // namespace recorder
