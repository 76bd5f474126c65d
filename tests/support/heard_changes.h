// What a device-change monitor heard, in order: "+name"/"-name" for ports,
// "usb+ VVVV:PPPP"/"usb- VVVV:PPPP" for USB devices, each with the thread
// its handler ran on.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cport/usb_monitor.h"

namespace test_support {

struct Heard {
  std::vector<std::string> changes;
  std::vector<std::thread::id> threads;

  void Bind(cport::TUsbClass& monitor) {
    using cport::TUsbClass;
    monitor.OnPortArrival = [this](TUsbClass*, const std::string& port) { Note("+" + port); };
    monitor.OnPortRemoval = [this](TUsbClass*, const std::string& port) { Note("-" + port); };
    auto usb = [this](const char* what) {
      return [this, what](TUsbClass*, uint16_t vendor, uint16_t product) {
        char text[40];
        std::snprintf(text, sizeof text, "%s %04X:%04X", what, vendor, product);
        Note(text);
      };
    };
    monitor.OnUsbDeviceArrival = usb("usb+");
    monitor.OnUsbDeviceRemoval = usb("usb-");
  }
  bool Has(const std::string& change) const {
    return std::find(changes.begin(), changes.end(), change) != changes.end();
  }

 private:
  void Note(std::string change) {
    changes.push_back(std::move(change));
    threads.push_back(std::this_thread::get_id());
  }
};

}  // namespace test_support
