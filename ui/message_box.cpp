// The application's message kinds and the standard exception display's text.
#include "ui/message_box.h"

#include <utility>

namespace ui {

// The kind settles only the caption and icon, while the button set is chosen separately below, so
// each kind combines with either set.
MessageBoxRequest AppMessage(MessageKind kind, std::string text, MessageButtons buttons) {
  MessageBoxRequest request;
  request.text = std::move(text);
  switch (kind) {
    case MessageKind::Warning:
      request.caption = "Warnung";
      request.icon = MessageIcon::Warning;
      break;
    case MessageKind::Error:
      request.caption = "Fehler";
      request.icon = MessageIcon::Error;
      break;
    case MessageKind::Confirmation:
      request.caption = "Bestätigung";
      request.icon = MessageIcon::Question;
      break;
  }
  // Both sets name an escape button, so closing the box still gives an answer: Ok with the single
  // button, No with the pair. Enter answers Yes.
  if (buttons == MessageButtons::Ok) {
    request.buttons = {{DialogResult::Ok, "OK"}};
    request.defaultButton = DialogResult::Ok;
    request.escapeButton = DialogResult::Ok;
  } else {
    request.buttons = {{DialogResult::Yes, "&Ja"}, {DialogResult::No, "&Nein"}};
    request.defaultButton = DialogResult::Yes;
    request.escapeButton = DialogResult::No;
  }
  return request;
}

// "Datei fehlt" ends in "t" (0x74, above 0x2E) and gains a stop; "Ende." stays, as "." is not
// greater than itself. The unsigned cast keeps UTF-8 bytes from 0x80 up from comparing as negative
// where char is signed.
std::string ExceptionDisplayText(std::string message) {
  // Byte order, as the 8-bit original compares: "!" and ")" sort before
  // ".", letters, digits and every non-ASCII byte after it.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

std::string ExceptionMessage(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    // Copied into the returned string here, before the handler ends and the exception object may
    // go.
    return e.what();
  } catch (...) {
    return "Unbekannter Fehler";
  }
}

MessageBoxRequest ExceptionBox(std::string applicationTitle, const std::string& message) {
  MessageBoxRequest request;
  request.text = ExceptionDisplayText(message);
  request.caption = std::move(applicationTitle);
  request.icon = MessageIcon::Error;
  request.buttons = {{DialogResult::Ok, "OK"}};
  request.defaultButton = DialogResult::Ok;
  request.escapeButton = DialogResult::Ok;
  return request;
}

}  // namespace ui
