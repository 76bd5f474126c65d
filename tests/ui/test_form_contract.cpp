// The form on every backend: the window's designed client size and control
// bounds as the layer reports them and as the native windows have them,
// anchored controls following a resize made by the program or by the user
// through the window system, and where the keyboard focus goes. Typed
// suites, run against each backend as users have it (Qt on the offscreen
// platform, plain Win32 under Wine, the headless forms).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/headless/headless_form.h"
#include "ui/headless/headless_toolkit.h"

#ifdef TESSRIN_CONTRACT_QT
#include <QTest>
#include <QWidget>

#include "support/qt_test_support.h"
#include "ui/qt/qt_toolkit.h"
#endif

#ifdef TESSRIN_CONTRACT_WIN32
#include "platform/win32/windows_api.h"
#include "support/win32_test_support.h"
#include "ui/win32/win32_toolkit.h"
#endif

namespace {

using ui::Rect;

// Each backend: its toolkit, the bounds a control's native window has, and
// a resize by the user (the window system's, not the program's).
struct HeadlessBackend {
  ui::headless::HeadlessToolkit toolkit;

  // The layer is all there is.
  Rect Native(ui::Control& control) { return control.Bounds(); }
  void Show(ui::Form& form) { form.Show(); }
  bool Until(const std::function<bool()>& done) { return done(); }
  bool UserResize(ui::Form& form, int width, int height) {
    return dynamic_cast<ui::headless::HeadlessForm&>(form).UserResize(width, height);
  }
};

#ifdef TESSRIN_CONTRACT_QT
struct QtBackend {
  ui::qt::QtToolkit toolkit;

  Rect Native(ui::Control& control) {
    const QRect g = ui::qt::NativeWidget(control)->geometry();
    return {g.x(), g.y(), g.width(), g.height()};
  }
  void Show(ui::Form& form) {
    form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ui::qt::NativeWidget(form)));
  }
  bool UserResize(ui::Form& form, int width, int height) {
    ui::qt::NativeWidget(form)->resize(width, height);
    return Until([&] { return form.ClientWidth() == width && form.ClientHeight() == height; });
  }
  bool Until(const std::function<bool()>& done) { return ui::qt::testing::SpinUntil(done); }
};
#endif

#ifdef TESSRIN_CONTRACT_WIN32
struct Win32Backend {
  ui::win32::Win32Toolkit toolkit;

  static HWND Window(ui::Form& form) { return static_cast<HWND>(ui::win32::NativeWindow(form)); }

  Rect Native(ui::Control& control) {
    HWND hwnd = static_cast<HWND>(ui::win32::NativeWindow(control));
    RECT r;
    GetWindowRect(hwnd, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
  }
  void Show(ui::Form& form) { form.Show(); }
  // The frame that holds a client area of this size, as a user's drag
  // would leave it; the window reports its new client size itself.
  bool UserResize(ui::Form& form, int width, int height) {
    HWND hwnd = Window(form);
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
    SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return Until([&] { return form.ClientWidth() == width && form.ClientHeight() == height; });
  }
  bool Until(const std::function<bool()>& done) {
    return ui::win32::testing::PumpUntil(toolkit, done);
  }
};
#endif

// The window's controls that keep the bounds given (labels size themselves
// to their text in the backend's font), with their designed anchors.
struct Placed {
  const char* name;
  Rect bounds;
  ui::Anchors anchors;
};

constexpr ui::Anchors kLeftTop = ui::AnchorLeft | ui::AnchorTop;
constexpr ui::Anchors kStretch = ui::AnchorLeft | ui::AnchorTop | ui::AnchorRight;
constexpr ui::Anchors kTopRight = ui::AnchorTop | ui::AnchorRight;
constexpr ui::Anchors kRightBottom = ui::AnchorRight | ui::AnchorBottom;

const std::vector<Placed> kDesigned = {
    {"Bevel1", {4, 76, 345, 2}, kStretch},      {"ComboBox1", {68, 4, 253, 21}, kStretch},
    {"ComboBox2", {68, 28, 253, 21}, kStretch}, {"Edit1", {68, 52, 253, 21}, kStretch},
    {"BitBtn1", {324, 52, 25, 21}, kTopRight},  {"Button1", {276, 84, 73, 25}, kRightBottom},
    {"Note", {120, 40, 100, 13}, kLeftTop},  // a label that keeps its bounds
};

// Where each lies once the client area grew by dx, dy.
Rect Moved(const Placed& c, int dx, int dy) {
  Rect r = c.bounds;
  if (c.anchors & ui::AnchorRight) {
    if (c.anchors & ui::AnchorLeft)
      r.width += dx;
    else
      r.left += dx;
  }
  if (c.anchors & ui::AnchorBottom) r.top += dy;
  return r;
}

template <class Backend>
class FormOnEveryBackend : public ::testing::Test {
 protected:
  // The window as designed: 353 x 113, its controls in creation order.
  void SetUp() override {
    form = backend.toolkit.CreateForm();
    form->SetClientSize(353, 113);
    form->SetFont({"MS Sans Serif", 8});
    for (const Placed& c : kDesigned) {
      const std::string name = c.name;
      ui::Control* control = nullptr;
      if (name == "Bevel1")
        control = &form->AddBevel();
      else if (name.starts_with("ComboBox"))
        control = &form->AddComboBox();
      else if (name == "Edit1")
        control = &form->AddEdit();
      else if (name == "BitBtn1")
        control = &form->AddBitmapButton();
      else if (name == "Button1")
        control = &form->AddButton();
      else {
        ui::Label& label = form->AddLabel();
        label.SetAutoSize(false);
        label.SetText("Empfangen:");
        control = &label;
      }
      control->SetName(c.name);
      control->SetBounds(c.bounds);
      control->SetAnchors(c.anchors);
      controls.push_back(control);
    }
  }
  void TearDown() override {
    controls.clear();
    form.reset();
  }

