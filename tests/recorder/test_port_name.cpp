// From the PORT a user gives to the name the driver opens, on a fake device
// folder with the links udev and socat make.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "recorder/port_name.h"
#include "recorder/shown_name.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Links are followed only until a name directly in the device folder is reached. That is why ttyV0
// is accepted and keeps its name although it leads to pts/3, while pts/3 given by itself is
// refused.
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
  // A link to a link: two steps lead from "mine" to ttyUSB0.
  fs::create_symlink(dev + "/serial/by-id/usb-FTDI_A600XYZ-if00-port0", root + "/mine");
  fs::create_symlink(dev + "/pts/3", dev + "/ttyV0");  // a virtual port, as socat links it
  // Following this one to its end would arrive at pts/3, which is no name at the top of the
  // folder; the answer has to be ttyV0, one step earlier.
  fs::create_symlink(dev + "/ttyV0", root + "/virtual");
  // Points at itself, so following it must end in an error and not run on for ever.
  fs::create_symlink("loop", root + "/loop");

  // A resolved port leaves the reason empty; a refused one gives nullopt and a reason. For the
  // missing file and the loop that reason ends in the system's own error text.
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

// Only a name directly in /dev is shortened. A deeper path stays whole, since "usb-x" alone would
// not tell where the port is.
TEST(RecorderPortName, TheShownNameDropsOnlyTheDeviceFolder) {
  EXPECT_EQ(recorder::DisplayName("/dev/ttyUSB0"), "ttyUSB0");
  EXPECT_EQ(recorder::DisplayName("ttyACM1"), "ttyACM1");
  EXPECT_EQ(recorder::DisplayName("/dev/serial/by-id/usb-x"), "/dev/serial/by-id/usb-x");
}

// Told from the node alone, before a device is opened for reading and
// writing: only character devices that sysfs files as terminals (or that
// it does not know, as pseudo-terminals), never the multiplexer.
TEST(RecorderPortName, NodesThatAreNoSerialPortAreToldFromTheNode) {
  const test_support::TempFolder folder;
  const std::string& dev = folder.Path();
  std::ofstream(dev + "/plain") << "";
  // The character devices come from the real /dev, because making such nodes takes privileges; the
  // temporary folder serves the plain file and the missing one. A missing node is not refused by
  // this check, so nullopt does not mean that the port exists.
  const struct {
    std::string dev;
    std::string name;
    std::optional<std::string> refusal;
  } cases[] = {
      {"/dev", "null", "null is not a serial port (a mem device)"},
      {"/dev", "zero", "zero is not a serial port (a mem device)"},
      {"/dev", "ptmx", "ptmx is the pseudo-terminal multiplexer, not a serial port"},
      {"/dev", "tty", std::nullopt},
      {dev, "plain", dev + "/plain is not a serial port (not a character device)"},
      {dev, "missing", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(recorder::PortNodeRefusal(c.name, c.dev), c.refusal);
  }
}

// Quotes appear only when something is escaped or the name is empty; spaces and UTF-8 letters
// alone do not call for them. Quotes and backslashes are escaped too, so that a name holding a
// backslash and an "n" cannot be taken for one holding a line break.
TEST(RecorderShownName, PlainNamesStayAndOthersAreQuotedWithEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"ttyUSB0", "ttyUSB0"},
      {"/dev/serial/by-id/usb-FTDI_A600-if00", "/dev/serial/by-id/usb-FTDI_A600-if00"},
      {"Messung März.bin", "Messung März.bin"},
      {"tty\nfake: line", "'tty\\nfake: line'"},
      {"a\tb\rc", "'a\\tb\\rc'"},
      {"it's", "'it\\'s'"},
      {"back\\slash", "'back\\\\slash'"},
      {std::string("\x1b[2J\x7f", 5), "'\\x1b[2J\\x7f'"},
      {"", "''"},
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(recorder::Shown(name), shown) << name;
}

}  // namespace
