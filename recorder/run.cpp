#include "recorder/run.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "recorder/event_loop.h"
#include "recorder/file_checks.h"
#include "recorder/file_claims.h"
#include "recorder/port_name.h"
#include "recorder/session.h"
#include "recorder/system.h"

namespace recorder {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The pointer must hold an exception: rethrowing a null one is undefined. What does not derive
// from std::exception has no text to show.
std::string ErrorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// Standard output, unless it is the capture itself (FILE -, /dev/stdout, or
// the file standard output was sent to): standard error then.
int MirrorFd(const Recording& recording) {
  if (recording.file == "-" || StandardOutputIs(recording.file)) return kStandardError;
  return kStandardOutput;
}

SessionSettings SettingsFor(const Options& options, const Recording& recording,
                            TerminalMirror* mirror) {
  SessionSettings settings;
  settings.recording = recording;
  settings.line = options.line;
  settings.existing = options.existing;
  settings.makeFolders = options.makeFolders;
  settings.reconnect = options.reconnect;
  if (!options.timestamps.empty()) {
    settings.index = options.recordings.size() == 1
                         ? options.timestamps
                         : IndexPathFor(options.timestamps, DisplayName(recording.port));
  }
  settings.splitSize = options.splitSize;
  settings.splitEvery = options.splitEvery;
  settings.byteLimit = options.byteLimit;
  settings.mirror = mirror;
  return settings;
}

// The progress line: every port's bytes, the rate of the last second and
// the time since the start.
class Progress {
 public:
  Progress(const std::vector<std::unique_ptr<Session>>& sessions, Console& console)
      : sessions_(sessions), console_(console), start_(SteadyClock::now()), last_(start_) {
    // Starts from the current counts, so the first rate covers only what arrives after this point.
    // previous_ runs parallel to sessions_, which must therefore not change afterwards.
    for (const auto& session : sessions_) previous_.push_back(session->Received());
  }

  void Show() {
    const auto now = SteadyClock::now();
    const double seconds = std::chrono::duration<double>(now - last_).count();
    std::string text;
    for (std::size_t i = 0; i < sessions_.size(); ++i) {
      const uint64_t received = sessions_[i]->Received();
      // Divides by the time really passed, as the timer may fire late: 23040 new bytes after 2
      // seconds show as 11520 per second. The test for zero avoids a division by zero when two
      // calls share one clock reading.
      const double rate = seconds > 0 ? static_cast<double>(received - previous_[i]) / seconds : 0;
      previous_[i] = received;
      if (!text.empty()) text += "  |  ";
      text += sessions_[i]->Name() + " " + ByteText(received) + " " +
              ByteText(static_cast<uint64_t>(rate)) + "/s";
    }
    text += "  " + ElapsedText(std::chrono::duration_cast<std::chrono::seconds>(now - start_));
    last_ = now;
    console_.Progress(text);
  }

 private:
  const std::vector<std::unique_ptr<Session>>& sessions_;
  Console& console_;
  SteadyClock::time_point start_;
  SteadyClock::time_point last_;
  std::vector<uint64_t> previous_;
};

}  // namespace

ExitStatus RunRecording(const Options& options, Console& console) {
  EventLoop loop([&console](std::exception_ptr error) { console.Error(ErrorText(error)); });
  const std::unique_ptr<SystemPlatform> system = MakeSystemPlatform(loop.MainThread());
  SystemPlatform& platform = *system;
  FileClaims claims(platform.Files());
  // Before the sessions, so that it outlives their last Offer. Standard
  // output carries the capture itself when FILE is -.
  std::unique_ptr<TerminalMirror> mirror;
  if (options.show != Show::None) {
    mirror = std::make_unique<TerminalMirror>(
        options.show == Show::Hex ? view::MirrorForm::Hex : view::MirrorForm::Text,
        MirrorFd(options.recordings.front()));
  }
  // Declared after the platform: the components go before what they use.
  std::vector<std::unique_ptr<Session>> sessions;
  for (const Recording& recording : options.recordings) {
    sessions.push_back(std::make_unique<Session>(SettingsFor(options, recording, mirror.get()),
                                                 loop, platform.Files(), claims, console));
  }

  std::vector<std::string> firstFiles;
  for (const auto& session : sessions) {
    if (const auto refusal = session->CheckFiles()) {
      console.Error(*refusal);
      return kFileRefused;
    }
    for (std::string& name : session->FirstFiles()) firstFiles.push_back(std::move(name));
  }
  if (const auto refusal = RefusalOfSameFiles(firstFiles)) {
    console.Error(*refusal);
    return kFileRefused;
  }
  const auto abandon = [&sessions] {
    for (const auto& session : sessions) session->Abandon();
  };
  for (const auto& session : sessions) {
    if (const ExitStatus status = session->OpenPort(); status != kOk) {
      abandon();
      return status;
    }
  }
  for (const auto& session : sessions) {
    if (const ExitStatus status = session->OpenFiles(); status != kOk) {
      abandon();
      return status;
    }
  }

  const auto stopAll = [&] {
    // A write waiting for a reader that has stopped reading (a FIFO, a pipe)
    // holds its session: it gives up now, and so do the drain's.
    platform.Files().CancelWaitingWrites();
    for (const auto& session : sessions) session->Stop();
    loop.Quit();
  };
  for (const auto& session : sessions) {
    session->onEnded = [&] {
      for (const auto& s : sessions) {
        if (!s->Ended()) return;
      }
      loop.Quit();
    };
  }
  loop.OnSignal([&](int) { stopAll(); });

  std::unique_ptr<LoopTimer> deadline;
  if (options.duration) {
    deadline = loop.CreateTimer(CLOCK_MONOTONIC, stopAll);
    deadline->After(*options.duration);
  }
  std::unique_ptr<Progress> progress;
  std::unique_ptr<LoopTimer> progressTimer;
  // The mirror is the live view then, and a line redrawn in place would cut into it.
  if (console.ShowsProgress() && options.show == Show::None) {
    progress = std::make_unique<Progress>(sessions, console);
    progressTimer = loop.CreateTimer(CLOCK_MONOTONIC, [&] { progress->Show(); });
    progressTimer->After(std::chrono::seconds(1), true);
  }
  for (const auto& session : sessions) {
    console.Notice("recording " + session->Name() + "; Ctrl-C stops");
  }

  const auto started = SteadyClock::now();
  loop.Run();

  for (const auto& session : sessions) session->Stop();
  // Its last lines before the summary, which may share its terminal; the
  // stopped sessions offer nothing more.
  mirror.reset();
  progressTimer.reset();
  deadline.reset();
  console.EndProgress();
  std::string summary;
  for (const auto& session : sessions)
    summary += (summary.empty() ? "" : "; ") + session->Summary();
  console.Notice(
      "recorded for " +
      ElapsedText(std::chrono::duration_cast<std::chrono::seconds>(SteadyClock::now() - started)) +
      ": " + summary);
  ExitStatus status = kOk;
  for (const auto& session : sessions) {
    if (session->Status() != kOk) status = session->Status();
  }
  return status;
}

}  // namespace recorder
