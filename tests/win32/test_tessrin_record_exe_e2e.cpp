// tessrin-record.exe and tessrin-view.exe end to end under Wine: the
// programs as a user starts them in a console, recording from COM5 while
// this test sends into COM6 (a socat pseudo-terminal pair), ended by the
// console's Ctrl-C, by an unplugging, or waiting across one.
//
// Ctrl-C: the recorder runs in a console of its own (CREATE_NEW_CONSOLE);
// a helper, this same test program started with --send-ctrl-c PID, attaches
// to that console and raises the event there (GenerateConsoleCtrlEvent), as
// the console does when the user presses the keys. The recorder's handler
// path is the one a key press takes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win32/windows_api.h"
#include "support/end_to_end.h"
#include "support/pty_port_pair.h"

namespace {

using win32test::Await;
using win32test::ReadFileBytes;

// A file that does not exist yet counts as 0 bytes, so a poll may start before the recorder has
// created it. The size comes from the file's attributes, without opening the file the recorder is
// writing.
uint64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  // The cast must come before the shift, since the high half is only 32 bits wide. 16 MiB arrives
  // as high 0 and low 16777216; one byte past 4 GiB as high 1 and low 1.
  return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// A fixed seed gives the same bytes in each run, so a failure can be repeated. Each byte is the
// low eight bits of one draw.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  std::mt19937 random(seed);
  for (char& b : bytes) b = static_cast<char>(random());
  return bytes;
}

// The helper's side: raise Ctrl-C in the console of process `pid`. (Wine
// refuses to raise Ctrl-Break this way, for any process group.)
int SendCtrlC(DWORD pid) {
  // A process can be attached to one console at a time, so AttachConsole would fail while the
  // helper still held its own.
  FreeConsole();
  if (!AttachConsole(pid)) return 10;
  // The helper itself must outlive the event it raises.
  SetConsoleCtrlHandler(nullptr, TRUE);
  // Group 0 means every process attached to this console, the helper included, which is why it
  // ignores Ctrl-C first. The exit codes 10 and 11 tell a failed attach from a failed raise.
  const BOOL sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  FreeConsole();
  return sent ? 0 : 11;
}

// The helper is this very executable started again; main() branches on its arguments.
std::string ThisProgram() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

// One run of a program of the build with standard output and error in files.
class Program {
 public:
  // The default flag gives the program a console of its own, so a Ctrl-C raised there does not
  // reach the test. The folder is also the working directory, so bare file names in `args` resolve
  // inside it.
  Program(const std::string& exe, const std::string& args, const std::string& folder,
          const std::string& name, DWORD flags = CREATE_NEW_CONSOLE)
      : out_(folder + "\\" + name + ".out"), err_(folder + "\\" + name + ".err") {
    // The handles must be inheritable, and CreateProcessA must be told to inherit (its TRUE
    // below), or the child would not get its redirected output.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Sharing lets the test read the output files while the child still has them open for writing;
    // Says() depends on that.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE in = CreateFileA("NUL", GENERIC_READ, share, &inherit, OPEN_EXISTING, 0, nullptr);
    const HANDLE out =
        CreateFileA(out_.c_str(), GENERIC_WRITE, share, &inherit, CREATE_ALWAYS, 0, nullptr);
    const HANDLE err =
        CreateFileA(err_.c_str(), GENERIC_WRITE, share, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    std::string command = "\"" + exe + "\" " + args;
    started_ = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr,
                              folder.c_str(), &startup, &process_);
    // The child holds inherited copies, so these can be closed at once, whether or not it started.
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
  }
  // A failed assertion can leave a test while its program still runs. TerminateProcess does not
  // wait for the end, so the wait after it lets the child's handles go before the output files are
  // deleted.
  ~Program() {
    if (!started_) return;
    if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0)
      TerminateProcess(process_.hProcess, 99);
    WaitForSingleObject(process_.hProcess, 20000);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
    DeleteFileA(out_.c_str());
    DeleteFileA(err_.c_str());
  }
  bool Started() const { return started_; }
  DWORD Id() const { return process_.dwProcessId; }
  std::string Out() const { return ReadFileBytes(out_); }
  std::string Err() const { return ReadFileBytes(err_); }
  // Reads the error file anew at each call, so Await can poll it for a message still to come.
  bool Says(const std::string& text) const { return Err().find(text) != std::string::npos; }
  // The exit status, or -1 after the hang guard.
  long Wait() {
    if (WaitForSingleObject(process_.hProcess, 120000) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<long>(code);
  }

 private:
  std::string out_, err_;
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

// SetUp leaves COM6 closed. Each test that sends opens it after the recorder has said it is
// recording, so nothing is sent before then.
class TessrinRecordExe : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!pair_.Start(why)) GTEST_SKIP() << why;
    folder_ = win32test::MakeTempFolder("tessrin-record-e2e");
    recorder_ = win32test::DosPath(TESSRIN_RECORD_EXE);
    viewer_ = win32test::DosPath(TESSRIN_VIEW_EXE);
  }
  void TearDown() override {
    ClosePeer();
    // A test's local Program objects are destroyed before TearDown runs, so their processes have
    // ended by now. RemoveDirectoryA takes only an empty folder, so each file a program creates
    // has to be registered through Path().
    for (const std::string& name : made_) DeleteFileA((folder_ + "\\" + name).c_str());
    RemoveDirectoryA(folder_.c_str());
  }

  std::string Path(const std::string& name) {
    made_.push_back(name);
    return folder_ + "\\" + name;
  }
  // `name` picks the .out and .err files, so two runs alive in one test need different names.
  std::unique_ptr<Program> Record(const std::string& args, const std::string& name = "record") {
    auto program = std::make_unique<Program>(recorder_, args, folder_, name);
    EXPECT_TRUE(program->Started()) << GetLastError();
    return program;
  }
  void OpenPeer() {
    peer_ = CreateFileA("\\\\.\\COM6", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                        nullptr);
    ASSERT_NE(peer_, INVALID_HANDLE_VALUE) << GetLastError();
  }
  void ClosePeer() {
    // The exchange makes a second call harmless: tests close the peer before an unplugging, and
    // TearDown closes it again.
    if (peer_ != INVALID_HANDLE_VALUE) CloseHandle(std::exchange(peer_, INVALID_HANDLE_VALUE));
  }
  void Send(const std::string& bytes) {
    DWORD error = 0;
    ASSERT_TRUE(win32test::SendAll(peer_, bytes, error)) << error;
  }
  // Ctrl-C in the recorder's console, raised by a helper attached to it.
  void CtrlC(const Program& program) {
    // Waiting for the helper means the event has been raised when this returns; the recorder may
    // still be stopping, so callers wait for it separately.
    Program helper(ThisProgram(), "--send-ctrl-c " + std::to_string(program.Id()), folder_,
                   "ctrl-c", CREATE_NO_WINDOW);
    ASSERT_TRUE(helper.Started()) << GetLastError();
    ASSERT_EQ(helper.Wait(), 0) << "the helper could not raise Ctrl-C";
  }

  win32test::PtyPortPair pair_;
  std::string folder_, recorder_, viewer_;
  std::vector<std::string> made_;
  HANDLE peer_ = INVALID_HANDLE_VALUE;
};

