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
// window's capture rules, app/capture_writer.h); a read is only ever made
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

#include "cport/comport.h"
#include "cport/usb_monitor.h"
#include "fileio/capture_writer.h"
#include "fileio/file_system.h"
#include "recorder/console.h"
#include "recorder/event_loop.h"
#include "recorder/exit_status.h"
#include "recorder/options.h"
#include "recorder/split_naming.h"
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
};

class RecordingPort;

class Session {
 public:
  // The port's component is made here, on the loop's thread, with the
  // process-wide driver and device-change hub.
  Session(SessionSettings settings, EventLoop& loop, fileio::FileSystem& files, Console& console);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Before anything is opened: why the capture file or the index would be
  // refused, if it would.
  std::optional<std::string> CheckFiles() const;
  // Opens the port with the settings; with --reconnect a port that is not
  // there yet is waited for. kOk, or kPortUnavailable (and says why).
  ExitStatus OpenPort();
  // Creates the capture file (its first part) and the index, and starts
  // recording. kOk, or kFileRefused (and says why).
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
  // Runs once the session has ended, by Stop or by a failure.
  std::function<void()> onEnded;

 private:
  void ApplySettings();
  // The event thread's notification.
  void OnRxChar(int32_t count);
  void OnDeviceLost();
  void TryReopen();
  void ArmSplitTimer();
  void End();

  // With mutex_ held:
  // Reads and writes what is queued now (the port is about to go).
  void Drain();
  // One read and one write of at most `count` bytes; false once the
  // recording has ended.
  bool Record(int32_t count);
  // `announce`: the index names the new part at once.
  bool OpenPart(std::chrono::system_clock::time_point when, std::string& message, bool announce);
  void NextPart();
  // Takes the capture file (or part) from the name watch, syncs and closes
  // it; 0 or the first errno.
  int CloseCaptureFile();
  // Ends the recording with `message`, which the loop's thread prints before
  // it stops the session.
  void Fail(const std::string& message);
  void IndexEvent(std::string_view event, std::string_view detail);
  void CloseFiles();

  SessionSettings settings_;
  EventLoop& loop_;
  Console& console_;
  std::string name_;  // the port as shown
  fileio::FileSystem& files_;
  fileio::CaptureWriter writer_;
  std::unique_ptr<RecordingPort> port_;
  // Hears of ports arriving while a lost port is waited for.
  std::unique_ptr<cport::TUsbClass> monitor_;
  std::unique_ptr<LoopTimer> retry_;
  std::unique_ptr<LoopTimer> splitTimer_;
  std::optional<PartNames> parts_;
  TimestampIndex index_;

  mutable std::mutex mutex_;
  // Guarded by mutex_:
  int file_ = -1;            // the capture file or current part
  std::string fileName_;
  uint64_t fileOffset_ = 0;  // bytes in the current file
  bool createdFile_ = false; // this run created the first file
  bool createdIndex_ = false;
  bool recording_ = false;
  ExitStatus status_ = kOk;
  // The index line of a reconnection, written before the first data after it.
  std::string pendingEvent_;
  std::atomic<uint64_t> received_{0};

  // The loop's thread only:
  bool waiting_ = false;     // the port is gone and waited for
  bool connectedBefore_ = false;
  bool stopping_ = false;
  bool ended_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace recorder
