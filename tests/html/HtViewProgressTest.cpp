// Progress while a page is laid out: after a load it runs on from where
// reading the text stopped (three quarters), after a relayout from 0.
#include <string>
#include <vector>

#include "html/HtView.h"
#include "tests/html/HtViewTesting.h"

class ViewProgressTest : public THtViewTest {};

TEST_F(ViewProgressTest, LayoutReportsEveryFiftiethSection) {
  std::vector<std::pair<int, int>> heard; // stage, percent
  View->OnProgress = [&](TObject*, TProgressStage stage, int percent) { heard.push_back({stage, percent}); };
  std::string page;
  for (int i = 0; i < 230; ++i) page += "<p>paragraph " + std::to_string(i) + "</p>";
  View->LoadFromString(page);
  const int total = View->Document().TextSectionCount;
  ASSERT_GE(total, 200);
  // What each layout should tell, section 50, 100, ... of the total; a
  // format pass lays the page out once more when the scroll bar comes or goes.
  auto expectedFrom = [&](int base) {
    std::vector<int> v;
    for (int n = 50; n <= total; n += 50) v.push_back(base + n * (100 - base) / total);
    return v;
  };
  auto expectRepeats = [](const std::vector<int>& heard, const std::vector<int>& once) {
    ASSERT_FALSE(heard.empty());
    ASSERT_EQ(heard.size() % once.size(), 0u);
    for (size_t i = 0; i < heard.size(); i += once.size())
      EXPECT_EQ(std::vector<int>(heard.begin() + static_cast<ptrdiff_t>(i),
                                 heard.begin() + static_cast<ptrdiff_t>(i + once.size())),
                once);
  };
  std::vector<int> layout;
  for (auto [stage, percent] : heard)
    if (stage == psRunning && percent > 75) layout.push_back(percent);
  expectRepeats(layout, expectedFrom(75));
  EXPECT_EQ(heard.back(), std::make_pair(static_cast<int>(psEnding), 100));

  // A relayout (a new width) runs from 0, between its own start and end.
  heard.clear();
  View->SetWidth(300);
  ASSERT_GE(heard.size(), 2u);
  EXPECT_EQ(heard.front(), std::make_pair(static_cast<int>(psStarting), 0));
  EXPECT_EQ(heard.back(), std::make_pair(static_cast<int>(psEnding), 100));
  layout.clear();
  for (auto [stage, percent] : heard)
    if (stage == psRunning) layout.push_back(percent);
  expectRepeats(layout, expectedFrom(0));
}
