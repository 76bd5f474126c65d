// A component on the in-memory driver and the headless UI thread, with every
// handler recording into one journal.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cport/comport.h"
#include "platform/sim/sim_driver.h"
#include "ui/headless/headless_main_thread.h"

namespace cport::testing {

// Thread-safe: handlers may run on the event thread (smNone).
class Journal {
 public:
  void Add(std::string entry);
  std::vector<std::string> Entries() const;
  size_t Size() const;
  void Clear();
  // Entries that start with `prefix`.
  std::vector<std::string> Matching(const std::string& prefix) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

// Sets every handler of `port` to write into `journal`: "BeforeOpen",
// "AfterOpen", "BeforeClose", "AfterClose", "RxChar 5", "TxEmpty", "Break",
// "Ring", "RxFlag", "CTS 1", "DSR 0", "RLSD 1", "Error 0x05", "Rx80Full",
// "Event1", "Event2".
void RecordAll(TCustomComPort& port, Journal& journal);

// Waits (without serving the UI thread) until `done`; false after 10 s.
bool WaitUntil(const std::function<bool()>& done);

// UI-thread services that record every message their receivers get, as
// "<msg> 0x<wParam>", and otherwise pass everything to the headless ones.
class RecordingMainThread : public MainThread {
 public:
  RecordingMainThread(MainThread& inner, Journal& messages) : inner_(inner), messages_(messages) {}
  bool IsMainThread() const override { return inner_.IsMainThread(); }
  void Synchronize(const std::function<void()>& work) override { inner_.Synchronize(work); }
  std::unique_ptr<HiddenReceiver> CreateReceiver(ReceiverProc proc) override;
  void WaitServing(const std::function<bool()>& done) override { inner_.WaitServing(done); }
  void WakeWaiter() override { inner_.WakeWaiter(); }
  void Post(std::function<void()> work) override { inner_.Post(std::move(work)); }
  void HandleException(std::exception_ptr error) override { inner_.HandleException(error); }

 private:
  MainThread& inner_;
  Journal& messages_;
};

// The driver log of a default Open of `port` on a fresh component, up to and
// including the three modem-status readings.
std::vector<std::string> DefaultOpenLog(const std::string& port = "COM1");

class PortTest : public ::testing::Test {
 protected:
  PortTest();
  ~PortTest() override;

  // The component's device as the test sees it (the port must be open).
  sim::SimDevice& Device() { return driver.Opened(port->Port()); }
  // Pumps the UI thread until `done` (generous deadline; fails the test if missed).
  void PumpUntil(const std::function<bool()>& done, const char* what);
  // Driver log entries since the last ClearLog, without the event thread's
  // and the reads' queue counts when `withQueries` is false.
  std::vector<std::string> Log(bool withQueries = true) const;

  sim::SimDriver driver;
  ui::headless::HeadlessMainThread ui;
  Journal journal;
  std::unique_ptr<TComPort> port;
};

}  // namespace cport::testing
