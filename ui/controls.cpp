// The controls' rules for every backend: bounds and anchors, the tab order,
// the label's size and display, the list's selection, the edit's text, the
// guarded clicks.
#include "ui/controls.h"

#include <algorithm>

#include "ui/anchors.h"
#include "ui/form.h"
#include "ui/toolkit.h"

namespace ui {

// ---------------------------------------------------------------- control

Control::Control(Form& form, bool focusable) : form_(form), focusable_(focusable) { Rebase(); }

void Control::SetBounds(const Rect& bounds) {
  bounds_ = {bounds.left, bounds.top, std::max(0, bounds.width), std::max(0, bounds.height)};
  sizeStale_ = true;
  Rebase();
  ApplyBounds(Bounds());
}

Rect Control::Bounds() const {
  if (sizeStale_) {
    sizeStale_ = false;
    if (const std::optional<Size> size = NaturalSize()) {
      bounds_.width = size->width;
      bounds_.height = size->height;
      Rebase();
    }
  }
  return bounds_;
}

void Control::SetAnchors(Anchors anchors) {
  anchors_ = anchors;
  Rebase();
}

void Control::Rebase() const {
  base_ = bounds_;
  baseWidth_ = form_.ClientWidth();
  baseHeight_ = form_.ClientHeight();
}

void Control::FollowAnchors(int clientWidth, int clientHeight) {
  Bounds();  // a pending size is part of the base
  bounds_ = AnchoredBounds(base_, baseWidth_, baseHeight_, anchors_, clientWidth, clientHeight);
  ApplyBounds(bounds_);
}

void Control::FontChanged() {
  sizeStale_ = true;
  ApplyBounds(Bounds());
}

void Control::SetTabOrder(int order) {
  tabOrder_ = order < 0 ? -1 : order;
  ApplyTabStop(focusable_ && tabOrder_ >= 0);
  form_.ApplyTabChain();
}

void Control::SetEnabled(bool enabled) {
  // Applied first: a backend that moves the focus away from a control being
  // disabled finds it still enabled, and so in the chain.
  ApplyEnabled(enabled);
  enabled_ = enabled;
}

void Control::Guard(Handler handler) const {
  if (handler) form_.toolkit_.Guard(handler);
}

// ------------------------------------------------------------------ label

Label::Label(Form& form) : Control(form, false) {}

Label::~Label() = default;

void Label::SetText(std::string text) {
  text_ = std::move(text);
  if (autoSize_) SizeChanged();
  const int delay = throttle_.Changed(OwnerForm().Milliseconds());
  if (delay == 0) {
    if (pending_) pending_->SetEnabled(false);
    Display();
    return;
  }
  if (!pending_) {
    pending_ = OwnerForm().toolkit_.CreateTimer();
    pending_->SetEnabled(false);
    pending_->SetOnTimer([this] {
      pending_->SetEnabled(false);
      Display();
    });
  }
  if (pending_->Enabled()) return;  // the pending display takes the latest text
  pending_->SetInterval(delay);
  pending_->SetEnabled(true);
}

// The size first: a native control that repaints as it takes its text (a
// Win32 static) would otherwise lay the text out at the old width, and wrap
// away what does not fit.
void Label::Display() {
  if (autoSize_) ApplyBounds(Bounds());
  ApplyText(text_);
  throttle_.Shown(OwnerForm().Milliseconds());
}

void Label::SetAutoSize(bool autoSize) {
  Bounds();  // switched off, the label keeps the size it has now
  autoSize_ = autoSize;
  if (!autoSize_) return;
  SizeChanged();
  ApplyBounds(Bounds());
}

std::optional<Size> Label::NaturalSize() const {
  if (!autoSize_) return std::nullopt;
  return MeasureText(text_);
}

// -------------------------------------------------------------- combo box

void ComboBox::Add(std::string text, int data) {
  items_.emplace_back(std::move(text), data);
  applying_ = true;
  ApplyAdd(items_.back().first, data);
  applying_ = false;
}

void ComboBox::Clear() {
  items_.clear();
  index_ = -1;
  applying_ = true;
  ApplyClear();
  applying_ = false;
}

std::string ComboBox::ItemText(int index) const {
  return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].first : std::string();
}

int ComboBox::ItemData(int index) const {
  return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].second : 0;
}

void ComboBox::SetItemIndex(int index) {
  index_ = index >= 0 && index < Count() ? index : -1;
  applying_ = true;
  ApplyItemIndex(index_);
  applying_ = false;
}

void ComboBox::SetItemHeight(int pixels) {
  itemHeight_ = pixels;
  applying_ = true;
  ApplyItemHeight(pixels);
  applying_ = false;
}

void ComboBox::Picked(int index) {
  if (applying_) return;
  index_ = index >= 0 && index < Count() ? index : -1;
}

// ------------------------------------------------------------------- edit

void Edit::SetText(std::string text) {
  text_ = std::move(text);
  ApplyText(text_);
  shown_ = NativeText();
}

std::string Edit::Text() const {
  std::string shown = NativeText();
  return shown == shown_ ? text_ : shown;
}

// ---------------------------------------------------------------- buttons

void Button::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  ApplyCaption(caption_);
}

bool Button::Clicked() {
  if (!Enabled()) return false;
  Guard(onClick_);
  return true;
}

void BitmapButton::SetPicture(const Picture& picture) {
  picture_ = picture;
  ApplyPicture(WithBottomLeftTransparent(picture));
}

bool BitmapButton::Clicked() {
  if (!Enabled()) return false;
  Guard(onClick_);
  return true;
}

}  // namespace ui
