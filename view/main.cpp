#include <cstdio>
#include <string>

#include "view/options.h"
#include "view/platform.h"
#include "view/run.h"

int main(int argc, char** argv) {
  view::UseBinaryOutput();
  std::string error;
  const auto options = view::ParseOptions(argc, argv, error);
  if (!options) {
    std::fprintf(stderr, "tessrin-view: %s\n%s", error.c_str(), view::UsageText().c_str());
    return 2;
  }
  return view::Run(*options);
}
