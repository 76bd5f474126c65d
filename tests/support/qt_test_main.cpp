// Entry of the Qt widget tests.
#include "tests/support/qt_tests.h"

int main(int argc, char** argv) { return test_support::RunQtTests(argc, argv); }
