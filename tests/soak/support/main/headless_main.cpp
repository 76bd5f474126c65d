// The test binary's entry: a child body when the binary was started as one,
// else the tests.
#include <gtest/gtest.h>

#include "support/soak_support.h"

int main(int argc, char** argv) {
  if (const auto child = soak::RunChildIfAsked(argc, argv)) return *child;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
