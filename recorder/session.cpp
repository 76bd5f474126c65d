/*
 * Moves bytes from one serial port into a capture file, with an optional index beside it, and
 * winds the recording down when it is stopped or fails. Received data goes from OnRxChar to
 * Record, which does one read and one write and then updates the index and the counts under
 * mutex_. OpenPort comes before OpenFiles, which sets recording_; while that flag is false, data
 * is left in the port. Code that holds the mutex cannot call Stop, so it clears recording_ and
 * posts the rest to the loop's thread, where Stop drains, closes the port with the mutex free and
 * then closes the files.
 */
#include "recorder/session.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "recorder/file_checks.h"
#include "recorder/file_opening.h"
#include "recorder/line_settings.h"
#include "recorder/port_name.h"
#include "recorder/shown_name.h"
#include "recorder/system.h"

namespace recorder {

namespace {

using Clock = std::chrono::system_clock;

std::string ErrnoText(int32_t error) { return SystemErrorText(error); }

}  // namespace

Session::Session(SessionSettings settings, EventLoop& loop, fileio::FileSystem& files,
                 FileClaims& claims, Console& console)
    : settings_(std::move(settings)),
      loop_(loop),
      console_(console),
      name_(Shown(DisplayName(settings_.recording.port))),
      files_(files),
      claims_(claims),
      writer_(files),
      capture_(settings_.recording.file, settings_.existing, settings_.makeFolders,
               settings_.splitSize || settings_.splitEvery, files, claims),
      index_(files),
      connection_(settings_.recording.port, settings_.line, settings_.reconnect, loop, console,
                  *this),
      port_(connection_.Port()) {
  port_.SetOnRxChar([this](cport::TObject*, int32_t count) { OnRxChar(count); });
}

Session::~Session() { Stop(); }

std::optional<std::string> Session::CheckFiles() const {
  std::lock_guard lock(mutex_);
  if (auto refusal =
          RefusalOf(capture_.FirstName(Clock::now()), settings_.existing, settings_.makeFolders)) {
    return refusal;
  }
  if (settings_.index.empty()) return std::nullopt;
  return RefusalOf(settings_.index, settings_.existing, settings_.makeFolders);
}

std::vector<std::string> Session::FirstFiles() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names = {capture_.FirstName(Clock::now())};
  if (!settings_.index.empty()) names.push_back(settings_.index);
  return names;
}

ExitStatus Session::OpenPort() { return connection_.Open(); }

ExitStatus Session::Status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

std::string Session::Summary() const {
  std::lock_guard lock(mutex_);
  std::string text =
      name_ + ": " + std::to_string(Received()) + " bytes into " + capture_.WrittenText();
  if (!settings_.index.empty()) text += ", index " + Shown(settings_.index);
  return text;
}

ExitStatus Session::OpenFiles() {
  // The port is open: its notifications may come already.
  std::lock_guard lock(mutex_);
  std::string message;
  if (!settings_.index.empty()) {
    const auto index =
        OpenOutput(files_, settings_.index, settings_.existing, settings_.makeFolders, message);
    if (!index) {
      console_.Error(message);
      return kFileRefused;
    }
    // index_ does not have the handle yet, so a clash with a file already claimed must close it
    // here. createdIndex_ is still false then, and Abandon leaves that file in place.
    if (const auto other = claims_.Claim(index->handle, settings_.index)) {
      FlushAndClose(files_, index->handle);
      console_.Error(Shown(settings_.index) + " is the same file as " + Shown(*other));
      return kFileRefused;
    }
    createdIndex_ = index->created;
    index_.Attach(index->handle, settings_.index);
  }
  partBegins_ = Clock::now();
  // Without splitting the file is opened now, so a refusal is known before any data is read. With
  // splitting, Record opens the first part when a byte is due.
  if (!capture_.Split() && !capture_.Open(partBegins_, message)) {
    console_.Error(message);
    return kFileRefused;
  }
  IndexEvent(connection_.Waiting() ? "waiting" : "opened",
             name_ + " " + LineSettingsText(settings_.line));
  recording_ = true;
  if (settings_.splitEvery) ArmSplitTimer();
  return kOk;
}

