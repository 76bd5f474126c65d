/*
 * Passes the mirror's text to Write; the destructor sets ending_ first, so waiting writes can give
 * up.
 */
#include "recorder/terminal_mirror.h"

namespace recorder {

TerminalMirror::TerminalMirror(view::MirrorForm form, int fd)
    : fd_(fd), mirror_(std::make_unique<view::Mirror>(form, [this](std::string_view text) {
        return Write(text);
      })) {}

TerminalMirror::~TerminalMirror() {
  ending_.store(true);
  EndMirror();
}

}  // namespace recorder
