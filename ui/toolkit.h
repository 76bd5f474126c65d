// The window toolkit layer: the application object, forms, controls, the
// timer and the file-open dialog, as the application uses them. Backends:
// ui/qt (Qt 6 Widgets), ui/headless (in memory, for tests).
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
#include "ui/message_box.h"
#include "ui/open_dialog.h"
#include "ui/picture.h"
#include "ui/timer.h"

namespace ui {

class Toolkit;

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// Which edges of its form a control keeps its distance to when the form's
// client area changes size. Left and right together stretch it.
enum Anchor : unsigned {
  AnchorLeft = 1u << 0,
  AnchorTop = 1u << 1,
  AnchorRight = 1u << 2,
  AnchorBottom = 1u << 3,
};
using Anchors = unsigned;

struct Font {
  std::string family;
  int points = 0;
  bool operator==(const Font&) const = default;
};

// Buttons of a form's title bar.
enum BorderIcon : unsigned {
  BorderSystemMenu = 1u << 0,  // the window menu and the close box
  BorderMinimize = 1u << 1,
  BorderMaximize = 1u << 2,
};
using BorderIcons = unsigned;

// ---------------------------------------------------------------- controls

class Control {
 public:
  virtual ~Control() = default;

  // A name for finding the control in tests and diagnostics.
  virtual void SetName(std::string name) = 0;
  virtual std::string Name() const = 0;

  // In client coordinates of the form.
  virtual void SetBounds(const Rect& bounds) = 0;
  virtual Rect Bounds() const = 0;

  // Default: left and top. The distances kept are those at the time of the
  // call (or of a later SetBounds).
  virtual void SetAnchors(Anchors anchors) = 0;
  virtual Anchors GetAnchors() const = 0;

  // Position in the keyboard focus chain; -1 (the default): not in it.
  virtual void SetTabOrder(int order) = 0;
  virtual int TabOrder() const = 0;

  // Default: enabled.
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
};

// Static text; never takes the focus.
class Label : public Control {
 public:
  virtual void SetText(std::string text) = 0;
  virtual std::string Text() const = 0;
  // Default: on. The width and height follow the text; the left and top
  // edges stay. With auto-size off the bounds stay as set.
  virtual void SetAutoSize(bool autoSize) = 0;
  virtual bool AutoSize() const = 0;
};

// Drop-down list without free text entry. Each item carries an integer.
// Items stay in insertion order; adding does not change the selection.
class ComboBox : public Control {
 public:
  virtual void Add(std::string text, int data) = 0;
  virtual void Clear() = 0;
  virtual int Count() const = 0;
  virtual std::string ItemText(int index) const = 0;  // index in 0..Count()-1
  virtual int ItemData(int index) const = 0;          // index in 0..Count()-1
  // -1: nothing selected. An index outside the items selects nothing.
  virtual int ItemIndex() const = 0;
  virtual void SetItemIndex(int index) = 0;
  // The selected item's text, "" when nothing is selected.
  virtual std::string Text() const = 0;
  // Height of an item in the open list.
  virtual void SetItemHeight(int pixels) = 0;
  virtual int ItemHeight() const = 0;
};

// Single-line text, no length limit.
class Edit : public Control {
 public:
  virtual void SetText(std::string text) = 0;
  virtual std::string Text() const = 0;
};

// Push button; neither the form's default nor its cancel button.
class Button : public Control {
 public:
  // "&" marks the access key.
  virtual void SetCaption(std::string caption) = 0;
  virtual std::string Caption() const = 0;
  virtual void SetOnClick(Handler handler) = 0;
};

// Push button that shows a picture and no text. The colour of the picture's
// bottom-left pixel is transparent.
class BitmapButton : public Control {
 public:
  virtual void SetPicture(const Picture& picture) = 0;
  virtual Picture GetPicture() const = 0;  // as given
  virtual void SetOnClick(Handler handler) = 0;
};

// An etched horizontal line along the top edge of its bounds.
class Bevel : public Control {};

// ------------------------------------------------------------------- form

// What the close handler decides; it may refuse the close.
using CloseHandler = std::function<void(bool& canClose)>;

// A top-level window. It owns its controls; the references the Add*
// functions return live as long as the form. Controls are created in
// stacking order: a later one lies on top of an earlier one.
class Form {
 public:
  virtual ~Form() = default;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  virtual void SetCaption(std::string caption) = 0;
  virtual std::string Caption() const = 0;

  virtual void SetClientSize(int width, int height) = 0;
  virtual int ClientWidth() const = 0;
  virtual int ClientHeight() const = 0;

  // Screen position of the window's frame (its outer top-left corner).
  virtual void SetFramePosition(int left, int top) = 0;
  virtual int FrameLeft() const = 0;
  virtual int FrameTop() const = 0;

  // A fixed-size form cannot be resized by the user. Default: resizable.
  virtual void SetFixedSize(bool fixed) = 0;
  virtual bool FixedSize() const = 0;

  // Default: system menu, minimize and maximize.
  virtual void SetBorderIcons(BorderIcons icons) = 0;
  virtual BorderIcons GetBorderIcons() const = 0;

  // The font of the form and, unless they set their own, its controls. A
  // family the system lacks falls back to the nearest one it has.
  virtual void SetFont(const Font& font) = 0;
  virtual Font GetFont() const = 0;

  virtual Label& AddLabel() = 0;
  virtual ComboBox& AddComboBox() = 0;
  virtual Edit& AddEdit() = 0;
  virtual Button& AddButton() = 0;
  virtual BitmapButton& AddBitmapButton() = 0;
  virtual Bevel& AddBevel() = 0;

  // The create handler; FireCreate runs it (guarded). The owner calls
  // FireCreate once, after the form and all its parts exist and before
  // the form is shown.
  void SetOnCreate(Handler handler) { onCreate_ = std::move(handler); }
  void FireCreate();

  // Runs whenever the form is about to close (by the user or by Close()).
  // It may set canClose to false; an exception escaping it is shown by the
  // standard exception display and also keeps the form open.
  void SetOnClose(CloseHandler handler) { onClose_ = std::move(handler); }

  virtual void Show() = 0;
  // Asks the form to close; returns whether it closed.
  virtual bool Close() = 0;
  virtual bool Visible() const = 0;

  // The control that has (or, before Show, will get) the keyboard focus.
  // Default: the first control in tab order. nullptr: none.
  virtual void SetActiveControl(Control* control) = 0;
  virtual Control* ActiveControl() const = 0;

 protected:
  explicit Form(Toolkit& toolkit) : toolkit_(toolkit) {}
  // For the backend, whenever the form is about to close: runs the close
  // handler; whether the close may go on.
  bool QueryClose();

 private:
  Toolkit& toolkit_;
  Handler onCreate_;
  CloseHandler onClose_;
};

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
