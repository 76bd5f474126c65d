// How a test binary that drives real Qt widgets runs its tests: on the
// offscreen platform unless one is chosen, with a private runtime folder, and
// with one QApplication in place before any test runs.
#pragma once

namespace test_support {

// For main(): returns what RUN_ALL_TESTS returns.
int RunQtTests(int argc, char** argv);

}  // namespace test_support
