// The toolkit layer on Qt 6 Widgets.
#pragma once

#include <memory>
#include <string>

#include "ui/qt/qt_main_thread.h"
#include "ui/toolkit.h"

class QApplication;
class QWidget;

namespace ui::qt {

class QtToolkit : public Toolkit {
 public:
  // On the thread that is to be the GUI thread. Uses the QApplication that
  // exists, or creates one that this object owns. The forms, timers and
  // dialogs it creates must be destroyed before it.
  QtToolkit();
  ~QtToolkit() override;
  QtToolkit(const QtToolkit&) = delete;
  QtToolkit& operator=(const QtToolkit&) = delete;

  void SetTitle(std::string title) override;
  std::string Title() const override;
  // From the program's resources, ":/icons/<name>/<size>.png"; else the
  // desktop theme's icon of that name.
  void SetIcon(std::string name) override;
  std::string Icon() const override;

  std::unique_ptr<Form> CreateForm() override;
  std::unique_ptr<Timer> CreateTimer() override;
  std::unique_ptr<OpenDialog> CreateOpenDialog() override;

  int Run(Form& mainForm) override;
  void Terminate(int exitCode) override;
  bool Terminated() const override { return terminated_; }

  DialogResult MessageBox(const MessageBoxRequest& request) override;

  cport::MainThread& MainThread() override { return *mainThread_; }

  // The form whose close ends Run; called by the form when it has closed.
  void FormClosed(Form& form);

 private:
  std::unique_ptr<QApplication> ownApplication_;
  std::unique_ptr<QtMainThread> mainThread_;
  std::string title_;
  std::string icon_;
  Form* runningForm_ = nullptr;
  bool terminated_ = false;
  int exitCode_ = 0;
};

// The Qt widget behind a form or a control of this backend (tests take
// screenshots and drive input through it); nullptr for another backend's.
QWidget* NativeWidget(Form& form);
QWidget* NativeWidget(Control& control);

}  // namespace ui::qt
