/*
 * Installs a platform's process-wide defaults on construction and sets them to null on
 * destruction; earlier values are not restored.
 */
#include "cport/process_defaults.h"

namespace cport {

ProcessDefaults::ProcessDefaults(const PlatformDefaults& defaults) : defaults_(defaults) {
  SetDefaultPortListSource(defaults_.ports);
  if (defaults_.portNameOrder != nullptr) SetPortNameOrder(defaults_.portNameOrder);
  SetDefaultDeviceDriver(defaults_.driver);
  if (defaults_.mainThread != nullptr) SetDefaultMainThread(defaults_.mainThread);
  SetDefaultDeviceChangeHub(defaults_.hub);
}

ProcessDefaults::~ProcessDefaults() {
  SetDefaultDeviceChangeHub(nullptr);
  // The same test as in the constructor, so a default this object did not install is left alone.
  if (defaults_.mainThread != nullptr) SetDefaultMainThread(nullptr);
  SetDefaultDeviceDriver(nullptr);
  if (defaults_.portNameOrder != nullptr) SetPortNameOrder(nullptr);
  SetDefaultPortListSource(nullptr);
}

}  // namespace cport
