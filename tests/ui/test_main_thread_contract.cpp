// What every backend's UI-thread services promise the serial port component:
// hand-overs and their errors, hidden receivers and their replies, serving
// while waiting, posts, and serving inside modal and nested loops. One typed
// suite, run against each backend as users have it (Qt on the offscreen
// platform, plain Win32 under Wine, the headless pump, the recorder's epoll
// loop).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cport/handover_queue.h"
#include "ui/headless/headless_main_thread.h"
#include "ui/headless/headless_toolkit.h"
#include "ui/message_box.h"

#ifdef TESSRIN_CONTRACT_QT
#include <QTest>
#include <QWidget>

#include "support/qt_test_support.h"
#include "ui/qt/qt_main_thread.h"
#include "ui/qt/qt_message_box.h"
#endif

#ifdef TESSRIN_CONTRACT_RECORDER
#include <time.h>

#include "recorder/event_loop.h"
#endif

#ifdef TESSRIN_CONTRACT_WIN32
#include "platform/win32/windows_api.h"
#include "ui/win32/win32_main_thread.h"
#include "ui/win32/win32_message_box.h"
#endif

namespace {

using cport::MessageContext;
using cport::WindowMessage;
using Lines = std::vector<std::string>;

// Each backend: its services, the loop that serves them, a modal loop where
// it has one, and what its exception display was given.
struct HeadlessBackend {
  static constexpr const char* kName = "Headless";
  ui::headless::HeadlessMainThread ui;

  bool Loop(const std::function<bool()>& done) { return ui.PumpUntil(done); }
  // A message box; `inside` runs from its modal loop while it is open.
  void Modal(const std::function<void()>& inside) {
    ui::headless::HeadlessToolkit toolkit(ui);
    toolkit.ExpectMessage(ui::DialogResult::Ok, inside);
    toolkit.ShowMessage(ui::MessageKind::Warning, "w");
    EXPECT_EQ(toolkit.PendingAnswers(), 0u);
  }
  Lines Shown() const { return ui.ExceptionMessages(); }
};

#ifdef TESSRIN_CONTRACT_QT
struct QtBackend {
  static constexpr const char* kName = "Qt";
  Lines shown;
  ui::qt::QtMainThread ui{
      [this](std::exception_ptr error) { shown.push_back(ui::ExceptionMessage(error)); }};

  bool Loop(const std::function<bool()>& done) { return ui::qt::testing::SpinUntil(done); }
  void Modal(const std::function<void()>& inside) {
    ui::qt::testing::WhenModal driver([&](QWidget* box) {
      inside();
      QTest::keyClick(box, Qt::Key_Escape);
    });
    ui::qt::ShowMessageBox(ui::AppMessage(ui::MessageKind::Warning, "w", ui::MessageButtons::Ok));
    EXPECT_TRUE(driver.Fired());
  }
  Lines Shown() const { return shown; }
};
#endif

#ifdef TESSRIN_CONTRACT_WIN32
// What the box's modal loop is to run next (innermost last), and whether it
// ran.
std::vector<const std::function<void()>*> gInsideModal;
bool gRanInsideModal = false;

BOOL CALLBACK FindBox(HWND hwnd, LPARAM out) {
  wchar_t cls[16] = {};
  GetClassNameW(hwnd, cls, 16);
  if (!IsWindowVisible(hwnd) || std::wstring(cls) != L"#32770") return TRUE;
  *reinterpret_cast<HWND*>(out) = hwnd;
  return FALSE;  // the topmost, the newest
}

// The newest box of this thread: a visible dialog window.
HWND OpenBox() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&found));
  return found;
}

// A thread timer's procedure, which the box's modal loop dispatches: runs
// the innermost `inside`, then presses Escape on the box's button (not on
// whatever has the focus: tests in other processes may hold the
// foreground).
void CALLBACK RunInsideModal(HWND, UINT, UINT_PTR id, DWORD) {
  HWND box = OpenBox();
  if (box == nullptr) return;  // not up yet: the timer comes again
  KillTimer(nullptr, id);
  gRanInsideModal = true;
  (*gInsideModal.back())();
  PostMessageW(GetNextDlgTabItem(box, nullptr, FALSE), WM_KEYDOWN, VK_ESCAPE, 0);
}

