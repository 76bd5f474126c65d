// The component's settings store: the keys of each group, their forms, and
// the walk over the stored groups that both storage targets share.
//
// A load applies each value through the setting's ordinary setter, so an
// open port sees every change at once (a changed Port reopens it), and it
// stops at the first error, keeping what it applied before.
#include <span>
#include <string>
#include <variant>

#include "cport/comport.h"

namespace cport {

namespace {

using Component = TCustomComPort;

// A setting stored as text. Both members are plain function pointers, which works because the
// table lambdas capture nothing; the component is handed in on each call, so one table serves all
// components. The name is kept as a bare pointer and must outlive the table, as a string literal
// does.
struct TextKey {
  const char* name;
  std::string (*form)(const Component&);
  void (*apply)(Component&, std::string_view);
};

// A setting stored as a signed 32-bit number. It is a type apart from TextKey so that the walk can
// pick the target's text or integer call from the variant alone.
struct IntegerKey {
  const char* name;
  int32_t (*value)(const Component&);
  void (*apply)(Component&, int32_t);
};

using Key = std::variant<TextKey, IntegerKey>;

// Shared by the key table, Stored and IniTarget::ReadInteger, which recognise the custom rate by
// this name. Spelling the name out separately in one of them would let the special cases stop
// matching without any error.
const char* const kCustomBaudRate = "CustomBaudRate";

// Order matters here: BaudRate must stay ahead of CustomBaudRate, because Load decides whether to
// read the custom rate from the BaudRate the port has at that moment. With the two swapped, a load
// into a port at br9600 would skip the custom rate even though brCustom is about to be applied.
const Key kLineKeys[] = {
    TextKey{"Port", [](const Component& p) { return p.Port(); },
            [](Component& p, std::string_view t) { p.SetPort(std::string(t)); }},
    TextKey{"BaudRate", [](const Component& p) { return BaudRateToStr(p.BaudRate()); },
            [](Component& p, std::string_view t) { p.SetBaudRate(StrToBaudRate(t)); }},
    // Only while BaudRate is brCustom: see Stored.
    IntegerKey{kCustomBaudRate, [](const Component& p) { return p.CustomBaudRate(); },
               [](Component& p, int32_t v) { p.SetCustomBaudRate(v); }},
    TextKey{"StopBits", [](const Component& p) { return StopBitsToStr(p.StopBits()); },
            [](Component& p, std::string_view t) { p.SetStopBits(StrToStopBits(t)); }},
    TextKey{"DataBits", [](const Component& p) { return DataBitsToStr(p.DataBits()); },
            [](Component& p, std::string_view t) { p.SetDataBits(StrToDataBits(t)); }},
    TextKey{"Parity", [](const Component& p) { return ParityToStr(p.Parity().Bits()); },
            [](Component& p, std::string_view t) { p.Parity().SetBits(StrToParity(t)); }},
    TextKey{"FlowControl",
            [](const Component& p) { return FlowControlToStr(p.FlowControl().FlowControl()); },
            [](Component& p, std::string_view t) {
              p.FlowControl().SetFlowControl(StrToFlowControl(t));
            }},
};

// The dot is simply part of the key name; nothing here splits it, so these keys sit in the same
// section or registry key as the line settings. Renaming one cuts it off from values already
// stored.
const Key kHandshakeKeys[] = {
    TextKey{"FlowControl.ControlRTS",
            [](const Component& p) { return RTSFlowControlToStr(p.FlowControl().ControlRTS()); },
            [](Component& p, std::string_view t) {
              p.FlowControl().SetControlRTS(StrToRTSFlowControl(t));
            }},
    TextKey{"FlowControl.ControlDTR",
            [](const Component& p) { return DTRFlowControlToStr(p.FlowControl().ControlDTR()); },
            [](Component& p, std::string_view t) {
              p.FlowControl().SetControlDTR(StrToDTRFlowControl(t));
            }},
    TextKey{
        "FlowControl.DSRSensitivity",
        [](const Component& p) { return YesNoToStr(p.FlowControl().DSRSensitivity()); },
        [](Component& p, std::string_view t) { p.FlowControl().SetDSRSensitivity(StrToYesNo(t)); }},
    TextKey{"FlowControl.OutCTSFlow",
            [](const Component& p) { return YesNoToStr(p.FlowControl().OutCTSFlow()); },
            [](Component& p, std::string_view t) { p.FlowControl().SetOutCTSFlow(StrToYesNo(t)); }},
    TextKey{"FlowControl.OutDSRFlow",
            [](const Component& p) { return YesNoToStr(p.FlowControl().OutDSRFlow()); },
            [](Component& p, std::string_view t) { p.FlowControl().SetOutDSRFlow(StrToYesNo(t)); }},
    TextKey{"FlowControl.TxContinueOnXoff",
            [](const Component& p) { return YesNoToStr(p.FlowControl().TxContinueOnXoff()); },
            [](Component& p, std::string_view t) {
              p.FlowControl().SetTxContinueOnXoff(StrToYesNo(t));
            }},
    TextKey{"FlowControl.XonXoffIn",
            [](const Component& p) { return YesNoToStr(p.FlowControl().XonXoffIn()); },
            [](Component& p, std::string_view t) { p.FlowControl().SetXonXoffIn(StrToYesNo(t)); }},
    TextKey{"FlowControl.XonXoffOut",
            [](const Component& p) { return YesNoToStr(p.FlowControl().XonXoffOut()); },
            [](Component& p, std::string_view t) { p.FlowControl().SetXonXoffOut(StrToYesNo(t)); }},
    TextKey{"FlowControl.XoffChar",
            [](const Component& p) { return CharToStr(p.FlowControl().XoffChar()); },
            [](Component& p, std::string_view t) { p.FlowControl().SetXoffChar(StrToChar(t)); }},
    TextKey{"FlowControl.XonChar",
            [](const Component& p) { return CharToStr(p.FlowControl().XonChar()); },
            [](Component& p, std::string_view t) { p.FlowControl().SetXonChar(StrToChar(t)); }},
};

const Key kQueueKeys[] = {
    IntegerKey{"Buffer.OutputSize", [](const Component& p) { return p.Buffer().OutputSize(); },
               [](Component& p, int32_t v) { p.Buffer().SetOutputSize(v); }},
    IntegerKey{"Buffer.InputSize", [](const Component& p) { return p.Buffer().InputSize(); },
               [](Component& p, int32_t v) { p.Buffer().SetInputSize(v); }},
};

// Timeouts travel as signed numbers, while the device record holds the same 32 bits unsigned: a
// setting of -1 is stored as -1 and corresponds to 0xFFFFFFFF there.
const Key kTimeoutKeys[] = {
    IntegerKey{"Timeouts.ReadInterval",
               [](const Component& p) { return p.Timeouts().ReadInterval(); },
               [](Component& p, int32_t v) { p.Timeouts().SetReadInterval(v); }},
    IntegerKey{"Timeouts.ReadTotalConstant",
               [](const Component& p) { return p.Timeouts().ReadTotalConstant(); },
               [](Component& p, int32_t v) { p.Timeouts().SetReadTotalConstant(v); }},
    IntegerKey{"Timeouts.ReadTotalMultiplier",
               [](const Component& p) { return p.Timeouts().ReadTotalMultiplier(); },
               [](Component& p, int32_t v) { p.Timeouts().SetReadTotalMultiplier(v); }},
    IntegerKey{"Timeouts.WriteTotalConstant",
               [](const Component& p) { return p.Timeouts().WriteTotalConstant(); },
               [](Component& p, int32_t v) { p.Timeouts().SetWriteTotalConstant(v); }},
    IntegerKey{"Timeouts.WriteTotalMultiplier",
               [](const Component& p) { return p.Timeouts().WriteTotalMultiplier(); },
               [](Component& p, int32_t v) { p.Timeouts().SetWriteTotalMultiplier(v); }},
};

const Key kParityKeys[] = {
    TextKey{"Parity.Check", [](const Component& p) { return YesNoToStr(p.Parity().Check()); },
            [](Component& p, std::string_view t) { p.Parity().SetCheck(StrToYesNo(t)); }},
    TextKey{"Parity.Replace", [](const Component& p) { return YesNoToStr(p.Parity().Replace()); },
            [](Component& p, std::string_view t) { p.Parity().SetReplace(StrToYesNo(t)); }},
    TextKey{"Parity.ReplaceChar",
            [](const Component& p) { return CharToStr(p.Parity().ReplaceChar()); },
            [](Component& p, std::string_view t) { p.Parity().SetReplaceChar(StrToChar(t)); }},
};

const Key kMiscKeys[] = {
    TextKey{"EventChar", [](const Component& p) { return CharToStr(p.EventChar()); },
            [](Component& p, std::string_view t) { p.SetEventChar(StrToChar(t)); }},
    TextKey{"DiscardNull", [](const Component& p) { return YesNoToStr(p.DiscardNull()); },
            [](Component& p, std::string_view t) { p.SetDiscardNull(StrToYesNo(t)); }},
};

// Maps a group to its table. The span refers to a namespace-scope array, so it stays valid after
// the return and copies nothing.
std::span<const Key> KeysOf(TStoredGroup group) {
  switch (group) {
    case sgLine:
      return kLineKeys;
    case sgHandshake:
      return kHandshakeKeys;
    case sgQueues:
      return kQueueKeys;
    case sgTimeouts:
      return kTimeoutKeys;
    case sgParity:
      return kParityKeys;
    case sgMisc:
      return kMiscKeys;
  }
  // Reached only for a value that no case lists. The empty span makes Store and Load pass over
  // such a group silently, so a new group needs a case here before its keys take part.
  return {};
}

// The custom rate has a key only while it is the rate in use. On a load this
// asks the BaudRate just applied.
bool Stored(const Component& port, const Key& key) {
  const auto* integer = std::get_if<IntegerKey>(&key);
  // Text keys give a null pointer and always pass, as do the other integer keys. The names are
  // compared by content through string_view, not by address. With BaudRate at br9600 the
  // CustomBaudRate key fails the test; with brCustom it passes.
  return integer == nullptr || std::string_view(integer->name) != kCustomBaudRate ||
         port.BaudRate() == brCustom;
}

// Where stored values go to and come from.
class Target {
 public:
  virtual ~Target() = default;
  virtual void WriteText(const char* name, const std::string& text) = 0;
  virtual void WriteInteger(const char* name, int32_t value) = 0;
  // `current` is the form of the setting's present value.
  virtual std::string ReadText(const char* name, const std::string& current) = 0;
  virtual int32_t ReadInteger(const char* name, int32_t current) = 0;
};

// Passes names straight to the registry object without a path, so the values belong to whichever
// key that object refers to. The present value offered on a read is ignored.
class RegistryTarget : public Target {
 public:
  explicit RegistryTarget(RegistryObject& registry) : registry_(registry) {}
  void WriteText(const char* name, const std::string& text) override {
    registry_.WriteString(name, text);
  }
  void WriteInteger(const char* name, int32_t value) override {
    registry_.WriteInteger(name, value);
  }
  // A missing text value reads as empty text, so the setting gets its
  // fallback; a missing integer raises the registry's own error.
  std::string ReadText(const char* name, const std::string&) override {
    return registry_.ReadString(name);
  }
  int32_t ReadInteger(const char* name, int32_t) override { return registry_.ReadInteger(name); }

