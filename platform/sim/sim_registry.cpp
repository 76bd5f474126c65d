/*
 * Keeps registry values in memory in a vector, whose order is that of first writing. Both writes
 * get their entry from Slot, which raises the scripted failure or else finds or adds the value,
 * and then set its type and data. Reads look the value up through Find and check its type.
 */
#include "platform/sim/sim_registry.h"

#include <algorithm>

namespace cport::sim {

namespace {

// Registry names compare without regard to the case of ASCII letters.
bool SameName(const std::string& a, const std::string& b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

// The pointer goes into the vector, so adding or deleting a value can invalidate it.
SimRegistry::Value* SimRegistry::Find(const std::string& name) {
  auto it = std::find_if(values_.begin(), values_.end(),
                         [&](const Value& v) { return SameName(v.name, name); });
  return it == values_.end() ? nullptr : &*it;
}

const SimRegistry::Value* SimRegistry::Find(const std::string& name) const {
  return const_cast<SimRegistry*>(this)->Find(name);
}

SimRegistry::Value& SimRegistry::Slot(const std::string& name) {
  // Checked before anything is added, so a failing write leaves the key as it was, for a name that
  // exists too.
  if (failWrite_ && SameName(*failWrite_, name)) {
    throw ERegistryError("failed to set data for '" + name + "'");
  }
  if (Value* existing = Find(name)) return *existing;
  values_.push_back(Value{name, RegType::None, {}, 0});
  return values_.back();
}

void SimRegistry::WriteString(const std::string& name, const std::string& value) {
  Value& slot = Slot(name);
  slot.type = RegType::String;
  slot.text = value;
  // The other type's field is reset, so a value that changes type keeps nothing of the old one.
  slot.number = 0;
}

void SimRegistry::WriteInteger(const std::string& name, int32_t value) {
  Value& slot = Slot(name);
  slot.type = RegType::DWord;
  slot.text.clear();
  // Stored as unsigned 32 bits: -1 becomes 4294967295, and ReadInteger's cast turns it back into
  // -1.
  slot.number = static_cast<uint32_t>(value);
}

std::string SimRegistry::ReadString(const std::string& name) {
  const Value* value = Find(name);
  if (value == nullptr) return {};
  if (value->type != RegType::String) throw ERegistryError("invalid data type for '" + name + "'");
  return value->text;
}

int32_t SimRegistry::ReadInteger(const std::string& name) {
  const Value* value = Find(name);
  if (value == nullptr) throw ERegistryError("failed to get data for '" + name + "'");
  if (value->type != RegType::DWord) throw ERegistryError("invalid data type for '" + name + "'");
  return static_cast<int32_t>(value->number);
}

std::vector<std::string> SimRegistry::Names() const {
  std::vector<std::string> names;
  for (const Value& v : values_) names.push_back(v.name);
  return names;
}

RegType SimRegistry::TypeOf(const std::string& name) const {
  const Value* value = Find(name);
  return value == nullptr ? RegType::None : value->type;
}

void SimRegistry::DeleteValue(const std::string& name) {
  // A name written again after this gets a new place at the end.
  std::erase_if(values_, [&](const Value& v) { return SameName(v.name, name); });
}

}  // namespace cport::sim
