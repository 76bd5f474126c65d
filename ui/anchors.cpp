// Anchored layout along each axis.
#include "ui/anchors.h"

namespace ui {

namespace {

// One axis: position and extent of the control, extent of the client area
// before and after, and whether the near and far edges are anchored.
void Axis(int& position, int& extent, int before, int after, bool nearEdge, bool farEdge) {
  const int delta = after - before;
  if (nearEdge && farEdge) {
    extent += delta;
    if (extent < 0) extent = 0;
  } else if (farEdge) {
    position += delta;
  } else if (!nearEdge && before > 0) {
    const long long centre2 = 2LL * position + extent;  // twice the centre
    position = static_cast<int>((centre2 * after / before - extent) / 2);
  }
}

}  // namespace

Rect AnchoredBounds(const Rect& base, int baseWidth, int baseHeight, Anchors anchors, int width,
                    int height) {
  Rect r = base;
  Axis(r.left, r.width, baseWidth, width, anchors & AnchorLeft, anchors & AnchorRight);
  Axis(r.top, r.height, baseHeight, height, anchors & AnchorTop, anchors & AnchorBottom);
  return r;
}

}  // namespace ui
