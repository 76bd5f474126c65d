#include "app/main_form.h"

#include <string_view>

#include "app/folder_picture.h"
#include "app/settings_file.h"
#include "cport/port_list.h"

namespace app {

namespace {

constexpr ui::Anchors kLeftTop = ui::AnchorLeft | ui::AnchorTop;
constexpr ui::Anchors kLeftTopRight = ui::AnchorLeft | ui::AnchorTop | ui::AnchorRight;

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// Selects the first item whose whole text equals `text`, letter case
// ignored; leaves the selection as it is when none does.
void SelectMatching(ui::ComboBox& list, const std::string& text) {
  for (int i = 0; i < list.Count(); ++i) {
    if (SameTextIgnoringCase(list.ItemText(i), text)) {
      list.SetItemIndex(i);
      return;
    }
  }
}

template <typename C>
C& Place(C& control, const char* name, ui::Rect bounds, ui::Anchors anchors, int tabOrder = -1) {
  control.SetName(name);
  control.SetBounds(bounds);
  control.SetAnchors(anchors);
  control.SetTabOrder(tabOrder);
  return control;
}

ui::Label& MakeLabel(ui::Form& form, const char* name, ui::Rect bounds, const char* text) {
  ui::Label& label = Place(form.AddLabel(), name, bounds, kLeftTop);
  label.SetText(text);
  return label;
}

ui::ComboBox& MakeList(ui::Form& form, const char* name, int top, int tabOrder) {
  ui::ComboBox& list = Place(form.AddComboBox(), name, {68, top, 253, 21}, kLeftTopRight, tabOrder);
  list.SetItemHeight(13);
  return list;
}

// The window itself, with its client size set before any control is placed:
// the anchors keep the distances to the designed edges.
std::unique_ptr<ui::Form> MakeForm(ui::Toolkit& toolkit) {
  std::unique_ptr<ui::Form> form = toolkit.CreateForm();
  form->SetCaption("Tessrin");
  form->SetFixedSize(true);
  form->SetBorderIcons(ui::BorderSystemMenu | ui::BorderMinimize);
  form->SetFont({"MS Sans Serif", 8});
  form->SetClientSize(353, 113);
  form->SetFramePosition(192, 107);
  return form;
}

}  // namespace

TfrmMain::TfrmMain(ui::Toolkit& toolkit, fileio::FileSystem& fileSystem,
                   cport::DeviceDriver* driver)
    : cport::TComponent(nullptr),
      toolkit_(toolkit),
      fileSystem_(fileSystem),
      form_(MakeForm(toolkit)),
      Label1(MakeLabel(*form_, "Label1", {4, 8, 22, 13}, "Port:")),
      Label2(MakeLabel(*form_, "Label2", {4, 32, 46, 13}, "Baudrate:")),
      Label3(MakeLabel(*form_, "Label3", {4, 56, 28, 13}, "Datei:")),
      Bevel1(Place(form_->AddBevel(), "Bevel1", {4, 76, 345, 2}, kLeftTopRight)),
      Label4(MakeLabel(*form_, "Label4", {4, 88, 57, 13}, "Empfangen:")),
      Label5(MakeLabel(*form_, "Label5", {68, 88, 35, 13}, "0 Bytes")),
      ComboBox1(MakeList(*form_, "ComboBox1", 4, 0)),
      ComboBox2(MakeList(*form_, "ComboBox2", 28, 1)),
      Edit1(Place(form_->AddEdit(), "Edit1", {68, 52, 253, 21}, kLeftTopRight, 2)),
      BitBtn1(Place(form_->AddBitmapButton(), "BitBtn1", {324, 52, 25, 21},
                    ui::AnchorTop | ui::AnchorRight, 3)),
      Button1(Place(form_->AddButton(), "Button1", {276, 84, 73, 25},
                    ui::AnchorRight | ui::AnchorBottom, 4)),
      ComPort1(this, driver, &toolkit.MainThread()),
      Timer1(toolkit.CreateTimer()),
      OpenDialog1(toolkit.CreateOpenDialog()) {
  SetName("frmMain");
  ComPort1.SetName("ComPort1");
  // Created running with a period of 1000 ms and Tag 0, whatever the
  // toolkit's defaults; the create handler stops it before it can tick.
  Timer1->SetInterval(1000);
  Timer1->SetTag(0);
  Timer1->SetEnabled(true);

  ui::Form& form = *form_;
  BitBtn1.SetPicture(FolderPicture());
  BitBtn1.SetOnClick([this] { BitBtn1Click(); });
  Button1.SetCaption("Start");
  Button1.SetOnClick([this] { Button1Click(); });
  form.SetActiveControl(&ComboBox1);

  SetUpCaptureControl();

  form.SetOnCreate([this] { FormCreate(); });
  form.SetOnClose([this](bool& canClose) { FormClose(canClose); });
  form.FireCreate();
}

TfrmMain::~TfrmMain() {
  // ComPort1's destruction closes an open port after this body, when the
  // timer and the controls may be gone: its notifications are ignored.
  FDestroying = true;
  FAlive.reset();
  // Everything recorded is with the operating system already.
  CloseCaptureFile();
}

void TfrmMain::FormCreate() {
  Timer1->SetEnabled(false);
  FRecording = false;

  {
    cport::TStrings ports;
    cport::ListComPorts(ports);
    for (const std::string& port : ports) ComboBox1.Add(port, 0);
  }
  if (ComboBox1.Count() == 0) {
    toolkit_.ShowMessage(ui::MessageKind::Warning,
                         "Es wurden keine installierten COM-Ports gefunden!");
    toolkit_.Terminate(0);
    return;
  }
  ComboBox1.SetItemIndex(0);

  for (const BaudRateItem& item : kBaudRateItems) ComboBox2.Add(item.text, item.value);
  ComboBox2.SetItemIndex(kDefaultBaudRateIndex);

  const TProfileFile settings = OpenSettingsFile(fileSystem_);
  const std::string port = settings.ReadString(kSettingsSection, kSettingsKeyPort, "");
  const std::string baudRate = settings.ReadString(kSettingsSection, kSettingsKeyBaudrate, "");
  if (!port.empty()) SelectMatching(ComboBox1, port);
  if (!baudRate.empty()) SelectMatching(ComboBox2, baudRate);
  Edit1.SetText(settings.ReadString(kSettingsSection, kSettingsKeyFilename, ""));
}

void TfrmMain::FormClose(bool& /*canClose*/) {
  // One write of all three: a failed one raises, leaves the file as it was
  // and abandons the close.
  TProfileFile settings = OpenSettingsFileForWriting(fileSystem_);
  settings.WriteStrings(kSettingsSection, {{kSettingsKeyPort, ComboBox1.Text()},
                                           {kSettingsKeyBaudrate, ComboBox2.Text()},
                                           {kSettingsKeyFilename, Edit1.Text()}});
}

void TfrmMain::BitBtn1Click() {
  OpenDialog1->SetFileName(Edit1.Text());
  OpenDialog1->SetFilter("Alle Dateien|*.*");
  // A new name may be typed and nothing is asked about an existing file:
  // the start of a recording asks before it overwrites.
  OpenDialog1->SetOptions(ui::OptionHideReadOnly | ui::OptionPathMustExist |
                          ui::OptionNoReadOnlyReturn | ui::OptionEnableSizing);
  if (OpenDialog1->Execute()) Edit1.SetText(OpenDialog1->FileName());
}

}  // namespace app
