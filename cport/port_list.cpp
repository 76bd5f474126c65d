/*
 * Collects port names from a source into a working list, sorts it and only then replaces the
 * caller's list, so a failure midway leaves that list untouched. The one-argument form takes its
 * source, and the sort its order, from two process-wide pointers that the setters replace without
 * locking.
 */
#include "cport/port_list.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "cport/errors.h"

namespace cport {

namespace {

PortListSource* gDefaultSource = nullptr;
PortNameOrder gOrder = nullptr;

// Folds ASCII letters only and ignores the locale; bytes above 127 compare by their unsigned
// value.
unsigned char Fold(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Closes the source on every way out of the enumeration.
class OpenedSource {
 public:
  explicit OpenedSource(PortListSource& s) : s_(s) {}
  ~OpenedSource() { s_.Close(); }
  OpenedSource(const OpenedSource&) = delete;
  OpenedSource& operator=(const OpenedSource&) = delete;

 private:
  PortListSource& s_;
};

}  // namespace

int32_t NamedPortListSource::EnumValue(uint32_t index, char* name, uint32_t& nameLen, uint8_t* data,
                                       uint32_t& dataLen) {
  if (index >= names.size()) return kSourceNoMoreItems;
  const std::string& port = names[index];
  const std::string valueName = ValueName(index);
  // Both buffers need room for the terminating zero: with 256 bytes, 255 characters fit and 256 do
  // not.
  if (valueName.size() + 1 > nameLen || port.size() + 1 > dataLen) return kSourceMoreData;
  std::memcpy(name, valueName.c_str(), valueName.size() + 1);
  // The name's length leaves out the zero while the data's counts it: COM10 reports a data length
  // of 6.
  nameLen = static_cast<uint32_t>(valueName.size());
  std::memcpy(data, port.c_str(), port.size() + 1);
  dataLen = static_cast<uint32_t>(port.size() + 1);
  return kSourceOk;
}

std::string NamedPortListSource::ValueName(uint32_t index) const {
  return "\\Device\\Serial" + std::to_string(index);
}

bool PortNameLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return Fold(static_cast<unsigned char>(x)) < Fold(static_cast<unsigned char>(y));
  });
}

void ListComPorts(TStrings& list, PortListSource& source) {
  const int32_t opened = source.Open();
  if (opened == kSourceFileNotFound) return;
  if (opened != kSourceOk) throw EComPort(CError_RegError, opened);

  // Created only after Open succeeded, so a failed Open is never followed by Close; from here the
  // throw below closes the source too.
  OpenedSource guard(source);
  TStrings working;
  for (uint32_t index = 0;; ++index) {
    std::array<char, kValueNameSize> name{};
    std::array<uint8_t, kValueDataSize> data{};
    // EnumValue overwrites both lengths, so each step must start again from the full buffer sizes.
    uint32_t nameLen = kValueNameSize;
    uint32_t dataLen = kValueDataSize;
    const int32_t r = source.EnumValue(index, name.data(), nameLen, data.data(), dataLen);
    if (r == kSourceNoMoreItems) break;
    if (r != kSourceOk) throw EComPort(CError_RegError, r);
    // Drop the terminating zero only when it is there: data stored without
    // one must keep its last character (COM10 must not become COM1).
    size_t len = std::min<uint32_t>(dataLen, kValueDataSize);
    if (len > 0 && data[len - 1] == 0) --len;
    working.emplace_back(reinterpret_cast<const char*>(data.data()), len);
  }
  // Stability keeps names that differ only in case, such as com3 and COM3, in the source's order
  // under PortNameLess.
  std::stable_sort(working.begin(), working.end(), CurrentPortNameOrder());
  list = std::move(working);
}

void ListComPorts(TStrings& list) {
  if (gDefaultSource == nullptr) return;
  ListComPorts(list, *gDefaultSource);
}

void SetDefaultPortListSource(PortListSource* source) { gDefaultSource = source; }

void SetPortNameOrder(PortNameOrder less) { gOrder = less; }

PortNameOrder CurrentPortNameOrder() { return gOrder != nullptr ? gOrder : PortNameLess; }

}  // namespace cport