 private:
  // Borrowed, not owned: the registry object must outlive the target, which here lasts for a
  // single store or load.
  RegistryObject& registry_;
};

// Keeps a component's keys in one section of the ini file, and uses the present value as the
// default on reads.
class IniTarget : public Target {
 public:
  IniTarget(IniFileObject& iniFile, std::string section)
      : iniFile_(iniFile), section_(std::move(section)) {}
  void WriteText(const char* name, const std::string& text) override {
    iniFile_.WriteString(section_, name, text);
  }
  void WriteInteger(const char* name, int32_t value) override {
    iniFile_.WriteInteger(section_, name, value);
  }
  // A missing key gives the present value back, which changes nothing;
  // only the custom rate falls back to the rate a new component has.
  std::string ReadText(const char* name, const std::string& current) override {
    return iniFile_.ReadString(section_, name, current);
  }
  int32_t ReadInteger(const char* name, int32_t current) override {
    // Example: a port has a custom rate of 31250 and BaudRate is brCustom, but the file lacks
    // CustomBaudRate. The load then applies 9600 rather than keeping 31250. A missing
    // Buffer.InputSize, by contrast, is given its present value again.
    return iniFile_.ReadInteger(section_, name,
                                std::string_view(name) == kCustomBaudRate ? 9600 : current);
  }

