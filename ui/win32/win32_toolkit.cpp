// The application object on Win32: the message loop with the forms' keyboard
// handling, the application's title, message boxes.
#include "ui/win32/win32_toolkit.h"

#include <algorithm>

#include "platform/win32/win32_text.h"
#include "platform/win32/windows_api.h"
#include "ui/win32/win32_controls.h"
#include "ui/win32/win32_form.h"
#include "ui/win32/win32_message_box.h"
#include "ui/win32/win32_open_dialog.h"
#include "ui/win32/win32_timer.h"

namespace ui::win32 {

Win32Toolkit::Win32Toolkit() {
  mainThread_ =
      std::make_unique<Win32MainThread>([this](std::exception_ptr error) { ShowException(error); });
}

Win32Toolkit::~Win32Toolkit() = default;

void Win32Toolkit::SetTitle(std::string title) { title_ = std::move(title); }

std::unique_ptr<Form> Win32Toolkit::CreateForm() { return std::make_unique<Win32Form>(*this); }
std::unique_ptr<Timer> Win32Toolkit::CreateTimer() { return std::make_unique<Win32Timer>(*this); }
std::unique_ptr<OpenDialog> Win32Toolkit::CreateOpenDialog() {
  return std::make_unique<Win32OpenDialog>();
}

int Win32Toolkit::Run(Form& mainForm) {
  if (terminated_) return exitCode_;
  runningForm_ = &mainForm;
  loopEnds_ = false;
  mainForm.Show();
  MSG msg;
  // The flag is looked at before every wait: the loop also ends when the
  // form closed inside a modal loop.
  while (!loopEnds_) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) break;  // WM_QUIT, or no queue left to read
    if (PreTranslate(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  runningForm_ = nullptr;
  return terminated_ ? exitCode_ : 0;
}

void Win32Toolkit::Terminate(int exitCode) {
  terminated_ = true;
  exitCode_ = exitCode;
  if (runningForm_ != nullptr) {
    loopEnds_ = true;
    PostMessageW(nullptr, WM_NULL, 0, 0);  // wakes the loop to look at the flag
  }
}

void Win32Toolkit::FormClosed(Form& form) {
  if (&form != runningForm_) return;
  loopEnds_ = true;
  PostMessageW(nullptr, WM_NULL, 0, 0);
}

void Win32Toolkit::FormCreated(Win32Form& form) { forms_.push_back(&form); }

void Win32Toolkit::FormDestroyed(Win32Form& form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), &form), forms_.end());
}

bool Win32Toolkit::PreTranslate(void* message) {
  MSG& msg = *static_cast<MSG*>(message);
  if (msg.hwnd == nullptr) return false;
  HWND root = GetAncestor(msg.hwnd, GA_ROOT);
  for (Win32Form* form : forms_)
    if (form->Handle() == root) return form->PreTranslate(msg);
  return false;
}

DialogResult Win32Toolkit::MessageBox(const MessageBoxRequest& request) {
  return ShowMessageBox(request);
}

void* NativeWindow(Form& form) {
  auto* f = dynamic_cast<Win32Form*>(&form);
  return f != nullptr ? f->Handle() : nullptr;
}

void* NativeWindow(Control& control) {
  auto* c = dynamic_cast<NativeControl*>(&control);
  return c != nullptr ? c->Handle() : nullptr;
}

}  // namespace ui::win32
