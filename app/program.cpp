#include "app/program.h"

#include "app/app_title.h"
#include "app/main_form.h"

namespace app {

int RunApplication(ui::Toolkit& toolkit, fileio::FileSystem& fileSystem, cport::DeviceDriver* driver) {
  toolkit.SetTitle(ApplicationTitle(fileSystem.ExecutablePath(), fileSystem.PathDelimiters()));
  toolkit.SetIcon("tessrin");
  TfrmMain frmMain(toolkit, fileSystem, driver);
  return toolkit.Run(frmMain.Form());
}

}  // namespace app
