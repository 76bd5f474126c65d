// tessrin-record end to end: the real binary records virtual ports that
// socat links into /dev, fed from their far ends by the test, into real
// files. Needs root (or a writable /dev) for the links, and socat.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <functional>
#include <memory>
#include <atomic>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/byte_stream.h"
#include "tests/support/emulator_gaps.h"
#include "tests/support/feeder.h"
#include "tests/support/program_command.h"
#include "tests/support/temp_folder.h"
#include "tests/support/virtual_port.h"
#include "tests/support/whole_file.h"
#include "view/form_parser.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using test_support::Feeder;
using test_support::RandomBytes;
using test_support::ReadWholeFile;
using test_support::VirtualPort;

// 0 for a file that does not exist (yet).
std::size_t FileSize(const std::string& path) {
  // A negative size is raised to 0 before the cast. Cast as it is, -1 would become the largest
  // size_t, and the tests' waits for "at least this many bytes" would succeed at once.
  return static_cast<std::size_t>(std::max<long long>(0, test_support::FileSize(path)));
}

// Waits for `done`, looking every few milliseconds; false after `limit`
// (a hang guard, not a timing).
bool Eventually(const std::function<bool()>& done, std::chrono::seconds limit = 120s) {
  const auto end = Clock::now() + limit;
  // The condition is tried before the clock is read, so one that already holds succeeds whatever
  // the limit.
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Where the recorder's standard error goes: a file of its own, a terminal
// whose screen the test reads, or a pipe whose reader has gone (as with
// "| head -n1" once head has ended).
enum class ErrorsTo { kFile, kTerminal, kGonePipe };

// The recorder as a child process in the folder `cwd`; its standard output
// and error go to files of their own in `logs`, or its standard error as
// `errorsTo` says.
class Recorder {
 public:
  // With `outputToPipe`, standard output is a pipe whose read end is
  // OutputPipe(), read only when the test chooses.
  Recorder(const std::vector<std::string>& args, const std::string& cwd, const std::string& logs,
           ErrorsTo errorsTo = ErrorsTo::kFile, bool outputToPipe = false) {
    const bool terminal = errorsTo == ErrorsTo::kTerminal;
    static int serial = 0;
    ++serial;
    err_ = logs + "/stderr-" + std::to_string(serial) + ".txt";
    out_ = logs + "/stdout-" + std::to_string(serial) + ".txt";
    std::vector<std::string> all = test_support::ProgramCommand(TESSRIN_RECORD_BINARY);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (outputToPipe) {
      ::close(out);
      int pipe[2];
      if (::pipe2(pipe, O_CLOEXEC) != 0) pipe[0] = pipe[1] = -1;
      outputPipe_ = pipe[0];
      out = pipe[1];
    }
    int screen = -1;
    if (errorsTo == ErrorsTo::kGonePipe) {
      ::close(err);
      int pipe[2];
      if (::pipe2(pipe, O_CLOEXEC) != 0) pipe[0] = pipe[1] = -1;
      ::close(pipe[0]);
      err = pipe[1];
    }
    if (terminal) {
      ::close(err);
      if (::openpty(&screen, &err, nullptr, nullptr, nullptr) != 0) err = screen = -1;
      if (screen >= 0) ::fcntl(screen, F_SETFD, FD_CLOEXEC);
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      // As from an interactive shell, whatever the test runner ignores.
      for (const int signal : {SIGINT, SIGHUP, SIGTERM}) ::signal(signal, SIG_DFL);
      if (::chdir(cwd.c_str()) != 0) ::_exit(126);
      ::dup2(out, 1);
      ::dup2(err, 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(err);
    ::close(out);
    if (screen >= 0) {
      // The screen is read until the terminal hangs up with the child's end.
      screenReader_ = std::thread([this, screen] {
        char buffer[4096];
        for (;;) {
          const ssize_t n = ::read(screen, buffer, sizeof buffer);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) break;
          std::lock_guard lock(screenMutex_);
          screen_.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(screen);
      });
    }
  }
  ~Recorder() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    if (screenReader_.joinable()) screenReader_.join();
    if (outputPipe_ >= 0) ::close(outputPipe_);
  }
  int OutputPipe() const { return outputPipe_; }
  // What the terminal received so far.
  std::string Screen() const {
    std::lock_guard lock(screenMutex_);
    return screen_;
  }

  // Only while it runs: once reaped, its number may be another's (and -1
  // would signal every process).
  void Signal(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
  }
  // True while the recorder has the file `path` open.
  bool HoldsOpen(const std::string& path) const {
    std::error_code error;
    const fs::path wanted = fs::canonical(path, error);
    if (error || pid_ <= 0) return false;
    for (const auto& entry :
         fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", error)) {
      std::error_code linkError;
      if (fs::read_symlink(entry.path(), linkError) == wanted) return true;
    }
    return false;
  }
  // The exit status once it has ended; -1 for a process that a signal
  // ended or that did not end within the hang guard.
  int Wait(std::chrono::seconds limit = 120s) {
    if (pid_ > 0 && !Eventually([&] { return Ended(); }, limit)) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
      status_ = -1;
    }
    // The terminal hangs up with the child gone: its screen is complete.
    if (screenReader_.joinable()) screenReader_.join();
    return status_;
  }
  std::string Errors() const { return ReadWholeFile(err_); }
  std::string Output() const { return ReadWholeFile(out_); }
  bool Says(const std::string& text) const { return Errors().find(text) != std::string::npos; }
  // Waits until standard error holds `text`; not beyond the child's end,
  // after which nothing more comes.
  bool WaitFor(const std::string& text) {
    Eventually([&] { return Says(text) || Ended(); });
    return Says(text);
  }

 private:
  // Whether the child has ended; its status is kept when it has.
  bool Ended() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
  }

  std::string err_;
  std::string out_;
  pid_t pid_ = -1;
  int status_ = -1;
  int outputPipe_ = -1;
  // Guards screen_, which the reader thread appends to while the test reads it.
  mutable std::mutex screenMutex_;
  std::string screen_;
  std::thread screenReader_;
};

// One line of the index: a data line has an offset, a count and a time, and leaves `event` empty;
// an event line adds the event's name and perhaps some detail.
struct IndexLine {
  uint64_t offset = 0;
  uint64_t count = 0;
  std::string time;
  std::string event;
  std::string detail;
};

std::vector<IndexLine> ReadIndex(const std::string& path) {
  std::vector<IndexLine> lines;
  std::istringstream in(ReadWholeFile(path));
  std::string text;
  while (std::getline(in, text)) {
    std::istringstream fields(text);
    IndexLine line;
    // On a data line the read of `event` finds nothing and fails the stream, so getline leaves
    // `detail` empty too. On an event line getline takes the whole rest, spaces included, such as
    // a port name followed by "115200 8N1".
    fields >> line.offset >> line.count >> line.time >> line.event;
    std::getline(fields >> std::ws, line.detail);
    lines.push_back(line);
  }
  return lines;
}

// Data lines follow each other without gap within one file.
void ExpectContiguous(const std::vector<IndexLine>& index, uint64_t total) {
  uint64_t next = 0;
  uint64_t sum = 0;
  for (const IndexLine& line : index) {
    // Offsets count within one file, so they start again at 0 with each part. Without parts,
    // counts of 100 and 50 must stand at offsets 0 and 100 and add up to a total of 150.
    if (line.event == "part") next = 0;
    if (!line.event.empty()) continue;
    EXPECT_EQ(line.offset, next);
    EXPECT_GT(line.count, 0u);
    next = line.offset + line.count;
    sum += line.count;
  }
  EXPECT_EQ(sum, total);
}

