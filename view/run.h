// tessrin-view from its parsed command line to its exit status: 0 shown,
// 1 the input could not be shown (a message on standard error says why),
// 2 a bad command line.
#pragma once

#include "view/options.h"

namespace view {

int Run(const Options& options);

}  // namespace view
