// The tree's list of clipboard format descriptions: only descriptions
// registered for the tree's class (or an ancestor) get in, sorted and once
// each, and the list limits what the tree's data objects offer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Clipboard.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "tests/vtree/VTTesting.h"
#include "vtree/VTClipboard.h"
#include "vtree/VTStringTree.h"

namespace {

struct VTClipboardFormats : testing::Test {
  void SetUp() override {
    ASSERT_TRUE(OleInitializeMainThread());
    ClipboardFormatList();
  }
  void TearDown() override { OleUninitializeMainThread(); }
};

std::vector<std::string> Items(const TStrings& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i)
    out.push_back(list.Strings(i));
  return out;
}

std::vector<CLIPFORMAT> Offered(TBaseVTree& tree) {
  TComPtr<IDataObject> data(new TVTDataObject(&tree, false));
  return Enumerated(data.Get());
}

TEST_F(VTClipboardFormats, OnlyDescriptionsRegisteredForTheTreesClassGetIn) {
  TVStringTree strings(nullptr);
  TBaseVTree base(nullptr);
  // Each step adds to the same two lists; want is the list afterwards.
  struct TStep {
    bool stringTree;
    std::string description;
    bool added;
    std::vector<std::string> want;
  };
  const TStep steps[] = {
      {true, "CSV", true, {"CSV"}},
      {true, "csv", true, {"CSV"}}, // any case names the same format: kept once
      {true, "HTML Format", true, {"CSV", "HTML Format"}},
      {true, "VTree Data", true, {"CSV", "HTML Format", "VTree Data"}}, // an ancestor's format
      {true, "Unicode text", true, {"CSV", "HTML Format", "Unicode text", "VTree Data"}},
      {true, "No such format", false, {"CSV", "HTML Format", "Unicode text", "VTree Data"}},
      {true, "", false, {"CSV", "HTML Format", "Unicode text", "VTree Data"}},
      {false, "CSV", false, {}}, // the string tree's formats are not the base tree's
      {false, "Rich Text Format", false, {}},
      {false, "VTree Data", true, {"VTree Data"}},
      {false, "VTree Data", true, {"VTree Data"}},
  };
  for (const TStep& s : steps) {
    TBaseVTree& tree = s.stringTree ? static_cast<TBaseVTree&>(strings) : base;
    TClipboardFormats& list = tree.ClipboardFormats();
    EXPECT_EQ(list.ParentTree(), &tree);
    int index = list.AddIfSupported(s.description);
    std::vector<std::string> items = Items(list);
    if (s.added) {
      ASSERT_GE(index, 0) << s.description;
      ASSERT_LT(index, list.Count()) << s.description;
      EXPECT_TRUE(SameText(list.Strings(index), s.description)) << s.description;
    } else
      EXPECT_EQ(index, -1) << s.description;
    EXPECT_EQ(items, s.want) << s.description;
    // The list's plain Add is the same check.
    EXPECT_EQ(list.Add(s.description), index) << s.description;
    EXPECT_EQ(Items(list), s.want) << s.description;
  }
}

TEST_F(VTClipboardFormats, InsertingMeetsTheSortedListsRefusalOnlyForSupportedDescriptions) {
  TVStringTree tree(nullptr);
  TClipboardFormats& list = tree.ClipboardFormats();
  list.Add("HTML Format");
  EXPECT_THROW(list.InsertIfSupported(0, "CSV"), EStringListError);
  EXPECT_THROW(list.Insert(1, "CSV"), EStringListError);
  EXPECT_NO_THROW(list.InsertIfSupported(0, "No such format"));
  EXPECT_NO_THROW(list.Insert(0, "Windows bitmap")); // a standard format no tree renders
  EXPECT_EQ(Items(list), (std::vector<std::string>{"HTML Format"}));
}

TEST_F(VTClipboardFormats, SettingTheListKeepsTheSupportedOnesAndLimitsWhatIsOffered) {
  TVStringTree tree(nullptr);
  const std::vector<CLIPFORMAT> all = {CLIPFORMAT(TreeDataFormat), CLIPFORMAT(HtmlClipFormat),
                                       CLIPFORMAT(RtfNoObjectsClipFormat), CLIPFORMAT(RtfClipFormat),
                                       CLIPFORMAT(CsvClipFormat), CF_UNICODETEXT, CF_TEXT};
  EXPECT_EQ(Offered(tree), all) << "an empty list allows every format of the class";

  TStringList stored; // as a form would hold it: unsorted, with strangers
  for (const char* s : {"Unicode text", "Bitmap of some other program", "CSV", "Plain text", "unicode TEXT"})
    stored.Add(s);
  tree.ClipboardFormats().Add("HTML Format"); // cleared by the assignment
  tree.SetClipboardFormats(stored);
  EXPECT_EQ(Items(tree.ClipboardFormats()), (std::vector<std::string>{"CSV", "Plain text", "Unicode text"}));
  // Offered in the registry's order of preference, not the list's.
  EXPECT_EQ(Offered(tree), (std::vector<CLIPFORMAT>{CLIPFORMAT(CsvClipFormat), CF_UNICODETEXT, CF_TEXT}));

  // Copying one tree's list to another; then clearing allows all again.
  TVStringTree other(nullptr);
  other.SetClipboardFormats(tree.ClipboardFormats());
  EXPECT_EQ(Items(other.ClipboardFormats()), Items(tree.ClipboardFormats()));
  tree.SetClipboardFormats(tree.ClipboardFormats()); // itself: unchanged
  EXPECT_EQ(Items(tree.ClipboardFormats()), (std::vector<std::string>{"CSV", "Plain text", "Unicode text"}));
  TStringList none;
  tree.SetClipboardFormats(none);
  EXPECT_EQ(tree.ClipboardFormats().Count(), 0);
  EXPECT_EQ(Offered(tree), all);
}

} // namespace
