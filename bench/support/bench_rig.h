// What the benchmarks share: a pseudo-terminal pair with its port linked into
// a folder of the benchmark's own, a writer process that pushes bytes into
// the master as fast as it takes them, `cat` recording the same kind of port,
// the real main window in Qt recording through the Linux driver, and readings
// of the process's CPU time, resident memory and per-thread context switches.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "cport/port_list.h"
#include "platform/linux/linux_platform.h"
#include "tests/support/program_folder_file_system.h"
#include "tests/support/pty_port.h"
#include "tests/support/temp_folder.h"
#include "ui/qt/qt_toolkit.h"

namespace bench {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d);
double MegabytesPerSecond(std::size_t bytes, Clock::duration d);

// A fresh folder under the temporary folder (or $BENCH_DIR, for a disk of
// one's choice), removed with the object.
class Folder : public test_support::TempFolder {
 public:
  Folder();
};

// The tests' pseudo-terminal pair, raw on both ends (`cat` reads the line as
// it finds it); throws when it cannot be made.
class PtyPort : public test_support::PtyPort {
 public:
  PtyPort(const std::string& folder, const std::string& name);
};

// A child process that writes `total` bytes into `fd` with blocking writes
// of 64 KiB, as fast as the terminal takes them, then ends.
class Writer {
 public:
  Writer(int fd, std::size_t total);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  void Wait();

 private:
  pid_t pid_ = -1;
};

// `cat <slave>` writing into `target`.
class CatRecorder {
 public:
  CatRecorder(const std::string& slavePath, const std::string& target);
  ~CatRecorder();
  CatRecorder(const CatRecorder&) = delete;
  CatRecorder& operator=(const CatRecorder&) = delete;
  // Ends cat; the CPU seconds it used (user + system).
  double Stop();

 private:
  pid_t pid_ = -1;
};

// The real file system with the program in `folder`, counting what the
// capture file receives, with a hook run after every write.
class CountingFileSystem : public test_support::ProgramFolderFileSystem {
 public:
  using ProgramFolderFileSystem::ProgramFolderFileSystem;
  fileio::OsError WriteFile(fileio::FileHandle file, const void* data, std::size_t count,
                            std::size_t& written) override;

  std::size_t bytes = 0;
  std::size_t writes = 0;
  std::function<void()> afterWrite;
};

// The main window in Qt, as the program entry on Linux builds it, recording
// the ports of `folder`.
class QtRecorder {
 public:
  QtRecorder(const std::string& folder, std::vector<std::string> ports);
  QtRecorder(const QtRecorder&) = delete;
  QtRecorder& operator=(const QtRecorder&) = delete;

  // Clicks "Start" for `port` into `target` and runs the event loop until
  // the recording runs; false if it did not.
  bool Start(const std::string& port, const std::string& target);
  // Clicks "Stop" and runs the event loop until the window is idle.
  bool Stop();
  // Runs the event loop until `done` holds (checked after every write to the
  // capture file and every `pollMs`), or the deadline passes.
  bool RunUntil(const std::function<bool()>& done, std::chrono::seconds deadline, int pollMs = 50);
  // Runs the event loop for `ms` with nothing else to do.
  void RunFor(int ms);

  CountingFileSystem& Files() { return files_; }
  ui::qt::QtToolkit& Toolkit() { return toolkit_; }
  app::TfrmMain& Window() { return *window_; }

 private:
  // Destroyed from the bottom up: the window before the platform beneath it.
  CountingFileSystem files_;
  cport::NamedPortListSource ports_;
  ui::qt::QtToolkit toolkit_;
  platform_linux::LinuxPlatform platform_;
  std::unique_ptr<app::TfrmMain> window_;
};

// ---------------------------------------------------------------- readings

// User + system CPU seconds of this process so far (all its threads).
double ProcessCpuSeconds();

// From /proc/self/status, in KiB.
long ResidentKiB();
long PeakResidentKiB();
// Starts a new peak (VmHWM) from the present resident size.
void ResetPeakResident();

struct TaskSwitches {
  std::string name;
  long long voluntary = 0;
  long long involuntary = 0;
  long long Total() const { return voluntary + involuntary; }
};
// Every thread of this process, by thread id.
std::map<pid_t, TaskSwitches> ReadTaskSwitches();

// The p-th percentile (0..100) of `values` (sorted in place).
double Percentile(std::vector<double>& values, double p);

}  // namespace bench
