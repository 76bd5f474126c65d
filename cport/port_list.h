// The list of installed serial ports.
//
// The algorithm works on a source of (value name, value data) steps with the
// result codes of the Windows registry calls, so every rule (missing list,
// failures, the terminating zero, the sort) is the same on every platform and
// testable without one. Each platform supplies its own source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cport {

using TStrings = std::vector<std::string>;

// Result codes of a source's steps (the registry's own numbers).
inline constexpr int32_t kSourceOk = 0;
inline constexpr int32_t kSourceFileNotFound = 2;   // the list does not exist
inline constexpr int32_t kSourceMoreData = 234;     // a name or datum does not fit its buffer
inline constexpr int32_t kSourceNoMoreItems = 259;  // past the last value

// Buffer sizes of one enumeration step, terminating zero included.
inline constexpr uint32_t kValueNameSize = 256;
inline constexpr uint32_t kValueDataSize = 256;

class PortListSource {
 public:
  virtual ~PortListSource() = default;
  // Opens the list. kSourceOk, kSourceFileNotFound, or any other code.
  virtual int32_t Open() = 0;
  // One step, as RegEnumValueA: on entry nameLen/dataLen hold the buffer
  // sizes; on kSourceOk they hold the lengths written (the data length
  // counts a terminating zero when the value has one).
  virtual int32_t EnumValue(uint32_t index, char* name, uint32_t& nameLen, uint8_t* data,
                            uint32_t& dataLen) = 0;
  // Closes what Open opened.
  virtual void Close() = 0;
};

// A source over port names known beforehand (collected by a platform's
// Open, or given by a test): each step gives one name with its terminating
// zero. `openResult` is what Open reports.
class NamedPortListSource : public PortListSource {
 public:
  NamedPortListSource() = default;
  explicit NamedPortListSource(std::vector<std::string> names) : names(std::move(names)) {}

  int32_t Open() override { return openResult; }
  int32_t EnumValue(uint32_t index, char* name, uint32_t& nameLen, uint8_t* data,
                    uint32_t& dataLen) override;
  void Close() override {}

  std::vector<std::string> names;
  int32_t openResult = kSourceOk;

 protected:
  // The value's name, which the list does not use: a driver-like name.
  virtual std::string ValueName(uint32_t index) const;
};

// Replaces `list` by the port names of `source`, sorted by the platform's
// order of names (PortNameOrder: textually, without regard to letter case,
// so COM10 before COM2), duplicates kept. A missing list
// leaves `list` as it was; any other failure raises EComPort code 23 with the
// source's code and leaves `list` unchanged.
void ListComPorts(TStrings& list, PortListSource& source);

// The same on the platform's own source (see SetDefaultPortListSource).
void ListComPorts(TStrings& list);

// The source the one-argument form uses; the program's entry sets it.
// Not owned. Without one, the one-argument form finds no list.
void SetDefaultPortListSource(PortListSource* source);

// The order of the sort: byte-wise, ASCII letters folded to one case.
bool PortNameLess(const std::string& a, const std::string& b);

// The order ListComPorts sorts by: PortNameLess unless the program's entry
// sets its platform's own rule (a strict weak order; Windows compares in the
// user's locale). Null restores PortNameLess.
using PortNameOrder = bool (*)(const std::string& a, const std::string& b);
void SetPortNameOrder(PortNameOrder less);
PortNameOrder CurrentPortNameOrder();

}  // namespace cport
