/*
 * Implements the shared benchmark rig: child processes feed or read a pseudo-terminal, while the
 * Qt window records inside this process, driven by local event loops. RunUntil hangs its check on
 * the file system's write hook as well as on a poll timer, so a wait can end as soon as bytes
 * reach the file. Writer and CatRecorder each own one child; a pid_ of -1 means there is nothing
 * left to signal or reap. The CPU and context-switch readings are running totals, so a caller
 * takes one before and one after and subtracts.
 */
#include "support/bench_rig.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QTimer>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace bench {

namespace fs = std::filesystem;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Decimal megabytes: 100,000,000 bytes in 2 s give 50. The duration must not be zero, as it is the
// divisor.
double MegabytesPerSecond(std::size_t bytes, Clock::duration d) {
  return static_cast<double>(bytes) / Seconds(d) / 1e6;
}

// ------------------------------------------------------------------ folder

namespace {

// An empty BENCH_DIR counts as unset.
fs::path BenchBase() {
  const char* base = std::getenv("BENCH_DIR");
  return base != nullptr && *base ? fs::path(base) : fs::temp_directory_path();
}

}  // namespace

Folder::Folder() : TempFolder(BenchBase()) {}

// -------------------------------------------------------------------- pty

PtyPort::PtyPort(const std::string& folder, const std::string& name)
    : test_support::PtyPort(folder, name) {
  if (!Ok())
    throw std::runtime_error("cannot make a pseudo-terminal linked as " + folder + "/" + name);
  MakeRaw();
}

// ----------------------------------------------------------------- writer

Writer::Writer(int fd, std::size_t total) {
  // Made before the fork: the child only writes and ends.
  static const std::vector<uint8_t> pattern = [] {
    // The fixed seed gives the same 1 MiB of bytes in every run, so runs stay comparable.
    std::vector<uint8_t> bytes(1 << 20);
    std::mt19937_64 random(42);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
  }();
  // The parent returns at once, also when fork fails, and Wait then has nothing to do. The child
  // must leave through _exit: returning would run the caller's code a second time, and exit would
  // flush copied stdio buffers.
  pid_ = ::fork();
  if (pid_ != 0) return;
  std::size_t done = 0;
  while (done < total) {
    const std::size_t offset = done % pattern.size();
    // Stops at the end of the pattern, which then starts over: with 1,000,000 bytes done, only
    // 48,576 are left before offset 0 comes round again.
    const std::size_t n = std::min({std::size_t{65536}, total - done, pattern.size() - offset});
    const ssize_t w = ::write(fd, pattern.data() + offset, n);
    // A short write counts for what it took, and the next pass resumes from there; an interrupted
    // write is simply repeated.
    if (w > 0) {
      done += static_cast<std::size_t>(w);
    } else if (w < 0 && errno != EINTR) {
      ::_exit(1);
    }
  }
  ::_exit(0);
}

// The child may be blocked in a write that nobody drains, so it is killed before the wait. After
// an earlier Wait both steps do nothing.
Writer::~Writer() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
  Wait();
}

void Writer::Wait() {
  if (pid_ <= 0) return;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
  pid_ = -1;
}

// -------------------------------------------------------------------- cat

