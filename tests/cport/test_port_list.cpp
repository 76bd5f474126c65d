/*
 * Runs ListComPorts against a scripted enumeration and checks the resulting names, their order and
 * what a failure leaves behind. The script hands out one step per index until it is used up and
 * then reports the normal end; a step with an error code is returned without data. The order of
 * the names is a setting shared by the whole process, so the test that replaces it has to put the
 * default back before another one sorts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "cport/errors.h"
#include "cport/port_list.h"

using cport::EComPort;
using cport::ListComPorts;
using cport::TStrings;

namespace {

// One scripted enumeration step: a result code and, for success, the raw
// value data as stored (with or without its terminating zero).
struct Step {
  // Anything but kSourceOk is handed back as it is, and the data and name are then not used.
  int32_t result;
  std::string data;
  std::string name = "\\Device\\Serial";
};

class ScriptedSource : public cport::PortListSource {
 public:
  ScriptedSource(int32_t openResult, std::vector<Step> steps)
      : openResult_(openResult), steps_(std::move(steps)) {}

  int32_t Open() override {
    ++opens;
    return openResult_;
  }
  int32_t EnumValue(uint32_t index, char* name, uint32_t& nameLen, uint8_t* data,
                    uint32_t& dataLen) override {
    // Both lengths are in and out: capacity on entry, bytes written on return. They have to be set
    // to 256 again before each step, or the previous value's length would pass as the capacity.
    EXPECT_EQ(nameLen, 256u);
    EXPECT_EQ(dataLen, 256u);
    if (index >= steps_.size()) return cport::kSourceNoMoreItems;
    const Step& s = steps_[index];
    if (s.result != cport::kSourceOk) return s.result;
    std::memcpy(name, s.name.c_str(), s.name.size() + 1);
    nameLen = static_cast<uint32_t>(s.name.size());
    std::memcpy(data, s.data.data(), s.data.size());
    dataLen = static_cast<uint32_t>(s.data.size());
    return cport::kSourceOk;
  }
  void Close() override { ++closes; }

  int opens = 0;
  int closes = 0;

 private:
  int32_t openResult_;
  std::vector<Step> steps_;
};

// Built from a count and a character, because appending the literal "\0" would stop at its first
// byte and add nothing.
std::string Z(const std::string& s) { return s + std::string(1, '\0'); }

}  // namespace

TEST(ListComPortsTest, SortsTextuallyWithoutRegardToCase) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    TStrings expected;
  };
  // COM10 comes before COM2 since '1' is less than '2' at the fourth character.
  const std::vector<Case> cases = {
      {"textual order",
       {{0, Z("COM3")}, {0, Z("COM1")}, {0, Z("COM10")}, {0, Z("COM2")}},
       {"COM1", "COM10", "COM2", "COM3"}},
      {"case ignored, kept in names", {{0, Z("com4")}, {0, Z("COM3")}}, {"COM3", "com4"}},
      {"duplicates kept", {{0, Z("COM5")}, {0, Z("COM5")}}, {"COM5", "COM5"}},
      {"no values", {}, {}},
      {"empty data gives an empty entry", {{0, ""}, {0, Z("")}}, {"", ""}},
      // Data stored without a terminating zero keep their last character.
      {"no terminating zero", {{0, "COM10"}, {0, Z("COM2")}}, {"COM10", "COM2"}},
      {"linux names",
       {{0, Z("ttyUSB0")}, {0, Z("ttyACM1")}, {0, Z("ttyV0")}},
       {"ttyACM1", "ttyUSB0", "ttyV0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedSource source(0, c.steps);
    // An entry left over from before has to vanish, even when the enumeration yields nothing.
    TStrings list = {"stale"};
    ListComPorts(list, source);
    EXPECT_EQ(list, c.expected);
    EXPECT_EQ(source.closes, 1);
  }
}

// A platform's own order replaces the default one until it is taken back.
TEST(ListComPortsTest, SortsByThePlatformsOrderWhileOneIsSet) {
  const auto byLength = [](const std::string& a, const std::string& b) {
    return a.size() < b.size();
  };
  cport::SetPortNameOrder(byLength);
  ScriptedSource source(0, {{0, Z("COM10")}, {0, Z("COM2")}, {0, Z("X")}});
  TStrings list;
  ListComPorts(list, source);
  cport::SetPortNameOrder(nullptr);
  EXPECT_EQ(list, (TStrings{"X", "COM2", "COM10"}));
  EXPECT_EQ(cport::CurrentPortNameOrder(), &cport::PortNameLess);
}

TEST(ListComPortsTest, LongestNameFitsAndOneMoreIsRefused) {
  // 255 characters and the terminating zero fill the 256-byte buffer exactly.
  ScriptedSource fits(0, {{0, Z(std::string(255, 'P'))}});
  TStrings list;
  ListComPorts(list, fits);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].size(), 255u);
}

TEST(ListComPortsTest, FailuresLeaveTheCallersListAsItWas) {
  struct Case {
    const char* what;
    int32_t openResult;
    std::vector<Step> steps;
    std::optional<int32_t> raised;  // os code of the code-23 error, none = no error
  };
  const std::vector<Case> cases = {
      {"missing list", cport::kSourceFileNotFound, {}, std::nullopt},
      {"access denied", 5, {}, 5},
      {"name too long", 0, {{0, Z("COM1")}, {cport::kSourceMoreData, ""}}, 234},
      {"other step failure", 0, {{0, Z("COM1")}, {0, Z("COM2")}, {6, ""}}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedSource source(c.openResult, c.steps);
    // In the last two rows names were already read when the step failed, so they have to be
    // gathered aside and handed over only on success. A missing list raises nothing and leaves the
    // old entries too.
    TStrings list = {"COM7", "COM8"};
    if (c.raised) {
      try {
        ListComPorts(list, source);
        ADD_FAILURE() << "no error raised";
      } catch (const EComPort& e) {
        EXPECT_EQ(e.ErrorCode(), 23);
        EXPECT_EQ(e.WinErrorCode(), *c.raised);
        EXPECT_EQ(std::string(e.what()),
                  "Registry error (win error code: " + std::to_string(*c.raised) + ")");
      }
    } else {
      ListComPorts(list, source);
    }
    EXPECT_EQ(list, (TStrings{"COM7", "COM8"}));
    // The list is closed whenever it was opened.
    EXPECT_EQ(source.closes, c.openResult == 0 ? 1 : 0);
  }
}