// The mutex is released before the port is closed, because the event thread may be waiting for it
// in OnRxChar. ended_ is set directly instead of through End, so onEnded does not run and the
// destructor's Stop returns at once.
void Session::Abandon() {
  {
    std::lock_guard lock(mutex_);
    recording_ = false;
  }
  connection_.StopWaiting();
  if (port_.Connected()) port_.Close();
  std::lock_guard lock(mutex_);
  // What to remove is settled while the files are still open, since CloseFiles changes the state
  // these calls ask about.
  const std::string file = capture_.Name();
  const bool removeFile = capture_.CreatedAndEmpty();
  const bool removeIndex = createdIndex_ && index_.Open();
  CloseFiles();
  if (removeFile) RemoveFile(file);
  if (removeIndex) RemoveFile(settings_.index);
  ended_ = true;
}

bool Session::OpenPart() {
  // A part of --split-size begins with its first byte; one of
  // --split-every at the boundary that ended the one before.
  const Clock::time_point begins = settings_.splitEvery ? partBegins_ : Clock::now();
  std::string message;
  if (!capture_.Open(begins, message)) {
    Fail(message + "; the recording has ended");
    return false;
  }
  IndexEvent("part", capture_.Name());
  // Not simply true: a failed index write in IndexEvent ends the recording although the part
  // itself was opened.
  return recording_;
}

void Session::EndPart() {
  // A boundary that passes without data finds no open part, so no empty file is made. The timer
  // has already moved partBegins_ on, and the next part is named for the latest boundary.
  if (!recording_ || !capture_.IsOpen()) return;
  const std::string closed = capture_.ShownName();
  // Stopping: the parts the drain fills are synced together at the end.
  if (const int error = capture_.Close(!stopRequested_.load(std::memory_order_relaxed));
      error != 0) {
    Fail(closed + ": " + ErrnoText(error) + "; the recording has ended");
  }
}

void Session::ArmSplitTimer() {
  if (!splitTimer_) {
    splitTimer_ = loop_.CreateTimer(CLOCK_REALTIME, [this] {
      std::lock_guard lock(mutex_);
      partBegins_ = Clock::now();
      EndPart();
      if (recording_) ArmSplitTimer();
    });
  }
  // Each arming starts from the current time and looks strictly after it. With a period of one
  // hour, arming at 10:20 local time gives 11:00, and the handler then arms 12:00; a boundary
  // missed by a late handler is passed over.
  splitTimer_->At(NextBoundary(Clock::now(), *settings_.splitEvery, LocalUtcOffset));
}

