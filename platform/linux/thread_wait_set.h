// The epoll set a thread sleeps in, lent to what runs on that thread between
// two of its waits. A descriptor added to it (edge-triggered) is reported by
// the thread's own wait, so that code running after the wait learns without
// a system call of its own whether the descriptor may have news: the file
// name check of a recorder that writes on its event thread would otherwise
// read its inotify instance after every write, to find nothing.
//
// A serial device's wait lends its set to the thread for each wait and for
// the time until the next (BeginWait, Woke, EndWait). A thread that never
// waits in a device has no set; its callers ask the system as before.
//
// What a set promises: a descriptor that became ready before the thread's
// last wait slept and returned is seen as possibly ready after it
// (MayBeReady). When that wait did not sleep, or ended without events, or
// was left early, nothing is known and every caller asks the system.
//
// A set belongs to its thread alone: it is only ever used through
// OfThisThread, and needs no lock.
#pragma once

#include <sys/epoll.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace platform_linux {

class ThreadWaitSet {
 public:
  // The calling thread's set; nullptr on a thread without one.
  static ThreadWaitSet* OfThisThread() { return tCurrent; }

  // Called by the owner's wait on its own thread. BeginWait lends `epollFd`
  // to the thread (a new set when `owner` and `waiter` differ from the
  // set's; the same set is lent again otherwise), tagging what it adds with
  // `tag`. Woke follows each epoll_wait of the wait with what it returned.
  // EndWait(true) when the wait returns with events for its caller to
  // handle; any other end, or none, leaves nothing known.
  static void BeginWait(int epollFd, uint32_t tag, const void* owner, uint64_t waiter) {
    ThreadWaitSet* set = tCurrent;
    if (set == nullptr || set->owner_ != owner || set->waiter_ != waiter)
      set = Lend(epollFd, tag, owner, waiter);
    set->slept_ = false;
    set->known_ = false;
  }
  static void Woke(const epoll_event* ready, int count) {
    ThreadWaitSet* set = tCurrent;
    if (set == nullptr) return;
    set->slept_ = true;
    for (int i = 0; i < count; ++i) {
      if (ready[i].data.u32 == set->tag_) {
        ++set->reports_;
        return;
      }
    }
  }
  static void EndWait(bool withEvents) {
    if (ThreadWaitSet* set = tCurrent) set->known_ = withEvents && set->slept_;
  }

  ~ThreadWaitSet();
  ThreadWaitSet(const ThreadWaitSet&) = delete;
  ThreadWaitSet& operator=(const ThreadWaitSet&) = delete;

  // What one user of the set (FileNameWatch) has of it, kept by the set so
  // that the user finds it without a lock: whether its descriptor joined,
  // and how many of the set's reports it has seen.
  struct Member {
    bool joined = false;
    bool refused = false;  // Join failed: the user asks the system every time
    uint64_t seen = 0;
  };
  // The place of the user `user` (a number unique to it, NewUserId), made
  // on first use.
  Member& MemberOf(uint64_t user) {
    return !members_.empty() && members_.front().first == user ? members_.front().second
                                                                : FindMember(user);
  }
  static uint64_t NewUserId();

  // Adds `fd` for `member`, edge-triggered, unless the member has joined or
  // been refused already; false (and the member refused) when it cannot be
  // added. A descriptor closed later leaves the set by itself.
  bool Join(Member& member, int fd);

  // True when the member's descriptor may have news since the member's last
  // call: a wait since then returned one of the set's descriptors, or the
  // last wait leaves nothing known. A member not yet joined has news.
  bool MayBeReady(Member& member) const {
    if (!member.joined) return true;
    const bool reported = member.seen != reports_;
    member.seen = reports_;
    return reported || !known_;
  }

 private:
  ThreadWaitSet(int epollFd, uint32_t tag, const void* owner, uint64_t waiter);
  Member& FindMember(uint64_t user);
  // A new set for the thread, replacing its old one.
  static ThreadWaitSet* Lend(int epollFd, uint32_t tag, const void* owner, uint64_t waiter);

  // The set lent to this thread, which owns it (thread_wait_set.cpp) until
  // it ends or waits in another device: what runs after the last wait may
  // still ask it. Constant-initialised, so reading it costs no guard.
  static inline thread_local ThreadWaitSet* tCurrent = nullptr;

  // A descriptor of its own onto the owner's epoll set: whatever the owner
  // closes meanwhile, Join never reaches a descriptor number the system has
  // handed out again. -1 when it could not be made: nothing joins.
  int epoll_ = -1;
  uint32_t tag_ = 0;
  const void* owner_ = nullptr;
  uint64_t waiter_ = 0;
  std::vector<std::pair<uint64_t, Member>> members_;
  uint64_t reports_ = 0;  // waits that returned one of the set's descriptors
  bool slept_ = false;    // the current wait has returned from epoll_wait
  bool known_ = false;    // the last wait slept and returned with events
};

}  // namespace platform_linux
