// The main window: port list, baud-rate list, target file with a browse
// button, the Start/Stop button and the byte count.
//
// The window owns its controls (through its form), the serial port component
// `ComPort1`, the timer `Timer1` and the file dialog `OpenDialog1` for the
// program's whole run. Construction builds everything and then runs the
// create handler, before the window is shown.
#pragma once

#include <memory>
#include <string>

#include "app/file_system.h"
#include "cport/comport.h"
#include "cport/component.h"
#include "ui/toolkit.h"

namespace app {

class TfrmMain : public cport::TComponent {
 public:
  // `driver` null: the process-wide default serial driver.
  TfrmMain(ui::Toolkit& toolkit, FileSystem& fileSystem, cport::DeviceDriver* driver = nullptr);
  ~TfrmMain() override;

  const char* ClassName() const override { return "TfrmMain"; }

  ui::Form& Form() { return *form_; }

  // Create handler: fills the two lists and applies the settings file. With
  // no serial port installed it tells the user and ends the program.
  void FormCreate();
  // Close handler: saves port, baud rate and file name. A failed write
  // raises, which keeps the window open.
  void FormClose(bool& canClose);
  // The browse button: picks the target file with the file-open dialog.
  void BitBtn1Click();
  // The Start/Stop button. Its handler belongs to the capture control.
  void Button1Click();

 private:
  ui::Toolkit& toolkit_;
  FileSystem& fileSystem_;
  std::unique_ptr<ui::Form> form_;

 public:
  // The controls, in creation (and stacking) order.
  ui::Label& Label1;
  ui::Label& Label2;
  ui::Label& Label3;
  ui::Bevel& Bevel1;
  ui::Label& Label4;
  ui::Label& Label5;
  ui::ComboBox& ComboBox1;
  ui::ComboBox& ComboBox2;
  ui::Edit& Edit1;
  ui::BitmapButton& BitBtn1;
  ui::Button& Button1;

  // The parts without a window.
  cport::TComPort ComPort1;
  std::unique_ptr<ui::Timer> Timer1;
  std::unique_ptr<ui::OpenDialog> OpenDialog1;

 protected:
  ui::Toolkit& Toolkit() { return toolkit_; }
  app::FileSystem& Files() { return fileSystem_; }

  // True once the window is being torn down: notifications of ComPort1 that
  // its destruction fires must then be ignored.
  bool FDestroying = false;
  // True while received data is recorded.
  bool FRecording = false;
};

// The ten baud rates of the list, in order, with the value each carries.
struct BaudRateItem {
  const char* text;
  cport::TBaudRate value;
};
inline constexpr BaudRateItem kBaudRateItems[] = {
    {"1200", cport::br1200},   {"2400", cport::br2400},   {"4800", cport::br4800},
    {"9600", cport::br9600},   {"14400", cport::br14400}, {"19200", cport::br19200},
    {"38400", cport::br38400}, {"56000", cport::br56000}, {"57600", cport::br57600},
    {"115200", cport::br115200},
};
// "19200", selected unless the settings file names another.
inline constexpr int kDefaultBaudRateIndex = 5;

}  // namespace app
