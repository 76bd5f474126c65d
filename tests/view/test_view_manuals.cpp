// The viewer's manual and the index's page: every option of the help is in
// the manual, and both render without a warning.
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/support/whole_file.h"
#include "tests/view/program.h"
#include "view/options.h"

namespace {

TEST(ViewManuals, TheManualNamesEveryOptionAndBothPagesRenderCleanly) {
  const std::string manual = test_support::ReadWholeFile(TESSRIN_VIEW_MANUAL);
  ASSERT_FALSE(manual.empty());
  const std::string help = view::UsageText();
  const std::regex option("--([a-z][a-z-]*)");
  int options = 0;
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it, ++options) {
    // roff writes each hyphen as "\-".
    const std::string roff = "\\-\\-" + std::regex_replace((*it)[1].str(), std::regex("-"), "\\-");
    EXPECT_NE(manual.find(roff), std::string::npos) << (*it)[0] << " is missing from the manual";
  }
  EXPECT_GT(options, 15);
  if (::access("/usr/bin/groff", X_OK) != 0) GTEST_SKIP() << "groff is not installed";
  for (const char* page : {TESSRIN_VIEW_MANUAL, TESSRIN_INDEX_MANUAL}) {
    const view_test::Ran ran = view_test::RunToEnd({"/usr/bin/groff", "-man", "-Tutf8", "-ww", "-z", page}, "/");
    EXPECT_EQ(ran.status, 0) << page;
    EXPECT_EQ(ran.err, "") << page;
  }
}

}  // namespace