// Keeps the events in file order, repeats included, so one comparison checks both which events
// came and their sequence.
std::vector<std::string> Events(const std::vector<IndexLine>& index) {
  std::vector<std::string> events;
  for (const IndexLine& line : index) {
    if (!line.event.empty()) events.push_back(line.event);
  }
  return events;
}

// Reads a FIFO from a thread of its own until its writer has closed it, or
// until the reader is destroyed.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path) {
    // Opened without a writer: the recorder's open finds a reader.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    thread_ = std::thread([this] {
      char buffer[65536];
      while (!stop_) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0) continue;
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
          std::lock_guard lock(mutex_);
          read_.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 && (ready.revents & POLLHUP) != 0) {
          closed_ = true;
          break;
        }
      }
    });
  }
  ~FifoReader() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  std::string Read() const {
    std::lock_guard lock(mutex_);
    return read_;
  }
  // The writer has closed its end.
  bool Closed() const { return closed_; }

 private:
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> closed_{false};
  mutable std::mutex mutex_;
  std::string read_;
  std::thread thread_;
};

class RecorderEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/dev", W_OK) != 0) GTEST_SKIP() << "the port links need a writable /dev (root)";
    folder_ = temp_ / "files";
    logs_ = temp_ / "logs";
    fs::create_directories(folder_);
    fs::create_directories(logs_);
  }
  void TearDown() override {
    ports_.clear();
    if (!folder_.empty()) ::umount2((folder_ + "/disk").c_str(), MNT_DETACH);
  }

  // A new virtual port; its name in /dev is returned.
  std::string NewPort() {
    static int serial = 0;
    const std::string name = "ttyRec" + std::to_string(::getpid()) + "x" + std::to_string(++serial);
    ports_.push_back(MakePort(name));
    if (!ports_.back()->Ready()) {
      ADD_FAILURE() << "socat could not make the virtual port";
    }
    return name;
  }
  VirtualPort& Port(std::size_t i = 0) { return *ports_.at(i); }
  // The port `name` in /dev, its far end among the logs.
  std::unique_ptr<VirtualPort> MakePort(const std::string& name) const {
    return std::make_unique<VirtualPort>("/dev/" + name, logs_ + "/far-" + name,
                                         logs_ + "/socat-" + name + ".log");
  }
  // Plugs port `i` in again under the same names; the old one goes first,
  // as it takes its links with it.
  void Replug(std::size_t i, const std::string& name) {
    ports_.at(i).reset();
    ports_.at(i) = MakePort(name);
  }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  // Start a recorder in the test's folder.
  std::unique_ptr<Recorder> Record(const std::vector<std::string>& args,
                                   const std::string& cwd = {}, ErrorsTo errorsTo = ErrorsTo::kFile,
                                   bool outputToPipe = false) {
    return std::make_unique<Recorder>(args, cwd.empty() ? folder_ : cwd, logs_, errorsTo,
                                      outputToPipe);
  }

  test_support::TempFolder temp_;
  std::string folder_;  // the recorders' files, and nothing else
  std::string logs_;    // what they print, and the far ends
  std::vector<std::unique_ptr<VirtualPort>> ports_;
};

TEST_F(RecorderEndToEnd, SixtyFourMebibytesOfRandomBytesArriveUnchangedWithAnIndex) {
  const std::string port = NewPort();
  const std::string data = RandomBytes(64u << 20, 1);
  auto recorder = Record({"--timestamps", "idx.txt", port, "cap.bin"});
  // Nothing is sent before the recorder reports that it is recording, so a missing first byte
  // cannot be blamed on a port that was not open yet.
  ASSERT_TRUE(recorder->WaitFor("recording " + port)) << recorder->Errors();
  Feeder feeder(Port().FarPath());
  feeder.Send(data);
  // The signal ends the recording, so it must wait until the whole stream is in the file; sent
  // earlier, it would leave only a beginning to compare.
  ASSERT_TRUE(Eventually([&] { return FileSize(Path("cap.bin")) >= data.size(); }));
  recorder->Signal(SIGINT);
  EXPECT_EQ(recorder->Wait(), 0) << recorder->Errors();
  // Compared inside EXPECT_TRUE, as EXPECT_EQ would try to print the contents on a mismatch.
  EXPECT_TRUE(ReadWholeFile(Path("cap.bin")) == data) << "the capture differs from what was sent";
  const auto index = ReadIndex(Path("idx.txt"));
  ExpectContiguous(index, data.size());
  EXPECT_EQ(Events(index), (std::vector<std::string>{"opened", "stopped"}));
  // No line settings were given, so these are the recorder's defaults.
  EXPECT_EQ(index.front().detail, port + " 115200 8N1");
  // In a sanitizer build a report may appear on standard error although the exit status is 0; this
  // makes it fail the test.
  EXPECT_EQ(recorder->Errors().find("Sanitizer"), std::string::npos) << recorder->Errors();
}

TEST_F(RecorderEndToEnd, TwoPortsAtOnceOneByALinkAppendedOneInANewFolder) {
  const std::string a = NewPort();
  const std::string b = NewPort();
  // A stable name of its own for the first, as /dev/serial/by-id gives one.
  const std::string link = logs_ + "/by-id-" + a;
  fs::create_symlink("/dev/" + a, link);
  std::ofstream(Path("a.bin")) << "head";
  const std::string dataA = RandomBytes(4u << 20, 2);
  const std::string dataB = RandomBytes(3u << 20, 3);
  auto recorder = Record(
      {"--append", "--mkdir", "--baud", "9600", link + "=a.bin", "/dev/" + b + "=new/b.bin"});
  ASSERT_TRUE(recorder->WaitFor("recording " + b)) << recorder->Errors();
  Feeder feedA(Port(0).FarPath());
  Feeder feedB(Port(1).FarPath());
  feedA.Send(dataA);
  feedB.Send(dataB);
  ASSERT_TRUE(Eventually([&] {
    return FileSize(Path("a.bin")) >= dataA.size() + 4 &&
           FileSize(Path("new/b.bin")) >= dataB.size();
  }));
  recorder->Signal(SIGTERM);
  EXPECT_EQ(recorder->Wait(), 0) << recorder->Errors();
  EXPECT_TRUE(ReadWholeFile(Path("a.bin")) == "head" + dataA);
  EXPECT_TRUE(ReadWholeFile(Path("new/b.bin")) == dataB);
}

// A recording that runs for days passes 2 GiB (at 115200 Bd after about two
// days): a sparse file just short of it, appended to, takes the bytes on
// across the mark, as on a board whose C library defaults to 32-bit offsets.
TEST_F(RecorderEndToEnd, AnAppendedRecordingGoesOnPastTwoGibibytes) {
  const std::string port = NewPort();
  const long long start = (2ll << 30) - 1000;
  { std::ofstream(Path("cap.bin")) << ""; }
  fs::resize_file(Path("cap.bin"), static_cast<std::uintmax_t>(start));
  const std::string data = RandomBytes(256u << 10, 11);
  auto recorder = Record({"--append", "-t", "idx.txt", port, "cap.bin"});
  ASSERT_TRUE(recorder->WaitFor("recording " + port)) << recorder->Errors();
  Feeder feeder(Port().FarPath());
  feeder.Send(data);
  const long long end = start + static_cast<long long>(data.size());
  ASSERT_TRUE(Eventually([&] { return test_support::FileSize(Path("cap.bin")) >= end; }));
  recorder->Signal(SIGINT);
  EXPECT_EQ(recorder->Wait(), 0) << recorder->Errors();
  EXPECT_EQ(test_support::FileSize(Path("cap.bin")), end);
  std::ifstream in(Path("cap.bin"), std::ios::binary);
  in.seekg(start);
  std::string tail(data.size(), '\0');
  in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  EXPECT_TRUE(in && tail == data) << "the bytes past 2 GiB differ from what was sent";
  const auto index = ReadIndex(Path("idx.txt"));
  ASSERT_FALSE(index.empty());
  EXPECT_EQ(index.back().event, "stopped");
  EXPECT_EQ(static_cast<long long>(index.back().offset), end);
}

