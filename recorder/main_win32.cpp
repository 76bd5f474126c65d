// tessrin-record.exe: records serial ports into files from the command line.
#include "platform/win32/windows_api.h"
// After windows.h, which it needs.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/win32_text.h"
#include "recorder/program.h"

int main() {
  // The arguments as Windows holds them (UTF-16), in the UTF-8 the file
  // system layer takes: the ANSI argv would lose a name outside its code page.
  std::vector<std::string> args;
  int count = 0;
  if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) args.push_back(platform_win32::WideToUtf8(wide[i]));
    ::LocalFree(wide);
  }
  // Help, the port list and the mirror pass unchanged (no "\r" added).
  _setmode(_fileno(stdout), _O_BINARY);
  return recorder::RecorderMain(args);
}
