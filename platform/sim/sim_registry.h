// An in-memory registry key for tests: typed values (text and 32-bit
// integers) under names found without regard to letter case, kept in the
// order first written, with the read rules of a real key. A write of a
// chosen name can be made to fail.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cport/settings_store.h"

namespace cport::sim {

enum class RegType { None, String, DWord };  // REG_NONE (missing), REG_SZ, REG_DWORD

class SimRegistry : public RegistryObject {
 public:
  struct Value {
    std::string name;  // as first written
    RegType type = RegType::None;
    std::string text;     // REG_SZ
    uint32_t number = 0;  // REG_DWORD
  };

  // --- RegistryObject --------------------------------------------------------
  void WriteString(const std::string& name, const std::string& value) override;
  void WriteInteger(const std::string& name, int32_t value) override;
  // Missing: "". A value of another type raises ERegistryError.
  std::string ReadString(const std::string& name) override;
  // Missing or of another type: raises ERegistryError.
  int32_t ReadInteger(const std::string& name) override;

  // --- the test's side -------------------------------------------------------
  // Values in the order they were first written; a rewrite keeps the place.
  const std::vector<Value>& Values() const { return values_; }
  std::vector<std::string> Names() const;
  RegType TypeOf(const std::string& name) const;
  void DeleteValue(const std::string& name);
  // Every later write of `name` raises ERegistryError and stores nothing.
  void FailWritesOf(const std::string& name) { failWrite_ = name; }

 private:
  Value* Find(const std::string& name);
  const Value* Find(const std::string& name) const;
  Value& Slot(const std::string& name);

  std::vector<Value> values_;
  std::optional<std::string> failWrite_;
};

}  // namespace cport::sim
