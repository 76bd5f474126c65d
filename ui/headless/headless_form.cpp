// Headless forms and controls: the user's picks, typing and resizes, shown
// and closed by hand, on virtual time.
#include "ui/headless/headless_form.h"

#include "ui/headless/headless_toolkit.h"

namespace ui::headless {

bool HeadlessComboBox::Choose(int index) {
  if (!Enabled() || index < 0 || index >= Count()) return false;
  Picked(index);
  return true;
}

bool HeadlessEdit::Type(std::string text) {
  if (!Enabled()) return false;
  native_ = std::move(text);
  return true;
}

HeadlessForm::HeadlessForm(HeadlessToolkit& toolkit) : Form(toolkit, Font{}), toolkit_(toolkit) {
  toolkit_.Register(this);
}

// The toolkit holds plain pointers, so the form has to leave its list before it is gone.
HeadlessForm::~HeadlessForm() { toolkit_.Unregister(this); }

void HeadlessForm::SetFramePosition(int left, int top) {
  frameLeft_ = left;
  frameTop_ = top;
}

bool HeadlessForm::UserResize(int clientWidth, int clientHeight) {
  if (FixedSize()) return false;
  ClientResized(clientWidth, clientHeight);
  return true;
}

void HeadlessForm::Show() {
  visible_ = true;
  ++showCount_;
}

bool HeadlessForm::Close() {
  // A refused close leaves the form visible and the count as it was.
  if (!QueryClose()) return false;
  visible_ = false;
  ++closeCount_;
  return true;
}

int64_t HeadlessForm::Milliseconds() const { return toolkit_.Now(); }

}  // namespace ui::headless