void Session::OnRxChar(int32_t count) {
  // Stopping: the bytes stay queued for Stop's drain.
  if (stopRequested_.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(mutex_);
  // Not recording yet (or any more): the bytes stay queued.
  if (!recording_) return;
  Record(count);
}

bool Session::Record(int32_t count) {
  if (!pendingEvent_.empty()) {
    const std::string event = std::move(pendingEvent_);
    pendingEvent_.clear();
    IndexEvent(event, "");
    if (!recording_) return false;
  }
  if (!capture_.IsOpen() && !OpenPart()) return false;
  int32_t wanted = count;
  if (settings_.splitSize) {
    // The min keeps the unsigned subtraction from wrapping: an appended part of 1200 bytes with a
    // split size of 1000 gives a room of 0.
    const uint64_t room = *settings_.splitSize - std::min(capture_.Offset(), *settings_.splitSize);
    if (room == 0) {
      // An appended part that is full already.
      EndPart();
      if (!recording_) return false;
      return Record(count);
    }
    wanted = static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(wanted), room));
  }
  // Both limits apply and the smaller wins. With 64 bytes announced, room for 20 in the part and
  // 10 left of the byte limit, 10 are read.
  if (settings_.byteLimit) {
    const uint64_t left = *settings_.byteLimit - std::min(Received(), *settings_.byteLimit);
    wanted = static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(wanted), left));
  }
  fileio::CaptureWriter::Step step;
  try {
    step = writer_.Take(port_, wanted, capture_.File(), capture_.CheckedName());
  } catch (const cport::EComPort& error) {
    Fail(name_ + ": " + error.what());
    return false;
  }
  // Counts what the file took, not what was read, so the totals in messages and the byte limit
  // refer to written bytes.
  received_.fetch_add(step.written, std::memory_order_relaxed);
  // Offer only copies or counts: the mirror's writing is on its own thread.
  if (settings_.mirror != nullptr) settings_.mirror->Offer(writer_.Data(), step.written);
  if (step.written > 0 && index_.Open()) {
    // The chunk is indexed before Wrote moves the offset, so its entry holds the position where it
    // begins: 20 bytes written at offset 100 are entered as 100, and the offset then becomes 120.
    // The failure path calls Wrote as well, to keep the offset in step with the file.
    if (const int error = index_.Chunk(capture_.Offset(), step.written, Clock::now());
        error != 0) {
      capture_.Wrote(step.written);
      IndexFailed(error);
      return false;
    }
  }
  capture_.Wrote(step.written);
  if (step.Failed() && files_.IsCancelled(step.error)) {
    // Stopping, and the reader of a FIFO or pipe took nothing more: the rest
    // is not written, and the stop goes on as any other.
    recording_ = false;
    // If 64 bytes were read and 40 written, 24 are added here for the notice in Stop. status_
    // stays kOk, because a cancelled write is not a failure.
    undelivered_ += static_cast<uint64_t>(step.received) - step.written;
    undeliveredTo_ = capture_.ShownName();
    return false;
  }
  if (step.Failed() && step.error == ENOENT) {
    // What it took went with the file: none of it can be found under its name.
    Fail(capture_.ShownName() + ": the capture file was deleted or replaced; the recording of " +
         name_ + " has ended after " + std::to_string(Received()) + " bytes");
    return false;
  }
  if (step.Failed()) {
    const std::string why = step.error != 0
                                ? ErrnoText(step.error)
                                : "the disk took only " + std::to_string(step.written) + " of " +
                                      std::to_string(step.received) + " bytes (full?)";
    Fail(capture_.ShownName() + ": " + why + "; the recording of " + name_ + " has ended after " +
         std::to_string(Received()) + " bytes, all of them in the file");
    return false;
  }
  if (settings_.byteLimit && Received() >= *settings_.byteLimit) {
    recording_ = false;
    // The port cannot be closed inside its own notification.
    std::weak_ptr<int> alive = alive_;
    loop_.MainThread().Post([this, alive] {
      if (!alive.expired()) Stop();
    });
    return false;
  }
  if (settings_.splitSize && capture_.Offset() >= *settings_.splitSize) EndPart();
  return recording_;
}

void Session::Drain() {
  if (!recording_) return;
  try {
    // What is queued now, not what keeps coming: under a steady feed the
    // queue never runs dry, and the port is to be closed.
    int64_t left = port_.BytesWaiting();
    // Progress is measured by Received, because Record may take less than asked. With 700 bytes
    // queued, a split size of 500 and 200 already in the part, the first pass can take 300 and end
    // the part, and the second takes the other 400. A pass that takes nothing ends the loop.
    while (recording_ && left > 0) {
      const uint64_t before = Received();
      if (!Record(static_cast<int32_t>(std::min<int64_t>(left, INT32_MAX)))) break;
      const uint64_t taken = Received() - before;
      if (taken == 0) break;
      left -= static_cast<int64_t>(taken);
    }
  } catch (const cport::EComPort&) {
    // The device is gone already: what it held is what was recorded.
  }
}

void Session::BeforeLoss() {
  if (stopping_) return;
  std::lock_guard lock(mutex_);
  Drain();
}

bool Session::Lost() {
  if (stopping_ || ended_) return false;
  bool recording = false;
  {
    std::lock_guard lock(mutex_);
    IndexEvent("unplugged", "");
    if (!settings_.reconnect) {
      Fail(name_ + ": the device has been disconnected; the recording has ended after " +
           std::to_string(Received()) + " bytes");
      return false;
    }
    // Copied under the lock so that the console is used after the mutex is released.
    recording = recording_;
  }
  if (!connection_.Waiting() && recording) {
    console_.Notice(name_ + ": unplugged; the file stays open, waiting for the port to come back");
  }
  return true;
}

