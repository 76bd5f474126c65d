// The real main window in plain Win32 on a real display driver (Wine's X11
// driver on a virtual X display, started by cmake/wine-display-launcher.sh
// at the resolution it names in TESSRIN_TEST_DPI): what the count label has
// painted on the screen as its text grows, and the designed layout scaled to
// the screen's resolution.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/main_form.h"
#include "platform/sim/sim_driver.h"
#include "platform/win32/windows_api.h"
#include "support/app_fixture.h"
#include "support/win32_window_fixture.h"
#include "tests/ui/support/win32_message_box_driver.h"
#include "tests/ui/support/win32_test_support.h"
#include "ui/win32/win32_toolkit.h"

namespace {

using app::test::ClientRectOf;
using app::test::Window;

int ExpectedDpi() {
  const char* dpi = std::getenv("TESSRIN_TEST_DPI");
  return dpi != nullptr ? std::atoi(dpi) : 0;
}

// The pixels of a window's client area as 0x00RRGGBB, row by row.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;
  uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

// A top-down 32-bit bitmap selected into a memory DC.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC Dc() const { return dc_; }
  Pixels Read() const {
    GdiFlush();
    const auto* p = static_cast<const uint32_t*>(bits_);
    Pixels out{width_, height_, {}};
    for (size_t i = 0; i < static_cast<size_t>(width_) * height_; ++i)
      out.rgb.push_back(p[i] & 0x00FFFFFFu);
    return out;
  }

 private:
  int width_, height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  void* bits_ = nullptr;
};

