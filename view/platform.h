// The viewer's few services of the operating system, one file per system:
// notice of changes in folders (--follow), a file's identity (to tell a
// replaced capture from a grown one), and standard output in binary mode.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace view {

class ChangeWatch {
 public:
  ChangeWatch();
  ~ChangeWatch();
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;

  // Watches a folder for files created, written, renamed or removed in it;
  // false with `why` when it cannot.
  bool Watch(const std::string& folder, std::string& why);
  // Returns once something changed in a watched folder since the last call
  // (at once if it did already), or after a second at most, as a guard
  // against a change the system did not report.
  void Wait();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

struct FileIdentity {
  uint64_t device = 0;
  uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentityOf(const std::string& path);

// Bytes written to standard output pass unchanged (no line-end translation).
void UseBinaryOutput();

}  // namespace view