TEST_F(TessrinRecordExe, Records16MiBByteForByteAndEndsWithStatus0OnCtrlC) {
  const std::string bytes = RandomBytes(16u << 20, 26);
  const std::string capture = Path("capture.bin");
  const std::string index = Path("capture.idx");
  auto recorder = Record("--baud 115200 --timestamps capture.idx COM5 capture.bin");
  ASSERT_TRUE(Await([&] { return recorder->Says("recording COM5; Ctrl-C stops"); }))
      << recorder->Err();
  OpenPeer();
  Send(bytes);
  // Ctrl-C goes out only once every byte is in the file; stopping earlier could cut the recording
  // short.
  ASSERT_TRUE(Await([&] { return FileSize(capture) >= bytes.size(); })) << FileSize(capture);
  CtrlC(*recorder);
  EXPECT_EQ(recorder->Wait(), 0) << recorder->Err();
  EXPECT_TRUE(ReadFileBytes(capture) == bytes) << "the file differs from what was sent";
  EXPECT_TRUE(recorder->Says("COM5: 16777216 bytes into")) << recorder->Err();
  const std::string lines = ReadFileBytes(index);
  EXPECT_NE(lines.find(" opened"), std::string::npos) << lines;
  EXPECT_NE(lines.find(" stopped"), std::string::npos) << lines;

  // The viewer reads the capture back, with the index found beside it.
  Program view(viewer_, "--hex --length 16 capture.bin", folder_, "view", CREATE_NO_WINDOW);
  ASSERT_EQ(view.Wait(), 0) << view.Err();
  char first[8];
  // Without the unsigned casts a byte such as 0xff would be sign-extended and print as ffffffff.
  // Bytes 0x0a and 0xff give "0aff".
  std::snprintf(first, sizeof first, "%02x%02x", static_cast<unsigned char>(bytes[0]),
                static_cast<unsigned char>(bytes[1]));
  EXPECT_NE(view.Out().find(first), std::string::npos) << view.Out();
  EXPECT_NE(view.Out().find("== opened COM5 115200 8N1 at byte 0"), std::string::npos)
      << view.Out();
  Program stats(viewer_, "--stats capture.bin", folder_, "stats", CREATE_NO_WINDOW);
  ASSERT_EQ(stats.Wait(), 0) << stats.Err();
  EXPECT_NE(stats.Out().find("16777216"), std::string::npos) << stats.Out();
}

