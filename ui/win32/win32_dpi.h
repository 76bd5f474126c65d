// The screen's resolution and the layer's designed geometry. The layer keeps
// every size as designed, at 96 dots per inch; the backend scales what it
// applies to the screen's resolution and scales back what the system
// reports, so the window is as large and as sharp at 150 % as at 100 %.
#pragma once

#include "platform/win32/windows_api.h"
#include "ui/controls.h"

namespace ui::win32 {

// The dots per inch `hwnd` is shown at: the window's own where the system
// knows it (Windows 10 onwards), else the system's.
int DpiOf(HWND hwnd);

class DpiScale {
 public:
  explicit DpiScale(int dpi = 96) : dpi_(dpi) {}
  int Dpi() const { return dpi_; }

  // Designed units to pixels, to the nearest pixel. A rectangle's edges are
  // scaled, not its size, so that controls that touch still touch.
  int ToPixels(int units) const { return MulDiv(units, dpi_, 96); }
  Rect ToPixels(const Rect& r) const;
  // Pixels to designed units, to the nearest unit: what the system reports
  // (a client area's size).
  int ToUnits(int pixels) const { return MulDiv(pixels, 96, dpi_); }
  // Pixels to the fewest designed units that scale back to at least as many
  // pixels: a text's extent, which must not lose a column.
  int ToUnitsCovering(int pixels) const { return (pixels * 96 + dpi_ - 1) / dpi_; }

 private:
  int dpi_;
};

}  // namespace ui::win32
