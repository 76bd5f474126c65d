// How a test binary that drives real Qt widgets runs its tests (on the
// offscreen platform unless one is chosen, with a private runtime folder, and
// with one QApplication in place before any test runs), and how a test lets
// the GUI thread run until what it waits for has come.
#pragma once

#include <chrono>
#include <functional>

namespace test_support {

// For main(): returns what RUN_ALL_TESTS returns.
int RunQtTests(int argc, char** argv);

// Runs the GUI thread's event loop (timers, posted events and hand-overs,
// boxes, deferred deletes, as the program's own loop runs them) until `done`
// holds; false once `deadline` has passed. It sleeps while nothing happens
// and looks at `done` every 5 ms at the latest, as another thread may make
// it true without an event.
bool RunQtUntil(const std::function<bool()>& done,
                std::chrono::milliseconds deadline = std::chrono::seconds(10));

}  // namespace test_support
