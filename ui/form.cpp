// The form's rules for every backend: client size and the anchored layout,
// the tab chain, the active control, the create and close handlers.
#include "ui/form.h"

#include <algorithm>
#include <chrono>

#include "ui/toolkit.h"

namespace ui {

Form::Form(Toolkit& toolkit, Font font) : toolkit_(toolkit), font_(std::move(font)) {}

Form::~Form() = default;

void Form::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  ApplyCaption();
}

void Form::SetClientSize(int width, int height) {
  const int oldWidth = clientWidth_;
  const int oldHeight = clientHeight_;
  clientWidth_ = std::max(0, width);
  clientHeight_ = std::max(0, height);
  // The window system may report the new size (or another one) on the way.
  ApplyClientSize();
  if (clientWidth_ != oldWidth || clientHeight_ != oldHeight) Layout();
}

void Form::ClientResized(int width, int height) {
  width = std::max(0, width);
  height = std::max(0, height);
  if (width == clientWidth_ && height == clientHeight_) return;
  clientWidth_ = width;
  clientHeight_ = height;
  Layout();
}

void Form::Layout() {
  for (const std::unique_ptr<Control>& control : controls_)
    control->FollowAnchors(clientWidth_, clientHeight_);
}

void Form::SetFixedSize(bool fixed) {
  fixedSize_ = fixed;
  ApplyFixedSize();
}

void Form::SetBorderIcons(BorderIcons icons) {
  borderIcons_ = icons;
  ApplyBorderIcons();
}

void Form::SetFont(const Font& font) {
  font_ = font;
  ApplyFont();
  for (const std::unique_ptr<Control>& control : controls_) control->FontChanged();
}

std::vector<Control*> Form::TabChain() const {
  std::vector<Control*> chain;
  for (const std::unique_ptr<Control>& control : controls_)
    if (control->Focusable() && control->TabOrder() >= 0) chain.push_back(control.get());
  std::stable_sort(chain.begin(), chain.end(), [](const Control* a, const Control* b) {
    return a->TabOrder() < b->TabOrder();
  });
  return chain;
}

Control* Form::NextInTabOrder(const Control* from, bool backwards) const {
  std::vector<Control*> chain = TabChain();
  if (backwards) std::reverse(chain.begin(), chain.end());
  const auto start = std::find(chain.begin(), chain.end(), from);
  const size_t first = start == chain.end() ? 0 : static_cast<size_t>(start - chain.begin()) + 1;
  for (size_t i = 0; i < chain.size(); ++i) {
    Control* candidate = chain[(first + i) % chain.size()];
    if (candidate->Enabled()) return candidate;
  }
  return nullptr;
}

void Form::SetActiveControl(Control* control) {
  activeControl_ = control;
  if (control != nullptr && Visible()) ApplyFocus(*control);
}

Control* Form::ActiveControl() const {
  if (Visible())
    if (Control* focused = FocusedControl()) return focused;
  return FocusOnShow();
}

Control* Form::FocusOnShow() const {
  return activeControl_ != nullptr ? activeControl_ : NextInTabOrder(nullptr, false);
}

int64_t Form::Milliseconds() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Form::FireCreate() {
  if (onCreate_) toolkit_.Guard(onCreate_);
}

bool Form::QueryClose() {
  if (!onClose_) return true;
  bool canClose = true;
  bool failed = false;
  toolkit_.Guard([&] {
    try {
      onClose_(canClose);
    } catch (...) {
      failed = true;  // an error in the close handler keeps the form open
      throw;
    }
  });
  return canClose && !failed;
}

}  // namespace ui
