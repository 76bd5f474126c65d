// The window toolkit layer: the application object, forms, controls, the
// timer and the file-open dialog, as the application uses them. Backends:
// ui/qt (Qt 6 Widgets), ui/win32 (plain Win32), ui/headless (in memory,
// for tests).
//
// Everything here lives on the UI thread. Text is UTF-8; geometry is in
// pixels. Every handler the layer runs (click, tick, create, close, posted
// work) is guarded: an exception that escapes it goes to the standard
// exception display (Toolkit::ShowException) and the program goes on.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "cport/main_thread.h"
#include "ui/controls.h"
#include "ui/form.h"
#include "ui/message_box.h"
#include "ui/open_dialog.h"
#include "ui/picture.h"
#include "ui/timer.h"

namespace ui {

// ------------------------------------------------------------ application

class Toolkit {
 public:
  virtual ~Toolkit() = default;

  // The title of the application: task bar, caption of the standard
  // exception display.
  virtual void SetTitle(std::string title) = 0;
  virtual std::string Title() const = 0;
  // The icon of the application's windows and of its task-bar entry: the
  // one the program carries under this name.
  virtual void SetIcon(std::string name) = 0;
  virtual std::string Icon() const = 0;

  virtual std::unique_ptr<Form> CreateForm() = 0;
  virtual std::unique_ptr<Timer> CreateTimer() = 0;
  virtual std::unique_ptr<OpenDialog> CreateOpenDialog() = 0;

  // Shows `mainForm` and runs the message loop until it has closed, or
  // until Terminate. Returns the exit code: 0, or the one Terminate gave.
  // After an earlier Terminate it returns at once and shows nothing.
  virtual int Run(Form& mainForm) = 0;
  // Ends the message loop (at once when none runs yet) with `exitCode`.
  virtual void Terminate(int exitCode) = 0;
  virtual bool Terminated() const = 0;

  // A modal box; its answer.
  virtual DialogResult MessageBox(const MessageBoxRequest& request) = 0;

  // The UI-thread services for the serial port component (hand-overs,
  // hidden receivers, Post, the standard exception display).
  virtual cport::MainThread& MainThread() = 0;

  // One of the application's messages.
  DialogResult ShowMessage(MessageKind kind, const std::string& text,
                           MessageButtons buttons = MessageButtons::Ok);

  // The standard exception display: caption = Title(), error icon, OK, the
  // message with its full stop (ExceptionDisplayText).
  void ShowException(std::exception_ptr error);
  void ShowException(const std::string& message);

  // Runs `handler`; an exception escaping it goes to ShowException.
  void Guard(const Handler& handler) noexcept;

  // Runs `work` later on the UI thread (guarded), from any thread.
  void Post(std::function<void()> work) { MainThread().Post(std::move(work)); }
};

}  // namespace ui
