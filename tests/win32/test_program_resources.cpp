// What Explorer shows of each program in the download: its icon, the
// version information of its properties, and the manifest the loader reads,
// read back from the built programs as Windows reads them.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "support/pty_port_pair.h"

namespace {

struct Program {
  // A Linux path, which the tests turn into a Z: path with DosPath before Windows opens it.
  const char* path;
  const char* fileName;
  const char* assembly;  // the manifest's name
  bool commonControls;   // only the window has controls to theme
};

const Program kPrograms[] = {
    {TESSRIN_EXE, "Tessrin.exe", "Tessrin", true},
    {TESSRIN_RECORD_EXE, "tessrin-record.exe", "Tessrin.tessrin-record", false},
    {TESSRIN_VIEW_EXE, "tessrin-view.exe", "Tessrin.tessrin-view", false},
};

// Looks up one named string in a loaded version block. The key fixes the language and code page,
// so a string stored only under another translation reads as "<missing>", which the tests can
// compare like any other value.
std::string Text(const std::vector<char>& info, const char* name) {
  char* value = nullptr;
  UINT length = 0;
  const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
  if (!VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) ||
      value == nullptr)
    return "<missing>";
  // The pointer leads into `info`; the returned copy does not depend on that buffer.
  return std::string(value);
}

class ProgramResources : public ::testing::TestWithParam<Program> {};

TEST_P(ProgramResources, NameTheProgramAndItsVersion) {
  const Program& program = GetParam();
  const std::string path = win32test::DosPath(program.path);
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  ASSERT_GT(size, 0u) << path << ": no version information";
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));

  EXPECT_EQ(Text(info, "OriginalFilename"), program.fileName);
  EXPECT_EQ(Text(info, "ProductName"), "Tessrin");
  EXPECT_EQ(Text(info, "ProductVersion"), TESSRIN_VERSION);
  EXPECT_EQ(Text(info, "FileVersion"), TESSRIN_VERSION);
  EXPECT_NE(Text(info, "FileDescription"), "<missing>");
  EXPECT_NE(Text(info, "CompanyName"), "<missing>");

  // `fixed` will also point into `info`, so the vector must stay alive and unchanged until the
  // last check.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  unsigned major = 0, minor = 0;
  // Only the first two numbers are compared: a version of 1.4.2 would give major 1 and minor 4,
  // held in the high and low words of dwFileVersionMS.
  ASSERT_EQ(std::sscanf(TESSRIN_VERSION, "%u.%u", &major, &minor), 2);
  EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), major);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), minor);
}

TEST_P(ProgramResources, CarryTheIconAndAManifestOfTheirOwn) {
  const Program& program = GetParam();
  const std::string path = win32test::DosPath(program.path);
  // Mapped as data, the program's resources can be read without running its code or loading the
  // libraries it imports.
  HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr) << path;
  EXPECT_NE(FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(14) /* RT_GROUP_ICON */),
            nullptr)
      << "no icon";

  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24) /* RT_MANIFEST */);
  ASSERT_NE(found, nullptr) << "no manifest";
  const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, found)));
  // A resource has no guaranteed terminating zero, so its length comes from SizeofResource. The
  // copy is made while the module is still loaded.
  const std::string manifest(bytes, SizeofResource(module, found));
  // The closing quote and the word after it pin the whole name: "Tessrin" does not match the
  // manifest of "Tessrin.tessrin-record".
  EXPECT_NE(manifest.find(std::string("name=\"") + program.assembly + "\" version"),
            std::string::npos)
      << manifest;
  // Compared both ways, so the reference must be present in Tessrin.exe and absent from the two
  // others.
  EXPECT_EQ(manifest.find("Microsoft.Windows.Common-Controls") != std::string::npos,
            program.commonControls)
      << manifest;
  EXPECT_NE(manifest.find("asInvoker"), std::string::npos);
  FreeLibrary(module);
}

INSTANTIATE_TEST_SUITE_P(Download, ProgramResources, ::testing::ValuesIn(kPrograms),
                         [](const ::testing::TestParamInfo<Program>& info) {
                           std::string name = info.param.fileName;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so tessrin-view.exe becomes tessrin_view_exe.
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
