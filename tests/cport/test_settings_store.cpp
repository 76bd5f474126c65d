// Storing the component's settings in a registry key and loading them back:
// keys, order, types, fallbacks, missing values, errors, and what a load
// into an open port makes the driver do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cport/comport.h"
#include "platform/sim/sim_registry.h"
#include "tests/cport/support/port_fixture.h"
#include "tests/support/every_setting.h"

namespace cport {
namespace {

using sim::RegType;
using sim::SimRegistry;
using Names = std::vector<std::string>;
using test_support::kAllGroups;
using test_support::SetEverySetting;
using test_support::SettingLines;
using test_support::TStoringComPort;

// The names are in write order, and the tests compare whole vectors, so a reordered store fails as
// surely as a missing value. "CustomBaudRate" is absent because it is written only when the rate
// is custom.
const Names kLineNames = {"Port", "BaudRate", "StopBits", "DataBits", "Parity", "FlowControl"};

// All six groups in the order a store writes and a load applies them: line, misc, parity, queues,
// timeouts, handshake. The tests of broken loads rely on this order to tell what was applied
// before the error.
const Names kAllNames = {
    "Port",
    "BaudRate",
    "CustomBaudRate",
    "StopBits",
    "DataBits",
    "Parity",
    "FlowControl",
    "EventChar",
    "DiscardNull",
    "Parity.Check",
    "Parity.Replace",
    "Parity.ReplaceChar",
    "Buffer.OutputSize",
    "Buffer.InputSize",
    "Timeouts.ReadInterval",
    "Timeouts.ReadTotalConstant",
    "Timeouts.ReadTotalMultiplier",
    "Timeouts.WriteTotalConstant",
    "Timeouts.WriteTotalMultiplier",
    "FlowControl.ControlRTS",
    "FlowControl.ControlDTR",
    "FlowControl.DSRSensitivity",
    "FlowControl.OutCTSFlow",
    "FlowControl.OutDSRFlow",
    "FlowControl.TxContinueOnXoff",
    "FlowControl.XonXoffIn",
    "FlowControl.XonXoffOut",
    "FlowControl.XoffChar",
    "FlowControl.XonChar",
};

// Every setting as SetEverySetting left it.
void ExpectEverySetting(const TCustomComPort& p) {
  // The expectation comes from the same helper on a fresh component, so a value changed in
  // SetEverySetting needs no second edit here.
  TComPort expected(nullptr);
  SetEverySetting(expected);
  EXPECT_EQ(SettingLines(p), SettingLines(expected));
}

// The sgLine values of a registry key, all present.
SimRegistry LineKey(const std::string& baudRate, const std::string& flowControl = "None") {
  SimRegistry key;
  key.WriteString("Port", "COM2");
  key.WriteString("BaudRate", baudRate);
  // Only the exact spelling "Custom" brings the integer along. A test that passes "custom" has to
  // write CustomBaudRate itself.
  if (baudRate == "Custom") key.WriteInteger("CustomBaudRate", 31250);
  key.WriteString("StopBits", "1");
  key.WriteString("DataBits", "8");
  key.WriteString("Parity", "None");
  key.WriteString("FlowControl", flowControl);
  return key;
}

// Default groups are the line group alone, the word 0x01, so no dotted name may appear in the key.
TEST(StoreToRegistry, ANewComponentStoresExactlyTheSixLineKeysAsText) {
  TComPort port(nullptr);
  EXPECT_EQ(port.StoredGroups().ToWord(), 0x01);
  SimRegistry key;
  port.StoreToRegistry(key);

  // This has to be an ASSERT: the loop below indexes key.Values() by position, and a shorter list
  // would be read past its end.
  ASSERT_EQ(key.Names(), kLineNames);
  const Names values = {"COM1", "9600", "1", "8", "None", "None"};
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(key.Values()[i].type, RegType::String) << kLineNames[i];
    EXPECT_EQ(key.Values()[i].text, values[i]) << kLineNames[i];
  }
}

TEST(StoreToRegistry, ACustomRateFollowsBaudRateAsAnIntegerAndLoadsBack) {
  TComPort port(nullptr);
  port.SetBaudRate(brCustom);
  port.SetCustomBaudRate(12345);
  SimRegistry key;
  port.StoreToRegistry(key);

  // The custom rate sits directly after "BaudRate", not at the end, because a load decides from
  // the rate just read whether to fetch it.
  EXPECT_EQ(key.Names(), (Names{"Port", "BaudRate", "CustomBaudRate", "StopBits", "DataBits",
                                "Parity", "FlowControl"}));
  EXPECT_EQ(key.ReadString("BaudRate"), "Custom");
  EXPECT_EQ(key.TypeOf("CustomBaudRate"), RegType::DWord);
  EXPECT_EQ(key.ReadInteger("CustomBaudRate"), 12345);

  TComPort loaded(nullptr);
  loaded.LoadFromRegistry(key);
  EXPECT_EQ(loaded.BaudRate(), brCustom);
  EXPECT_EQ(loaded.CustomBaudRate(), 12345);
}

// Both components need kAllGroups. With the default groups the second one would load just the line
// values, and the final comparison would fail.
TEST(StoreToRegistry, EveryGroupInItsOrderAndEveryValueRoundTrips) {
  TStoringComPort port(nullptr);
  port.StoreGroups(kAllGroups);
  SetEverySetting(port);
  SimRegistry key;
  port.StoreToRegistry(key);

  ASSERT_EQ(key.Names(), kAllNames);
  for (const auto& v : key.Values()) {
    // Eight of the 29 names are integers: the custom rate, two buffer sizes and five timeouts.
    // Numeric-looking settings such as "DataBits" are still text.
    const bool integer = v.name == "CustomBaudRate" || v.name.starts_with("Buffer.") ||
                         v.name.starts_with("Timeouts.");
    EXPECT_EQ(v.type, integer ? RegType::DWord : RegType::String) << v.name;
  }
  // "Custom" makes the load leave the flow flags alone, so the flags of the loaded component come
  // from the "FlowControl." values that follow it.
  EXPECT_EQ(key.ReadString("FlowControl"), "Custom");
  EXPECT_EQ(key.ReadString("FlowControl.ControlRTS"), "Toggle");
  EXPECT_EQ(key.ReadString("FlowControl.ControlDTR"), "Handshake");
  // Xoff is a space here, which is written by its code; 200 lies beyond the printable range and is
  // written the same way, while "=" below stands for itself.
  EXPECT_EQ(key.ReadString("FlowControl.XoffChar"), "#32");
  EXPECT_EQ(key.ReadString("FlowControl.XonChar"), "#200");
  EXPECT_EQ(key.ReadString("EventChar"), "=");
  EXPECT_EQ(key.ReadString("Parity.Check"), "Yes");
  EXPECT_EQ(key.ReadString("FlowControl.XonXoffOut"), "No");
  // A negative timeout survives the unsigned registry type: -8 is held as the 32-bit pattern
  // 4294967288 and read back as signed.
  EXPECT_EQ(key.ReadInteger("Timeouts.ReadTotalConstant"), -8);

  TStoringComPort loaded(nullptr);
  loaded.StoreGroups(kAllGroups);
  loaded.LoadFromRegistry(key);
  ExpectEverySetting(loaded);
}

TEST(StoreToRegistry, OnlyTheStoredGroupsAreWritten) {
  TStoringComPort port(nullptr);
  // The set names the queues first, yet the misc values lead in the key: the order of a store is
  // fixed and does not follow the order in which groups are listed.
  port.StoreGroups(TStoredGroups{sgQueues, sgMisc});
  SimRegistry key;
  port.StoreToRegistry(key);
  EXPECT_EQ(key.Names(),
            (Names{"EventChar", "DiscardNull", "Buffer.OutputSize", "Buffer.InputSize"}));
}

// A store is not undone on failure. The two values written before "StopBits" remain in the key,
// and nothing after it is attempted.
TEST(StoreToRegistry, AFailedWriteEndsTheStoreThere) {
  TComPort port(nullptr);
  SimRegistry key;
  key.FailWritesOf("StopBits");
  EXPECT_THROW(port.StoreToRegistry(key), ERegistryError);
  EXPECT_EQ(key.Names(), (Names{"Port", "BaudRate"}));
}

TEST(LoadFromRegistry, BaudRateTexts) {
  const struct {
    const char* text;
    TBaudRate rate;
  } cases[] = {
      {"115200", br115200}, {"custom", brCustom}, {"12345", br9600}, {"110", br110}, {"", br9600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TComPort port(nullptr);
    // Starting from 300 separates the fallback from a load that did nothing, since a new component
    // already has 9600.
    port.SetBaudRate(br300);
    SimRegistry key = LineKey(c.text);
    // Needed for the lower-case "custom", which LineKey does not recognise. The other keys hold no
    // custom rate, so a load that asked for it anyway would raise an error.
    if (c.rate == brCustom) key.WriteInteger("CustomBaudRate", 31250);
    port.LoadFromRegistry(key);
    EXPECT_EQ(port.BaudRate(), c.rate);
    // The custom rate is read only when the rate just loaded is custom.
    EXPECT_EQ(port.CustomBaudRate(), c.rate == brCustom ? 31250 : 9600);
  }
}

// The four flags are ControlRTS, OutCTSFlow, XonXoffIn and XonXoffOut. Just the line group is
// loaded here, so any change to them comes from the "FlowControl" text and not from the handshake
// values.
TEST(LoadFromRegistry, FlowControlCustomChangesNoFlagANamedSchemeSetsItsFour) {
  auto prepared = [](TComPort& port) {
    port.FlowControl().SetControlRTS(rtsEnable);
    port.FlowControl().SetOutCTSFlow(true);
    port.FlowControl().SetXonXoffIn(true);
    port.FlowControl().SetOutDSRFlow(true);
  };
  {
    TComPort port(nullptr);
    prepared(port);
    SimRegistry key = LineKey("9600", "Custom");
    port.LoadFromRegistry(key);
    const TComFlowControl& f = port.FlowControl();
    EXPECT_EQ(f.ControlRTS(), rtsEnable);
    EXPECT_TRUE(f.OutCTSFlow());
    EXPECT_TRUE(f.XonXoffIn());
    // The one flag of the four that prepared() leaves alone. It shows that "Custom" does not
    // switch the output side on to match XonXoffIn.
    EXPECT_FALSE(f.XonXoffOut());
    EXPECT_TRUE(f.OutDSRFlow());
  }
  {
    TComPort port(nullptr);
    prepared(port);
    // The lower-case spelling also shows that the scheme is recognised in any letter case.
    SimRegistry key = LineKey("9600", "software");
    port.LoadFromRegistry(key);
    const TComFlowControl& f = port.FlowControl();
    EXPECT_EQ(f.FlowControl(), fcSoftware);
    EXPECT_EQ(f.ControlRTS(), rtsDisable);
    EXPECT_FALSE(f.OutCTSFlow());
    EXPECT_TRUE(f.OutDSRFlow());  // not one of the four
  }
}

TEST(LoadFromRegistry, MissingTextValuesGiveTheFallbacksAndAnEmptyPort) {
  TStoringComPort port(nullptr);
  // The queue and timeout groups are left out because their values are integers, and a missing
  // integer raises an error where missing text gives a fallback.
  port.StoreGroups(TStoredGroups{sgLine, sgMisc, sgParity, sgHandshake});
  SetEverySetting(port);
  SimRegistry empty;
  // The missing rate reads as 9600, not custom, so the load never asks for "CustomBaudRate" and
  // gets through an empty key without an error.
  port.LoadFromRegistry(empty);

  EXPECT_EQ(port.Port(), "");
  EXPECT_EQ(port.BaudRate(), br9600);
  EXPECT_EQ(port.StopBits(), sbOneStopBit);
  EXPECT_EQ(port.DataBits(), dbEight);
  EXPECT_EQ(port.Parity().Bits(), prNone);
  EXPECT_FALSE(port.Parity().Check());
  EXPECT_FALSE(port.Parity().Replace());
  EXPECT_EQ(port.Parity().ReplaceChar(), 0);
  EXPECT_EQ(port.EventChar(), 0);
  EXPECT_FALSE(port.DiscardNull());
  const TComFlowControl& f = port.FlowControl();
  // A missing "FlowControl" falls back to custom, which touches no flag. These resets come from
  // the missing handshake values, each with its own fallback.
  EXPECT_EQ(f.ControlRTS(), rtsDisable);
  EXPECT_EQ(f.ControlDTR(), dtrDisable);
  EXPECT_FALSE(f.DSRSensitivity());
  EXPECT_FALSE(f.OutCTSFlow());
  EXPECT_FALSE(f.OutDSRFlow());
  EXPECT_FALSE(f.TxContinueOnXoff());
  EXPECT_FALSE(f.XonXoffIn());
  EXPECT_EQ(f.XoffChar(), 0);
  // A missing character gives code 0, not the 0x11 that a new component starts with. Fallbacks and
  // component defaults are separate things.
  EXPECT_EQ(f.XonChar(), 0);
  // Untouched: the queue and timeout groups were not loaded.
  EXPECT_EQ(port.Buffer().OutputSize(), 4096);
  EXPECT_EQ(port.Timeouts().ReadInterval(), 7);
}

TEST(LoadFromRegistry, AMissingIntegerRaisesTheRegistryErrorAndKeepsWhatWasApplied) {
  TStoringComPort source(nullptr);
  source.StoreGroups(kAllGroups);
  SetEverySetting(source);
  SimRegistry key;
  source.StoreToRegistry(key);
  // The third of the five timeouts is removed, so the load breaks in the middle of a group and not
  // at a group boundary.
  key.DeleteValue("Timeouts.ReadTotalMultiplier");

  TStoringComPort port(nullptr);
  port.StoreGroups(kAllGroups);
  EXPECT_THROW(port.LoadFromRegistry(key), ERegistryError);
  // Line, misc, parity, queues and the first two timeouts were applied ...
  EXPECT_EQ(port.Port(), "ttyUSB3");
  EXPECT_EQ(port.CustomBaudRate(), 250000);
  EXPECT_TRUE(port.DiscardNull());
  EXPECT_EQ(port.Parity().ReplaceChar(), '"');
  // The negative size arrives as stored; the load does not check its range.
  EXPECT_EQ(port.Buffer().InputSize(), -2);
  EXPECT_EQ(port.Timeouts().ReadTotalConstant(), -8);
  // ... the rest was not.
  EXPECT_EQ(port.Timeouts().ReadTotalMultiplier(), 0);
  // From here on the values are those of a new component, because the handshake group comes after
  // the timeouts.
  EXPECT_EQ(port.Timeouts().WriteTotalConstant(), 1000);
  EXPECT_EQ(port.FlowControl().ControlRTS(), rtsDisable);
  EXPECT_EQ(port.FlowControl().XonChar(), 0x11);
}

// The rate is applied before its number is read, so the failure leaves the component at brCustom
// with the old custom rate of 9600. "StopBits" is set to 2 in the key to prove that it was never
// reached.
TEST(LoadFromRegistry, CustomWithoutItsRateStopsRightAfterBaudRate) {
  TComPort port(nullptr);
  SimRegistry key = LineKey("Custom");
  key.DeleteValue("CustomBaudRate");
  key.WriteString("StopBits", "2");
  EXPECT_THROW(port.LoadFromRegistry(key), ERegistryError);
  EXPECT_EQ(port.Port(), "COM2");
  EXPECT_EQ(port.BaudRate(), brCustom);
  EXPECT_EQ(port.CustomBaudRate(), 9600);
  EXPECT_EQ(port.StopBits(), sbOneStopBit);
}

TEST(LoadFromRegistry, AValueOfTheWrongTypeRaisesTheRegistryError) {
  {
    TComPort port(nullptr);
    SimRegistry key = LineKey("19200");
    // Writing under an existing name replaces the value together with its type. "Port" comes
    // earlier in the load and is therefore already applied when the error is raised.
    key.WriteInteger("BaudRate", 19200);  // an integer where text belongs
    EXPECT_THROW(port.LoadFromRegistry(key), ERegistryError);
    EXPECT_EQ(port.Port(), "COM2");
    EXPECT_EQ(port.BaudRate(), br9600);
  }
  {
    TStoringComPort port(nullptr);
    port.StoreGroups(TStoredGroups{sgQueues});
    SimRegistry key;
    key.WriteString("Buffer.OutputSize", "2048");  // text where an integer belongs
    EXPECT_THROW(port.LoadFromRegistry(key), ERegistryError);
    // The digits in the text are not converted, and the size keeps its default of 1024.
    EXPECT_EQ(port.Buffer().OutputSize(), 1024);
  }
}

TEST(LoadFromRegistry, APortNameIsHandedToTheDriverUnchanged) {
  sim::SimDriver driver;
  driver.AddPort("../../tmp/x");
  TComPort port(nullptr, &driver);
  port.SetEvents(TComEvents{});  // no event thread: nothing but the open itself
  SimRegistry key = LineKey("9600");
  key.WriteString("Port", "../../tmp/x");
  port.LoadFromRegistry(key);
  port.Open();
  // The first log entry carries the name exactly as stored: no part of the path is resolved,
  // shortened or given a prefix on the way to the driver.
  EXPECT_EQ(driver.Log().front(), "Open ../../tmp/x");
  port.Close();
}

// --- a load into an open port ------------------------------------------------------

// The driver log with each line record cut to its rate and stop bits, which
// is what the loads below change.
std::vector<std::string> Calls(const std::vector<std::string>& log) {
  std::vector<std::string> out;
  for (const std::string& entry : log) {
    // These two calls are dropped so that the expected lists hold just the calls that configure,
    // open or close the port.
    if (entry == "GetModemStatus" || entry == "ClearError") continue;
    if (entry.starts_with("SetLineSettings ")) {
      auto field = [&](const std::string& name) {
        // The leading blank and the "=" make the whole field name match, not the tail of a longer
        // one.
        const size_t at = entry.find(" " + name + "=");
        // The 2 skips that blank and the "=". With " baud=9600" found at 15, the value starts at
        // 15 + 4 + 2 = 21. For the last field no blank follows, and substr then takes the rest of
        // the entry.
        const size_t from = at + name.size() + 2;
        return name + "=" + entry.substr(from, entry.find(' ', from) - from);
      };
      out.push_back("SetLineSettings " + field("baud") + " " + field("stopbits"));
    } else {
      out.push_back(entry);
    }
  }
  return out;
}

class LoadIntoOpenPort : public testing::PortTest {};

TEST_F(LoadIntoOpenPort, EachChangedLineKeyReachesTheDriverAndAPortChangeReopens) {
  port->Open();
  // Log and journal are emptied after the open, so what they hold later was caused by the load
  // alone.
  driver.ClearLog();
  journal.Clear();

  SimRegistry key = LineKey("19200", "None");
  key.WriteString("StopBits", "2");
  port->LoadFromRegistry(key);

  EXPECT_TRUE(port->Connected());
  EXPECT_EQ(port->Port(), "COM2");
  // The port name is loaded first, so the reopening still uses the old 9600 baud and one stop bit.
  // The new values then arrive one at a time, each with a complete line setting, which makes four
  // such calls in total.
  const std::vector<std::string> expected = {
      // "Port" COM2: the port closes and opens under the new name.
      "Purge 0x3",
      "SetEventMask 0x0",
      "Purge 0xc",
      "Close",
      "Open COM2",
      "SetupQueues 1024 1024",
      "SetLineSettings baud=9600 stopbits=0",
      "SetTimeouts 4294967295 0 0 100 1000",
      "SetEventMask 0x1dff",
      // "BaudRate", "StopBits": one re-apply each; "DataBits" and "Parity"
      // are unchanged and make no call.
      "SetLineSettings baud=19200 stopbits=0",
      "SetLineSettings baud=19200 stopbits=2",
      // "FlowControl" re-applies whatever it is given.
      "SetLineSettings baud=19200 stopbits=2",
  };
  EXPECT_EQ(Calls(driver.Log()), expected);
  // The component's events show a single close and reopen; the later line settings raise none.
  EXPECT_EQ(journal.Entries(),
            (std::vector<std::string>{"CTS 0", "DSR 0", "RLSD 0", "BeforeClose", "AfterClose",
                                      "BeforeOpen", "AfterOpen", "CTS 0", "DSR 0", "RLSD 0"}));
}

TEST_F(LoadIntoOpenPort, ADriverRefusalPassesUnchangedAndEndsTheLoad) {
  port->Open();
  driver.ClearLog();
  // Armed after Open, whose own line setting would otherwise use up the failure.
  driver.FailNext("SetLineSettings", 22);

  SimRegistry key = LineKey("19200");
  // Naming the port that is already open avoids a reopening, so the first line setting, and the
  // one refused, is that of the new rate.
  key.WriteString("Port", "COM1");
  key.WriteString("StopBits", "2");
  // A try block instead of EXPECT_THROW, because both codes inside the exception are checked: the
  // component's own and the driver's 22.
  try {
    port->LoadFromRegistry(key);
    FAIL() << "the refusal did not reach the caller";
  } catch (const EComPort& e) {
    EXPECT_EQ(e.ErrorCode(), CError_SetStateFailed);
    EXPECT_EQ(e.WinErrorCode(), 22);
  }
  // The refused rate stays stored and the port open; nothing after it was loaded.
  EXPECT_TRUE(port->Connected());
  EXPECT_EQ(port->BaudRate(), br19200);
  EXPECT_EQ(port->StopBits(), sbOneStopBit);
  // A single call: the old rate is not sent again after the refusal, and "StopBits" never reaches
  // the driver.
  EXPECT_EQ(Calls(driver.Log()),
            (std::vector<std::string>{"SetLineSettings baud=19200 stopbits=0"}));
}

}  // namespace
}  // namespace cport
