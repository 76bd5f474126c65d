#include "app_fixture.h"

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace app::test {

int32_t FixedPortList::EnumValue(uint32_t index, char* name, uint32_t& nameLen, uint8_t* data,
                                 uint32_t& dataLen) {
  if (index >= names.size()) return cport::kSourceNoMoreItems;
  const std::string valueName = "\\Device\\Serial" + std::to_string(index);
  const std::string& port = names[index];
  if (valueName.size() + 1 > nameLen || port.size() + 1 > dataLen) return cport::kSourceMoreData;
  std::memcpy(name, valueName.c_str(), valueName.size() + 1);
  nameLen = static_cast<uint32_t>(valueName.size());
  std::memcpy(data, port.c_str(), port.size() + 1);
  dataLen = static_cast<uint32_t>(port.size() + 1);
  return cport::kSourceOk;
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tessrin-app-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteWholeFile(const std::string& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

}  // namespace app::test
