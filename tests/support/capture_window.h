// The real main window with what the tests look at in reach: the capture's
// own state and the controls a recording locks. Whoever uses it links the
// application.
#pragma once

#include <vector>

#include "app/main_form.h"

namespace test_support {

class CaptureWindow : public app::TfrmMain {
 public:
  using app::TfrmMain::FByteCount;
  using app::TfrmMain::FCaptureFile;
  using app::TfrmMain::FFileName;
  using app::TfrmMain::FRecording;
  using app::TfrmMain::TfrmMain;

  // Label1, ComboBox1, Label2, ComboBox2, Label3, Edit1, BitBtn1.
  std::vector<ui::Control*> LockSet() {
    return {&Label1, &ComboBox1, &Label2, &ComboBox2, &Label3, &Edit1, &BitBtn1};
  }
  // 1 all enabled, 0 all disabled, -1 mixed.
  int LockSetEnabled() {
    int enabled = 0;
    for (ui::Control* c : LockSet()) enabled += c->Enabled() ? 1 : 0;
    return enabled == 7 ? 1 : enabled == 0 ? 0 : -1;
  }
};

}  // namespace test_support