TEST_F(RecorderEndToEnd, AnUnpluggedPortIsWaitedForAndTheIndexNamesTheGap) {
  const std::string port = NewPort();
  const std::string before = RandomBytes(1u << 20, 4);
  const std::string after = RandomBytes(1u << 20, 5);
  auto recorder = Record({"--reconnect", "-t", "idx.txt", port, "cap.bin"});
  ASSERT_TRUE(recorder->WaitFor("recording " + port)) << recorder->Errors();
  {
    Feeder feeder(Port().FarPath());
    feeder.Send(before);
    ASSERT_TRUE(Eventually([&] { return FileSize(Path("cap.bin")) >= before.size(); }));
  }
  Port().Kill();
  ASSERT_TRUE(recorder->WaitFor("unplugged")) << recorder->Errors();
  Replug(0, port);
  ASSERT_TRUE(Port().Ready());
  ASSERT_TRUE(recorder->WaitFor("reconnected")) << recorder->Errors();
  Feeder feeder(Port().FarPath());
  feeder.Send(after);
  ASSERT_TRUE(
      Eventually([&] { return FileSize(Path("cap.bin")) >= before.size() + after.size(); }));
  recorder->Signal(SIGINT);
  EXPECT_EQ(recorder->Wait(), 0) << recorder->Errors();

  EXPECT_TRUE(ReadWholeFile(Path("cap.bin")) == before + after);
  const auto index = ReadIndex(Path("idx.txt"));
  ExpectContiguous(index, before.size() + after.size());
  EXPECT_EQ(Events(index),
            (std::vector<std::string>{"opened", "unplugged", "reconnected", "stopped"}));
  for (const IndexLine& line : index) {
    if (line.event == "unplugged" || line.event == "reconnected") {
      EXPECT_EQ(line.offset, before.size());
    }
  }
}

TEST_F(RecorderEndToEnd, APortMissingAtTheStartIsWaitedForWithReconnect) {
  static int serial = 0;
  const std::string name =
      "ttyRecLate" + std::to_string(::getpid()) + "x" + std::to_string(++serial);
  auto recorder = Record({"--reconnect", "-t", "idx.txt", name, "cap.bin"});
  ASSERT_TRUE(recorder->WaitFor(name + ": not there yet; waiting for it")) << recorder->Errors();
  ports_.push_back(MakePort(name));
  ASSERT_TRUE(Port().Ready());
  ASSERT_TRUE(recorder->WaitFor(name + ": there now; recording")) << recorder->Errors();
  const std::string data = RandomBytes(100000, 40);
  Feeder feeder(Port().FarPath());
  feeder.Send(data);
  ASSERT_TRUE(Eventually([&] { return FileSize(Path("cap.bin")) >= data.size(); }));
  recorder->Signal(SIGTERM);
  EXPECT_EQ(recorder->Wait(), 0) << recorder->Errors();
  EXPECT_TRUE(ReadWholeFile(Path("cap.bin")) == data);
  const auto index = ReadIndex(Path("idx.txt"));
  ExpectContiguous(index, data.size());
  EXPECT_EQ(Events(index), (std::vector<std::string>{"waiting", "connected", "stopped"}));
}

TEST_F(RecorderEndToEnd, WithoutReconnectAnUnpluggingEndsTheRecordingAndKeepsTheFile) {
  const std::string port = NewPort();
  const std::string data = RandomBytes(256u << 10, 6);
  auto recorder = Record({port, "cap.bin"});
  ASSERT_TRUE(recorder->WaitFor("recording " + port)) << recorder->Errors();
  {
    Feeder feeder(Port().FarPath());
    feeder.Send(data);
    ASSERT_TRUE(Eventually([&] { return FileSize(Path("cap.bin")) >= data.size(); }));
  }
  Port().Kill();
  // No signal is sent: the recorder has to end by itself, and with a failure.
  EXPECT_EQ(recorder->Wait(), 1);
  EXPECT_TRUE(recorder->Says(port + ": the device has been disconnected")) << recorder->Errors();
  EXPECT_TRUE(ReadWholeFile(Path("cap.bin")) == data);
}

TEST_F(RecorderEndToEnd, ASignalMidStreamKeepsEverythingReceivedAndExitsZero) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    const std::string port = NewPort();
    // The signal's number keeps the three rounds' files apart; SIGINT, for one, writes cap2.bin
    // and idx2.txt.
    const std::string file = "cap" + std::to_string(signal) + ".bin";
    const std::string index = "idx" + std::to_string(signal) + ".txt";
    const std::string data = RandomBytes(32u << 20, 7);
    auto recorder = Record({"-t", index, port, file});
    ASSERT_TRUE(recorder->WaitFor("recording " + port)) << recorder->Errors();
    // Earlier rounds' ports are still in ports_, so this round's is the last one, not Port().
    Feeder feeder(ports_.back()->FarPath());
    feeder.Send(data);
    // One of the 32 MiB is enough to signal in the middle of the stream rather than after it.
    ASSERT_TRUE(Eventually([&] { return FileSize(Path(file)) >= (1u << 20); }));
    recorder->Signal(signal);
    EXPECT_EQ(recorder->Wait(), 0) << recorder->Errors();
    feeder.Stop();
    const std::string recorded = ReadWholeFile(Path(file));
    EXPECT_GE(recorded.size(), 1u << 20);
    // How much was received is open, but it must be the beginning of what was sent. A recording
    // longer than `data` would fail this comparison too.
    EXPECT_TRUE(data.compare(0, recorded.size(), recorded) == 0) << "not a prefix of what was sent";
    const auto lines = ReadIndex(Path(index));
    // The index must account for exactly the bytes in the file, even when the recording is cut
    // short.
    ExpectContiguous(lines, recorded.size());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().event, "stopped");
  }
}

