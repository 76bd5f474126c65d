// Where an anchored control goes when its form's client area changes size.
#pragma once

#include "ui/controls.h"

namespace ui {

// `base` was the control's bounds while the client area measured
// baseWidth x baseHeight. An edge that is anchored keeps its distance to
// that side of the client area; a control anchored on neither side of an
// axis keeps its centre at the same share of the client area.
Rect AnchoredBounds(const Rect& base, int baseWidth, int baseHeight, Anchors anchors, int width,
                    int height);

}  // namespace ui