struct Win32Backend {
  static constexpr const char* kName = "Win32";
  Lines shown;
  ui::win32::Win32MainThread ui{
      [this](std::exception_ptr error) { shown.push_back(ui::ExceptionMessage(error)); }};

  // The thread's message loop, as the program runs it.
  bool Loop(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // A worker may make `done` true without a message: look again soon.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    }
    return true;
  }

  // A real box, with `inside` run from its modal loop.
  void Modal(const std::function<void()>& inside) {
    gInsideModal.push_back(&inside);
    gRanInsideModal = false;
    ASSERT_NE(SetTimer(nullptr, 0, 1, RunInsideModal), 0u);
    ui::win32::ShowMessageBox(
        ui::AppMessage(ui::MessageKind::Warning, "w", ui::MessageButtons::Ok));
    gInsideModal.pop_back();
    EXPECT_TRUE(gRanInsideModal);
  }
  Lines Shown() const { return shown; }
};
#endif

#ifdef TESSRIN_CONTRACT_RECORDER
// The recorder's loop on the test's thread. It has no modal loop (the
// recorder shows no boxes and never runs its loop inside another), so it
// has no Modal and takes no part in the modal cases below.
struct RecorderBackend {
  static constexpr const char* kName = "Recorder";
  Lines shown;
  recorder::EventLoop loop{
      [this](std::exception_ptr error) { shown.push_back(ui::ExceptionMessage(error)); }};
  cport::HandoverQueue& ui = dynamic_cast<cport::HandoverQueue&>(loop.MainThread());

  // The loop as the recorder runs it, with a timer that looks at `done`
  // (a worker may make it true without waking the loop).
  bool Loop(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool reached = false;
    auto look = loop.CreateTimer(CLOCK_MONOTONIC, [&] {
      reached = done();
      if (reached || std::chrono::steady_clock::now() > deadline) loop.Quit();
    });
    look->After(std::chrono::milliseconds(1), true);
    loop.Run();
    return reached;
  }
  Lines Shown() const { return shown; }
};
#endif

template <class Backend>
class MainThreadContract : public ::testing::Test {
 protected:
  std::unique_ptr<Backend> backend = std::make_unique<Backend>();
  cport::HandoverQueue& ui = backend->ui;
  const std::thread::id uiThread = std::this_thread::get_id();

  // Waits, serving nothing, until `count` hand-overs or messages are queued.
  bool QueuedUntil(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ui.PendingRequests() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
};

// Every backend built here; those with modal loops (message boxes, the
// file dialog) also run the modal cases.
#if defined(TESSRIN_CONTRACT_QT)
#define TESSRIN_MODAL_BACKENDS HeadlessBackend, QtBackend
#elif defined(TESSRIN_CONTRACT_WIN32)
#define TESSRIN_MODAL_BACKENDS HeadlessBackend, Win32Backend
#else
#define TESSRIN_MODAL_BACKENDS HeadlessBackend
#endif
#ifdef TESSRIN_CONTRACT_RECORDER
using Backends = ::testing::Types<TESSRIN_MODAL_BACKENDS, RecorderBackend>;
#else
using Backends = ::testing::Types<TESSRIN_MODAL_BACKENDS>;
#endif
using ModalBackends = ::testing::Types<TESSRIN_MODAL_BACKENDS>;

struct BackendNames {
  template <class T>
  static std::string GetName(int) {
    return T::kName;
  }
};

TYPED_TEST_SUITE(MainThreadContract, Backends, BackendNames);

template <class Backend>
class MainThreadModalContract : public MainThreadContract<Backend> {};
TYPED_TEST_SUITE(MainThreadModalContract, ModalBackends, BackendNames);

TYPED_TEST(MainThreadContract, AHandOverRunsOnTheUIThreadOnlyWhenItServesAndItsErrorComesBack) {
  auto& ui = this->ui;
  EXPECT_TRUE(ui.IsMainThread());
  std::thread::id ranOn;
  std::string error;
  bool workerIsMain = true;
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    workerIsMain = ui.IsMainThread();
    ui.Synchronize([&] { ranOn = std::this_thread::get_id(); });
    try {
      ui.Synchronize([] { throw std::runtime_error("ClearCommError function failed"); });
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    finished = true;
  });
  ASSERT_TRUE(this->QueuedUntil(1));
  EXPECT_FALSE(finished.load());  // nothing runs until the UI thread serves
  EXPECT_TRUE(this->backend->Loop([&] { return finished.load(); }));
  worker.join();
  EXPECT_FALSE(workerIsMain);
  EXPECT_EQ(ranOn, this->uiThread);
  EXPECT_EQ(error, "ClearCommError function failed");
  EXPECT_TRUE(this->backend->Shown().empty());  // carried back, not shown
}

