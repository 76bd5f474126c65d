// The viewer's manual and the index's page: every option of the help is in
// the manual, and both render without a warning.
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/support/whole_file.h"
#include "tests/view/program.h"
#include "view/options.h"

namespace {

TEST(ViewManuals, TheManualNamesEveryOptionAndBothPagesRenderCleanly) {
  const std::string manual = test_support::ReadWholeFile(TESSRIN_VIEW_MANUAL);
  ASSERT_FALSE(manual.empty());
  const std::string help = view::UsageText();
  std::istringstream words(view::UsageText());
  std::string word;
  int options = 0;
  while (words >> word) {
    if (word.rfind("--", 0) != 0) continue;
    // "--follow-start," -> "\-\-follow\-start", as roff writes hyphens.
    std::string roff;
    for (const char c : word) {
      if (c == '-') {
        roff += "\\-";
      } else if (c >= 'a' && c <= 'z') {
        roff += c;
      } else {
        break;
      }
    }
    ++options;
    EXPECT_NE(manual.find(roff), std::string::npos) << word << " is missing from the manual";
  }
  EXPECT_GT(options, 15);
  if (::access("/usr/bin/groff", X_OK) != 0) GTEST_SKIP() << "groff is not installed";
  for (const char* page : {TESSRIN_VIEW_MANUAL, TESSRIN_INDEX_MANUAL}) {
    const view_test::Ran ran =
        view_test::RunToEnd({"/usr/bin/groff", "-man", "-Tutf8", "-ww", "-z", page}, "/");
    EXPECT_EQ(ran.status, 0) << page;
    EXPECT_EQ(ran.err, "") << page;
  }
}

}  // namespace
