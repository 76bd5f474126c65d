// Whether Qt will find somewhere to show windows, judged from the
// environment before QApplication starts: without a display Qt aborts with a
// message about its platform plugins that helps nobody.
#pragma once

namespace ui::qt {

// True when QT_QPA_PLATFORM names a platform that needs no display server
// (offscreen, minimal, vnc, a frame buffer ...) or one whose server is named
// (xcb with DISPLAY, wayland with WAYLAND_DISPLAY); with QT_QPA_PLATFORM
// unset, when DISPLAY or WAYLAND_DISPLAY is set.
bool DisplayAvailable();

}  // namespace ui::qt