// The event thread makes its next wait while the UI thread runs the batch:
// `meanwhile` runs with the work queued, sees the gate pass once the work has
// run (nobody wakes it for that), and the work's error comes back only after
// `meanwhile` has returned.
TYPED_TEST(MainThreadContract, AHandOverAheadRunsTheSendersOwnWaitMeanwhileAndPassesItsGate) {
  auto& ui = this->ui;
  std::atomic<bool> meanwhileStarted{false}, workRan{false}, release{false};
  bool passedBeforeWork = true, passedAfterWork = false, workRanFirst = true;
  std::string error;
  std::thread worker([&] {
    try {
      ui.SynchronizeAhead(
          [&] {
            workRan = true;
            throw std::runtime_error("ReadFile function failed");
          },
          [&](const cport::HandOverGate& gate) {
            passedBeforeWork = gate.Passed();
            workRanFirst = workRan.load();
            meanwhileStarted = true;
            while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            passedAfterWork = gate.Passed();
          });
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
  });
  ASSERT_TRUE(this->QueuedUntil(1));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!meanwhileStarted.load() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(this->backend->Loop([&] { return workRan.load(); }));
  EXPECT_TRUE(error.empty());  // not before meanwhile has returned
  release = true;
  worker.join();
  EXPECT_FALSE(passedBeforeWork);
  EXPECT_FALSE(workRanFirst);
  EXPECT_TRUE(passedAfterWork);
  EXPECT_EQ(error, "ReadFile function failed");
  EXPECT_TRUE(this->backend->Shown().empty());

  // On the UI thread itself the work runs at once and the gate has passed.
  bool ranAtOnce = false, passed = false;
  ui.SynchronizeAhead([&] { ranAtOnce = true; },
                      [&](const cport::HandOverGate& gate) { passed = gate.Passed(); });
  EXPECT_TRUE(ranAtOnce);
  EXPECT_TRUE(passed);
}

TYPED_TEST(MainThreadContract, OnTheUIThreadAHandOverAndAMessageRunAtOnce) {
  auto& ui = this->ui;
  bool ran = false;
  ui.Synchronize([&] { ran = true; });
  EXPECT_TRUE(ran);
  bool inSend = true;
  auto receiver = ui.CreateReceiver([&](const WindowMessage& m, MessageContext& c) -> intptr_t {
    inSend = c.InSendMessage();
    c.Reply(1);  // nobody waits: nothing happens
    return static_cast<intptr_t>(m.wParam) * 2;
  });
  EXPECT_EQ(receiver->Send(WindowMessage{1025, 21, 0}), 42);
  EXPECT_FALSE(inSend);
}

TYPED_TEST(MainThreadContract, AReplyReleasesTheSenderBeforeTheProcedureEnds) {
  auto& ui = this->ui;
  std::atomic<bool> senderReturned{false};
  bool inSendBefore = false, inSendAfter = true, sawSenderReturned = false;
  WindowMessage got;
  auto receiver = ui.CreateReceiver([&](const WindowMessage& m, MessageContext& c) -> intptr_t {
    got = m;
    inSendBefore = c.InSendMessage();
    c.Reply(7);
    c.Reply(8);  // ignored
    inSendAfter = c.InSendMessage();
    // The sender goes on while this procedure still runs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!senderReturned && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    sawSenderReturned = senderReturned;
    return 99;  // ignored after the reply
  });
  intptr_t result = 0;
  std::thread sender([&] {
    result = receiver->Send(WindowMessage{1025, 0x0100, 3});
    senderReturned = true;
  });
  EXPECT_TRUE(this->backend->Loop([&] { return senderReturned.load(); }));
  sender.join();
  EXPECT_EQ(got.msg, 1025u);
  EXPECT_EQ(got.wParam, 0x0100u);
  EXPECT_EQ(got.lParam, 3);
  EXPECT_TRUE(inSendBefore);
  EXPECT_FALSE(inSendAfter);
  EXPECT_TRUE(sawSenderReturned);
  EXPECT_EQ(result, 7);
}

TYPED_TEST(MainThreadContract, WithoutAReplyTheSenderGetsTheProceduresResult) {
  auto& ui = this->ui;
  auto receiver = ui.CreateReceiver([](const WindowMessage& m, MessageContext& c) -> intptr_t {
    return c.InSendMessage() ? static_cast<intptr_t>(m.wParam) : -1;
  });
  intptr_t result = 0;
  std::atomic<bool> finished{false};
  std::thread sender([&] {
    result = receiver->Send(WindowMessage{1025, 0x20, 0});
    finished = true;
  });
  EXPECT_TRUE(this->backend->Loop([&] { return finished.load(); }));
  sender.join();
  EXPECT_EQ(result, 0x20);
}

TYPED_TEST(MainThreadContract, WaitServingServesHandOversAndMessagesButNotPosts) {
  auto& ui = this->ui;
  bool posted = false;
  ui.Post([&] { posted = true; });
  int handOvers = 0, messages = 0;
  auto receiver = ui.CreateReceiver([&](const WindowMessage&, MessageContext& c) -> intptr_t {
    c.Reply(0);
    ++messages;
    return 0;
  });
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) ui.Synchronize([&] { ++handOvers; });
    receiver->Send(WindowMessage{1025, 1, 0});
    receiver->Send(WindowMessage{1025, 1, 0});
    done = true;
    ui.WakeWaiter();
  });
  // The classic stop: the UI thread waits for a worker that waits for it.
  ui.WaitServing([&] { return done.load(); });
  worker.join();
  EXPECT_EQ(handOvers, 3);
  EXPECT_EQ(messages, 2);
  EXPECT_FALSE(posted);
  EXPECT_EQ(ui.PendingPosts(), 1u);
  EXPECT_TRUE(this->backend->Loop([&] { return posted; }));  // the loop runs it
}