void Session::Reopening(bool first) {
  // Data may come as soon as the port is open; the index names the
  // reconnection before it.
  std::lock_guard lock(mutex_);
  // Whichever comes first writes this event and clears it: Record ahead of the first data, or
  // Reopened if none has arrived. The other finds it empty, so the line appears once.
  pendingEvent_ = first ? "connected" : "reconnected";
}

void Session::ReopenFailed() {
  std::lock_guard lock(mutex_);
  pendingEvent_.clear();
}

void Session::Reopened(bool) {
  std::lock_guard lock(mutex_);
  if (!pendingEvent_.empty()) {
    const std::string event = std::move(pendingEvent_);
    pendingEvent_.clear();
    IndexEvent(event, "");
  }
}

// Does nothing without an open index, so callers need not check. A failed write goes through Fail
// and clears recording_, which callers that mean to continue must test again.
void Session::IndexEvent(std::string_view event, std::string_view detail) {
  if (!index_.Open()) return;
  if (const int error = index_.Event(capture_.Offset(), event, detail, Clock::now()); error != 0) {
    IndexFailed(error);
  }
}

void Session::IndexFailed(int error) {
  const std::string why = error == ENOENT ? "the index was deleted or replaced" : ErrnoText(error);
  Fail(Shown(settings_.index) + ": " + why + "; the recording of " + name_ + " has ended after " +
       std::to_string(Received()) + " bytes");
}

// The first failure wins; later ones are dropped and post nothing. recording_ is cleared at once,
// so no more data is taken before the posted Stop runs.
void Session::Fail(const std::string& message) {
  if (status_ != kOk) return;
  recording_ = false;
  status_ = kFailure;
  // The console and the port's closing belong to the loop's thread.
  std::weak_ptr<int> alive = alive_;
  loop_.MainThread().Post([this, alive, message] {
    if (alive.expired()) return;
    console_.Error(message);
    Stop();
  });
}

void Session::Stop() {
  if (ended_ || stopping_) return;
  stopping_ = true;
  stopRequested_.store(true, std::memory_order_relaxed);
  connection_.StopWaiting();
  if (splitTimer_) splitTimer_->Stop();
  if (port_.Connected()) {
    // What has arrived is written; what comes while the port closes stays
    // in the port.
    {
      std::lock_guard lock(mutex_);
      Drain();
    }
    try {
      // Closing happens outside the mutex, as the event thread may be waiting for it. An error
      // here is printed but leaves status_ alone, and the files are still closed.
      port_.Close();
    } catch (const cport::EComPort& error) {
      console_.Error(name_ + ": " + error.what());
    }
  }
  {
    std::lock_guard lock(mutex_);
    recording_ = false;
    if (status_ == kOk) IndexEvent("stopped", "");
    CloseFiles();
    if (undelivered_ > 0) {
      console_.Notice(name_ + ": the reader of " + undeliveredTo_ + " took no more; the last " +
                      std::to_string(undelivered_) + " bytes read were not written");
    }
  }
  // Runs with the mutex free, so onEnded can call Status or Summary, which lock it.
  End();
}

// Every step runs even after an earlier failure, since the calls sit in the if initializers; the
// status_ test only limits the output to the first error. FlushClosed syncs the parts that EndPart
// closed without a sync during the drain.
void Session::CloseFiles() {
  const std::string name = capture_.ShownName();
  if (const int error = capture_.Close(); error != 0 && status_ == kOk) {
    status_ = kFailure;
    console_.Error(name + ": " + ErrnoText(error));
  }
  if (const int error = capture_.FlushClosed(); error != 0 && status_ == kOk) {
    status_ = kFailure;
    console_.Error(name + ": " + ErrnoText(error));
  }
  // The claim is given up by the file's handle, so this comes before Close.
  if (index_.Open()) claims_.Release(index_.File());
  if (const int error = index_.Close(); error != 0 && status_ == kOk) {
    status_ = kFailure;
    console_.Error(Shown(settings_.index) + ": " + ErrnoText(error));
  }
}

void Session::End() {
  if (ended_) return;
  // Set before the callback, so that Ended() is already true inside it and a Stop made there
  // returns at once.
  ended_ = true;
  if (onEnded) onEnded();
}

}  // namespace recorder
