// Storing the component's settings in a registry key or an INI section, and
// reading them back: the groups of settings a component stores, the two
// storage objects it is handed, and the text forms of the stored values.
//
// The storage objects are interfaces so that the component needs neither a
// registry nor a file of its own: the caller opens a registry key or an INI
// file, hands the object over and closes it afterwards.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "cport/comport_types.h"

namespace cport {

// Groups of stored settings; the ordinals are the bits of TStoredGroups.
enum TStoredGroup : uint8_t { sgLine, sgHandshake, sgQueues, sgTimeouts, sgParity, sgMisc };
using TStoredGroups = TSet<TStoredGroup, uint8_t>;  // one byte

// What a new component stores.
inline constexpr TStoredGroups kDefaultStoredGroups{sgLine};

// The order in which groups are stored and loaded.
inline constexpr TStoredGroup kStoredGroupOrder[] = {sgLine,   sgMisc,     sgParity,
                                                     sgQueues, sgTimeouts, sgHandshake};

// An INI file, as far as the component uses one. A read returns `def` when
// the key is missing; ReadInteger also when its text is not a number.
class IniFileObject {
 public:
  virtual ~IniFileObject() = default;
  virtual std::string ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) = 0;
  virtual void WriteString(const std::string& section, const std::string& key,
                           const std::string& value) = 0;
  virtual int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) = 0;
  // Writes the value as decimal text.
  virtual void WriteInteger(const std::string& section, const std::string& key, int32_t value) = 0;
};

// A registry key that the caller has opened. Values are typed: text
// (REG_SZ) and 32-bit integers (REG_DWORD). Each object raises its own error
// type; ours raise ERegistryError.
class RegistryObject {
 public:
  virtual ~RegistryObject() = default;
  virtual void WriteString(const std::string& name, const std::string& value) = 0;
  virtual void WriteInteger(const std::string& name, int32_t value) = 0;
  // A missing value reads as empty text; a value that is not text raises.
  virtual std::string ReadString(const std::string& name) = 0;
  // A missing value, or one that is not an integer, raises.
  virtual int32_t ReadInteger(const std::string& name) = 0;
};

// The error of our registry objects.
class ERegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// --- text forms -------------------------------------------------------------------
//
// Reading an enumeration back compares without regard to the case of the
// letters a to z; text that matches no form gives the type's fallback
// (br9600, sbOneStopBit, dbEight, prNone, fcCustom, dtrDisable, rtsDisable).
// A value outside its enumeration has no form: it is written as empty text.

std::string BaudRateToStr(TBaudRate value);  // "Custom", "110" ... "256000"
TBaudRate StrToBaudRate(std::string_view text);
std::string StopBitsToStr(TStopBits value);  // "1", "1.5", "2"
TStopBits StrToStopBits(std::string_view text);
std::string DataBitsToStr(TDataBits value);  // "5" ... "8"
TDataBits StrToDataBits(std::string_view text);
std::string ParityToStr(TParityBits value);  // "None", "Odd", "Even", "Mark", "Space"
TParityBits StrToParity(std::string_view text);
std::string FlowControlToStr(TFlowControl value);  // "Hardware", "Software", "None", "Custom"
TFlowControl StrToFlowControl(std::string_view text);
std::string DTRFlowControlToStr(TDTRFlowControl value);  // "Disable", "Enable", "Handshake"
TDTRFlowControl StrToDTRFlowControl(std::string_view text);
std::string RTSFlowControlToStr(
    TRTSFlowControl value);  // "Disable", "Enable", "Handshake", "Toggle"
TRTSFlowControl StrToRTSFlowControl(std::string_view text);

// "Yes" / "No". Only "YES", in any case, reads as true.
std::string YesNoToStr(bool value);
bool StrToYesNo(std::string_view text);

// Codes 33 to 127 as the character itself, every other code as "#" and its
// decimal code ("#13").
std::string CharToStr(char value);
// Empty text gives 0; text without a leading "#", or "#" alone, gives its
// first character; otherwise the low 8 bits of the integer after the "#",
// or 0 when that is no integer.
char StrToChar(std::string_view text);

// The class library's signed 32-bit text-to-integer conversion: leading
// blanks skipped, then either an optional sign and decimal digits, or
// hexadecimal digits after "$", "x", "X", "0x" or "0X" (taken as the 32-bit
// pattern). Nothing may follow the digits. Fails on no digits and on values
// beyond 32 bits; `value` is then left alone.
bool TryStrToInt(std::string_view text, int32_t& value);

}  // namespace cport