TEST_F(RecorderEndToEnd, PartsSplitBySizeAreExactAndPutTogetherAreTheStream) {
  {
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const auto gap = test_support::LacksAnyRate(slave);
    ::close(master);
    ::close(slave);
    if (gap) GTEST_SKIP() << *gap;
  }
  const std::string port = NewPort();
  const std::string data = RandomBytes((1u << 20) + 123, 8);
  // A rate no standard table has, as the driver sets any rate.
  auto recorder =
      Record({"--baud", "12345", "--split-size", "100K", "-t", "idx.txt", port, "cap.bin"});
  ASSERT_TRUE(recorder->WaitFor("recording " + port)) << recorder->Errors();
  Feeder feeder(Port().FarPath());
  feeder.Send(data);
  const std::size_t parts = data.size() / 102400 + 1;
  char last[32];
  std::snprintf(last, sizeof last, "cap-%04zu.bin", parts);
  ASSERT_TRUE(Eventually([&] { return FileSize(Path(last)) == data.size() % 102400; }));
  recorder->Signal(SIGINT);
  EXPECT_EQ(recorder->Wait(), 0) << recorder->Errors();
  std::string joined;
  for (std::size_t i = 1; i <= parts; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "cap-%04zu.bin", i);
    const std::string part = ReadWholeFile(Path(name));
    if (i < parts) {
      EXPECT_EQ(part.size(), 102400u) << name;
    }
    joined += part;
  }
  EXPECT_FALSE(fs::exists(Path("cap.bin")));
  EXPECT_TRUE(joined == data);
  const auto index = ReadIndex(Path("idx.txt"));
  ExpectContiguous(index, data.size());
  ASSERT_FALSE(index.empty());
  EXPECT_EQ(index.front().detail, port + " 12345 8N1");
}

TEST_F(RecorderEndToEnd, PartsSplitByTimeAreNamedByThePatternAndPutTogetherAreTheStream) {
  const std::string port = NewPort();
  auto recorder = Record({"--split-every", "1s", "-t", "idx.txt", port, "t-%H%M%S.bin"});
  ASSERT_TRUE(recorder->WaitFor("recording " + port)) << recorder->Errors();
  Feeder feeder(Port().FarPath());
  std::string sent;
  const auto parts = [&] {
    std::vector<std::string> names;
    for (const IndexLine& line : ReadIndex(Path("idx.txt"))) {
      if (line.event == "part") names.push_back(line.detail);
    }
    return names;
  };
  for (int piece = 0; piece < 3; ++piece) {
    const std::string bytes = RandomBytes(50000, 10 + static_cast<unsigned>(piece));
    const std::size_t partsBefore = parts().size();
    feeder.Send(bytes);
    sent += bytes;
    ASSERT_TRUE(Eventually([&] {
      std::size_t total = 0;
      for (const std::string& name : parts()) total += FileSize(Path(name));
      return total >= sent.size();
    }));
    // The next piece goes into a later part: the boundary has closed this
    // one (the next is made when its first byte comes).
    ASSERT_GT(parts().size(), partsBefore);
    const std::string current = Path(parts().back());
    ASSERT_TRUE(Eventually([&] { return !recorder->HoldsOpen(current); }));
  }
  recorder->Signal(SIGINT);
  EXPECT_EQ(recorder->Wait(), 0) << recorder->Errors();
  std::string joined;
  const std::vector<std::string> names = parts();
  EXPECT_GE(names.size(), 3u);
  for (const std::string& name : names) {
    EXPECT_EQ(name.size(), std::string("t-HHMMSS.bin").size()) << name;
    joined += ReadWholeFile(Path(name));
  }
  EXPECT_TRUE(joined == sent);
}

TEST_F(RecorderEndToEnd, ByteLimitAndDurationEndTheRecordingByThemselves) {
  const std::string port = NewPort();
  const std::string data = RandomBytes(50000, 20);
  {
    auto recorder = Record({"--bytes", "10000", port, "limited.bin"});
    ASSERT_TRUE(recorder->WaitFor("recording " + port)) << recorder->Errors();
    Feeder feeder(Port().FarPath());
    feeder.Send(data);
    // No signal here either: the limit of 10000 out of 50000 bytes has to end the run, with the
    // file cut exactly there.
    EXPECT_EQ(recorder->Wait(), 0) << recorder->Errors();
    EXPECT_TRUE(ReadWholeFile(Path("limited.bin")) == data.substr(0, 10000));
  }
  // With -q nothing may be printed, so there is no message to wait for; the test just waits for
  // the end after the one second.
  auto timed = Record({"--duration", "1s", "-q", port, "timed.bin"});
  EXPECT_EQ(timed->Wait(), 0) << timed->Errors();
  EXPECT_TRUE(fs::exists(Path("timed.bin")));
  EXPECT_EQ(timed->Errors(), "");
}

TEST_F(RecorderEndToEnd, RefusalsSayWhyWithTheirExitStatusAndTouchNothing) {
  const std::string port = NewPort();
  const std::string busyPort = NewPort();
  std::ofstream(Path("exists.bin")) << "keep";
  auto holder = Record({busyPort, "held.bin"});
  ASSERT_TRUE(holder->WaitFor("recording " + busyPort)) << holder->Errors();

  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{port, "../exists.bin"}, 4, "../exists.bin exists (use --append or --overwrite)"},
      {{port, "missing/x.bin"}, 4, "folder missing does not exist (use --mkdir)"},
      {{"-t", "../exists.bin", port, "x.bin"},
       4,
       "../exists.bin exists (use --append or --overwrite)"},
      {{busyPort, "x.bin"}, 3, busyPort + ": busy: another program holds the port"},
      {{"ttyTessrinNoSuchPort", "x.bin"}, 3, "ttyTessrinNoSuchPort: no such port"},
      {{"--baud", "fast", port, "x.bin"}, 2, "tessrin-record: invalid baud rate 'fast'"},
      {{"--parity", "n", port, "x.bin"}, 2, "invalid value 'n' for --parity"},
      {{port}, 2, "expected PORT FILE or PORT=FILE pairs"},
      // Told from the node before it is opened for reading and writing.
      {{"/dev/ptmx", "x.bin"}, 3, "ptmx is the pseudo-terminal multiplexer, not a serial port"},
      {{"/dev/null", "x.bin"}, 3, "null is not a serial port (a mem device)"},
      // A name that would break the line is shown quoted, on one line.
      {{"ttyNo\nSuch", "x.bin"}, 3, "'ttyNo\\nSuch': no such port"},
  };
  const std::string run = Path("run");
  fs::create_directories(run);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto recorder = Record(c.args, run);
    EXPECT_EQ(recorder->Wait(), c.status);
    const std::string errors = recorder->Errors();
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_TRUE(fs::is_empty(run)) << "the refused run left a file behind";
    fs::remove_all(run);
    fs::create_directories(run);
  }
  EXPECT_EQ(ReadWholeFile(Path("exists.bin")), "keep");
  holder->Signal(SIGINT);
  EXPECT_EQ(holder->Wait(), 0);
}

