/*
 * Hands out scripted error codes, queued per operation, and gathers the call log, both under one
 * mutex so several threads can share them.
 */
#include "platform/sim/sim_driver.h"

namespace cport::sim {

void SimScript::FailNext(const std::string& operation, OsError code, int times) {
  std::lock_guard lock(mutex_);
  failures_[operation].push_back(Failure{code, times});
}

void SimScript::FailAlways(const std::string& operation, OsError code) {
  std::lock_guard lock(mutex_);
  auto& queue = failures_[operation];
  queue.clear();
  if (code != 0) queue.push_back(Failure{code, -1});
}

void SimScript::Record(std::string entry) {
  std::lock_guard lock(mutex_);
  log_.push_back(std::move(entry));
}

OsError SimScript::TakeFailure(const std::string& operation) {
  std::lock_guard lock(mutex_);
  auto it = failures_.find(operation);
  if (it == failures_.end() || it->second.empty()) return 0;
  Failure& next = it->second.front();
  const OsError code = next.code;
  // A used-up entry makes way for the one queued behind it, while -1 is never counted down and
  // stays in front. With nothing else queued, FailNext("Purge", 5, 2) yields 5, 5, then 0.
  if (next.remaining > 0 && --next.remaining == 0) it->second.pop_front();
  return code;
}

std::vector<std::string> SimScript::Log() const {
  std::lock_guard lock(mutex_);
  return log_;
}

void SimScript::ClearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

}  // namespace cport::sim
