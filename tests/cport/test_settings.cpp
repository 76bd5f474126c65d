// The settings model: values after construction, compare-store-re-apply,
// the settings objects, derived flow control, even queue sizes, loading.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "cport/comport.h"
#include "tests/cport/support/port_fixture.h"

namespace cport {
namespace {

using testing::PortTest;

TEST(ComPortDefaults, NewComponentReadsTheDocumentedValues) {
  TComPort port(nullptr);
  EXPECT_EQ(port.BaudRate(), br9600);
  EXPECT_EQ(port.CustomBaudRate(), 9600);
  EXPECT_EQ(port.Port(), "COM1");
  EXPECT_EQ(port.StopBits(), sbOneStopBit);
  EXPECT_EQ(port.DataBits(), dbEight);
  EXPECT_FALSE(port.DiscardNull());
  EXPECT_EQ(port.EventChar(), 0);
  // Twelve events, ordinals 0 to 11, are in the set: bits 0 to 11 give 0x0FFF.
  EXPECT_EQ(port.Events().ToWord(), 0x0FFF);
  EXPECT_EQ(port.SyncMethod(), smThreadSync);
  EXPECT_FALSE(port.Connected());
  EXPECT_EQ(port.DeviceHandle(), nullptr);
  EXPECT_FALSE(port.EventThreadActive());
  EXPECT_EQ(port.EventThread(), nullptr);
  EXPECT_EQ(port.SyncWindow(), nullptr);
  EXPECT_EQ(port.EventThreadPriority(), 0);

  EXPECT_EQ(port.Parity().Bits(), prNone);
  EXPECT_FALSE(port.Parity().Check());
  EXPECT_FALSE(port.Parity().Replace());
  EXPECT_EQ(port.Parity().ReplaceChar(), 0);

  const TComFlowControl& f = port.FlowControl();
  EXPECT_EQ(f.FlowControl(), fcNone);
  EXPECT_FALSE(f.OutCTSFlow());
  EXPECT_FALSE(f.OutDSRFlow());
  EXPECT_EQ(f.ControlDTR(), dtrDisable);
  EXPECT_EQ(f.ControlRTS(), rtsDisable);
  EXPECT_FALSE(f.XonXoffOut());
  EXPECT_FALSE(f.XonXoffIn());
  EXPECT_FALSE(f.DSRSensitivity());
  EXPECT_FALSE(f.TxContinueOnXoff());
  EXPECT_EQ(f.XonChar(), 0x11);
  EXPECT_EQ(f.XoffChar(), 0x13);

  // An interval of -1 with both read totals at zero makes a read return at once with what is
  // queued.
  EXPECT_EQ(port.Timeouts().ReadInterval(), -1);
  EXPECT_EQ(port.Timeouts().ReadTotalMultiplier(), 0);
  EXPECT_EQ(port.Timeouts().ReadTotalConstant(), 0);
  EXPECT_EQ(port.Timeouts().WriteTotalMultiplier(), 100);
  EXPECT_EQ(port.Timeouts().WriteTotalConstant(), 1000);
  EXPECT_EQ(port.Buffer().InputSize(), 1024);
  EXPECT_EQ(port.Buffer().OutputSize(), 1024);

  // The owned objects point back at their component.
  EXPECT_EQ(port.Parity().ComPort(), &port);
  EXPECT_EQ(port.FlowControl().ComPort(), &port);
  EXPECT_EQ(port.Timeouts().ComPort(), &port);
  EXPECT_EQ(port.Buffer().ComPort(), &port);
}

// The ordinals are relied on as numbers: a baud rate can index a table, and events and errors are
// bit positions in their sets. Event 11 makes its set two bytes wide, while line error 7 still
// fits into one.
TEST(ComPortDefaults, EnumerationOrdinals) {
  EXPECT_EQ(brCustom, 0);
  EXPECT_EQ(br9600, 7);
  EXPECT_EQ(br256000, 16);
  EXPECT_EQ(sbTwoStopBits, 2);
  EXPECT_EQ(dbEight, 3);
  EXPECT_EQ(prSpace, 4);
  EXPECT_EQ(dtrHandshake, 2);
  EXPECT_EQ(rtsToggle, 3);
  EXPECT_EQ(fcCustom, 3);
  EXPECT_EQ(smNone, 2);
  EXPECT_EQ(evEvent2, 11);
  EXPECT_EQ(leTxFull, 7);
  EXPECT_EQ(sizeof(TBaudRate), 1u);
  EXPECT_EQ(sizeof(TComEvents), 2u);
  EXPECT_EQ(sizeof(TComErrors), 1u);
}

// One setting written while the port is open: what the driver sees.
struct WriteCase {
  const char* name;
  std::function<void(TComPort&)> sameValue;  // writes the value it has
  std::function<void(TComPort&)> newValue;   // writes another value
  // Compared as a prefix, so a row names just the part of the entry it decides.
  const char* expectedCall;                  // prefix of the one driver call
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class OpenPortWrites : public PortTest, public ::testing::WithParamInterface<WriteCase> {};

// The first write proves the comparison with the stored value: an equal one must not reach the
// driver. The second proves that a new value sends its whole group, such as the line settings, in
// a single call.
TEST_P(OpenPortWrites, OwnValueCallsNothingAndANewValueAppliesItsGroupOnce) {
  port->Open();
  driver.ClearLog();
  GetParam().sameValue(*port);
  EXPECT_TRUE(driver.Log().empty()) << ::testing::PrintToString(driver.Log());
  GetParam().newValue(*port);
  const auto log = driver.Log();
  ASSERT_EQ(log.size(), 1u) << ::testing::PrintToString(log);
  // rfind with position 0 looks at the start alone, which makes it a test for the prefix.
  EXPECT_EQ(log[0].rfind(GetParam().expectedCall, 0), 0u) << log[0];
}

// Flag words are the binary flag 0x0001 plus the bit of the setting: 0x0801 for discarding nulls,
// 0x0003 for the parity check, 0x0005 for CTS, 0x0011 for DTR. A new custom rate causes a call
// even while br9600 is selected, so its row still expects 9600. The space after a rate keeps a
// longer number from matching. The interval of -1 appears unsigned as 4294967295.
const WriteCase kWriteCases[] = {
    {"BaudRate", [](TComPort& p) { p.SetBaudRate(br9600); },
     [](TComPort& p) { p.SetBaudRate(br115200); }, "SetLineSettings baud=115200 "},
    {"CustomBaudRate", [](TComPort& p) { p.SetCustomBaudRate(9600); },
     [](TComPort& p) { p.SetCustomBaudRate(12345); }, "SetLineSettings baud=9600 "},
    {"StopBits", [](TComPort& p) { p.SetStopBits(sbOneStopBit); },
     [](TComPort& p) { p.SetStopBits(sbTwoStopBits); }, "SetLineSettings"},
    {"DataBits", [](TComPort& p) { p.SetDataBits(dbEight); },
     [](TComPort& p) { p.SetDataBits(dbSeven); }, "SetLineSettings"},
    {"DiscardNull", [](TComPort& p) { p.SetDiscardNull(false); },
     [](TComPort& p) { p.SetDiscardNull(true); }, "SetLineSettings baud=9600 flags=0x0801"},
    {"EventChar", [](TComPort& p) { p.SetEventChar(0); }, [](TComPort& p) { p.SetEventChar('\n'); },
     "SetLineSettings"},
    {"ParityBits", [](TComPort& p) { p.Parity().SetBits(prNone); },
     [](TComPort& p) { p.Parity().SetBits(prEven); }, "SetLineSettings"},
    {"ParityCheck", [](TComPort& p) { p.Parity().SetCheck(false); },
     [](TComPort& p) { p.Parity().SetCheck(true); }, "SetLineSettings baud=9600 flags=0x0003"},
    {"ParityReplaceChar", [](TComPort& p) { p.Parity().SetReplaceChar(0); },
     [](TComPort& p) { p.Parity().SetReplaceChar('?'); }, "SetLineSettings"},
    {"FlowOutCTS", [](TComPort& p) { p.FlowControl().SetOutCTSFlow(false); },
     [](TComPort& p) { p.FlowControl().SetOutCTSFlow(true); },
     "SetLineSettings baud=9600 flags=0x0005"},
    {"FlowControlDTR", [](TComPort& p) { p.FlowControl().SetControlDTR(dtrDisable); },
     [](TComPort& p) { p.FlowControl().SetControlDTR(dtrEnable); },
     "SetLineSettings baud=9600 flags=0x0011"},
    {"FlowXonChar", [](TComPort& p) { p.FlowControl().SetXonChar(0x11); },
     [](TComPort& p) { p.FlowControl().SetXonChar(0x01); }, "SetLineSettings"},
    {"TimeoutsReadInterval", [](TComPort& p) { p.Timeouts().SetReadInterval(-1); },
     [](TComPort& p) { p.Timeouts().SetReadInterval(5); }, "SetTimeouts 5 0 0 100 1000"},
    {"TimeoutsWriteConstant", [](TComPort& p) { p.Timeouts().SetWriteTotalConstant(1000); },
     [](TComPort& p) { p.Timeouts().SetWriteTotalConstant(7); },
     "SetTimeouts 4294967295 0 0 100 7"},
    {"BufferInput", [](TComPort& p) { p.Buffer().SetInputSize(1024); },
     [](TComPort& p) { p.Buffer().SetInputSize(4096); }, "SetupQueues 4096 1024"},
    {"BufferOutput", [](TComPort& p) { p.Buffer().SetOutputSize(1024); },
     [](TComPort& p) { p.Buffer().SetOutputSize(2048); }, "SetupQueues 1024 2048"},
};

INSTANTIATE_TEST_SUITE_P(Settings, OpenPortWrites, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortTest, WritesWhileOpenThatCallNothing) {
  port->Open();
  driver.ClearLog();
  port->SetSyncMethod(smThreadSync);  // its own value: silently accepted
  port->SetEvents({evRxChar});        // stored for the next Open only
  port->SetConnected(true);
  EXPECT_TRUE(driver.Log().empty()) << ::testing::PrintToString(driver.Log());
  // The set reads back at once while the device keeps the mask from Open. The two are coded
  // differently: the default set 0x0FFF was opened as mask 0x1DFF.
  EXPECT_EQ(port->Events().ToWord(), 0x0001);
  EXPECT_EQ(Device().EventMask(), 0x1DFFu);
}

// The object-valued properties and the derived flow control re-apply even
// when nothing changes.
TEST_F(PortTest, ObjectPropertiesAlwaysReapply) {
  port->Open();
  driver.ClearLog();
  // Free-standing objects with default values, equal to what the port already has. Assigning one
  // sends its group once, not once per field.
  TComParity parity;
  TComFlowControl flow;
  TComTimeouts timeouts;
  TComBuffer buffer;
  port->SetParity(parity);
  port->SetFlowControl(flow);
  port->SetTimeouts(timeouts);
  port->SetBuffer(buffer);
  port->FlowControl().SetFlowControl(fcNone);
  // fcCustom alters no field, yet the settings are sent again.
  port->FlowControl().SetFlowControl(fcCustom);
  const auto log = driver.Log();
  ASSERT_EQ(log.size(), 6u) << ::testing::PrintToString(log);
  EXPECT_EQ(log[0].rfind("SetLineSettings", 0), 0u);
  EXPECT_EQ(log[1].rfind("SetLineSettings", 0), 0u);
  EXPECT_EQ(log[2], "SetTimeouts 4294967295 0 0 100 1000");
  EXPECT_EQ(log[3], "SetupQueues 1024 1024");
  EXPECT_EQ(log[4].rfind("SetLineSettings", 0), 0u);
  EXPECT_EQ(log[5].rfind("SetLineSettings", 0), 0u);
}

// A custom rate of -5, a queue of -3 and a made-up port name are stored as given: with no device
// open there is nobody to refuse them.
TEST_F(PortTest, ClosedComponentStoresWithoutDriverCallsOrValidation) {
  port->SetBaudRate(brCustom);
  port->SetCustomBaudRate(-5);
  port->Buffer().SetInputSize(-3);
  port->Timeouts().SetReadInterval(0);
  port->SetSyncMethod(smNone);
  port->SetPort("nonsense");
  EXPECT_TRUE(driver.Log().empty());
  EXPECT_EQ(port->CustomBaudRate(), -5);
  EXPECT_EQ(port->SyncMethod(), smNone);
  EXPECT_EQ(port->Port(), "nonsense");
}

// The setter stores first and calls the driver second, so a refusal raises an error but does not
// restore the old value.
TEST_F(PortTest, RefusedReapplyRaisesAndKeepsTheNewValueAndTheOpenPort) {
  struct Case {
    const char* operation;
    std::function<void(TComPort&)> write;
    int32_t code;
  };
  const Case cases[] = {
      {"SetLineSettings", [](TComPort& p) { p.SetBaudRate(br256000); }, CError_SetStateFailed},
      {"SetTimeouts", [](TComPort& p) { p.Timeouts().SetReadTotalConstant(50); },
       CError_TimeoutsFailed},
      {"SetupQueues", [](TComPort& p) { p.Buffer().SetOutputSize(64); }, CError_SetupComFailed},
  };
  port->Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // Armed once per case and used up by the write that follows, so the next case starts without a
    // pending failure.
    driver.FailNext(c.operation, 22);
    try {
      c.write(*port);
      ADD_FAILURE() << "no error";
    } catch (const EComPort& e) {
      EXPECT_EQ(e.ErrorCode(), c.code);
      EXPECT_EQ(e.WinErrorCode(), 22);
    }
    EXPECT_TRUE(port->Connected());
  }
  EXPECT_EQ(port->BaudRate(), br256000);
  EXPECT_EQ(port->Timeouts().ReadTotalConstant(), 50);
  EXPECT_EQ(port->Buffer().OutputSize(), 64);
}

// A refused write leaves the old method in place, and the same write goes through once the port is
// closed. The code of -1 marks an error of the component itself, without an OS code.
TEST_F(PortTest, SyncMethodIsRefusedWhileOpen) {
  port->Open();
  try {
    port->SetSyncMethod(smNone);
    FAIL() << "no error";
  } catch (const EComPort& e) {
    EXPECT_EQ(e.ErrorCode(), CError_ConnChangeProp);
    EXPECT_EQ(e.WinErrorCode(), -1);
    EXPECT_STREQ(e.what(), "Cannot set property while connected");
  }
  EXPECT_EQ(port->SyncMethod(), smThreadSync);
  port->Close();
  port->SetSyncMethod(smNone);
  EXPECT_EQ(port->SyncMethod(), smNone);
}

TEST_F(PortTest, PortChangeWhileOpenClosesAndReopensEvenForLetterCase) {
  // The simulated driver tells the two spellings apart, so the reopen needs a port of the new
  // name.
  driver.AddPort("com1");
  port->Open();
  journal.Clear();
  driver.ClearLog();
  port->SetPort("COM1");  // the same name: nothing
  EXPECT_TRUE(journal.Entries().empty());
  // The names are compared with regard to case, so this counts as a change and runs a full Close
  // on the old name followed by a full Open on the new one.
  port->SetPort("com1");
  EXPECT_EQ(journal.Entries(),
            (std::vector<std::string>{"CTS 0", "DSR 0", "RLSD 0", "BeforeClose", "AfterClose",
                                      "BeforeOpen", "AfterOpen", "CTS 0", "DSR 0", "RLSD 0"}));
  const auto log = driver.Log();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(std::find(log.begin(), log.end(), "Open com1"), log.end());
  EXPECT_TRUE(port->Connected());
  EXPECT_TRUE(driver.DeviceOf("COM1")->Closed());
}

// The new name is stored and the old port closed before the opening is tried, so a failure ends
// with neither port open and the new name kept.
TEST_F(PortTest, PortChangeToAMissingPortLeavesItClosedWithTheNewName) {
  port->Open();
  try {
    port->SetPort("COM9");
    FAIL() << "no error";
  } catch (const EComPort& e) {
    EXPECT_EQ(e.ErrorCode(), CError_OpenFailed);
  }
  EXPECT_EQ(port->Port(), "COM9");
  EXPECT_FALSE(port->Connected());
}

TEST(FlowControl, DerivedValueFromTheFourDecidingFields) {
  struct Case {
    TRTSFlowControl rts;
    bool cts, xin, xout;
    TFlowControl expected;
  };
  // A scheme needs an exact match of RTS control, CTS and the two XON/XOFF switches. RTS handshake
  // with CTS and neither switch is hardware; add both switches and it is custom. Half a scheme,
  // such as CTS without the handshake, is custom too.
  const Case cases[] = {
      {rtsHandshake, true, false, false, fcHardware}, {rtsDisable, false, true, true, fcSoftware},
      {rtsDisable, false, false, false, fcNone},      {rtsEnable, false, false, false, fcCustom},
      {rtsHandshake, false, false, false, fcCustom},  {rtsDisable, true, false, false, fcCustom},
      {rtsDisable, false, true, false, fcCustom},     {rtsHandshake, true, true, true, fcCustom},
      {rtsToggle, false, false, false, fcCustom},
  };
  for (const Case& c : cases) {
    TComFlowControl f;
    f.SetControlRTS(c.rts);
    f.SetOutCTSFlow(c.cts);
    f.SetXonXoffIn(c.xin);
    f.SetXonXoffOut(c.xout);
    // The other six fields never matter.
    f.SetOutDSRFlow(true);
    f.SetControlDTR(dtrHandshake);
    f.SetDSRSensitivity(true);
    f.SetTxContinueOnXoff(true);
    f.SetXonChar('a');
    EXPECT_EQ(f.FlowControl(), c.expected) << int(c.rts) << c.cts << c.xin << c.xout;
  }
}

TEST(FlowControl, WritingASchemeSetsOnlyTheDecidingFields) {
  TComFlowControl f;
  // Two fields outside the scheme get values other than their defaults, so a write that reset them
  // would show.
  f.SetControlDTR(dtrEnable);
  f.SetOutDSRFlow(true);
  f.SetFlowControl(fcHardware);
  EXPECT_EQ(f.ControlRTS(), rtsHandshake);
  EXPECT_TRUE(f.OutCTSFlow());
  EXPECT_EQ(f.ControlDTR(), dtrEnable);
  EXPECT_TRUE(f.OutDSRFlow());
  EXPECT_EQ(f.FlowControl(), fcHardware);

  f.SetFlowControl(fcSoftware);  // clears the hardware fields first
  EXPECT_EQ(f.ControlRTS(), rtsDisable);
  EXPECT_FALSE(f.OutCTSFlow());
  EXPECT_TRUE(f.XonXoffIn());
  EXPECT_TRUE(f.XonXoffOut());
  EXPECT_EQ(f.FlowControl(), fcSoftware);

  // RTS enable fits no scheme, so the value read back is already custom before it is written.
  f.SetControlRTS(rtsEnable);
  f.SetFlowControl(fcCustom);  // changes nothing
  EXPECT_EQ(f.ControlRTS(), rtsEnable);
  EXPECT_TRUE(f.XonXoffIn());

  // Clears the four deciding fields, including the switches left on by the software scheme; DTR
  // keeps the value from the start.
  f.SetFlowControl(fcNone);
  EXPECT_EQ(f.FlowControl(), fcNone);
  EXPECT_EQ(f.ControlDTR(), dtrEnable);
}

TEST(Buffer, SizesAreMadeEven) {
  // An odd positive size goes down by one: 1025 to 1024, 1 to 0. Going down also keeps the largest
  // value, 2147483647, from overflowing. The negative odd size -3 is stored unchanged.
  const std::pair<int32_t, int32_t> cases[] = {
      {1025, 1024}, {1, 0},   {-3, -3}, {2048, 2048},
      {0, 0},       {-4, -4}, {7, 6},   {2147483647, 2147483646}};
  for (auto [written, stored] : cases) {
    TComBuffer b;
    b.SetInputSize(written);
    b.SetOutputSize(written);
    EXPECT_EQ(b.InputSize(), stored) << written;
    EXPECT_EQ(b.OutputSize(), stored) << written;
  }
}

// Assign takes a pointer to a common base and looks at the real class, so a mismatch compiles and
// is caught at run time.
TEST(Assign, CopiesFromTheSameClassAndRefusesAnythingElse) {
  TComPort port(nullptr);
  TComParity parity;
  parity.SetBits(prMark);
  parity.SetCheck(true);
  parity.SetReplace(true);
  parity.SetReplaceChar('x');
  port.SetParity(parity);
  EXPECT_EQ(port.Parity().Bits(), prMark);
  EXPECT_TRUE(port.Parity().Replace());
  EXPECT_EQ(port.Parity().ReplaceChar(), 'x');
  EXPECT_EQ(port.Parity().ComPort(), &port);  // the back-reference is not copied
  EXPECT_EQ(parity.ComPort(), nullptr);

  TComBuffer buffer;
  try {
    port.Parity().Assign(&buffer);
    FAIL() << "no error";
  } catch (const EAssignError& e) {
    // The message names the source class first and the destination second; a null source is called
    // nil.
    EXPECT_STREQ(e.what(), "Cannot assign a TComBuffer to a TComParity");
  }
  try {
    port.Timeouts().Assign(nullptr);
    FAIL() << "no error";
  } catch (const EAssignError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a nil to a TComTimeouts");
  }
  // The class is checked before anything is copied.
  EXPECT_EQ(port.Parity().Bits(), prMark);  // the destination kept its values
  EXPECT_EQ(port.Timeouts().ReadInterval(), -1);

  TComFlowControl flow;
  flow.SetFlowControl(fcSoftware);
  flow.SetXoffChar('s');
  port.SetFlowControl(flow);
  EXPECT_EQ(port.FlowControl().FlowControl(), fcSoftware);
  EXPECT_EQ(port.FlowControl().XoffChar(), 's');
}

// --- loading -------------------------------------------------------------------

TEST_F(PortTest, WhileLoadingSettersOnlyStore) {
  port->Open();
  driver.ClearLog();
  journal.Clear();
  // Were loading not in force, the writes below would take effect on the open port: new line
  // settings, a reopen, a refusal, new timeouts.
  port->BeginLoading();
  port->SetBaudRate(br57600);
  port->SetPort("COM2");        // no reopen
  port->SetSyncMethod(smNone);  // not refused
  port->Timeouts().SetReadInterval(3);
  port->SetParity(TComParity());
  port->SetConnected(false);  // only recorded
  EXPECT_TRUE(driver.Log().empty()) << ::testing::PrintToString(driver.Log());
  EXPECT_TRUE(journal.Entries().empty());
  EXPECT_EQ(port->SyncMethod(), smNone);
  EXPECT_EQ(port->Port(), "COM2");
  port->SetSyncMethod(smThreadSync);
  // Overwrites the request recorded above; the last one counts when loading ends.
  port->SetConnected(true);
  port->Loaded();
  // The port was open all along: the end of loading opens nothing twice.
  EXPECT_TRUE(driver.Log().empty()) << ::testing::PrintToString(driver.Log());
  EXPECT_TRUE(port->Connected());
}

TEST_F(PortTest, ConnectedWrittenWhileLoadingOpensWhenLoadingEnds) {
  port->BeginLoading();
  // Recorded as a request; a later write may still change the port name or the settings, so the
  // opening waits for Loaded.
  port->SetConnected(true);
  EXPECT_TRUE(driver.Log().empty());
  EXPECT_TRUE(port->Loading());
  // Ends the loading state and runs the ordinary Open, with the same driver calls and
  // notifications as a direct one.
  port->Loaded();
  EXPECT_FALSE(port->Loading());
  EXPECT_TRUE(port->Connected());
  EXPECT_EQ(Log(), testing::DefaultOpenLog());
  EXPECT_EQ(journal.Entries(),
            (std::vector<std::string>{"BeforeOpen", "AfterOpen", "CTS 0", "DSR 0", "RLSD 0"}));
}

TEST_F(PortTest, FailedOpenAtTheEndOfLoadingGoesToTheExceptionDisplay) {
  // The driver knows no COM7, and the closed component accepts the name without asking.
  port->SetPort("COM7");
  port->BeginLoading();
  port->SetConnected(true);
  // The error stays inside Loaded and appears in the exception display, in contrast to Open, which
  // raises it.
  EXPECT_NO_THROW(port->Loaded());
  EXPECT_FALSE(port->Connected());
  EXPECT_EQ(ui.ExceptionMessages(),
            (std::vector<std::string>{"Unable to open com port (win error code: 2)"}));
}

TEST_F(PortTest, LoadedWithoutAConnectRequestDoesNothing) {
  // No write of Connected means no request, so Loaded has nothing to open.
  port->BeginLoading();
  port->Loaded();
  EXPECT_TRUE(driver.Log().empty());
  EXPECT_FALSE(port->Connected());
}

}  // namespace
}  // namespace cport
