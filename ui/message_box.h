// Modal message boxes: what a box shows and how it answers, the three kinds
// of application message, and the standard exception display.
#pragma once

#include <exception>
#include <string>
#include <vector>

namespace ui {

enum class MessageIcon { None, Information, Warning, Error, Question };

// The answer of a modal box or dialog. None: closed without an answer
// (only possible when the box has no escape button).
enum class DialogResult { None, Ok, Cancel, Yes, No };

struct MessageButton {
  DialogResult result = DialogResult::Ok;
  std::string caption;  // "&" marks the access key, "&&" is a plain "&"
};

// One modal box, centred on the screen, on top of the active window.
struct MessageBoxRequest {
  std::string text;  // shown unchanged
  std::string caption;
  MessageIcon icon = MessageIcon::None;
  std::vector<MessageButton> buttons;               // left to right
  DialogResult defaultButton = DialogResult::None;  // Enter; has the focus
  DialogResult escapeButton = DialogResult::None;   // Escape and the close box
};

// The application's messages.
enum class MessageKind {
  Warning,       // caption "Warnung", exclamation icon
  Error,         // caption "Fehler", stop icon
  Confirmation,  // caption "Bestätigung", question icon
};

enum class MessageButtons {
  Ok,     // "OK": default and Escape
  YesNo,  // "&Ja" (default) and "&Nein" (Escape)
};

MessageBoxRequest AppMessage(MessageKind kind, std::string text, MessageButtons buttons);

// The text the standard exception display shows for an error message: a
// full stop is appended when the last byte sorts after "." ("x" -> "x.",
// "x!" and "x)" stay, "" stays empty).
std::string ExceptionDisplayText(std::string message);

// The error's own message: what() of a std::exception, a fixed text for
// anything else. Needs a non-null pointer.
std::string ExceptionMessage(std::exception_ptr error);

// The box of the standard exception display: caption = application title,
// error icon, one OK button.
MessageBoxRequest ExceptionBox(std::string applicationTitle, const std::string& message);

}  // namespace ui
