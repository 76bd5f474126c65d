#include "cport/device_change.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

namespace cport {

namespace {

void PutLe32(std::vector<uint8_t>& out, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// The head (size and type) plus a zero-terminated name at `nameOffset`; the
// size is rounded up to whole 32-bit words, as the structures are.
std::vector<uint8_t> MakeRecord(uint32_t type, size_t nameOffset, std::string_view name) {
  const size_t size = (nameOffset + name.size() + 1 + 3) / 4 * 4;
  std::vector<uint8_t> record(size, 0);
  PutLe32(record, 0, static_cast<uint32_t>(size));
  PutLe32(record, kRecordTypeOffset, type);
  std::memcpy(record.data() + nameOffset, name.data(), name.size());
  return record;
}

std::atomic<DeviceChangeHub*> gHub{nullptr};

}  // namespace

std::vector<uint8_t> MakePortRecord(std::string_view port) {
  return MakeRecord(kDevTypePort, kPortNameOffset, port);
}

std::vector<uint8_t> MakeDeviceInterfaceRecord(const std::array<uint8_t, 16>& interfaceClass,
                                               std::string_view path) {
  std::vector<uint8_t> record = MakeRecord(kDevTypeDeviceInterface, kInterfaceNameOffset, path);
  std::copy(interfaceClass.begin(), interfaceClass.end(), record.begin() + kInterfaceClassOffset);
  return record;
}

WindowMessage MakeDeviceChangeMessage(uintptr_t wParam, const DeviceChangeRecord* record) {
  return WindowMessage{kDeviceChangeMessage, wParam, reinterpret_cast<intptr_t>(record)};
}

DeviceChangeRecord RecordOfMessage(const WindowMessage& message) {
  if (message.lParam == 0) return {};
  return *reinterpret_cast<const DeviceChangeRecord*>(message.lParam);
}

// --- the hub ------------------------------------------------------------------------

struct DeviceChangeHub::Member {
  Member(MainThread& mainThread, HiddenReceiver& receiver)
      : mainThread(mainThread), receiver(receiver) {}
  MainThread& mainThread;
  HiddenReceiver& receiver;
  bool joined = true;  // guarded by State::mutex
  // Where a send to this member stands. Read without the lock by a leaving
  // member that serves the UI thread while it waits.
  enum Phase : int { kIdle, kSending, kWaking };
  std::atomic<int> phase{kIdle};
};

struct DeviceChangeHub::State {
  struct Change {
    uintptr_t wParam;
    std::vector<uint8_t> record;
  };
  std::mutex mutex;
  std::condition_variable changed;  // a change queued, stop asked, or a send has ended
  std::deque<Change> queue;
  std::vector<std::shared_ptr<Member>> members;
  std::shared_ptr<Member> sending;  // the member a send is in flight to
  bool stopping = false;
};

namespace {

// Waits until no send to `member` is in flight. A send waits for the UI
// thread, so on the UI thread the wait serves it; the wake-up that follows the
// send needs nothing from the UI thread and is waited for plainly, so that
// the member's UI-thread services are not used after this returns.
void WaitForSendToEnd(DeviceChangeHub::State& state, DeviceChangeHub::Member& member) {
  using Member = DeviceChangeHub::Member;
  if (member.mainThread.IsMainThread()) {
    member.mainThread.WaitServing([&] { return member.phase.load() != Member::kSending; });
  }
  std::unique_lock lock(state.mutex);
  state.changed.wait(lock, [&] { return member.phase.load() == Member::kIdle; });
}

}  // namespace

DeviceChangeHub::DeviceChangeHub() : state_(std::make_shared<State>()) {
  notifier_ = std::thread([this] { Run(); });
}

DeviceChangeHub::~DeviceChangeHub() {
  std::shared_ptr<Member> inFlight;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->queue.clear();
    inFlight = state_->sending;
  }
  state_->changed.notify_all();
  // A send in flight waits for the UI thread; if that is us, serve it.
  if (inFlight) WaitForSendToEnd(*state_, *inFlight);
  notifier_.join();
}

DeviceChangeHub::Membership::Membership(std::shared_ptr<State> state,
                                        std::shared_ptr<Member> member)
    : state_(std::move(state)), member_(std::move(member)) {}

DeviceChangeHub::Membership::~Membership() {
  bool inFlight = false;
  {
    std::lock_guard lock(state_->mutex);
    member_->joined = false;
    std::erase(state_->members, member_);
    inFlight = state_->sending == member_;
  }
  if (inFlight) WaitForSendToEnd(*state_, *member_);
}

std::unique_ptr<DeviceChangeHub::Membership> DeviceChangeHub::Join(MainThread& mainThread,
                                                                   HiddenReceiver& receiver) {
  auto member = std::make_shared<Member>(mainThread, receiver);
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->stopping) state_->members.push_back(member);
  }
  return std::make_unique<Membership>(state_, std::move(member));
}

void DeviceChangeHub::Broadcast(uintptr_t wParam, std::vector<uint8_t> record) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopping) return;
    state_->queue.push_back(State::Change{wParam, std::move(record)});
  }
  state_->changed.notify_all();
}

void DeviceChangeHub::Run() {
  State& state = *state_;
  std::unique_lock lock(state.mutex);
  for (;;) {
    state.changed.wait(lock, [&] { return state.stopping || !state.queue.empty(); });
    if (state.stopping) return;
    State::Change change = std::move(state.queue.front());
    state.queue.pop_front();
    const std::vector<std::shared_ptr<Member>> members = state.members;
    for (const std::shared_ptr<Member>& member : members) {
      // A member that left after the snapshot, or a hub going away, gets nothing.
      if (state.stopping) return;
      if (!member->joined) continue;
      state.sending = member;
      member->phase = Member::kSending;
      lock.unlock();
      const DeviceChangeRecord record(change.record);
      try {
        member->receiver.Send(MakeDeviceChangeMessage(change.wParam, &record));
      } catch (...) {
        // A receiver that fails its sender (being destroyed) simply misses this change.
      }
      member->phase = Member::kWaking;
      member->mainThread.WakeWaiter();
      lock.lock();
      member->phase = Member::kIdle;
      state.sending.reset();
      state.changed.notify_all();
    }
  }
}

void SetDefaultDeviceChangeHub(DeviceChangeHub* hub) { gHub = hub; }
DeviceChangeHub* DefaultDeviceChangeHub() { return gHub; }

}  // namespace cport
