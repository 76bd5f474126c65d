// What a hand-over's sender may ask while it waits: has the UI thread run
// the work yet? Shared by the UI-thread services (which keep the gate) and
// the device (whose next wait may start before the gate has passed).
#pragma once

namespace cport {

class HandOverGate {
 public:
  // Any thread, at any time, cheaply; true for good once the work has run.
  virtual bool Passed() const = 0;

 protected:
  ~HandOverGate() = default;
};

}  // namespace cport
