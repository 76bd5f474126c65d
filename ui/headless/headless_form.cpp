// Headless forms and controls: state kept as set, anchors, focus chain and
// the guarded clicks.
#include "ui/headless/headless_form.h"

#include <algorithm>

#include "ui/anchors.h"
#include "ui/headless/headless_toolkit.h"

namespace ui::headless {

// ---------------------------------------------------------------- control

template <class Interface>
HeadlessControl<Interface>::HeadlessControl(HeadlessForm& form, bool focusable)
    : form_(form), focusable_(focusable) {
  // The form's client size at creation is the first anchor reference, so a control whose bounds
  // are never set still follows resizes.
  Rebase();
}

template <class Interface>
void HeadlessControl<Interface>::SetBounds(const Rect& bounds) {
  // A negative width or height becomes 0, and the result becomes the new anchor reference: later
  // resizes move the control from here.
  bounds_ = bounds;
  bounds_.width = std::max(0, bounds_.width);
  bounds_.height = std::max(0, bounds_.height);
  Rebase();
}

template <class Interface>
void HeadlessControl<Interface>::SetAnchors(Anchors anchors) {
  anchors_ = anchors;
  Rebase();
}

// Stores bounds and client size as a pair that belongs together. FollowAnchors computes from this
// pair and not from the last position, so after several resizes only the latest client size counts
// and no rounding adds up.
template <class Interface>
void HeadlessControl<Interface>::Rebase() {
  base_ = bounds_;
  baseWidth_ = form_.ClientWidth();
  baseHeight_ = form_.ClientHeight();
}

template <class Interface>
void HeadlessControl<Interface>::FollowAnchors(int clientWidth, int clientHeight) {
  // Written straight to bounds_, since going through SetBounds would rebase and lose the
  // reference.
  bounds_ = AnchoredBounds(base_, baseWidth_, baseHeight_, anchors_, clientWidth, clientHeight);
}

// The template's members are defined in this file and only declared in the header, so a control
// over a further interface needs its own line here to link.
template class HeadlessControl<Label>;
template class HeadlessControl<ComboBox>;
template class HeadlessControl<Edit>;
template class HeadlessControl<Button>;
template class HeadlessControl<BitmapButton>;
template class HeadlessControl<Bevel>;

void HeadlessComboBox::Clear() {
  items_.clear();
  // Without the reset Text() would look up the old index in the emptied list, and at() would
  // throw.
  index_ = -1;
}

bool HeadlessComboBox::Choose(int index) {
  // With three items 0 to 2 are accepted. A refused index keeps the former choice, whereas
  // SetItemIndex falls back to -1.
  if (!enabled_ || index < 0 || index >= Count()) return false;
  index_ = index;
  return true;
}

bool HeadlessEdit::Type(std::string text) {
  if (!enabled_) return false;
  text_ = std::move(text);
  return true;
}

bool HeadlessButton::Click() {
  if (!enabled_) return false;
  const Handler handler = onClick_;  // a copy: the handler may replace itself
  form_.Toolkit().Guard(handler);
  return true;
}

bool HeadlessBitmapButton::Click() {
  if (!enabled_) return false;
  // Copied for the same reason as in HeadlessButton::Click: SetOnClick called from the handler
  // would replace the function that is running.
  const Handler handler = onClick_;
  form_.Toolkit().Guard(handler);
  return true;
}

// ------------------------------------------------------------------- form

HeadlessForm::HeadlessForm(HeadlessToolkit& toolkit) : Form(toolkit), toolkit_(toolkit) { toolkit_.Register(this); }

// The toolkit holds plain pointers, so the form has to leave its list before it is gone.
HeadlessForm::~HeadlessForm() { toolkit_.Unregister(this); }

void HeadlessForm::SetClientSize(int width, int height) {
  clientWidth_ = std::max(0, width);
  clientHeight_ = std::max(0, height);
  Resized();
}

void HeadlessForm::SetFramePosition(int left, int top) {
  frameLeft_ = left;
  frameTop_ = top;
}

bool HeadlessForm::UserResize(int clientWidth, int clientHeight) {
  // Only the user's resize is refused; the program can still call SetClientSize on a fixed-size
  // form.
  if (fixedSize_) return false;
  SetClientSize(clientWidth, clientHeight);
  return true;
}

void HeadlessForm::Resized() {
  for (HeadlessControlBase* control : bases_) control->FollowAnchors(clientWidth_, clientHeight_);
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

std::vector<Control*> HeadlessForm::TabChain() const {
  std::vector<Control*> chain;
  for (HeadlessControlBase* control : bases_)
    if (control->Focusable() && control->AsControl().TabOrder() >= 0) chain.push_back(&control->AsControl());
  // The sort is stable, so equal tab orders stay in creation order: orders 2, 0, 2 give the second
  // control, then the first, then the third. Disabled controls remain in the chain, and
  // ActiveControl passes over them.
  std::stable_sort(chain.begin(), chain.end(),
                   [](const Control* a, const Control* b) { return a->TabOrder() < b->TabOrder(); });
  return chain;
}

Control* HeadlessForm::ActiveControl() const {
  // A control set explicitly wins as it is, without a look at Enabled(); the chain is searched
  // only when none was set.
  if (activeControl_ != nullptr) return activeControl_;
  for (Control* control : TabChain())
    if (control->Enabled()) return control;
  return nullptr;
}

}  // namespace ui::headless