TEST_F(TessrinRecordExe, AnExistingFileOrAMissingFolderIsRefusedWithStatus4) {
  const std::string existing = Path("existing.bin");
  std::ofstream(existing, std::ios::binary) << "kept";
  auto refused = Record("COM5 existing.bin");
  EXPECT_EQ(refused->Wait(), 4) << refused->Err();
  EXPECT_TRUE(refused->Says("tessrin-record: existing.bin exists (use --append or --overwrite)"))
      << refused->Err();
  EXPECT_EQ(ReadFileBytes(existing), "kept");
  // The first run's object is still alive here, so this one writes its output under another name.
  auto noFolder = Record(R"(COM5 missing\run.bin)", "no-folder");
  EXPECT_EQ(noFolder->Wait(), 4) << noFolder->Err();
  EXPECT_TRUE(noFolder->Says(R"(tessrin-record: folder missing does not exist (use --mkdir))"))
      << noFolder->Err();
}

TEST_F(TessrinRecordExe, AnUnpluggingEndsTheRecordingWithStatus1AndKeepsTheFile) {
  const std::string capture = Path("unplugged.bin");
  // Named as Windows spells the ports from COM10 on; shown by its name.
  auto recorder = Record(R"(\\.\COM5 unplugged.bin)");
  ASSERT_TRUE(Await([&] { return recorder->Says("recording COM5"); })) << recorder->Err();
  OpenPeer();
  Send("before the unplugging");
  // "before the unplugging" is 21 bytes long, the count the closing message must name too.
  ASSERT_TRUE(Await([&] { return FileSize(capture) == 21; }));
  ClosePeer();
  pair_.Unplug();
  // No Ctrl-C is sent: without --reconnect the recorder has to end by itself.
  EXPECT_EQ(recorder->Wait(), 1) << recorder->Err();
  EXPECT_TRUE(recorder->Says("tessrin-record: COM5: the device has been disconnected; "
                             "the recording has ended after 21 bytes"))
      << recorder->Err();
  EXPECT_EQ(ReadFileBytes(capture), "before the unplugging");
}

TEST_F(TessrinRecordExe, WithReconnectTheRecordingGoesOnWhenThePortComesBack) {
  const std::string capture = Path("across.bin");
  auto recorder = Record("--reconnect COM5 across.bin");
  ASSERT_TRUE(Await([&] { return recorder->Says("recording COM5"); })) << recorder->Err();
  OpenPeer();
  Send("one ");
  ASSERT_TRUE(Await([&] { return FileSize(capture) == 4; }));
  ClosePeer();
  pair_.Unplug();
  // The recorder must have noticed the loss before the pair starts again, or the test could not
  // tell a reconnection from an unbroken recording.
  ASSERT_TRUE(Await([&] { return recorder->Says("COM5: unplugged; the file stays open"); }))
      << recorder->Err();
  std::string why;
  ASSERT_TRUE(pair_.Start(why)) << why;
  ASSERT_TRUE(Await([&] { return recorder->Says("COM5: reconnected; recording goes on"); }))
      << recorder->Err();
  OpenPeer();
  Send("two");
  // The 4 bytes of "one " and the 3 of "two" make 7, so the same file was continued and not begun
  // anew.
  ASSERT_TRUE(Await([&] { return FileSize(capture) == 7; }));
  CtrlC(*recorder);
  EXPECT_EQ(recorder->Wait(), 0) << recorder->Err();
  EXPECT_EQ(ReadFileBytes(capture), "one two");
}

TEST_F(TessrinRecordExe, ListShowsCom5AndTheViewerFollowsALiveRecording) {
  auto list = Record("--list", "list");
  ASSERT_EQ(list->Wait(), 0) << list->Err();
  std::istringstream lines(list->Out());
  bool listed = false;
  // Searching backwards from position 0 matches only at the start of a line, so COM5 further along
  // does not count.
  for (std::string line; std::getline(lines, line);) listed = listed || line.rfind("COM5", 0) == 0;
  EXPECT_TRUE(listed) << list->Out();

  const std::string capture = Path("live.bin");
  // Called only to register the index file for deletion; the path it returns is not needed.
  Path("live.idx");
  auto recorder = Record("-t live.idx COM5 live.bin");
  ASSERT_TRUE(Await([&] { return recorder->Says("recording COM5"); })) << recorder->Err();
  // The viewer is not waited for; its destructor ends it if it still runs when the test is over.
  Program follow(viewer_, "--follow-start live.bin", folder_, "follow", CREATE_NO_WINDOW);
  ASSERT_TRUE(follow.Started());
  OpenPeer();
  Send("temp=21.4\r\n");
  // The doubled backslashes look for a visible \r\n, four characters, in place of the raw line
  // end. The second reading below shows that the viewer keeps following after its first output.
  ASSERT_TRUE(Await([&] { return follow.Out().find("temp=21.4\\r\\n") != std::string::npos; }))
      << follow.Out() << follow.Err();
  Send("temp=21.5\r\n");
  ASSERT_TRUE(Await([&] { return follow.Out().find("temp=21.5\\r\\n") != std::string::npos; }))
      << follow.Out() << follow.Err();
  CtrlC(*recorder);
  EXPECT_EQ(recorder->Wait(), 0) << recorder->Err();
}

}  // namespace

int main(int argc, char** argv) {
  // Checked before GoogleTest starts, so the helper raises its event and exits without running a
  // test.
  if (argc == 3 && std::strcmp(argv[1], "--send-ctrl-c") == 0)
    return SendCtrlC(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