TYPED_TEST(MainThreadContract, PostedWorkRunsLaterOnTheUIThreadAndItsErrorIsShown) {
  auto& ui = this->ui;
  std::thread::id ranOn;
  bool after = false;
  std::thread worker([&] {
    ui.Post([&] { ranOn = std::this_thread::get_id(); });
    ui.Post([] { throw std::runtime_error("Device has been disconnected"); });
    ui.Post([&] { after = true; });
  });
  worker.join();
  EXPECT_EQ(ui.PendingPosts(), 3u);  // not before the loop runs
  EXPECT_TRUE(this->backend->Loop([&] { return after; }));
  EXPECT_EQ(ranOn, this->uiThread);
  EXPECT_EQ(this->backend->Shown(), Lines{"Device has been disconnected"});
}

TYPED_TEST(MainThreadModalContract, HandOversMessagesAndPostsAreServedInsideAModalLoop) {
  auto& ui = this->ui;
  bool insideModal = false;
  bool handOverInside = false, messageInside = false, postInside = false;
  auto receiver = ui.CreateReceiver([&](const WindowMessage&, MessageContext&) -> intptr_t {
    messageInside = insideModal;
    return 0;
  });
  std::thread worker;
  this->backend->Modal([&] {
    insideModal = true;
    worker = std::thread([&] {
      ui.Post([&] { postInside = insideModal; });
      ui.Synchronize([&] { handOverInside = insideModal; });
      receiver->Send(WindowMessage{1025, 1, 0});
    });
    EXPECT_TRUE(this->backend->Loop([&] { return postInside && handOverInside && messageInside; }));
    insideModal = false;
  });
  worker.join();
  EXPECT_TRUE(postInside);
  EXPECT_TRUE(handOverInside);
  EXPECT_TRUE(messageInside);
}

TYPED_TEST(MainThreadModalContract, AHandOverThatOpensANestedLoopDoesNotStarveTheOnesBehindIt) {
  auto& ui = this->ui;
  std::atomic<bool> secondRan{false};
  bool secondRanInsideFirst = false;
  std::thread first([&] {
    ui.Synchronize([&] {
      this->backend->Modal([&] {
        // Only what is served inside this loop can make it true here.
        this->backend->Loop([&] { return secondRan.load(); });
        secondRanInsideFirst = secondRan;
      });
    });
  });
  ASSERT_TRUE(this->QueuedUntil(1));
  std::thread second([&] { ui.Synchronize([&] { secondRan = true; }); });
  ASSERT_TRUE(this->QueuedUntil(2));  // both wait before the UI thread serves either
  std::atomic<bool> done{false};
  std::thread watcher([&] {
    first.join();
    second.join();
    done = true;
  });
  EXPECT_TRUE(this->backend->Loop([&] { return done.load(); }));
  watcher.join();
  EXPECT_TRUE(secondRanInsideFirst);
}

