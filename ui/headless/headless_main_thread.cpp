/*
 * Serves work queued for the UI thread when a caller pumps, and keeps the text of exceptions
 * passed to Record. PumpUntil alternates between pumping, testing a condition and waiting briefly
 * until its deadline. One mutex guards the message list and the handler, so either can be read or
 * replaced from another thread.
 */
#include "ui/headless/headless_main_thread.h"

#include <algorithm>

namespace ui::headless {

HeadlessMainThread::HeadlessMainThread()
    : cport::HandoverQueue(static_cast<cport::SignalWaker&>(*this),
                           [this](std::exception_ptr error) { Record(error); }) {}

void HeadlessMainThread::Record(std::exception_ptr error) {
  std::string message = "unknown error";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {}
  // Copied under the lock but called after its release, so a handler that calls ExceptionMessages
  // or SetExceptionHandler does not block on the mutex.
  std::function<void(std::exception_ptr)> handler;
  {
    std::lock_guard lock(mutex_);
    exceptions_.push_back(message);
    handler = exceptionHandler_;
  }
  if (handler) handler(error);
}

int HeadlessMainThread::Pump() {
  int ran = 0;
  while (ServeNext()) ++ran;
  return ran;
}

bool HeadlessMainThread::PumpUntil(const std::function<bool()>& done,
                                   std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Pump();
    // Tested before the clock, so even a zero timeout pumps and tests once.
    if (done()) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    // `done` may turn true on another thread without a word to us: look again
    // after a short while even when nothing arrives.
    WaitUntilWokenFor(std::min<std::chrono::steady_clock::duration>(deadline - now,
                                                                    std::chrono::milliseconds(5)));
  }
}

std::vector<std::string> HeadlessMainThread::ExceptionMessages() const {
  std::lock_guard lock(mutex_);
  return exceptions_;
}

void HeadlessMainThread::ClearExceptions() {
  std::lock_guard lock(mutex_);
  exceptions_.clear();
}

void HeadlessMainThread::SetExceptionHandler(std::function<void(std::exception_ptr)> handler) {
  std::lock_guard lock(mutex_);
  exceptionHandler_ = std::move(handler);
}

}  // namespace ui::headless
