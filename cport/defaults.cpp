// The process-wide default driver and UI-thread services.
#include <atomic>

#include "cport/device.h"
#include "cport/main_thread.h"

namespace cport {

namespace {
std::atomic<DeviceDriver*> gDriver{nullptr};
std::atomic<MainThread*> gMainThread{nullptr};
}  // namespace

void SetDefaultDeviceDriver(DeviceDriver* driver) { gDriver = driver; }
DeviceDriver* DefaultDeviceDriver() { return gDriver; }
void SetDefaultMainThread(MainThread* mainThread) { gMainThread = mainThread; }
MainThread* DefaultMainThread() { return gMainThread; }

}  // namespace cport