// What the label shows on the screen now: its client area copied from its
// window DC, as painted (no WM_PRINT, which would paint it anew).
Pixels Screenshot(HWND label) {
  RECT r;
  GetClientRect(label, &r);
  Canvas canvas(r.right, r.bottom);
  HDC dc = GetDC(label);
  BitBlt(canvas.Dc(), 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
  ReleaseDC(label, dc);
  return canvas.Read();
}

// `text` as a static control paints it when it has room for it: the colours
// and brush its parent gives it, its font, its flags, the label's size.
Pixels Reference(HWND label, const std::wstring& text, uint32_t& background) {
  RECT r;
  GetClientRect(label, &r);
  Canvas canvas(r.right, r.bottom);
  auto brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(label), WM_CTLCOLORSTATIC,
                                                     reinterpret_cast<WPARAM>(canvas.Dc()),
                                                     reinterpret_cast<LPARAM>(label)));
  FillRect(canvas.Dc(), &r, brush != nullptr ? brush : GetSysColorBrush(COLOR_3DFACE));
  background = canvas.Read().At(0, 0);
  HGDIOBJ old =
      SelectObject(canvas.Dc(), reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
  DrawTextW(canvas.Dc(), text.c_str(), -1, &r,
            DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(canvas.Dc(), old);
  return canvas.Read();
}

// Per column: whether any pixel there is not the background ('#') or all
// are ('.').
std::string InkColumns(const Pixels& p, uint32_t background) {
  std::string columns(static_cast<size_t>(p.width), '.');
  for (int x = 0; x < p.width; ++x)
    for (int y = 0; y < p.height; ++y)
      if (p.At(x, y) != background) columns[static_cast<size_t>(x)] = '#';
  return columns;
}

std::wstring TextOf(HWND hwnd) {
  wchar_t text[256] = {};
  GetWindowTextW(hwnd, text, 256);
  return text;
}

class MainFormDisplayWin32 : public app::test::MainWindowWin32Test {
 protected:
  // Runs the loop until `done` holds (the label's display may wait for its
  // timer); the limit only keeps a fault from hanging the run.
  bool PumpUntil(const std::function<bool()>& done) {
    return ui::win32::testing::PumpUntil(toolkit_, done, std::chrono::seconds(60));
  }
  // Whatever painting is due, done now (nothing is invalidated for it).
  static void FinishPainting(HWND form) {
    RedrawWindow(form, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  }
};

// A static control that took its text before its new width laid it out at
// the old width: " Bytes" wrapped away, and only the strip that was added
// painted later ("10      s").
TEST_F(MainFormDisplayWin32, TheCountPaintsItsWholeTextAsItGetsWider) {
  app::TfrmMain window(toolkit_, files_, &driver_);
  window.Form().Show();
  Pump();
  HWND form = Window(window.Form());
  HWND count = Window(window.Label5);
  for (const std::wstring text : {L"9 Bytes", L"10 Bytes", L"1000 Bytes"}) {
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    window.Label5.SetText(std::string(text.begin(), text.end()));
    ASSERT_TRUE(PumpUntil([&] { return TextOf(count) == text; }));
    FinishPainting(form);
    const Pixels shown = Screenshot(count);
    uint32_t background = 0;
    const Pixels expected = Reference(count, text, background);
    const std::string expectedInk = InkColumns(expected, background);
    // The reference is the whole text on one line, right up to the label's
    // end: the label is as wide as its text.
    ASSERT_NE(expectedInk.find('#'), std::string::npos);
    EXPECT_GE(expectedInk.find_last_of('#') + 4, expectedInk.size()) << expectedInk;
    EXPECT_EQ(InkColumns(shown, background), expectedInk);
    EXPECT_TRUE(shown.rgb == expected.rgb) << "the pixels differ from the text's own rendering";
  }
}

// Designed at 96 dots per inch: there the layout is the designed one to the
// pixel; at 144 every edge and the font are half as large again (a half
// pixel rounds up).
TEST_F(MainFormDisplayWin32, OpensWithTheDesignedLayoutScaledToTheScreen) {
  const int dpi = ExpectedDpi();
  ASSERT_TRUE(dpi == 96 || dpi == 144) << "started by cmake/wine-display-launcher.sh 96|144";
  HDC screen = GetDC(nullptr);
  ASSERT_EQ(GetDeviceCaps(screen, LOGPIXELSY), dpi) << "the display's resolution as set";
  ReleaseDC(nullptr, screen);
  const bool large = dpi == 144;

  app::TfrmMain window(toolkit_, files_, &driver_);
  window.Form().Show();
  Pump();
  HWND form = Window(window.Form());
  RECT client;
  GetClientRect(form, &client);
  EXPECT_EQ(client.right, large ? 530 : 353);
  EXPECT_EQ(client.bottom, large ? 170 : 113);
  // The layer keeps the designed sizes whatever the screen.
  EXPECT_EQ(window.Form().ClientWidth(), 353);
  EXPECT_EQ(window.Form().ClientHeight(), 113);

  const struct {
    ui::Control* control;
    RECT at96, at144;
    bool sizeFromText;
  } expected[] = {
      {&window.Label1, {4, 8, 0, 0}, {6, 12, 0, 0}, true},
      {&window.Label2, {4, 32, 0, 0}, {6, 48, 0, 0}, true},
      {&window.Label3, {4, 56, 0, 0}, {6, 84, 0, 0}, true},
      {&window.Bevel1, {4, 76, 349, 78}, {6, 114, 524, 117}, false},
      {&window.Label4, {4, 88, 0, 0}, {6, 132, 0, 0}, true},
      {&window.Label5, {68, 88, 0, 0}, {102, 132, 0, 0}, true},
      {&window.ComboBox1, {68, 4, 321, 25}, {102, 6, 482, 38}, false},
      {&window.ComboBox2, {68, 28, 321, 49}, {102, 42, 482, 74}, false},
      {&window.Edit1, {68, 52, 321, 73}, {102, 78, 482, 110}, false},
      {&window.BitBtn1, {324, 52, 349, 73}, {486, 78, 524, 110}, false},
      {&window.Button1, {276, 84, 349, 109}, {414, 126, 524, 164}, false},
  };
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(Window(window.Label1), WM_GETFONT, 0, 0));
  LOGFONTW logical{};
  ASSERT_NE(GetObjectW(font, sizeof logical, &logical), 0);
  EXPECT_EQ(logical.lfHeight, large ? -16 : -11) << "8 points";
  HDC dc = GetDC(form);
  HGDIOBJ old = SelectObject(dc, font);
  for (const auto& c : expected) {
    SCOPED_TRACE(c.control->Name());
    const RECT want = large ? c.at144 : c.at96;
    const RECT r = ClientRectOf(Window(*c.control));
    EXPECT_EQ(r.left, want.left);
    EXPECT_EQ(r.top, want.top);
    if (c.sizeFromText) {
      // Room for the whole text in the font as drawn, and no more than the
      // scaling's rounding (two pixels) beyond it.
      const std::wstring text = TextOf(Window(*c.control));
      RECT ink{0, 0, 0, 0};
      DrawTextW(dc, text.c_str(), -1, &ink, DT_CALCRECT | DT_NOPREFIX | DT_LEFT);
      EXPECT_GE(r.right - r.left, ink.right);
      EXPECT_LE(r.right - r.left, ink.right + 2);
      EXPECT_GE(r.bottom - r.top, ink.bottom);
      EXPECT_LE(r.bottom - r.top, ink.bottom + 2);
    } else {
      EXPECT_EQ(r.right, want.right);
      EXPECT_EQ(r.bottom, want.bottom);
    }
  }
  SelectObject(dc, old);
  ReleaseDC(form, dc);
}

// The browse button's folder grows with the rest of the form: 16 pixels
// square as designed, 24 at 150 %, its background still transparent.
TEST_F(MainFormDisplayWin32, TheBrowseButtonsFolderIsScaledToTheScreen) {
  const int dpi = ExpectedDpi();
  app::TfrmMain window(toolkit_, files_, &driver_);
  auto icon = reinterpret_cast<HICON>(
      SendMessageW(Window(window.BitBtn1), BM_GETIMAGE, IMAGE_ICON, 0));
  ASSERT_NE(icon, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon, &info));
  BITMAP colour{};
  GetObjectW(info.hbmColor, sizeof colour, &colour);
  const int side = dpi == 144 ? 24 : 16;
  EXPECT_EQ(colour.bmWidth, side);
  EXPECT_EQ(colour.bmHeight, side);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, info.hbmMask);
  EXPECT_NE(GetPixel(dc, 0, side - 1), RGB(0, 0, 0)) << "the corner is transparent";
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
}

