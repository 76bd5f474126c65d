// The main window: port list, baud-rate list, target file with a browse
// button, the Start/Stop button and the byte count.
//
// The window owns its controls (through its form), the serial port component
// `ComPort1`, the timer `Timer1` and the file dialog `OpenDialog1` for the
// program's whole run. Construction builds everything and then runs the
// create handler, before the window is shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cport/component.h"
#include "cport/comport.h"
#include "fileio/capture_writer.h"
#include "fileio/file_system.h"
#include "ui/toolkit.h"

namespace app {

class TfrmMain : public cport::TComponent {
 public:
  // `driver` null: the process-wide default serial driver.
  TfrmMain(ui::Toolkit& toolkit, fileio::FileSystem& fileSystem,
           cport::DeviceDriver* driver = nullptr);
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
  // --- the capture control (capture_control.cpp) ---------------------------
  // The Start/Stop button: closes an open port, else opens it for a new
  // recording.
  void Button1Click();
  // The notifications of ComPort1 only arm Timer1; the work runs at its tick.
  void ComPort1AfterOpen(cport::TObject* Sender);
  void ComPort1BeforeClose(cport::TObject* Sender);
  // Reads what has arrived and writes it to the capture file.
  void ComPort1RxChar(cport::TObject* Sender, int32_t Count);
  // Runs the reaction that Timer1's Tag names: 0 start, 1 stop.
  void Timer1Timer();
  // The start reaction: checks the target, asks, creates missing folders,
  // opens the capture file and locks the controls.
  void AfterOpen();
  // The stop reaction: closes the capture file and unlocks the controls.
  void BeforeClose();

  // The receive buffer's size: one notification reads at most this much.
  static constexpr int32_t kReceiveBufferSize = fileio::CaptureWriter::kBufferSize;
  // The longest target path that is opened; a longer one is refused rather
  // than opened under a shortened name. 259 on Linux too: a Windows path's
  // limit (260 with its terminator), so a target works on both platforms.
  static constexpr std::size_t kMaxCaptureFilePath = 259;

 private:
  ui::Toolkit& toolkit_;
  fileio::FileSystem& fileSystem_;
  std::unique_ptr<ui::Form> form_;

 public:
  // The controls, in creation (and stacking) order.
  ui::Label& Label1;          // "Port:", the caption of the port list
  ui::Label& Label2;          // "Baudrate:", the caption of the baud-rate list
  ui::Label& Label3;          // "Datei:", the caption of the target file name
  ui::Bevel& Bevel1;          // the line between the settings and the count
  ui::Label& Label4;          // "Empfangen:", the caption of the byte count
  ui::Label& Label5;          // the byte count ("0 Bytes")
  ui::ComboBox& ComboBox1;    // the port list
  ui::ComboBox& ComboBox2;    // the baud-rate list
  ui::Edit& Edit1;            // the target file name
  ui::BitmapButton& BitBtn1;  // the browse button beside the file name
  ui::Button& Button1;        // "Start"/"Stop"

  // The parts without a window.
  cport::TComPort ComPort1;
  std::unique_ptr<ui::Timer> Timer1;
  std::unique_ptr<ui::OpenDialog> OpenDialog1;

 protected:
  ui::Toolkit& Toolkit() { return toolkit_; }
  fileio::FileSystem& Files() { return fileSystem_; }

  // True once the window is being torn down: notifications of ComPort1 that
  // its destruction fires must then be ignored.
  bool FDestroying = false;
  // True while received data is recorded.
  bool FRecording = false;

  // The capture control's own data.
  std::string FFileName;  // target of the current or last recording
  fileio::FileHandle FCaptureFile =
      fileio::kNoFile;                         // open from a successful start to the next stop
  fileio::CaptureWriter FWriter{fileSystem_};  // its buffer is reused by every notification
  int64_t FByteCount = 0;                      // bytes since the last start click

 private:
  // ComPort1's settings and handlers, Timer1's handler (constructor).
  void SetUpCaptureControl();
  // Period 100 ms, Tag, running: re-arming before the tick keeps the
  // countdown and only replaces the reaction.
  void ArmDeferral(int tag);
  // Closes the port once the running notification handler has returned.
  void PostClose();
  // Ends a recording whose port went away without a close notification.
  bool RecordingOrphaned() const;
  // Creates `directory` with all missing parents; raises for an empty one.
  bool ForceDirectories(const std::string& directory);
  // Closes the capture file if it is open; errors are ignored.
  void CloseCaptureFile();

  // Expires with the window, so that work posted for it can tell.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};

// The ten baud rates of the list, in order, with the value each carries.
struct BaudRateItem {
  const char* text;
  cport::TBaudRate value;
};
inline constexpr BaudRateItem kBaudRateItems[] = {
    {"1200", cport::br1200},     {"2400", cport::br2400},   {"4800", cport::br4800},
    {"9600", cport::br9600},     {"14400", cport::br14400}, {"19200", cport::br19200},
    {"38400", cport::br38400},   {"56000", cport::br56000}, {"57600", cport::br57600},
    {"115200", cport::br115200},
};
// "19200", selected unless the settings file names another.
inline constexpr int kDefaultBaudRateIndex = 5;

}  // namespace app
