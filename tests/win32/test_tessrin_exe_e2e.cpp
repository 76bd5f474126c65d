// Tessrin.exe end to end under Wine: the program as users start it, its
// window driven from outside as a user's clicks and keys would drive it,
// recording from COM5 while this test sends into COM6, the other end of a
// socat pseudo-terminal pair. The window has no display here (Wine's null
// driver): its controls are found and read through their window handles.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "platform/win32/windows_api.h"
#include "support/end_to_end.h"
#include "support/pty_port_pair.h"

namespace {

using win32test::Await;
using win32test::ReadFileBytes;

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

// The text of a window of another process (WM_GETTEXT crosses processes).
std::wstring TextOf(HWND hwnd) {
  wchar_t text[512] = {};
  SendMessageTimeoutW(hwnd, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                      nullptr);
  return text;
}

struct Search {
  DWORD process;
  const wchar_t* cls;
  HWND found = nullptr;
};

BOOL CALLBACK FindTopLevel(HWND hwnd, LPARAM param) {
  auto& s = *reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != s.process || !IsWindowVisible(hwnd) || ClassOf(hwnd) != s.cls) return TRUE;
  s.found = hwnd;
  return FALSE;
}

HWND TopLevel(DWORD process, const wchar_t* cls) {
  Search s{process, cls};
  EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

// The child of `parent` of class `cls` whose text `match` accepts.
HWND ChildWhere(HWND parent, const wchar_t* cls,
                const std::function<bool(const std::wstring&)>& match) {
  for (HWND h = GetWindow(parent, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
    if (_wcsicmp(ClassOf(h).c_str(), cls) == 0 && match(TextOf(h))) return h;
  return nullptr;
}

bool EndsWith(const std::wstring& s, const std::wstring& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class TessrinExe : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!pair_.Start(why)) GTEST_SKIP() << why;
    folder_ = win32test::MakeTempFolder("tessrin-e2e");
    capture_ = folder_ + "\\capture.bin";
    ASSERT_NO_FATAL_FAILURE(PlaceProgram());
    if (IsSkipped()) return;
    std::ofstream(settings_, std::ios::binary)
        << "[General]\r\nPort=COM5\r\n"
        << baudrateLine_ << "Filename=" << capture_ << "\r\n";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    std::string command = "\"" + exe_ + "\"";
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               folder_.c_str(), &startup, &process_));
    ASSERT_TRUE(
        Await([&] { return (form_ = TopLevel(process_.dwProcessId, L"TessrinForm")) != nullptr; }));
    button_ = ChildWhere(form_, L"Button", [](const std::wstring& t) { return t == L"Start"; });
    count_ =
        ChildWhere(form_, L"Static", [](const std::wstring& t) { return EndsWith(t, L" Bytes"); });
    ASSERT_NE(button_, nullptr);
    ASSERT_NE(count_, nullptr);
    peer_ = CreateFileA("\\\\.\\COM6", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                        nullptr);
    ASSERT_NE(peer_, INVALID_HANDLE_VALUE) << GetLastError();
  }

  // A program folder of its own: the settings file lies beside the
  // executable.
  virtual void PlaceProgram() {
    exe_ = folder_ + "\\Tessrin.exe";
    ASSERT_TRUE(CopyFileA(win32test::DosPath(TESSRIN_EXE).c_str(), exe_.c_str(), FALSE))
        << GetLastError();
    settings_ = folder_ + "\\Tessrin.ini";
  }
  virtual void RemoveProgram() {
    DeleteFileA(settings_.c_str());
    DeleteFileA(exe_.c_str());
  }

  void TearDown() override {
    if (peer_ != INVALID_HANDLE_VALUE) CloseHandle(peer_);
    if (process_.hProcess != nullptr) {
      if (form_ != nullptr) PostMessageW(form_, WM_CLOSE, 0, 0);
      if (WaitForSingleObject(process_.hProcess, 20000) != WAIT_OBJECT_0)
        TerminateProcess(process_.hProcess, 1);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    DeleteFileA(capture_.c_str());
    RemoveProgram();
    RemoveDirectoryA(folder_.c_str());
  }

  void Click() { PostMessageW(button_, BM_CLICK, 0, 0); }
  bool ButtonReads(const wchar_t* text) {
    return Await([&] { return TextOf(button_) == text; });
  }
  // The program's modal box, once it is up.
  HWND Box() {
    HWND box = nullptr;
    Await([&] { return (box = TopLevel(process_.dwProcessId, L"#32770")) != nullptr; });
    return box;
  }
  static std::wstring BoxText(HWND box) {
    HWND label = ChildWhere(box, L"Static", [](const std::wstring& t) { return !t.empty(); });
    return label != nullptr ? TextOf(label) : L"";
  }
  // A key on the box's focused (default) button, as the user presses it.
  static void Press(HWND box, WPARAM key) {
    HWND button = GetNextDlgTabItem(box, nullptr, FALSE);
    for (HWND h = GetWindow(box, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
      if ((GetWindowLongPtrW(h, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON) button = h;
    PostMessageW(button, WM_KEYDOWN, key, 0);
  }
  void Send(const std::string& bytes) {
    DWORD error = 0;
    ASSERT_TRUE(win32test::SendAll(peer_, bytes, error)) << error;
  }

  win32test::PtyPortPair pair_;
  std::string folder_, exe_, capture_, settings_;
  std::string baudrateLine_ = "Baudrate=115200\r\n";
  PROCESS_INFORMATION process_{};
  HWND form_ = nullptr, button_ = nullptr, count_ = nullptr;
  HANDLE peer_ = INVALID_HANDLE_VALUE;
};

TEST_F(TessrinExe, Records16MiBByteForByteAsksBeforeOverwritingAndReportsAnUnplugging) {
  // 16 MiB of random bytes, every value included.
  std::string bytes(16u << 20, '\0');
  std::mt19937 random(15);
  for (char& b : bytes) b = static_cast<char>(random());

  Click();  // Start: no file yet, so no question
  ASSERT_TRUE(ButtonReads(L"Stop"));
  Send(bytes);
  ASSERT_TRUE(Await([&] { return TextOf(count_) == L"16777216 Bytes"; }))
      << "shows " << TextOf(count_).size();
  Click();  // Stop
  ASSERT_TRUE(ButtonReads(L"Start"));
  EXPECT_TRUE(ReadFileBytes(capture_) == bytes) << "the file differs from what was sent";

  // The file exists now: No (Escape) leaves it as it is.
  Click();
  HWND box = Box();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(TextOf(box), L"Bestätigung");
  EXPECT_EQ(BoxText(box),
            L"Die angegebene Datei existiert bereits. Soll sie überschrieben werden?");
  Press(box, VK_ESCAPE);
  ASSERT_TRUE(Await([&] { return TopLevel(process_.dwProcessId, L"#32770") == nullptr; }));
  EXPECT_TRUE(ButtonReads(L"Start"));
  EXPECT_EQ(ReadFileBytes(capture_).size(), bytes.size());

  // Yes (Enter) truncates it and records anew.
  Click();
  box = Box();
  ASSERT_NE(box, nullptr);
  Press(box, VK_RETURN);
  ASSERT_TRUE(ButtonReads(L"Stop"));
  EXPECT_EQ(ReadFileBytes(capture_).size(), 0u);
  Send("after");
  ASSERT_TRUE(Await([&] { return TextOf(count_) == L"5 Bytes"; }));

  // Pulling the adapter: the component's message, by the standard
  // exception display (the title as caption, the full stop added).
  CloseHandle(std::exchange(peer_, INVALID_HANDLE_VALUE));
  pair_.Unplug();
  box = Box();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(TextOf(box), L"Tessrin");
  EXPECT_EQ(BoxText(box), L"Device has been disconnected.");
  Press(box, VK_RETURN);
  EXPECT_EQ(ReadFileBytes(capture_), "after");

  // Closing the window ends the program with exit code 0.
  PostMessageW(form_, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(process_.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(process_.hProcess, &code);
  EXPECT_EQ(code, 0u);
}

// The program as the installer put it into a folder it may not write
// (scripts/test-windows-installer.sh names it in TESSRIN_INSTALLED_EXE): it
// reads and writes its settings in %APPDATA%\Tessrin and records byte for
// byte.
class InstalledTessrinExe : public TessrinExe {
 protected:
  void PlaceProgram() override {
    const char* installed = std::getenv("TESSRIN_INSTALLED_EXE");
    if (installed == nullptr) GTEST_SKIP() << "run by scripts/test-windows-installer.sh";
    exe_ = installed;
    char appData[MAX_PATH] = {};
    ASSERT_GT(GetEnvironmentVariableA("APPDATA", appData, MAX_PATH), 0u);
    CreateDirectoryA((std::string(appData) + "\\Tessrin").c_str(), nullptr);
    settings_ = std::string(appData) + "\\Tessrin\\Tessrin.ini";
    // Written back at the close.
    baudrateLine_.clear();
  }
  // The settings stay, for the uninstaller to leave alone.
  void RemoveProgram() override {}
};

TEST_F(InstalledTessrinExe, Records16MiBByteForByteAndKeepsItsSettingsInTheApplicationData) {
  std::string bytes(16u << 20, '\0');
  std::mt19937 random(26);
  for (char& b : bytes) b = static_cast<char>(random());

  Click();
  ASSERT_TRUE(ButtonReads(L"Stop"));
  Send(bytes);
  ASSERT_TRUE(Await([&] { return TextOf(count_) == L"16777216 Bytes"; }))
      << "shows " << TextOf(count_).size();
  Click();
  ASSERT_TRUE(ButtonReads(L"Start"));
  EXPECT_TRUE(ReadFileBytes(capture_) == bytes) << "the file differs from what was sent";

  PostMessageW(form_, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(process_.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(process_.hProcess, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(ReadFileBytes(settings_),
            "[General]\r\nPort=COM5\r\nFilename=" + capture_ + "\r\nBaudrate=19200\r\n");
  const std::string exeFolder = exe_.substr(0, exe_.find_last_of('\\'));
  EXPECT_EQ(GetFileAttributesA((exeFolder + "\\Tessrin.ini").c_str()), INVALID_FILE_ATTRIBUTES)
      << "nothing beside the program";
}

}  // namespace