 private:
  IniFileObject& iniFile_;
  // An own copy of the name, so the section stays the same for the whole walk.
  const std::string section_;
};

// Writes the selected groups in kStoredGroupOrder, and the keys of each in table order. The
// component is const here, so storing goes through its getters only.
void Store(const Component& port, Target& target) {
  for (TStoredGroup group : kStoredGroupOrder) {
    if (!port.StoredGroups().Contains(group)) continue;
    for (const Key& key : KeysOf(group)) {
      // Skipping writes nothing and removes nothing: a CustomBaudRate left from an earlier store
      // stays in the target, and a load passes over it unless BaudRate is brCustom.
      if (!Stored(port, key)) continue;
      if (const auto* text = std::get_if<TextKey>(&key)) {
        target.WriteText(text->name, text->form(port));
      } else {
        const auto& integer = std::get<IntegerKey>(key);
        target.WriteInteger(integer.name, integer.value(port));
      }
    }
  }
}

// Mirrors Store, but each key is read and applied before the next is looked at, so later keys see
// the effects of earlier ones.
void Load(Component& port, Target& target) {
  for (TStoredGroup group : kStoredGroupOrder) {
    if (!port.StoredGroups().Contains(group)) continue;
    for (const Key& key : KeysOf(group)) {
      // Has to be asked per key inside the loop, not once up front, since the BaudRate key may
      // have changed the answer an iteration ago.
      if (!Stored(port, key)) continue;
      if (const auto* text = std::get_if<TextKey>(&key)) {
        // The present value is formatted before the read, so the default a target may hand back
        // already includes whatever earlier keys changed.
        text->apply(port, target.ReadText(text->name, text->form(port)));
      } else {
        // Key has just two alternatives and TextKey was ruled out above, so this get cannot throw.
        const auto& integer = std::get<IntegerKey>(key);
        integer.apply(port, target.ReadInteger(integer.name, integer.value(port)));
      }
    }
  }
}

}  // namespace

void TCustomComPort::StoreToRegistry(RegistryObject& registry) {
  RegistryTarget target(registry);
  Store(*this, target);
}

void TCustomComPort::StoreToIniFile(IniFileObject& iniFile) {
  // The section is the component's name at the time of the call. A component renamed between
  // storing and loading looks in a different section.
  IniTarget target(iniFile, Name());
  Store(*this, target);
}

void TCustomComPort::LoadFromRegistry(RegistryObject& registry) {
  RegistryTarget target(registry);
  Load(*this, target);
}

// If the section holds none of the keys, the setters still run, with the present values, and a
// port at brCustom gets 9600 as its custom rate.
void TCustomComPort::LoadFromIniFile(IniFileObject& iniFile) {
  IniTarget target(iniFile, Name());
  Load(*this, target);
}

}  // namespace cport
