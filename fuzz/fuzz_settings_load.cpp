// The component's settings load from an INI section of arbitrary text, on a
// closed component over the in-memory driver.
//
// Input: a byte choosing the stored groups, a switch byte, then the section's
// text (or, with the switch, the whole file). The file is read through the
// application's profile-file reader, as a user's hand-edited file would be.
// Checked: the load never fails on a closed port, every loaded value is one
// its setting can hold, a second load of the same section changes nothing,
// and what the component stores loads into a second component as the same
// settings, through an exact store and through the profile file itself.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "app/profile_file.h"
#include "app/profile_ini_object.h"
#include "cport/comport.h"
#include "cport/settings_store.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/memory_file_system.h"
#include "platform/sim/sim_driver.h"

namespace {

using namespace cport;

const std::string kName = "ComPort1";

// A component that stores the groups it is given.
class StoringPort : public TComPort {
 public:
  StoringPort(DeviceDriver& driver, TStoredGroups groups) : TComPort(nullptr, &driver) {
    FStoredGroups = groups;
    SetName(kName);
  }
};

// An INI object that keeps every value exactly as written.
class ExactIni : public IniFileObject {
 public:
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) override {
    const auto it = values_.find({section, key});
    return it == values_.end() ? def : it->second;
  }
  void WriteString(const std::string& section, const std::string& key,
                   const std::string& value) override {
    values_[{section, key}] = value;
  }
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) override {
    int32_t value = def;
    const auto it = values_.find({section, key});
    return it != values_.end() && TryStrToInt(it->second, value) ? value : def;
  }
  void WriteInteger(const std::string& section, const std::string& key, int32_t value) override {
    values_[{section, key}] = std::to_string(value);
  }

 private:
  std::map<std::pair<std::string, std::string>, std::string> values_;
};

// Every setting of a component, for comparing two.
struct Settings {
  std::string port;
  int baudRate, customBaudRate, stopBits, dataBits, eventChar, events, syncMethod;
  bool discardNull, connected;
  int parityBits, replaceChar;
  bool check, replace;
  int32_t inputSize, outputSize;
  int32_t readInterval, readTotalMultiplier, readTotalConstant, writeTotalMultiplier,
      writeTotalConstant;
  bool outCTS, outDSR, xonXoffOut, xonXoffIn, dsrSensitivity, txContinueOnXoff;
  int controlDTR, controlRTS, xonChar, xoffChar, flowControl;

  bool operator==(const Settings&) const = default;

  static Settings Of(const TCustomComPort& p) {
    const auto code = [](char c) { return static_cast<int>(static_cast<unsigned char>(c)); };
    const TComFlowControl& f = p.FlowControl();
    const TComTimeouts& t = p.Timeouts();
    return Settings{p.Port(),
                    p.BaudRate(),
                    p.CustomBaudRate(),
                    p.StopBits(),
                    p.DataBits(),
                    code(p.EventChar()),
                    p.Events().ToWord(),
                    p.SyncMethod(),
                    p.DiscardNull(),
                    p.Connected(),
                    p.Parity().Bits(),
                    code(p.Parity().ReplaceChar()),
                    p.Parity().Check(),
                    p.Parity().Replace(),
                    p.Buffer().InputSize(),
                    p.Buffer().OutputSize(),
                    t.ReadInterval(),
                    t.ReadTotalMultiplier(),
                    t.ReadTotalConstant(),
                    t.WriteTotalMultiplier(),
                    t.WriteTotalConstant(),
                    f.OutCTSFlow(),
                    f.OutDSRFlow(),
                    f.XonXoffOut(),
                    f.XonXoffIn(),
                    f.DSRSensitivity(),
                    f.TxContinueOnXoff(),
                    f.ControlDTR(),
                    f.ControlRTS(),
                    code(f.XonChar()),
                    code(f.XoffChar()),
                    f.FlowControl()};
  }

