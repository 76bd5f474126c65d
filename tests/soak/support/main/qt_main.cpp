// The entry of a soak binary that drives the real Qt window: a child body
// when the binary was started as one, else the tests on the shared Qt entry.
#include "support/soak_support.h"
#include "tests/support/qt_tests.h"

int main(int argc, char** argv) {
  if (const auto child = soak::RunChildIfAsked(argc, argv)) return *child;
  return test_support::RunQtTests(argc, argv);
}