  // Every control where the layer says, and its native window there too.
  void ExpectAt(int dx, int dy) {
    for (size_t i = 0; i < kDesigned.size(); ++i) {
      SCOPED_TRACE(kDesigned[i].name);
      const Rect expected = Moved(kDesigned[i], dx, dy);
      EXPECT_EQ(controls[i]->Bounds(), expected);
      EXPECT_EQ(backend.Native(*controls[i]), expected);
    }
  }

  Backend backend;
  std::unique_ptr<ui::Form> form;
  std::vector<ui::Control*> controls;  // in the order of kDesigned
};

using Backends = ::testing::Types<HeadlessBackend
#ifdef TESSRIN_CONTRACT_QT
                                  ,
                                  QtBackend
#endif
#ifdef TESSRIN_CONTRACT_WIN32
                                  ,
                                  Win32Backend
#endif
                                  >;
TYPED_TEST_SUITE(FormOnEveryBackend, Backends);

TYPED_TEST(FormOnEveryBackend, ControlsStandWhereTheyWerePlaced) {
  EXPECT_EQ(this->form->ClientWidth(), 353);
  EXPECT_EQ(this->form->ClientHeight(), 113);
  this->ExpectAt(0, 0);
  this->backend.Show(*this->form);
  EXPECT_EQ(this->form->ClientWidth(), 353);
  EXPECT_EQ(this->form->ClientHeight(), 113);
  this->ExpectAt(0, 0);
}

// The program resizes the form, then the user does, then the program gives
// it its old size back: the anchored edges keep their distances each time.
TYPED_TEST(FormOnEveryBackend, AnchoredControlsFollowEveryResize) {
  this->backend.Show(*this->form);
  this->form->SetClientSize(453, 133);
  EXPECT_EQ(this->form->ClientWidth(), 453);
  this->ExpectAt(100, 20);
  ASSERT_TRUE(this->backend.UserResize(*this->form, 403, 163));
  this->ExpectAt(50, 50);
  this->form->SetClientSize(353, 113);
  this->ExpectAt(0, 0);
}

// Bounds given after a resize are the new base: the distances kept are
// those at the time of the call.
TYPED_TEST(FormOnEveryBackend, BoundsSetAfterAResizeAreTheNewBase) {
  this->form->SetClientSize(453, 133);
  ui::Control& button = *this->controls[5];  // right and bottom
  button.SetBounds({300, 90, 73, 25});       // 80 from the right, 18 from the bottom
  this->form->SetClientSize(353, 113);
  EXPECT_EQ(button.Bounds(), (Rect{200, 70, 73, 25}));
  EXPECT_EQ(this->backend.Native(button), (Rect{200, 70, 73, 25}));
  button.SetAnchors(ui::AnchorLeft | ui::AnchorTop);
  this->form->SetClientSize(553, 213);
  EXPECT_EQ(button.Bounds(), (Rect{200, 70, 73, 25}));
}

// The tab chain takes the enabled controls, on every backend: before the
// form is shown the active control is the one that will get the focus, and
// Show gives it the focus.
TYPED_TEST(FormOnEveryBackend, TheFocusGoesToTheFirstEnabledControlInTabOrder) {
  // ComboBox1, ComboBox2, Edit1, BitBtn1, Button1 in tab order 0..4.
  for (int order = 0; order < 5; ++order)
    this->controls[static_cast<size_t>(order) + 1]->SetTabOrder(order);
  this->controls[6]->SetTabOrder(0);  // a label never takes the focus
  ui::Control& first = *this->controls[1];
  ui::Control& second = *this->controls[2];
  EXPECT_EQ(this->form->TabChain(),
            (std::vector<ui::Control*>{&first, &second, this->controls[3], this->controls[4],
                                       this->controls[5]}));
  EXPECT_EQ(this->form->ActiveControl(), &first);
  first.SetEnabled(false);
  EXPECT_EQ(this->form->ActiveControl(), &second);
  EXPECT_EQ(this->form->NextInTabOrder(this->controls[5], false),
            &second);  // round the end, past the disabled
  this->backend.Show(*this->form);
  EXPECT_TRUE(this->backend.Until([&] { return this->form->ActiveControl() == &second; }));
}

}  // namespace
