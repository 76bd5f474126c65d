// What every UI-thread service gets unless it does better.
#include "cport/main_thread.h"

namespace cport {

namespace {

class PassedGate final : public HandOverGate {
 public:
  bool Passed() const override { return true; }
};

}  // namespace

void MainThread::SynchronizeAhead(const std::function<void()>& work,
                                  const std::function<void(const HandOverGate&)>& meanwhile) {
  Synchronize(work);
  meanwhile(PassedGate{});
}

}  // namespace cport