// The question before an overwrite, at the screen's resolution: its
// margins, buttons and icon grow with the system's message font, so at 150 %
// it looks as it does at 100 %, only larger.
TEST_F(MainFormDisplayWin32, TheMessageBoxIsScaledToTheScreen) {
  const int dpi = ExpectedDpi();
  const auto px = [dpi](int units) { return MulDiv(units, dpi, 96); };
  ui::win32::testing::BoxDriver driver{{WM_KEYDOWN}, {VK_ESCAPE}};
  EXPECT_EQ(ui::win32::testing::AnswerBox(
                ui::AppMessage(ui::MessageKind::Confirmation,
                               "Die angegebene Datei existiert bereits. Soll sie überschrieben "
                               "werden?",
                               ui::MessageButtons::YesNo),
                driver),
            ui::DialogResult::No);
  const auto& seen = driver.seen;
  ASSERT_TRUE(seen.icon);
  ASSERT_EQ(seen.buttonRects.size(), 2u);
  EXPECT_EQ(seen.iconRect.left, px(12));
  EXPECT_EQ(seen.iconRect.top, px(12));
  EXPECT_EQ(seen.iconRect.right - seen.iconRect.left, GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(seen.textRect.left, seen.iconRect.right + px(12));
  for (const RECT& r : seen.buttonRects) {
    EXPECT_EQ(r.bottom - r.top, px(23));
    EXPECT_GE(r.right - r.left, px(75));
    EXPECT_EQ(seen.client.bottom - r.bottom, px(12));
  }
  EXPECT_EQ(seen.buttonRects[1].left - seen.buttonRects[0].right, px(6));
  EXPECT_GE(seen.client.right - seen.textRect.right, px(12));
}

}  // namespace
