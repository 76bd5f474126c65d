/*
 * Keeps the simulated ports by name and hands out a new SimDevice for each successful Open, all of
 * them sharing one script. A port entry refers to its device twice: through `device`, which must
 * be locked before use, and through `last`, which keeps the latest one reachable after it is
 * closed or unplugged.
 */
#include "platform/sim/sim_driver.h"

#include <stdexcept>

namespace cport::sim {

SimDriver::SimDriver() : script_(std::make_shared<SimScript>()) {}

void SimDriver::AddPort(const std::string& name) {
  std::lock_guard lock(mutex_);
  // Adding a known name makes it present again and keeps its busy flag and last device.
  ports_[name].present = true;
}

void SimDriver::SetBusy(const std::string& name, bool busy) {
  std::lock_guard lock(mutex_);
  auto it = ports_.find(name);
  if (it == ports_.end()) throw std::logic_error("no such port: " + name);
  it->second.busy = busy;
}

void SimDriver::RemovePort(const std::string& name) {
  std::lock_guard lock(mutex_);
  auto it = ports_.find(name);
  // An open device keeps working; later Opens get kNoSuchPort.
  if (it != ports_.end()) it->second.present = false;
}

std::shared_ptr<SimDevice> SimDriver::DeviceOf(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = ports_.find(name);
  return it == ports_.end() ? nullptr : it->second.last;
}

SimDevice& SimDriver::Opened(const std::string& name) const {
  std::shared_ptr<SimDevice> device;
  {
    std::lock_guard lock(mutex_);
    auto it = ports_.find(name);
    if (it != ports_.end()) device = it->second.device.lock();
  }
  if (!device || device->Closed()) throw std::logic_error("port not open: " + name);
  return *device;  // kept alive by the port's `last`
}

void SimDriver::Unplug(const std::string& name) {
  std::shared_ptr<SimDevice> device;
  {
    std::lock_guard lock(mutex_);
    auto it = ports_.find(name);
    if (it == ports_.end()) return;
    device = it->second.device.lock();
    it->second.present = false;  // the device stays reachable for the test's questions
  }
  // Called after mutex_ is released, so that lock is not held while the device takes its own.
  if (device) device->Unplug();
}

OsError SimDriver::Open(const std::string& port, std::shared_ptr<Device>& device) {
  script_->Record("Open " + port);
  if (const OsError e = script_->TakeFailure("Open")) return e;
  std::lock_guard lock(mutex_);
  auto it = ports_.find(port);
  if (it == ports_.end() || !it->second.present) return kNoSuchPort;
  PortState& state = it->second;
  const std::shared_ptr<SimDevice> current = state.device.lock();
  // A closed device no longer blocks the port, even if someone still holds it.
  if (state.busy || (current && !current->Closed())) return kPortBusy;
  auto created = std::make_shared<SimDevice>(port, script_);
  state.device = created;
  state.last = created;
  device = created;
  return 0;
}

}  // namespace cport::sim
