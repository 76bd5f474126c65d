// From the PORT a user gives to the name the driver opens, on a fake device
// folder with the links udev and socat make.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "recorder/port_name.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(RecorderPortName, NamesPathsAndLinksLeadToANameAtTheTopOfTheDeviceFolder) {
  const test_support::TempFolder folder;
  const std::string& root = folder.Path();
  const std::string dev = root + "/dev";
  fs::create_directories(dev + "/serial/by-id");
  fs::create_directories(dev + "/pts");
  std::ofstream(dev + "/ttyUSB0") << "";
  std::ofstream(dev + "/pts/3") << "";
  std::ofstream(root + "/plain") << "";
  fs::create_symlink("../../ttyUSB0", dev + "/serial/by-id/usb-FTDI_A600XYZ-if00-port0");
  fs::create_symlink(dev + "/serial/by-id/usb-FTDI_A600XYZ-if00-port0", root + "/mine");
  fs::create_symlink(dev + "/pts/3", dev + "/ttyV0");  // a virtual port, as socat links it
  fs::create_symlink(dev + "/ttyV0", root + "/virtual");
  fs::create_symlink("loop", root + "/loop");

  const struct {
    std::string given;
    std::optional<std::string> name;
    std::string why;
  } cases[] = {
      {"ttyUSB0", "ttyUSB0", ""},
      {dev + "/ttyUSB0", "ttyUSB0", ""},
      {dev + "/serial/by-id/usb-FTDI_A600XYZ-if00-port0", "ttyUSB0", ""},
      {dev + "/serial/../serial/by-id/usb-FTDI_A600XYZ-if00-port0", "ttyUSB0", ""},
      {root + "/mine", "ttyUSB0", ""},
      {dev + "/ttyV0", "ttyV0", ""},
      {root + "/virtual", "ttyV0", ""},
      {dev + "/pts/3", std::nullopt, dev + "/pts/3 is not a port in " + dev},
      {root + "/plain", std::nullopt, root + "/plain is not a port in " + dev},
      {root + "/missing", std::nullopt, root + "/missing: No such file or directory"},
      {root + "/loop", std::nullopt, root + "/loop: Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(recorder::ResolvePortName(c.given, why, dev), c.name) << c.given;
    EXPECT_EQ(why, c.why) << c.given;
  }
}

TEST(RecorderPortName, TheShownNameDropsOnlyTheDeviceFolder) {
  EXPECT_EQ(recorder::DisplayName("/dev/ttyUSB0"), "ttyUSB0");
  EXPECT_EQ(recorder::DisplayName("ttyACM1"), "ttyACM1");
  EXPECT_EQ(recorder::DisplayName("/dev/serial/by-id/usb-x"), "/dev/serial/by-id/usb-x");
}

}  // namespace