TYPED_TEST(MainThreadContract, DestroyingAReceiverReleasesItsWaitingSenderWithZero) {
  auto& ui = this->ui;
  auto receiver = ui.CreateReceiver([](const WindowMessage&, MessageContext&) -> intptr_t {
    ADD_FAILURE() << "a destroyed receiver must not run";
    return 5;
  });
  intptr_t result = -1;
  std::thread sender([&] { result = receiver->Send(WindowMessage{1025, 1, 0}); });
  ASSERT_TRUE(this->QueuedUntil(1));
  receiver.reset();
  sender.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ui.PendingRequests(), 0u);
  // A stale announcement finds nothing to serve.
  bool later = false;
  ui.Post([&] { later = true; });
  EXPECT_TRUE(this->backend->Loop([&] { return later; }));
}

TYPED_TEST(MainThreadContract, AReceiverMayBeDestroyedInsideItsOwnProcedure) {
  auto& ui = this->ui;
  std::unique_ptr<cport::HiddenReceiver> receiver;
  receiver = ui.CreateReceiver([&receiver](const WindowMessage&, MessageContext& c) -> intptr_t {
    c.Reply(4);
    receiver.reset();
    return 0;
  });
  cport::HiddenReceiver* raw = receiver.get();
  intptr_t result = 0;
  std::thread sender([&] { result = raw->Send(WindowMessage{1025, 0, 0}); });
  EXPECT_TRUE(this->backend->Loop([&] { return receiver == nullptr; }));
  sender.join();
  EXPECT_EQ(result, 4);
}

TYPED_TEST(MainThreadContract, DestroyingItFailsTheHandOversStillWaitingAndReleasesSenders) {
  auto receiver = this->ui.CreateReceiver([](const WindowMessage&, MessageContext&) -> intptr_t {
    ADD_FAILURE() << "must not run";
    return 5;
  });
  std::string error;
  intptr_t result = -1;
  std::thread worker([&, &ui = this->ui] {
    try {
      ui.Synchronize([] { ADD_FAILURE() << "must not run"; });
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
  });
  // A sender ahead learns it from its gate, and from the error afterwards.
  std::string aheadError;
  std::thread ahead([&, &ui = this->ui] {
    try {
      ui.SynchronizeAhead([] { ADD_FAILURE() << "must not run"; },
                          [](const cport::HandOverGate& gate) {
                            while (!gate.Passed())
                              std::this_thread::sleep_for(std::chrono::milliseconds(1));
                          });
    } catch (const std::runtime_error& e) {
      aheadError = e.what();
    }
  });
  std::thread sender([&] { result = receiver->Send(WindowMessage{1025, 1, 0}); });
  ASSERT_TRUE(this->QueuedUntil(3));
  bool dropped = false;
  this->ui.Post([&] { dropped = true; });
  this->backend.reset();
  worker.join();
  ahead.join();
  sender.join();
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(aheadError.empty());
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(dropped);
  receiver.reset();  // a receiver may outlive the services
}

// A sender announces with the queue's lock given up, so that the UI thread
// does not wake into a held lock; destroying the queue must still wait until
// no sender is inside the waker, which may go right after.
TEST(HandoverQueue, DestroyingItWaitsForASenderStillInsideTheWaker) {
  struct SlowWaker : cport::HandoverQueue::Waker {
    std::atomic<bool> inside{false};
    std::atomic<bool> entered{false};  // stays set: a busy machine may miss the window
    void Announce() override {
      inside = true;
      entered = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // widens the window only
      inside = false;
    }
    void Wake() override {}
    void WaitUntilWoken() override {}
  } waker;
  auto queue = std::make_unique<cport::HandoverQueue>(waker, nullptr);
  cport::HandoverQueue* shared = queue.get();
  std::thread sender([shared] {
    EXPECT_THROW(shared->Synchronize([] {}), std::runtime_error);  // never served
  });
  while (!waker.entered) std::this_thread::yield();
  queue.reset();
  EXPECT_FALSE(waker.inside) << "the queue let its waker go while a sender was inside it";
  sender.join();
}

}  // namespace
