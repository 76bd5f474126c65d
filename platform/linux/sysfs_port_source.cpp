#include "platform/linux/sysfs_port_source.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace platform_linux {

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool IsCharDeviceOrFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return S_ISCHR(st.st_mode) ||
         S_ISREG(st.st_mode);  // regular files stand in for nodes in fake trees
}

// A legacy 8250 entry without a UART behind it reports type 0.
bool LegacyUartPresent(const std::string& ttyDir) {
  std::ifstream in(ttyDir + "/type");
  long type = 0;
  if (!(in >> type)) return true;  // no type attribute: not a legacy entry, keep it
  return type != 0;
}

// Reads a directory's entry names; errno on failure.
int ReadDir(const std::string& path, std::vector<std::string>& out) {
  DIR* d = ::opendir(path.c_str());
  if (d == nullptr) return errno;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    out.emplace_back(e->d_name);
  }
  ::closedir(d);
  return 0;
}

// A link in /dev to a pseudo-terminal slave: its target lies in <dev>/pts/.
bool IsPtyLink(const std::string& dev, const std::string& name) {
  const std::string path = dev + "/" + name;
  struct stat lst {};
  if (::lstat(path.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) return false;
  char buf[4096];
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
  if (n <= 0) return false;
  std::string target(buf, static_cast<size_t>(n));
  // socat writes absolute targets (/dev/pts/N); map them into the tree we scan.
  if (target.rfind("/dev/pts/", 0) == 0) {
    target = dev + "/pts/" + target.substr(9);
  } else if (target.rfind("pts/", 0) == 0) {
    target = dev + "/" + target;
  } else {
    return false;
  }
  return target.find('/', dev.size() + 5) == std::string::npos && IsCharDeviceOrFile(target);
}

}  // namespace

SysfsPortSource::SysfsPortSource(std::string sysClassTty, std::string dev)
    : sysClassTty_(std::move(sysClassTty)), dev_(std::move(dev)) {}

int32_t SysfsPortSource::Open() {
  names.clear();
  std::vector<std::string> ttys;
  const int err = ReadDir(sysClassTty_, ttys);
  if (err == ENOENT) return cport::kSourceFileNotFound;
  if (err != 0) return err;
  for (const std::string& tty : ttys) {
    const std::string dir = sysClassTty_ + "/" + tty;
    if (!Exists(dir + "/device")) continue;  // virtual consoles, ptys
    if (!IsCharDeviceOrFile(dev_ + "/" + tty)) continue;
    if (tty.rfind("ttyS", 0) == 0 && !LegacyUartPresent(dir)) continue;
    names.push_back(tty);
  }
  std::vector<std::string> devEntries;
  if (ReadDir(dev_, devEntries) == 0) {
    for (const std::string& name : devEntries) {
      if (IsPtyLink(dev_, name)) names.push_back(name);
    }
  }
  return cport::kSourceOk;
}

std::string SysfsPortSource::ValueName(uint32_t index) const { return "/dev/" + names[index]; }

void SysfsPortSource::Close() { names.clear(); }

}  // namespace platform_linux
