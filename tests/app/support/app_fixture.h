// What the window tests share: a program folder of their own, a port list
// they choose, and the file system seen through that folder.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cport/port_list.h"
#include "tests/support/paths.h"
#include "tests/support/platform_file_system.h"
#include "tests/support/program_folder_file_system.h"
#include "tests/support/temp_folder.h"
#include "tests/support/whole_file.h"

namespace app::test {

using test_support::FsPath;
using test_support::JoinPath;
using test_support::PlatformFileSystem;
using test_support::ProgramFolderFileSystem;
using test_support::ReadWholeFile;
using test_support::TempFolder;
using test_support::WriteWholeFile;

// A port list that names the given ports, or fails with `openResult`.
using FixedPortList = cport::NamedPortListSource;

// A FixedPortList that is the component's default port list while it lives.
class DefaultPortList : public FixedPortList {
 public:
  explicit DefaultPortList(std::vector<std::string> ports) : FixedPortList(std::move(ports)) {
    cport::SetDefaultPortListSource(this);
  }
  ~DefaultPortList() override { cport::SetDefaultPortListSource(nullptr); }
  DefaultPortList(const DefaultPortList&) = delete;
  DefaultPortList& operator=(const DefaultPortList&) = delete;
};

}  // namespace app::test
