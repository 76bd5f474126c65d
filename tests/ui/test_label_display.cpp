// The label's display on the headless forms' virtual time: every text reads
// back at once; the display follows at once while the text changes no
// faster than a frame, ten times a second while it streams, and ends on the
// latest text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/headless/headless_form.h"
#include "ui/headless/headless_toolkit.h"

namespace {

using ui::headless::HeadlessLabel;

struct LabelDisplay : ::testing::Test {
  ui::headless::HeadlessToolkit toolkit;
  std::unique_ptr<ui::Form> form = toolkit.CreateForm();
  HeadlessLabel& label = dynamic_cast<HeadlessLabel&>(form->AddLabel());
};

TEST_F(LabelDisplay, ATextThatChangesNoFasterThanAFrameIsShownAtOnce) {
  for (int i = 1; i <= 5; ++i) {
    label.SetText(std::to_string(i) + " Bytes");
    EXPECT_EQ(label.ShownText(), std::to_string(i) + " Bytes");
    toolkit.Advance(ui::DisplayThrottle::kFrameMs);
  }
}

TEST_F(LabelDisplay, AChangeWithinAFrameIsShownLaterAndTheLatestWins) {
  label.SetText("0 Bytes");
  label.SetText("1 Bytes");
  label.SetText("2 Bytes");
  EXPECT_EQ(label.Text(), "2 Bytes");
  EXPECT_EQ(label.ShownText(), "0 Bytes");
  toolkit.Advance(ui::DisplayThrottle::kStreamMs + ui::DisplayThrottle::kStreamEndMs);
  EXPECT_EQ(label.ShownText(), "2 Bytes");
}

// 200 changes 5 ms apart: shown by the changes themselves every 100 ms,
// and the last one once the stream has ended.
TEST_F(LabelDisplay, AStreamIsShownTenTimesASecondAndEndsOnTheLatestText) {
  std::vector<std::string> shown;
  for (int i = 1; i <= 200; ++i) {
    label.SetText(std::to_string(i));
    ASSERT_EQ(label.Text(), std::to_string(i));
    if (shown.empty() || shown.back() != label.ShownText()) shown.push_back(label.ShownText());
    if (i < 200) toolkit.Advance(5);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"1", "21", "41", "61", "81", "101", "121", "141",
                                             "161", "181"}));
  toolkit.Advance(ui::DisplayThrottle::kStreamMs + ui::DisplayThrottle::kStreamEndMs);
  EXPECT_EQ(label.ShownText(), "200");
}

}  // namespace
