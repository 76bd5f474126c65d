#include "support/pty_port_pair.h"

#include <chrono>
#include <thread>

#include "platform/win32/windows_api.h"

namespace win32test {

namespace {

// The Linux path Wine maps a COM port to, from HKLM\Software\Wine\Ports.
bool MappedPath(const char* port, std::string& path) {
  char value[1024] = {};
  DWORD size = sizeof value;
  if (::RegGetValueA(HKEY_LOCAL_MACHINE, "Software\\Wine\\Ports", port, RRF_RT_REG_SZ, nullptr,
                     value, &size) != ERROR_SUCCESS) {
    return false;
  }
  path = value;
  return !path.empty() && path.front() == '/';
}

std::string Folder(const std::string& path) { return path.substr(0, path.rfind('/')); }

}  // namespace

bool RunLinuxShell(const std::string& script) {
  std::string command = "/bin/sh -c \"" + script + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    return false;
  }
  // Wine gives no process to wait for when it starts a Linux program.
  if (process.hProcess != nullptr) ::CloseHandle(process.hProcess);
  if (process.hThread != nullptr) ::CloseHandle(process.hThread);
  return true;
}

std::string DosPath(const std::string& linuxPath) {
  std::string dos = "Z:" + linuxPath;
  for (char& c : dos) {
    if (c == '/') c = '\\';
  }
  return dos;
}

bool AwaitFile(const std::string& linuxPath, bool present) {
  const std::string dos = DosPath(linuxPath);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    const bool exists = ::GetFileAttributesA(dos.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (exists == present) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

PtyPortPair::~PtyPortPair() {
  if (running_) Unplug();
}

bool PtyPortPair::Start(std::string& why) {
  if (!MappedPath(kPort, link_) || !MappedPath(kPeer, peerLink_)) {
    why =
        "COM5 and COM6 are not mapped to Linux paths (a Wine prefix made by cmake/wine-prefix.sh)";
    return false;
  }
  pidFile_ = Folder(link_) + "/socat.pid";
  // A pair left behind by an earlier run goes first.
  if (::GetFileAttributesA(DosPath(pidFile_).c_str()) != INVALID_FILE_ATTRIBUTES) {
    Unplug();
    if (!AwaitFile(pidFile_, false)) {
      why = "a socat of an earlier run does not end";
      return false;
    }
  }
  // The pid file is written once both links are there: Wine sees no file
  // behind a link to a pseudo-terminal, so the shell waits for them.
  const std::string script =
      "socat pty,link='" + link_ + "',raw,echo=0 pty,link='" + peerLink_ +
      "',raw,echo=0 </dev/null >/dev/null 2>&1 & pid=$!; n=0; " + "while { [ ! -e '" + link_ +
      "' ] || [ ! -e '" + peerLink_ + "' ]; } && " +
      "[ $n -lt 2000 ]; do sleep 0.01; n=$((n+1)); done; echo $pid > '" + pidFile_ + "'";
  if (!RunLinuxShell(script)) {
    why = "cannot start /bin/sh from Wine";
    return false;
  }
  running_ = true;
  if (!AwaitFile(pidFile_, true)) {
    why = "socat did not make its links (is socat installed?)";
    return false;
  }
  return true;
}

void PtyPortPair::Unplug() {
  running_ = false;
  // socat removes its links as it ends; the pid file goes after them.
  RunLinuxShell("kill $(cat '" + pidFile_ + "') 2>/dev/null; n=0; while [ -e '" + link_ +
                "' ] && [ $n -lt 2000 ]; " + "do sleep 0.01; n=$((n+1)); done; rm -f '" + pidFile_ +
                "'");
  AwaitFile(pidFile_, false);
}

}  // namespace win32test
