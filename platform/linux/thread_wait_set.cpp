/*
 * Keeps one epoll set per thread and adds each user's descriptor to it at most once. Lending a set
 * for another owner or waiter replaces the thread's old one and drops its memberships, so users
 * start again with an empty Member and must join anew.
 */
#include "platform/linux/thread_wait_set.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace platform_linux {

namespace {

thread_local std::unique_ptr<ThreadWaitSet> tOwned;  // what tCurrent points to

}  // namespace

uint64_t ThreadWaitSet::NewUserId() {
  static std::atomic<uint64_t> next{1};
  return next++;
}

ThreadWaitSet::ThreadWaitSet(int epollFd, uint32_t tag, const void* owner, uint64_t waiter)
    : epoll_(::fcntl(epollFd, F_DUPFD_CLOEXEC, 0)), tag_(tag), owner_(owner), waiter_(waiter) {}

ThreadWaitSet::~ThreadWaitSet() {
  // Replaced, or its thread ends: nothing may reach it any more.
  if (tCurrent == this) tCurrent = nullptr;
  if (epoll_ >= 0) ::close(epoll_);
}

ThreadWaitSet* ThreadWaitSet::Lend(int epollFd, uint32_t tag, const void* owner,
                                   uint64_t waiter) {
  // reset stores the new set before deleting the old one, whose destructor then clears tCurrent;
  // the pointer must therefore be set afterwards.
  tOwned.reset(new ThreadWaitSet(epollFd, tag, owner, waiter));
  return tCurrent = tOwned.get();
}

ThreadWaitSet::Member& ThreadWaitSet::FindMember(uint64_t user) {
  for (auto& [id, member] : members_) {
    if (id == user) return member;
  }
  // The reference lasts only until another user is added, which may move the vector's elements.
  return members_.emplace_back(user, Member{}).second;
}

bool ThreadWaitSet::Join(Member& member, int fd) {
  if (member.joined || member.refused) return member.joined;
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLET;
  ev.data.u32 = tag_;
  member.joined = epoll_ >= 0 && ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) == 0;
  member.refused = !member.joined;
  // Reports from before the join are not news for this member.
  member.seen = reports_;
  return member.joined;
}

}  // namespace platform_linux
