// Program entry on Linux: picks the backends, then runs the application.
#include <cstdio>
#include <exception>

#include "cport/errors.h"
#include "cport/port_list.h"
#include "platform/posix/sysfs_port_source.h"

int main() {
  cport::posix::SysfsPortSource ports;
  cport::SetDefaultPortListSource(&ports);
  try {
    cport::TStrings list;
    cport::ListComPorts(list);
    if (list.empty()) std::puts("Es wurden keine installierten COM-Ports gefunden!");
    for (const std::string& name : list) std::puts(name.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