CatRecorder::CatRecorder(const std::string& slavePath, const std::string& target) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Opened in the child as descriptor 1, so cat's standard output goes straight into the file.
  posix_spawn_file_actions_addopen(&actions, 1, target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string cat = "cat";
  std::string slave = slavePath;
  char* argv[] = {cat.data(), slave.data(), nullptr};
  // posix_spawnp reports failure by its return value; resetting pid_ keeps Stop from signalling a
  // process that was never started.
  if (posix_spawnp(&pid_, "cat", &actions, nullptr, argv, environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

CatRecorder::~CatRecorder() { Stop(); }

double CatRecorder::Stop() {
  if (pid_ <= 0) return 0;
  ::kill(pid_, SIGTERM);
  int status = 0;
  rusage usage{};
  // wait4 yields the usage of this one child, where RUSAGE_CHILDREN would add up all those reaped
  // so far.
  while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {}
  pid_ = -1;
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// ------------------------------------------------------------ file system

fileio::OsError CountingFileSystem::WriteFile(fileio::FileHandle file, const void* data,
                                              std::size_t count, std::size_t& written) {
  const fileio::OsError e = ProgramFolderFileSystem::WriteFile(file, data, count, written);
  bytes += written;
  ++writes;
  // Runs after the counters are updated, so a condition that reads them sees this write, and runs
  // for a failed write too.
  if (afterWrite) afterWrite();
  return e;
}

// ----------------------------------------------------------- the window

QtRecorder::QtRecorder(const std::string& folder, std::vector<std::string> ports)
    : files_(folder + "/tessrin"),
      ports_(std::move(ports)),
      platform_(&toolkit_.MainThread(), {.deviceFolder = folder, .ports = &ports_}) {
  toolkit_.SetTitle("Tessrin");
  window_ = std::make_unique<app::TfrmMain>(toolkit_, files_, &platform_.Driver());
  window_->Form().Show();
}

bool QtRecorder::RunUntil(const std::function<bool()>& done, std::chrono::seconds deadline,
                          int pollMs) {
  if (done()) return true;
  QEventLoop loop;
  bool met = false;
  const auto check = [&] {
    // The write hook and the timer both call this; once the condition has held, it is not
    // evaluated again.
    if (!met && done()) {
      met = true;
      loop.quit();
    }
  };
  files_.afterWrite = check;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, check);
  poll.start(pollMs);
  // With the loop as context object, a deadline still pending when the condition is met early
  // disappears with the loop.
  QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(deadline), &loop,
                     &QEventLoop::quit);
  loop.exec();
  // The hook refers to locals of this call, so it must be gone before they are. A hook set earlier
  // by the caller is not restored.
  files_.afterWrite = nullptr;
  return met;
}

void QtRecorder::RunFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool QtRecorder::Start(const std::string& port, const std::string& target) {
  app::TfrmMain& w = *window_;
  for (int i = 0; i < w.ComboBox1.Count(); ++i) {
    if (w.ComboBox1.ItemText(i) == port) w.ComboBox1.SetItemIndex(i);
  }
  w.Edit1.SetText(target);
  auto* button = qobject_cast<QAbstractButton*>(ui::qt::NativeWidget(w.Button1));
  if (button == nullptr) return false;
  button->click();
  return RunUntil([&] { return w.Button1.Caption() == "Stop" && !w.Edit1.Enabled(); },
                  std::chrono::seconds(10), 5);
}

bool QtRecorder::Stop() {
  app::TfrmMain& w = *window_;
  auto* button = qobject_cast<QAbstractButton*>(ui::qt::NativeWidget(w.Button1));
  if (button == nullptr) return false;
  button->click();
  return RunUntil(
      [&] { return w.Button1.Caption() == "Start" && w.Edit1.Enabled() && !w.Timer1->Enabled(); },
      std::chrono::seconds(10), 5);
}

// --------------------------------------------------------------- readings

double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

namespace {

long StatusKiB(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // Matching at the start of the line with the colon keeps "voluntary_ctxt_switches" from
    // matching its "nonvoluntary" sibling in StatusValue below. The conversion skips blanks and
    // stops at the unit: "VmRSS:   5120 kB" gives 5120.
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  }
  return -1;
}

long long StatusValue(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::atoll(line.c_str() + key.size() + 1);
  }
  return -1;
}

}  // namespace

long ResidentKiB() { return StatusKiB("/proc/self/status", "VmRSS"); }
long PeakResidentKiB() { return StatusKiB("/proc/self/status", "VmHWM"); }

void ResetPeakResident() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

std::map<pid_t, TaskSwitches> ReadTaskSwitches() {
  std::map<pid_t, TaskSwitches> tasks;
  for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
    const pid_t tid = static_cast<pid_t>(std::atol(entry.path().filename().c_str()));
    const std::string status = entry.path() / "status";
    TaskSwitches t;
    std::ifstream comm(entry.path() / "comm");
    std::getline(comm, t.name);
    t.voluntary = StatusValue(status, "voluntary_ctxt_switches");
    t.involuntary = StatusValue(status, "nonvoluntary_ctxt_switches");
    tasks[tid] = t;
  }
  return tasks;
}

// Interpolates between neighbours: for 10, 20, 30, 40 and p = 50 the rank is 1.5, giving 25. The
// caller's vector stays sorted, which the latency report uses to take its last element as the
// maximum.
double Percentile(std::vector<double>& values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double rank = p / 100.0 * static_cast<double>(values.size() - 1);
  const auto index = static_cast<std::size_t>(std::floor(rank));
  const double frac = rank - static_cast<double>(index);
  // At p = 100, or with a single value, there is no right-hand neighbour to read.
  if (index + 1 >= values.size()) return values.back();
  return values[index] * (1 - frac) + values[index + 1] * frac;
}

}  // namespace bench