  void Print(const char* label) const {
    std::fprintf(
        stderr,
        "%s: port=[%s] baud=%d custom=%d stop=%d data=%d evchar=%d events=%#x sync=%d null=%d "
        "connected=%d parity=%d/%d/%d/%d buffer=%d/%d timeouts=%d/%d/%d/%d/%d flow=%d cts=%d "
        "dsr=%d xout=%d xin=%d dsrsens=%d txcont=%d dtr=%d rts=%d xon=%d xoff=%d\n",
        label, port.c_str(), baudRate, customBaudRate, stopBits, dataBits, eventChar, events,
        syncMethod, discardNull, connected, parityBits, check, replace, replaceChar, inputSize,
        outputSize, readInterval, readTotalMultiplier, readTotalConstant, writeTotalMultiplier,
        writeTotalConstant, flowControl, outCTS, outDSR, xonXoffOut, xonXoffIn, dsrSensitivity,
        txContinueOnXoff, controlDTR, controlRTS, xonChar, xoffChar);
  }
};

void CheckSame(const Settings& expected, const Settings& got) {
  if (expected == got) return;
  expected.Print("expected");
  got.Print("got     ");
  FUZZ_CHECK(expected == got);
}

// Every value one its setting can hold.
void CheckInRange(const Settings& s) {
  FUZZ_CHECK(s.baudRate >= brCustom && s.baudRate <= br256000);
  FUZZ_CHECK(s.stopBits >= sbOneStopBit && s.stopBits <= sbTwoStopBits);
  FUZZ_CHECK(s.dataBits >= dbFive && s.dataBits <= dbEight);
  FUZZ_CHECK(s.parityBits >= prNone && s.parityBits <= prSpace);
  FUZZ_CHECK(s.controlDTR >= dtrDisable && s.controlDTR <= dtrHandshake);
  FUZZ_CHECK(s.controlRTS >= rtsDisable && s.controlRTS <= rtsToggle);
  FUZZ_CHECK(s.flowControl >= fcHardware && s.flowControl <= fcCustom);
  // Queue sizes are kept even; negative ones stay as they are.
  FUZZ_CHECK(!(s.inputSize > 0 && s.inputSize % 2 == 1));
  FUZZ_CHECK(!(s.outputSize > 0 && s.outputSize % 2 == 1));
  // A load stores no port state.
  FUZZ_CHECK(!s.connected);
  FUZZ_CHECK(s.events == kAllComEvents.ToWord() && s.syncMethod == smThreadSync);
  // The custom rate is read only for the custom baud rate.
  if (s.baudRate != brCustom) FUZZ_CHECK(s.customBaudRate == 9600);
}

// A text that a profile-file line holds as it is: a read gives it back
// unchanged (no blanks around it, no enclosing quotes, no line break).
bool SurvivesProfileFile(std::string_view text) {
  if (text.find_first_of("\r\n") != std::string_view::npos) return false;
  if (!text.empty() &&
      (text.front() == ' ' || text.front() == '\t' || text.back() == ' ' || text.back() == '\t')) {
    return false;
  }
  return !(text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
           text.back() == text.front());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const auto groups = TStoredGroups::FromWord(static_cast<uint8_t>(data[0] & 0x3F));
  const bool wholeFile = (data[1] & 1) != 0;
  std::string body(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string text = wholeFile ? body : "[" + kName + "]\r\n" + body;

  sim::SimDriver driver;
  driver.AddPort("COM1");

  fuzzing::MemoryFileSystem fs;
  fs.contents = text;
  app::TProfileFile file(fs, "/fuzz/Tessrin.ini");
  app::TProfileIniObject ini(file);

  StoringPort a(driver, groups);
  try {
    a.LoadFromIniFile(ini);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "load failed on a closed port: %s\n", e.what());
    FUZZ_CHECK(false);
  }
  const Settings loaded = Settings::Of(a);
  CheckInRange(loaded);
  FUZZ_CHECK(a.DeviceHandle() == nullptr && !a.EventThreadActive());

  // A second load of the same section: every value is already there.
  a.LoadFromIniFile(ini);
  CheckSame(loaded, Settings::Of(a));

  // Stored exactly and loaded into a fresh component: the same settings.
  {
    ExactIni exact;
    a.StoreToIniFile(exact);
    StoringPort b(driver, groups);
    b.LoadFromIniFile(exact);
    CheckSame(loaded, Settings::Of(b));
  }

  // Stored back into the same file, over what the user wrote, and loaded into
  // a fresh component: the same settings, as far as the file can hold the
  // port name unchanged.
  if (SurvivesProfileFile(loaded.port)) {
    a.StoreToIniFile(ini);
    FUZZ_CHECK(fs.contents.has_value());
    StoringPort c(driver, groups);
    c.LoadFromIniFile(ini);
    CheckSame(loaded, Settings::Of(c));
  }
  return 0;
}
