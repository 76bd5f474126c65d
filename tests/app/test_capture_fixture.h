// The capture tests' window: the real main window on the headless toolkit,
// the in-memory serial driver with the ports COM1 and COM2, a device-change
// hub for removals, and the real file system in a temporary folder of the
// test's own (with faults that can be switched on).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/main_form.h"
#include "cport/device_change.h"
#include "cport/port_list.h"
#include "platform/sim/sim_driver.h"
#include "support/app_fixture.h"
#include "tests/support/capture_window.h"
#include "ui/headless/headless_form.h"
#include "ui/headless/headless_toolkit.h"

namespace app::test {

// The real file system, with writes recorded and, on request, failing or
// taking fewer bytes than asked.
class CaptureFileSystem : public ProgramFolderFileSystem {
 public:
  using ProgramFolderFileSystem::ProgramFolderFileSystem;

  std::vector<std::size_t> writes;            // the size of every write asked for
  std::optional<fileio::OsError> failWrites;  // every write fails with this code
  std::optional<std::size_t> takeOnly;        // every write takes at most this many bytes
  int openFiles = 0;

  fileio::OsError WriteFile(fileio::FileHandle file, const void* data, std::size_t count,
                            std::size_t& written) override {
    writes.push_back(count);
    if (failWrites) {
      written = 0;
      return *failWrites;
    }
    return ProgramFolderFileSystem::WriteFile(
        file, data, takeOnly ? std::min(count, *takeOnly) : count, written);
  }
  fileio::OsError CreateOrTruncate(const std::string& path, fileio::FileHandle& file) override {
    const fileio::OsError e = ProgramFolderFileSystem::CreateOrTruncate(path, file);
    if (e == 0) ++openFiles;
    return e;
  }
  fileio::OsError CloseFile(fileio::FileHandle file) override {
    const fileio::OsError e = ProgramFolderFileSystem::CloseFile(file);
    if (e == 0) --openFiles;
    return e;
  }
};

using test_support::CaptureWindow;

class CaptureTest : public ::testing::Test {
 protected:
  CaptureTest() : files(JoinPath(folder.Path(), "tessrin")) {
    cport::SetDefaultDeviceChangeHub(&hub);
    driver.AddPort("COM1");
    driver.AddPort("COM2");
    toolkit.SetTitle("Tessrin");
    toolkit.SetUnexpectedHandler(
        [](const std::string& what) { ADD_FAILURE() << "unexpected " << what; });
  }
  ~CaptureTest() override {
    window.reset();
    cport::SetDefaultDeviceChangeHub(nullptr);
  }

  CaptureWindow& Window() {
    if (!window) window = std::make_unique<CaptureWindow>(toolkit, files, &driver);
    return *window;
  }
  std::string Path(const std::string& name) const { return JoinPath(folder.Path(), name); }

  // A click on the Start/Stop button, as the user makes it.
  void Click() {
    ASSERT_TRUE(dynamic_cast<ui::headless::HeadlessButton&>(Window().Button1).Click());
  }
  // Lets the deferred reaction run (the timer's 100 ms).
  void Tick() { toolkit.Advance(100); }
  // Starts a recording into `target` (a new file, no question).
  void StartRecording(const std::string& target) {
    Window().Edit1.SetText(target);
    Click();
    Tick();
    ASSERT_TRUE(Window().FRecording);
  }
  cport::sim::SimDevice& Device(const std::string& port = "COM1") { return driver.Opened(port); }
  // Pumps until the window shows `count` bytes (deliveries are asynchronous).
  bool WaitForCount(int64_t count) {
    const std::string text = std::to_string(count) + " Bytes";
    return toolkit.Headless().PumpUntil([&] { return Window().Label5.Text() == text; });
  }
  // Waits until the event thread has handed a batch over to the UI thread,
  // without serving it.
  bool WaitForHandOver() {
    for (int i = 0; i < 10000; ++i) {
      if (toolkit.Headless().PendingRequests() > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : toolkit.Messages()) texts.push_back(m.request.text);
    return texts;
  }

  TempFolder folder;
  DefaultPortList ports{{"COM1", "COM2"}};
  cport::DeviceChangeHub hub;
  cport::sim::SimDriver driver;
  ui::headless::HeadlessToolkit toolkit;
  CaptureFileSystem files;
  std::unique_ptr<CaptureWindow> window;
};

// Runs the test body with the working directory set to a folder, for
// relative target names.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& path) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~WorkingDirectory() { std::filesystem::current_path(previous_); }

 private:
  std::filesystem::path previous_;
};

inline std::string RandomBytes(std::size_t n, unsigned seed) {
  std::string bytes(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x & 0xFF);
  }
  return bytes;
}

}  // namespace app::test
