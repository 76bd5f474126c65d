// The command line of tessrin-view.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "view/time_text.h"
#include "view/view_writer.h"

namespace view {

struct Options {
  std::string file;
  Form form = Form::Text;
  std::optional<std::string> index;
  bool noIndex = false;
  TimeStyle style = TimeStyle::Local;
  std::optional<std::string> from, to;
  std::optional<uint64_t> offset, length;
  bool follow = false;
  bool followFromStart = false;
  bool stats = false;
  std::optional<std::string> plot;
  bool strict = false;
  // --parse text|hex: a view back to its bytes.
  std::optional<Form> parse;
  bool timed = false;
  bool help = false;
  bool version = false;
};

// Nothing, with `error`, for a command line that is not right.
std::optional<Options> ParseOptions(int argc, const char* const* argv, std::string& error);
std::string UsageText();

}  // namespace view
