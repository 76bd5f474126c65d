// The object model the component is built on: a root class, assignable
// objects and the component base with an owner, a name and a loading state.
#pragma once

#include <stdexcept>
#include <string>

namespace cport {

class TObject {
 public:
  virtual ~TObject() = default;
  // The class's own name, used in the texts of assignment errors.
  virtual const char* ClassName() const { return "TObject"; }
};

// Refused assignment between objects of unrelated classes (or from nothing).
class EAssignError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An object whose values can be copied from another object of its class.
class TPersistent : public TObject {
 public:
  const char* ClassName() const override { return "TPersistent"; }
  // Copies the values of `source`; the base refuses every source.
  virtual void Assign(const TPersistent* source);

 protected:
  // Raises "Cannot assign a <source class> to a <this class>" ("a nil" for none).
  [[noreturn]] void AssignError(const TPersistent* source) const;
};

// The component base. The owner is the object that holds the component for
// its whole life; it is remembered, not used for ownership here.
class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* owner) : FOwner(owner) {}
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const char* ClassName() const override { return "TComponent"; }

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& name) { FName = name; }

  // True while the component's stored settings are being read.
  bool Loading() const { return FLoading; }
  // Called by whoever reads the stored settings, before the first of them.
  void BeginLoading() { FLoading = true; }
  // Called once all stored settings have been read: ends the loading state.
  // Overrides call the base first, then react to what was loaded.
  virtual void Loaded() { FLoading = false; }

 private:
  TComponent* FOwner;
  std::string FName;
  bool FLoading = false;
};

}  // namespace cport
