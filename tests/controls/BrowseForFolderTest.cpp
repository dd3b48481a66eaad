// The folder browser's options: its start set and the consistency rules. The
// dialog itself is modal and checked by hand.
#include <gtest/gtest.h>

#include "controls/BrowseForFolder.h"

namespace {

TEST(BrowseForFolderTest, StartsWithStatusTextAndNewStyle) {
  TXcBrowseForFolderDialog dialog;
  EXPECT_EQ(TXcBrowseForFolderOptions(odStatusAvailable | odNewDialogStyle), dialog.Options());
  EXPECT_EQ("", dialog.Directory());
  dialog.SetOptions(dialog.Options() | odNoNewButtonFolder);
  EXPECT_EQ(TXcBrowseForFolderOptions(odStatusAvailable | odNewDialogStyle | odNoNewButtonFolder), dialog.Options());
}

TEST(BrowseForFolderTest, OptionsThatExcludeEachOtherStayConsistent) {
  const struct {
    const char* what;
    TXcBrowseForFolderOptions before, set, after;
  } cases[] = {
      {"printer added to computer", odBrowseForComputer, odBrowseForComputer | odBrowseForPrinter, odBrowseForPrinter},
      {"computer added to printer", odBrowseForPrinter, odBrowseForComputer | odBrowseForPrinter, odBrowseForComputer},
      {"computers are no folders", 0, odBrowseForComputer | odOnlyDirectory | odIncludeFiles, odBrowseForComputer},
      {"edit box added to a hint", odUsageHint | odNewDialogStyle, odUsageHint | odEditBox | odNewDialogStyle,
       odEditBox | odNewDialogStyle},
      {"hint added to an edit box", odEditBox, odUsageHint | odEditBox, odUsageHint | odNewDialogStyle},
      {"a hint needs the new style", 0, odUsageHint, odUsageHint | odNewDialogStyle},
      {"independent options stay", 0, odOnlyDirectory | odShareable | odDontGoBelowDomain,
       odOnlyDirectory | odShareable | odDontGoBelowDomain},
  };
  for (const auto& c : cases) {
    TXcBrowseForFolderDialog dialog;
    dialog.SetOptions(c.before);
    dialog.SetOptions(c.set);
    EXPECT_EQ(c.after, dialog.Options()) << c.what;
  }
}

} // namespace
