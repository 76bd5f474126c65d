// Windows port names as a user gives them: COM5, and \\.\COM10 as Windows
// spells ports from COM10 on; anything with a path in it is no port.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "recorder/options.h"
#include "recorder/port_name.h"

namespace recorder {
namespace {

TEST(WindowsPortName, TheDevicePrefixIsTakenOffAndPathsAreRefused) {
  struct Case {
    std::string given;
    std::optional<std::string> opened;
    std::string shown;
  };
  const Case cases[] = {
      {"COM5", "COM5", "COM5"},
      {"com5", "com5", "com5"},
      {R"(\\.\COM10)", "COM10", "COM10"},
      {"//./COM12", "COM12", "COM12"},
      {R"(C:\capture.bin)", std::nullopt, R"(C:\capture.bin)"},
      {R"(\\.\C:\x)", std::nullopt, R"(C:\x)"},
      {R"(\\.\)", std::nullopt, ""},
      {"COM5/x", std::nullopt, "COM5/x"},
      {"", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    std::string why;
    EXPECT_EQ(ResolvePortName(c.given, why), c.opened);
    EXPECT_EQ(why.empty(), c.opened.has_value()) << why;
    if (!c.opened) {
      EXPECT_NE(why.find("is not a port name"), std::string::npos) << why;
    }
    EXPECT_EQ(DisplayName(c.given), c.shown);
    EXPECT_EQ(PortNodeRefusal(c.opened.value_or(c.given)), std::nullopt);
  }
}

TEST(WindowsPortName, BothSpellingsOfAPortAreOnePortOnTheCommandLine) {
  try {
    ParseOptions({"COM10=a.bin", R"(\\.\COM10=b.bin)"});
    ADD_FAILURE() << "one port was taken twice";
  } catch (const UsageError& error) {
    EXPECT_EQ(std::string(error.what()), R"(port \\.\COM10 is given twice)");
  }
}

}  // namespace
}  // namespace recorder
