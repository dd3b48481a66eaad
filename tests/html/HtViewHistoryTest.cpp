// What a history entry keeps of the page it stands for: the values its
// forms held when the page was left.
#include "html/HtView.h"
#include "tests/TestSupport.h"
#include "tests/html/HtViewTesting.h"

class ViewHistoryTest : public THtViewTest {};

TEST_F(ViewHistoryTest, ThePageLeftKeepsItsFormValues) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir.File("form.htm"),
                              "<form><input name=who value=Ruth><input name=where value=Moab>"
                              "<textarea name=why>whither thou goest\nI will go</textarea>"
                              "<input value=unnamed></form><form><input name=second value=2></form>");
  testsupport::WriteFileBytes(dir.File("plain.htm"), "no forms here");
  testsupport::WriteFileBytes(dir.File("last.htm"), "the end");
  View->SetHistoryMaxCount(5);
  View->LoadFromFile(dir.File("form.htm"));
  View->LoadFromFile(dir.File("plain.htm"));
  View->LoadFromFile(dir.File("last.htm"));
  ASSERT_EQ(View->HistoryCount(), 3);
  EXPECT_EQ(View->HistoryName(2), dir.File("form.htm"));
  const PositionObj& left = View->HistoryPosition(2);
  ASSERT_NE(left.FormData, nullptr);
  std::vector<std::vector<std::string>> expected = {
      {"who=Ruth", "where=Moab", "why=whither thou goest\r\nI will go"}, // a control without a name has no value to keep
      {"second=2"},
  };
  EXPECT_EQ(*left.FormData, expected);
  // A page without forms, and the page shown now, keep none.
  EXPECT_EQ(View->HistoryName(1), dir.File("plain.htm"));
  EXPECT_EQ(View->HistoryPosition(1).FormData, nullptr);
  EXPECT_EQ(View->HistoryPosition(0).FormData, nullptr);
  // A reload of the page shown records nothing and keeps nothing.
  View->LoadFromFile(dir.File("last.htm"));
  EXPECT_EQ(View->HistoryCount(), 3);
}
