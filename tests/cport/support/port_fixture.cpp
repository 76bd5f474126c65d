/*
 * Builds the setup the port tests share: a component on a simulated driver and a headless UI
 * thread, whose handlers append text lines to a journal that tests compare with expected lists.
 * The journal is locked because entries can arrive from the event thread while a test reads.
 * Driver calls are logged separately by the driver, and window messages can be recorded through a
 * wrapper around the UI-thread services.
 */
#include "tests/cport/support/port_fixture.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace cport::testing {

void Journal::Add(std::string entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
}

// Returns a copy made under the lock, so callers can iterate while handlers keep adding.
std::vector<std::string> Journal::Entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

size_t Journal::Size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void Journal::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

std::vector<std::string> Journal::Matching(const std::string& prefix) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& e : entries_) {
    // Searching back from position 0 can match only at the start; an empty prefix matches every
    // entry.
    if (e.rfind(prefix, 0) == 0) out.push_back(e);
  }
  return out;
}

void RecordAll(TCustomComPort& port, Journal& journal) {
  // The handlers keep this pointer, so the journal must outlive the port or its handlers.
  Journal* j = &journal;
  auto notify = [j](const char* name) { return [j, name](TObject*) { j->Add(name); }; };
  auto signal = [j](const char* name) {
    return [j, name](TObject*, bool on) { j->Add(std::string(name) + (on ? " 1" : " 0")); };
  };
  port.SetOnBeforeOpen(notify("BeforeOpen"));
  port.SetOnAfterOpen(notify("AfterOpen"));
  port.SetOnBeforeClose(notify("BeforeClose"));
  port.SetOnAfterClose(notify("AfterClose"));
  port.SetOnRxChar([j](TObject*, int32_t count) { j->Add("RxChar " + std::to_string(count)); });
  port.SetOnTxEmpty(notify("TxEmpty"));
  port.SetOnBreak(notify("Break"));
  port.SetOnRing(notify("Ring"));
  port.SetOnRxFlag(notify("RxFlag"));
  port.SetOnCTSChange(signal("CTS"));
  port.SetOnDSRChange(signal("DSR"));
  port.SetOnRLSDChange(signal("RLSD"));
  port.SetOnError([j](TObject*, TComErrors errors) {
    char text[16];
    std::snprintf(text, sizeof text, "Error 0x%02x", errors.ToWord());
    j->Add(text);
  });
  port.SetOnRx80Full(notify("Rx80Full"));
  port.SetOnEvent1(notify("Event1"));
  port.SetOnEvent2(notify("Event2"));
}

bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::unique_ptr<HiddenReceiver> RecordingMainThread::CreateReceiver(ReceiverProc proc) {
  // Captures the journal, not this wrapper, so a receiver depends only on the journal staying
  // alive.
  Journal* messages = &messages_;
  return inner_.CreateReceiver(
      [messages, proc = std::move(proc)](const WindowMessage& m, MessageContext& c) {
        char text[32];
        std::snprintf(text, sizeof text, "%u 0x%04x", m.msg, static_cast<unsigned>(m.wParam));
        // Recorded before the procedure runs, so the entry stands even if that throws; message
        // 1024 with wParam 1 gives "1024 0x0001".
        messages->Add(text);
        return proc(m, c);
      });
}

std::vector<std::string> DefaultOpenLog(const std::string& port) {
  // Adjacent literals join, so the line settings form one entry and the list has eight.
  return {
      "Open " + port,
      "SetupQueues 1024 1024",
      "SetLineSettings baud=9600 flags=0x0001 xonlim=256 xofflim=256 bytesize=8 parity=0 "
      "stopbits=0 "
      "xon=0x11 xoff=0x13 error=0x00 eof=0x00 evt=0x00",
      "SetTimeouts 4294967295 0 0 100 1000",
      "SetEventMask 0x1dff",
      "GetModemStatus",
      "GetModemStatus",
      "GetModemStatus",
  };
}

PortTest::PortTest() {
  driver.AddPort("COM1");
  driver.AddPort("COM2");
  port = std::make_unique<TComPort>(nullptr, &driver, &ui);
  RecordAll(*port, journal);
}

PortTest::~PortTest() {
  // Close while the UI thread can still serve the event thread.
  port.reset();
  // Runs what the teardown left queued while the driver and journal still exist.
  ui.Pump();
}

void PortTest::PumpUntil(const std::function<bool()>& done, const char* what) {
  // A failed assertion returns only from this helper; the calling test carries on.
  ASSERT_TRUE(ui.PumpUntil(done)) << "timed out waiting for: " << what;
}

std::vector<std::string> PortTest::Log(bool withQueries) const {
  std::vector<std::string> out;
  for (auto& entry : driver.Log()) {
    // Drops exact matches only; a default open log shrinks from eight entries to five.
    if (!withQueries && (entry == "ClearError" || entry == "GetModemStatus")) continue;
    out.push_back(entry);
  }
  return out;
}

}  // namespace cport::testing
