/*
 * Answers --help and --version as plain text without any toolkit, and runs the main window on the
 * backends its caller passes in.
 */
#include "app/program.h"

#include <string_view>

#include "app/app_title.h"
#include "app/main_form.h"

#ifndef TESSRIN_VERSION
#define TESSRIN_VERSION "0.0"
#endif

namespace app {

std::optional<std::string> InformationAnswer(int argc, const char* const* argv,
                                             const std::string& name, const std::string& usage) {
  if (argc < 2) return std::nullopt;
  // Only the first argument counts: "file --help" gives no answer.
  const std::string_view first = argv[1];
  if (first == "--help" || first == "-h") return usage;
  if (first == "--version") return name + " " + TESSRIN_VERSION + "\n";
  return std::nullopt;
}

int RunApplication(ui::Toolkit& toolkit, fileio::FileSystem& fileSystem,
                   cport::DeviceDriver* driver) {
  toolkit.SetTitle(ApplicationTitle(fileSystem.ExecutablePath(), fileSystem.PathDelimiters()));
  toolkit.SetIcon("tessrin");
  // Must live until Run returns, since Run works on its form.
  TfrmMain frmMain(toolkit, fileSystem, driver);
  return toolkit.Run(frmMain.Form());
}

}  // namespace app
