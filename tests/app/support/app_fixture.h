// What the window tests share: a program folder of their own, a port list
// they choose, and the file system seen through that folder.
#pragma once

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

}  // namespace app::test