TEST_F(RecorderEndToEnd, AFullDiskEndsTheRecordingClearlyAndKeepsWhatWasWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting the small disk needs root";
  fs::create_directories(Path("disk"));
  if (::mount("tmpfs", Path("disk").c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  }
  const std::string port = NewPort();
  const std::string data = RandomBytes(1u << 20, 30);
  auto recorder = Record({port, "disk/cap.bin"});
  ASSERT_TRUE(recorder->WaitFor("recording " + port)) << recorder->Errors();
  Feeder feeder(Port().FarPath());
  feeder.Send(data);
  EXPECT_EQ(recorder->Wait(), 1);
  feeder.Stop();
  EXPECT_TRUE(recorder->Says("disk/cap.bin: ")) << recorder->Errors();
  EXPECT_TRUE(recorder->Says("No space left on device") || recorder->Says("(full?)"))
      << recorder->Errors();
  const std::string kept = ReadWholeFile(Path("disk/cap.bin"));
  EXPECT_GT(kept.size(), 0u);
  EXPECT_TRUE(data.compare(0, kept.size(), kept) == 0) << "what was kept is not what came";
}

// The capture file deleted, or another file put under its name, while
// recording: what comes next would be lost with it, so the recording ends
// with a failure that says so, and the other file is left as it is.
TEST_F(RecorderEndToEnd, ACaptureFileDeletedOrReplacedMidStreamEndsTheRecording) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "deleted");
    const std::string port = NewPort();
    const std::string file = replaced ? "replaced.bin" : "deleted.bin";
    const std::string before = RandomBytes(256u << 10, 60);
    auto recorder = Record({port, file});
    ASSERT_TRUE(recorder->WaitFor("recording " + port)) << recorder->Errors();
    Feeder feeder(ports_.back()->FarPath());
    feeder.Send(before);
    ASSERT_TRUE(Eventually([&] { return FileSize(Path(file)) >= before.size(); }));
    if (replaced) {
      std::ofstream(Path("other.bin")) << "other";
      fs::rename(Path("other.bin"), Path(file));
    } else {
      fs::remove(Path(file));
    }
    feeder.Send(RandomBytes(256u << 10, 61));
    EXPECT_EQ(recorder->Wait(), 1) << recorder->Errors();
    feeder.Stop();
    EXPECT_TRUE(recorder->Says(file +
                               ": the capture file was deleted or replaced; the recording of " +
                               port + " has ended after "))
        << recorder->Errors();
    EXPECT_FALSE(recorder->Says("in the file")) << recorder->Errors();
    if (replaced) {
      EXPECT_EQ(ReadWholeFile(Path(file)), "other");
    } else {
      EXPECT_FALSE(fs::exists(Path(file)));
    }
  }
}

