// A pseudo-terminal pair whose slave is linked into a folder under a port
// name, as socat links a virtual port, so that the Linux driver opens it by
// that name. The object keeps both ends open, so no user of the slave sees a
// hang-up until CloseMaster.
#pragma once

#include <optional>
#include <string>

#include "tests/support/temp_folder.h"

namespace test_support {

class PtyPort {
 public:
  // As "ttyV0" in a folder of its own.
  PtyPort();
  // As `name` in `folder`; the link goes with the object.
  PtyPort(const std::string& folder, const std::string& name);
  ~PtyPort();
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  // False when the pair or its link could not be made.
  bool Ok() const { return master_ >= 0 && !link_.empty(); }
  const std::string& Folder() const { return folder_; }
  const std::string& Name() const { return name_; }
  // The link: the port's path in its folder.
  const std::string& Path() const { return link_; }
  const std::string& SlavePath() const { return slavePath_; }
  int Master() const { return master_; }
  // The pair's own slave descriptor, kept open as a relay keeps it.
  int Slave() const { return slave_; }

  // Both ends raw, for a reader that takes the line as it finds it (cat):
  // no echo, no line editing, no signals.
  void MakeRaw();
  // Writes all of `bytes` into the master; throws if it cannot.
  void Send(const std::string& bytes);
  // Waits (up to 10 s) until the kernel's input queue of the slave holds
  // `count` bytes; for before a device is open (an open device drains it).
  bool WaitQueued(int count) const;
  void CloseMaster();
  // As a relay that has gone: then only the driver holds the slave.
  void CloseSlave();

 private:
  void Make();

  std::optional<TempFolder> own_;
  std::string folder_;
  std::string name_;
  std::string link_;
  std::string slavePath_;
  int master_ = -1;
  int slave_ = -1;
};

}  // namespace test_support
