// The toolkit layer on plain Win32 (no toolkit beneath it).
//
// Text: the layer's UTF-8 goes to and from the wide (W) calls as UTF-16.
// The file system takes UTF-8 paths through wide calls as well, so a name
// typed or picked in the window reaches its file even where it holds a
// character that the ANSI code page has not.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/toolkit.h"
#include "ui/win32/win32_main_thread.h"

namespace ui::win32 {

class Win32Form;

class Win32Toolkit : public Toolkit {
 public:
  // On the thread that is to be the UI thread. The forms, timers and dialogs
  // it creates must be destroyed before it.
  Win32Toolkit();
  ~Win32Toolkit() override;
  Win32Toolkit(const Win32Toolkit&) = delete;
  Win32Toolkit& operator=(const Win32Toolkit&) = delete;

  void SetTitle(std::string title) override;
  std::string Title() const override { return title_; }
  // A Windows program's icon comes from its resources, and Tessrin.exe
  // carries none: the forms show the system's application icon, and the
  // name is only kept.
  void SetIcon(std::string name) override { icon_ = std::move(name); }
  std::string Icon() const override { return icon_; }

  std::unique_ptr<Form> CreateForm() override;
  std::unique_ptr<Timer> CreateTimer() override;
  std::unique_ptr<OpenDialog> CreateOpenDialog() override;

  int Run(Form& mainForm) override;
  void Terminate(int exitCode) override;
  bool Terminated() const override { return terminated_; }

  DialogResult MessageBox(const MessageBoxRequest& request) override;

  cport::MainThread& MainThread() override { return *mainThread_; }
  Win32MainThread& Services() { return *mainThread_; }

  // Gives a message to the keyboard handling of the form it belongs to (Tab
  // in tab order, access keys, dialog keys). True when it was used up.
  bool PreTranslate(void* msg);

  // From the forms.
  void FormCreated(Win32Form& form);
  void FormDestroyed(Win32Form& form);
  void FormClosed(Form& form);

 private:
  std::unique_ptr<Win32MainThread> mainThread_;
  std::vector<Win32Form*> forms_;
  std::string title_ = "Tessrin";
  std::string icon_;
  Form* runningForm_ = nullptr;
  bool loopEnds_ = false;
  bool terminated_ = false;
  int exitCode_ = 0;
};

// The window handle (HWND) behind a form or a control of this backend, for
// tests that look at the real windows; nullptr for another backend's.
void* NativeWindow(Form& form);
void* NativeWindow(Control& control);

}  // namespace ui::win32
