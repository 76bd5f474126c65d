// Prints the installed serial ports, one per line, as the program's port list
// shows them; exit code 0 with no output when there are none.
#include <cstdio>
#include <exception>

#include "app/program.h"
#include "cport/port_list.h"
#include "platform/linux/sysfs_port_source.h"

int main(int argc, char** argv) {
  if (const auto answer = app::InformationAnswer(
          argc, argv, "tessrin-ports",
          "Usage: tessrin-ports [--help | --version]\n"
          "Prints the serial ports Tessrin offers, one name per line, in the order of its port\n"
          "list; prints nothing when there are none.\n")) {
    std::fputs(answer->c_str(), stdout);
    return 0;
  }
  platform_linux::SysfsPortSource source;
  try {
    cport::TStrings list;
    cport::ListComPorts(list, source);
    for (const std::string& name : list) std::puts(name.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
