// The real main window on the headless toolkit, wired to the real parts
// beneath it: the Linux serial driver on ports linked into the test's folder,
// the device-change sources (hang-ups and the folder's links), and the POSIX
// file system with the program seeming to live in that folder. Boxes are
// answered from the toolkit's script; the timer runs on virtual time.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "platform/linux/linux_platform.h"
#include "support/soak_support.h"
#include "tests/support/capture_window.h"
#include "ui/headless/headless_form.h"
#include "ui/headless/headless_toolkit.h"

namespace soak {

using test_support::CaptureWindow;

// `folder`: where the ports are linked and where the program seems to live.
// `ports`: the names the port list shows (they need not exist).
class HeadlessWindow {
 public:
  HeadlessWindow(const std::string& folder, std::vector<std::string> ports)
      : folder_(folder),
        files_(folder + "/tessrin"),
        ports_(std::move(ports)),
        platform_(&toolkit_.MainThread(), {.deviceFolder = folder, .ports = &ports_}) {
    toolkit_.SetTitle("Tessrin");
  }
  HeadlessWindow(const HeadlessWindow&) = delete;
  HeadlessWindow& operator=(const HeadlessWindow&) = delete;

  // Created on first use, so that a test can prepare the settings file.
  CaptureWindow& Window() {
    if (!window_) window_ = std::make_unique<CaptureWindow>(toolkit_, files_, &platform_.Driver());
    return *window_;
  }
  ui::headless::HeadlessToolkit& Toolkit() { return toolkit_; }
  ProgramFolderFileSystem& Files() { return files_; }

  // The user's click on Start/Stop; false when the button was disabled.
  bool Click() { return dynamic_cast<ui::headless::HeadlessButton&>(Window().Button1).Click(); }
  // Lets the deferred reaction run: the timer's 100 ms, then what it queued.
  void Tick() {
    toolkit_.Advance(100);
    toolkit_.Pump();
  }
  bool SelectPort(const std::string& name) {
    for (int i = 0; i < Window().ComboBox1.Count(); ++i) {
      if (Window().ComboBox1.ItemText(i) == name) {
        Window().ComboBox1.SetItemIndex(i);
        return true;
      }
    }
    return false;
  }
  // Pumps (hand-overs, posts, device changes) until `done` or the deadline.
  bool PumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
    return toolkit_.Headless().PumpUntil(done, deadline);
  }
  bool WaitForCount(std::size_t count,
                    std::chrono::milliseconds deadline = std::chrono::seconds(120)) {
    const std::string text = std::to_string(count) + " Bytes";
    return PumpUntil([&] { return Window().Label5.Text() == text; }, deadline);
  }
  // Pumps for about `ms` of real time, letting late deliveries arrive.
  void PumpFor(int ms) {
    PumpUntil([] { return false; }, std::chrono::milliseconds(ms));
  }
  // The window at rest: "Start", controls unlocked, port closed, no
  // reaction pending, not recording.
  bool Idle() {
    CaptureWindow& w = Window();
    return w.Button1.Caption() == "Start" && w.Edit1.Enabled() && w.ComboBox1.Enabled() &&
           !w.ComPort1.Connected() && !w.Timer1->Enabled() && !w.FRecording;
  }
  bool Recording() {
    CaptureWindow& w = Window();
    return w.Button1.Caption() == "Stop" && !w.Edit1.Enabled() && w.ComPort1.Connected() &&
           w.FRecording;
  }
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : toolkit_.Messages()) texts.push_back(m.request.text);
    return texts;
  }

 private:
  // Destroyed from the bottom up: the window before the platform beneath it.
  std::string folder_;
  ProgramFolderFileSystem files_;
  FixedPortList ports_;
  ui::headless::HeadlessToolkit toolkit_;
  platform_linux::LinuxPlatform platform_;
  std::unique_ptr<CaptureWindow> window_;
};

}  // namespace soak