// Bytes in the pipe or FIFO `fd` that nobody has read yet.
std::size_t Queued(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t SizeOf(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

// The capture file loses its name (deleted, or another file renamed over
// it) between two arrivals, or while the recorder handles one: held in the
// write of that arrival's index line, into a FIFO left full until the change
// is made. The arrival after the change finds it before it is written: the
// file that lost its name holds exactly what came before, and the recording
// ends with the failure that says so and counts those bytes.
TEST_F(RecorderEndToEnd, AFileThatLostItsNameTakesNothingAfterTheChange) {
  struct Case {
    const char* name;
    bool replace;
    bool duringArrival;
  };
  const Case cases[] = {{"deleted between arrivals", false, false},
                        {"renamed over between arrivals", true, false},
                        {"deleted during an arrival", false, true},
                        {"renamed over during an arrival", true, true}};
  uint64_t seed = 140;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string port = NewPort();
    const std::string file = "cap" + std::to_string(seed) + ".bin";
    const std::string fifo = Path("idx" + std::to_string(seed) + ".fifo");
    std::vector<std::string> args = {port, file};
    int index = -1;  // the test's end of the index FIFO
    if (c.duringArrival) {
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
      index = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(index, 0);
      ::fcntl(index, F_SETPIPE_SZ, 4096);  // one page: a few lines fill it
      args = {"-t", fifo, port, file};
    }
    auto recorder = Record(args);
    ASSERT_TRUE(recorder->WaitFor("recording " + port)) << recorder->Errors();
    // The file as it is now, to be read after it has lost its name.
    const int kept = ::open(Path(file).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(kept, 0);
    Feeder feeder(ports_.back()->FarPath());
    const std::string before = RandomBytes(4096, seed++);
    if (c.duringArrival) {
      // The "opened" line is in; the rest of the pipe is filled but for less
      // room than any line takes, so the first arrival's line has to wait.
      ASSERT_TRUE(Eventually([&] { return Queued(index) > 0; }));
      const int filler = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(filler, 0);
      const auto size = static_cast<std::size_t>(::fcntl(index, F_GETPIPE_SZ));
      const std::string fill(size - Queued(index) - 16, '#');
      ASSERT_EQ(::write(filler, fill.data(), fill.size()), static_cast<ssize_t>(fill.size()));
      ::close(filler);
      feeder.Send(before);
      // Written: the recorder now waits in that arrival's index line.
      ASSERT_TRUE(Eventually([&] { return SizeOf(kept) > 0; }));
    } else {
      feeder.Send(before);
      ASSERT_TRUE(Eventually([&] { return SizeOf(kept) >= before.size(); }));
    }
    const std::size_t written = SizeOf(kept);
    if (c.replace) {
      std::ofstream(Path("other.bin")) << "other";
      fs::rename(Path("other.bin"), Path(file));
    } else {
      fs::remove(Path(file));
    }
    feeder.Send(RandomBytes(64u << 10, seed++));
    std::atomic<bool> ended{false};
    std::thread drain;
    if (c.duringArrival) {
      drain = std::thread([&] {
        char buffer[4096];
        while (!ended) {
          pollfd ready{index, POLLIN, 0};
          if (::poll(&ready, 1, 50) > 0 && ::read(index, buffer, sizeof buffer) <= 0 &&
              (ready.revents & POLLHUP) != 0)
            break;
        }
      });
    }
    EXPECT_EQ(recorder->Wait(), 1) << recorder->Errors();
    ended = true;
    if (drain.joinable()) drain.join();
    feeder.Stop();
    EXPECT_TRUE(recorder->Says(file + ": the capture file was deleted or replaced; the recording of " +
                               port + " has ended after " + std::to_string(written) + " bytes"))
        << recorder->Errors();
    std::string kept_bytes(SizeOf(kept), '\0');
    ASSERT_EQ(::pread(kept, kept_bytes.data(), kept_bytes.size(), 0),
              static_cast<ssize_t>(kept_bytes.size()));
    ::close(kept);
    EXPECT_EQ(kept_bytes.size(), written) << "bytes went into the file after it lost its name";
    EXPECT_TRUE(kept_bytes == before.substr(0, kept_bytes.size()));
    if (index >= 0) ::close(index);
    if (c.replace) {
      EXPECT_EQ(ReadWholeFile(Path(file)), "other");
    } else {
      EXPECT_FALSE(fs::exists(Path(file)));
    }
  }
}

TEST_F(RecorderEndToEnd, OnATerminalAProgressLineIsRedrawnInPlace) {
  const std::string port = NewPort();
  auto recorder = Record({port, "cap.bin"}, {}, ErrorsTo::kTerminal);
  ASSERT_TRUE(Eventually([&] {
    return recorder->Screen().find("recording " + port) != std::string::npos;
  })) << recorder->Screen();
  Feeder feeder(Port().FarPath());
  feeder.Send(RandomBytes(100000, 50));
  ASSERT_TRUE(Eventually([&] { return FileSize(Path("cap.bin")) >= 100000; }));
  // A line that starts over at its beginning, with the count, a rate and the time.
  const std::string line = "\r\033[K" + port + " 97.7 KiB ";
  ASSERT_TRUE(Eventually([&] { return recorder->Screen().find(line) != std::string::npos; }))
      << recorder->Screen();
  recorder->Signal(SIGINT);
  EXPECT_EQ(recorder->Wait(), 0);
  const std::string screen = recorder->Screen();
  const std::size_t at = screen.rfind(line);
  EXPECT_NE(screen.find("B/s  00:00:0", at), std::string::npos) << screen;
  // The line is ended before the program is.
  EXPECT_EQ(screen.back(), '\n') << screen;
}

TEST_F(RecorderEndToEnd, TheListNamesAVirtualPortWithItsTerminal) {
  const std::string port = NewPort();
  auto recorder = Record({"--list"});
  EXPECT_EQ(recorder->Wait(), 0) << recorder->Errors();
  // Searched for within the output, as the machine may have other ports to list. The path shown is
  // the terminal behind the link, not the name in /dev.
  EXPECT_NE(recorder->Output().find(port + "  /dev/pts/"), std::string::npos) << recorder->Output();
}

// Two names of one file: a relative index beside an absolute FILE, an index
// that is a link or a hard link to the capture, two ports into one file.
// Index lines or another port's bytes would land in the capture: refused
// before anything is written, and the file keeps what it held.
TEST_F(RecorderEndToEnd, TwoNamesOfOneFileAreRefusedBeforeAnythingIsWritten) {
  const std::string a = NewPort();
  const std::string b = NewPort();
  const std::string capture = Path("cap.bin");
  fs::create_symlink(capture, Path("idx-link"));
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"relative index, absolute FILE", {"--append", "-t", "./cap.bin", a, capture}},
      {"index a link to FILE", {"--append", "-t", "idx-link", a, "cap.bin"}},
      {"index a hard link to FILE", {"--append", "-t", "idx-hard", a, "cap.bin"}},
      {"two ports into one file", {"--append", a + "=cap.bin", b + "=./cap.bin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(test_support::WriteWholeFile(capture, "keep"));
    fs::remove(Path("idx-hard"));
    fs::create_hard_link(capture, Path("idx-hard"));
    auto recorder = Record(c.args);
    EXPECT_EQ(recorder->Wait(), 4) << recorder->Errors();
    EXPECT_TRUE(recorder->Says(" are one file") || recorder->Says(" is the same file as "))
        << recorder->Errors();
    EXPECT_EQ(ReadWholeFile(capture), "keep");
  }
}

// A FIFO is written as it is: with its reader there the recording streams
// into it (a live consumer); without one it is refused at once instead of
// blocking in the open, where no signal reaches.
TEST_F(RecorderEndToEnd, AFifoAsFileIsALiveConsumerAndOneWithoutAReaderIsRefused) {
  const std::string port = NewPort();
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
  for (const char* mode : {"--append", "--overwrite"}) {
    SCOPED_TRACE(mode);
    auto alone = Record({mode, port, "fifo"});
    EXPECT_EQ(alone->Wait(), 4) << alone->Errors();
    EXPECT_TRUE(alone->Says("fifo is a FIFO that nobody reads")) << alone->Errors();
  }
  FifoReader reader(Path("fifo"));
  ASSERT_TRUE(reader.Ok());
  const std::string data = RandomBytes(1u << 20, 70);
  auto recorder = Record({port, "fifo"});
  ASSERT_TRUE(recorder->WaitFor("recording " + port)) << recorder->Errors();
  Feeder feeder(Port().FarPath());
  feeder.Send(data);
  ASSERT_TRUE(Eventually([&] { return reader.Read().size() >= data.size(); }));
  recorder->Signal(SIGTERM);
  EXPECT_EQ(recorder->Wait(), 0) << recorder->Errors();
  EXPECT_TRUE(Eventually([&] { return reader.Closed(); }));
  EXPECT_TRUE(reader.Read() == data);
}

// A FIFO whose reader stays but reads nothing: once the pipe is full the
// recorder's write cannot go on, and a signal still ends the run. What the
// reader did not take is not written; the index tells exactly what the
// pipe holds, and the run ends as a stop.
TEST_F(RecorderEndToEnd, AFifoWhoseReaderStopsReadingStillEndsOnASignal) {
  const std::string port = NewPort();
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
  const int reader = ::open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  auto recorder = Record({"--timestamps", "idx.txt", port, "fifo"});
  ASSERT_TRUE(recorder->WaitFor("recording " + port)) << recorder->Errors();
  constexpr std::size_t kEndless = std::numeric_limits<std::size_t>::max() / 2;
  Feeder feeder(Port().FarPath());
  feeder.SendStream(kEndless, 90);
  // Full: a writer of its own finds no room (a look, not a wait). Closed
  // again before the recorder ends, which leaves the reader at the end.
  const int probe = ::open(Path("fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  const auto full = [&] {
    pollfd room{probe, POLLOUT, 0};
    return ::poll(&room, 1, 0) == 0;
  };
  const bool filled = Eventually(full);
  ::close(probe);
  ASSERT_TRUE(filled);
  recorder->Signal(SIGTERM);
  EXPECT_EQ(recorder->Wait(), 0) << recorder->Errors();
  EXPECT_LT(feeder.Sent(), kEndless) << "the feed had stopped";
  feeder.Stop();
  std::string delivered;
  char buffer[65536];
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) {
    delivered.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(reader);
  EXPECT_GT(delivered.size(), 0u);
  EXPECT_TRUE(delivered == RandomBytes(delivered.size(), 90)) << "the pipe holds what was not sent";
  const auto index = ReadIndex(Path("idx.txt"));
  ExpectContiguous(index, delivered.size());
  ASSERT_FALSE(Events(index).empty());
  EXPECT_EQ(Events(index).back(), "stopped");
}

// A write that blocks (a FIFO whose reader pauses) does not stop the line
// being read: the whole feed, far more than the pipe, the pty and socat
// hold, goes out while the pipe stays full, and once the reader goes on
// every byte comes out in order.
TEST_F(RecorderEndToEnd, ABlockedWriteLeavesTheLineReadAndEveryByteComesInOrder) {
  const std::string port = NewPort();
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
  const int reader = ::open(Path("fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  auto recorder = Record({port, "fifo"});
  ASSERT_TRUE(recorder->WaitFor("recording " + port)) << recorder->Errors();
  const std::string data = RandomBytes(768u << 10, 130);
  Feeder feeder(Port().FarPath());
  feeder.Send(data);
  ASSERT_TRUE(feeder.WaitSent(120s)) << "the line was left unread during the write";
  const int probe = ::open(Path("fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  pollfd room{probe, POLLOUT, 0};
  EXPECT_EQ(::poll(&room, 1, 0), 0) << "the pipe was not full: no write was blocked";
  ::close(probe);
  std::string delivered;
  char buffer[65536];
  while (delivered.size() < data.size()) {
    pollfd ready{reader, POLLIN, 0};
    ASSERT_GT(::poll(&ready, 1, 120'000), 0) << delivered.size() << " of " << data.size();
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    if (n > 0) delivered.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(reader);
  EXPECT_TRUE(delivered == data);
  recorder->Signal(SIGTERM);
  EXPECT_EQ(recorder->Wait(), 0) << recorder->Errors();
}

// Under a feed that never pauses, a part of 4 KiB after another: the end of
// --duration and a signal each end the recording while the feed goes on,
// and the parts put together are a prefix of what was sent.
TEST_F(RecorderEndToEnd, SplittingUnderASteadyFeedStillEndsAtTheDurationOrASignal) {
  for (const bool bySignal : {false, true}) {
    SCOPED_TRACE(bySignal ? "SIGTERM" : "--duration");
    const std::string port = NewPort();
    const std::string folder = Path(bySignal ? "signal" : "duration");
    fs::create_directories(folder);
    std::vector<std::string> args = {"--split-size", "4K", port, "part.bin"};
    if (!bySignal) args.insert(args.begin(), {"--duration", "2s"});
    auto recorder = Record(args, folder);
    ASSERT_TRUE(recorder->WaitFor("recording " + port)) << recorder->Errors();
    constexpr std::size_t kEndless = std::numeric_limits<std::size_t>::max() / 2;
    Feeder feeder(ports_.back()->FarPath());
    feeder.SendStream(kEndless, 80);
    ASSERT_TRUE(Eventually([&] { return fs::exists(folder + "/part-0010.bin"); }));
    if (bySignal) recorder->Signal(SIGTERM);
    EXPECT_EQ(recorder->Wait(), 0) << recorder->Errors();
    EXPECT_LT(feeder.Sent(), kEndless) << "the feed had stopped";
    feeder.Stop();
    std::string joined;
    for (int i = 1;; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/part-%04d.bin", i);
      if (!fs::exists(folder + name)) break;
      joined += ReadWholeFile(folder + name);
    }
    EXPECT_GE(joined.size(), 10u * 4096);
    EXPECT_TRUE(joined == RandomBytes(joined.size(), 80)) << "the parts are not what was sent";
  }
}

// Standard error into a pipe whose reader has gone: every notice fails,
// and the recording goes on across an unplugging as if they had been read.
TEST_F(RecorderEndToEnd, AClosedStandardErrorDoesNotEndAReconnectingRecording) {
  const std::string port = NewPort();
  const std::string before = RandomBytes(256u << 10, 90);
  const std::string after = RandomBytes(256u << 10, 91);
  auto recorder =
      Record({"--reconnect", "-t", "idx.txt", port, "cap.bin"}, {}, ErrorsTo::kGonePipe);
  const auto indexHas = [&](const std::string& event) {
    const auto events = Events(ReadIndex(Path("idx.txt")));
    return std::find(events.begin(), events.end(), event) != events.end();
  };
  ASSERT_TRUE(Eventually([&] { return indexHas("opened"); }));
  {
    Feeder feeder(Port().FarPath());
    feeder.Send(before);
    ASSERT_TRUE(Eventually([&] { return FileSize(Path("cap.bin")) >= before.size(); }));
  }
  Port().Kill();
  ASSERT_TRUE(Eventually([&] { return indexHas("unplugged"); }));
  Replug(0, port);
  ASSERT_TRUE(Port().Ready());
  ASSERT_TRUE(Eventually([&] { return indexHas("reconnected"); }));
  Feeder feeder(Port().FarPath());
  feeder.Send(after);
  ASSERT_TRUE(
      Eventually([&] { return FileSize(Path("cap.bin")) >= before.size() + after.size(); }));
  recorder->Signal(SIGINT);
  EXPECT_EQ(recorder->Wait(), 0);
  EXPECT_TRUE(ReadWholeFile(Path("cap.bin")) == before + after);
  EXPECT_EQ(Events(ReadIndex(Path("idx.txt"))),
            (std::vector<std::string>{"opened", "unplugged", "reconnected", "stopped"}));
}

// A capture into a device and an index into a FIFO cannot be synced: that
// is no failure, and the run ends with status 0.
TEST_F(RecorderEndToEnd, TargetsThatKeepNothingToSyncEndWithStatusZero) {
  const std::string port = NewPort();
  ASSERT_EQ(::mkfifo(Path("idx.fifo").c_str(), 0644), 0);
  FifoReader index(Path("idx.fifo"));
  ASSERT_TRUE(index.Ok());
  auto recorder = Record({"--append", "-t", "idx.fifo", port, "/dev/null"});
  ASSERT_TRUE(recorder->WaitFor("recording " + port)) << recorder->Errors();
  Feeder feeder(Port().FarPath());
  feeder.Send(RandomBytes(100000, 100));
  ASSERT_TRUE(feeder.WaitSent(120s));
  // The "opened" line and a chunk's.
  ASSERT_TRUE(Eventually([&] {
    const std::string lines = index.Read();
    return std::count(lines.begin(), lines.end(), '\n') >= 2;
  }));
  recorder->Signal(SIGINT);
  EXPECT_EQ(recorder->Wait(), 0) << recorder->Errors();
  EXPECT_TRUE(Eventually([&] { return index.Closed(); }));
  EXPECT_NE(index.Read().find(" stopped\n"), std::string::npos) << index.Read();
}

// The index deleted mid-stream: what it would say is lost, so the recording
// ends with a failure that says so, as for the capture file.
TEST_F(RecorderEndToEnd, ADeletedIndexEndsTheRecording) {
  const std::string port = NewPort();
  auto recorder = Record({"-t", "idx.txt", port, "cap.bin"});
  ASSERT_TRUE(recorder->WaitFor("recording " + port)) << recorder->Errors();
  Feeder feeder(Port().FarPath());
  feeder.Send(RandomBytes(64u << 10, 110));
  ASSERT_TRUE(Eventually([&] { return ReadIndex(Path("idx.txt")).size() >= 2; }));
  fs::remove(Path("idx.txt"));
  feeder.SendStream(std::size_t{1} << 30, 111);
  EXPECT_EQ(recorder->Wait(), 1) << recorder->Errors();
  feeder.Stop();
  EXPECT_TRUE(
      recorder->Says("idx.txt: the index was deleted or replaced; the recording of " + port))
      << recorder->Errors();
}

// FILE "-" and /dev/stdout are standard output, for a pipe into another
// tool; the notices and the closing line stay on standard error.
TEST_F(RecorderEndToEnd, StandardOutputAsFileGetsTheBytesAndTheConsoleStaysApart) {
  for (const char* file : {"-", "/dev/stdout"}) {
    SCOPED_TRACE(file);
    const std::string port = NewPort();
    const std::string data = RandomBytes(512u << 10, 120);
    auto recorder = Record({port, file});
    ASSERT_TRUE(recorder->WaitFor("recording " + port)) << recorder->Errors();
    Feeder feeder(ports_.back()->FarPath());
    feeder.Send(data);
    ASSERT_TRUE(Eventually([&] { return recorder->Output().size() >= data.size(); }));
    recorder->Signal(SIGINT);
    EXPECT_EQ(recorder->Wait(), 0) << recorder->Errors();
    EXPECT_TRUE(recorder->Output() == data);
    EXPECT_TRUE(recorder->Says("recorded for 00:00:")) << recorder->Errors();
    EXPECT_TRUE(
        recorder->Says(port + ": " + std::to_string(data.size()) + " bytes into standard output"))
        << recorder->Errors();
    EXPECT_FALSE(fs::exists(Path("-")));
  }
}

// A part name that exists is passed over for the next free number, and the
// file of that name is left as it is; the parts are made only for bytes.
TEST_F(RecorderEndToEnd, SplitPartsPassOverNamesThatExistAndAreMadeOnlyForBytes) {
  const std::string port = NewPort();
  ASSERT_TRUE(test_support::WriteWholeFile(Path("cap-0002.bin"), "keep"));
  const std::string data = RandomBytes(250u << 10, 130);
  auto recorder = Record({"--split-size", "100K", "-t", "idx.txt", port, "cap.bin"});
  ASSERT_TRUE(recorder->WaitFor("recording " + port)) << recorder->Errors();
  // Nothing received, nothing made.
  EXPECT_FALSE(fs::exists(Path("cap-0001.bin")));
  Feeder feeder(Port().FarPath());
  feeder.Send(data);
  ASSERT_TRUE(Eventually([&] { return FileSize(Path("cap-0004.bin")) == 50u << 10; }));
  recorder->Signal(SIGINT);
  EXPECT_EQ(recorder->Wait(), 0) << recorder->Errors();
  EXPECT_EQ(ReadWholeFile(Path("cap-0002.bin")), "keep");
  EXPECT_TRUE(ReadWholeFile(Path("cap-0001.bin")) + ReadWholeFile(Path("cap-0003.bin")) +
                  ReadWholeFile(Path("cap-0004.bin")) ==
              data);
  EXPECT_FALSE(fs::exists(Path("cap-0005.bin")));
  EXPECT_TRUE(recorder->Says("bytes into 3 parts, cap-0001.bin to cap-0004.bin"))
      << recorder->Errors();
}

// --split-every: the first part too is made only when its first byte comes,
// so a start just before a boundary leaves no empty part.
TEST_F(RecorderEndToEnd, TheFirstPartByTimeIsMadeOnlyForItsFirstByte) {
  const std::string port = NewPort();
  auto recorder = Record({"--split-every", "2s", "-t", "idx.txt", port, "t-%H%M%S.bin"});
  ASSERT_TRUE(recorder->WaitFor("recording " + port)) << recorder->Errors();
  const auto parts = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      if (entry.path().filename().string().rfind("t-", 0) == 0)
        names.push_back(entry.path().string());
    }
    return names;
  };
  EXPECT_TRUE(parts().empty());
  Feeder feeder(Port().FarPath());
  feeder.Send("x");
  ASSERT_TRUE(Eventually([&] { return parts().size() == 1 && FileSize(parts()[0]) == 1; }));
  recorder->Signal(SIGINT);
  EXPECT_EQ(recorder->Wait(), 0) << recorder->Errors();
  for (const std::string& part : parts()) EXPECT_GT(FileSize(part), 0u) << part;
}

}  // namespace

namespace {

// A mirror in the hex form, row by row: every row holds the capture's bytes
// at its offset, and what is not shown is counted by the marked lines.
// Returns the bytes shown plus the bytes said to be left out.
uint64_t CheckHexMirror(const std::string& mirror, const std::string& data, uint64_t& leftOut) {
  std::istringstream in(mirror);
  std::string line;
  uint64_t accounted = 0;
  leftOut = 0;
  while (std::getline(in, line)) {
    if (view::IsMarkedLine(line, false)) {
      std::istringstream mark(line.substr(3));
      uint64_t count = 0;
      std::string rest;
      mark >> count;
      std::getline(mark, rest);
      EXPECT_EQ(rest, " bytes left out of the mirror") << line;
      leftOut += count;
      accounted += count;
      continue;
    }
    std::string bytes, error;
    uint64_t offset = 0;
    EXPECT_TRUE(view::ParseHexLine(line, false, bytes, offset, error)) << error << " in: " << line;
    EXPECT_EQ(offset, accounted) << line;
    EXPECT_TRUE(offset + bytes.size() <= data.size() &&
                data.compare(offset, bytes.size(), bytes) == 0)
        << line;
    accounted += bytes.size();
  }
  return accounted;
}

}  // namespace

// --show: the terminal sees the arrivals in the viewer's forms (parsed back
// by the viewer's parser), the file exactly the bytes.
TEST_F(RecorderEndToEnd, ShowMirrorsWhatArrivesInTheViewersFormsAndTheFileHasTheBytes) {
  using namespace std::string_literals;
  const std::string data =
      "a line\r\n\x1b[31mred\x1b[0m\t\x00\x7f caf\xc3\xa9 \xff\xfe \xe2\x82\n"s +
      "== not a mark\n\\x41 stays text\n"s + RandomBytes(64u << 10, 130);
  for (const char* form : {"text", "hex"}) {
    SCOPED_TRACE(form);
    const std::string port = NewPort();
    const std::string file = std::string("show-") + form + ".bin";
    auto recorder = Record({"--show", form, port, file});
    ASSERT_TRUE(recorder->WaitFor("recording " + port)) << recorder->Errors();
    Feeder feeder(ports_.back()->FarPath());
    feeder.Send(data);
    ASSERT_TRUE(Eventually([&] { return FileSize(Path(file)) >= data.size(); }));
    recorder->Signal(SIGINT);
    EXPECT_EQ(recorder->Wait(), 0) << recorder->Errors();
    EXPECT_TRUE(ReadWholeFile(Path(file)) == data);
    // The mirror's ring holds more than was sent: nothing can be left out.
    const std::string mirror = recorder->Output();
    if (std::string(form) == "text") {
      std::istringstream in(mirror);
      std::string line, bytes, error;
      while (std::getline(in, line)) {
        EXPECT_FALSE(view::IsMarkedLine(line, false)) << line;
        EXPECT_TRUE(view::ParseTextLine(line, false, bytes, error)) << error << " in: " << line;
      }
      EXPECT_TRUE(bytes == data);
      EXPECT_NE(mirror.find("caf\xc3\xa9 \\xff\\xfe"), std::string::npos);
    } else {
      uint64_t leftOut = 0;
      EXPECT_EQ(CheckHexMirror(mirror, data, leftOut), data.size());
      EXPECT_EQ(leftOut, 0u);
    }
  }
}

// When standard output carries the capture, the mirror goes to standard
// error and the capture stays exactly the bytes.
TEST_F(RecorderEndToEnd, WithStandardOutputAsFileTheMirrorGoesToStandardError) {
  using namespace std::string_literals;
  const std::string data = "first\r\n\x1b[1mbold\x00\xff\n"s;
  for (const char* file : {"-", "/dev/stdout"}) {
    SCOPED_TRACE(file);
    const std::string port = NewPort();
    auto recorder = Record({"--show", "text", port, file});
    ASSERT_TRUE(recorder->WaitFor("recording " + port)) << recorder->Errors();
    Feeder feeder(ports_.back()->FarPath());
    feeder.Send(data);
    ASSERT_TRUE(Eventually([&] { return recorder->Output().size() >= data.size(); }));
    ASSERT_TRUE(recorder->WaitFor("first\\r\\n\n\\x1b[1mbold\\x00\\xff\\n\n"))
        << recorder->Errors();
    recorder->Signal(SIGINT);
    EXPECT_EQ(recorder->Wait(), 0) << recorder->Errors();
    EXPECT_TRUE(recorder->Output() == data);
  }
}

// A mirror whose reader never reads holds nothing back: the file gets every
// byte, and the mirror, once read, marks what it left out in its place.
TEST_F(RecorderEndToEnd, AMirrorNobodyReadsHoldsBackNothingAndMarksWhatItLeftOut) {
  const std::string port = NewPort();
  // Far more than the pipe and the mirror's ring hold together.
  const std::string data = RandomBytes(8u << 20, 131);
  auto recorder = Record({"--show", "hex", port, "unread.bin"}, {}, ErrorsTo::kFile, true);
  ASSERT_TRUE(recorder->WaitFor("recording " + port)) << recorder->Errors();
  Feeder feeder(ports_.back()->FarPath());
  feeder.Send(data);
  ASSERT_TRUE(Eventually([&] { return FileSize(Path("unread.bin")) >= data.size(); }))
      << FileSize(Path("unread.bin")) << " of " << data.size();
  std::string mirror;
  std::thread reader([&] {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(recorder->OutputPipe(), buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      mirror.append(buffer, static_cast<std::size_t>(n));
    }
  });
  recorder->Signal(SIGINT);
  EXPECT_EQ(recorder->Wait(), 0) << recorder->Errors();
  reader.join();
  EXPECT_TRUE(ReadWholeFile(Path("unread.bin")) == data);
  uint64_t leftOut = 0;
  EXPECT_EQ(CheckHexMirror(mirror, data, leftOut), data.size());
  EXPECT_GT(leftOut, 0u);
  EXPECT_NE(mirror.find(" bytes left out of the mirror\n"), std::string::npos);
}
