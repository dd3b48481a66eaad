// The texts and colours of a Bible view's module tabs.
#include "core/modules/ModuleIndex.h"
#include "core/settings/Globals.h"
#include "platform/rtl/Unicode.h"
#include "tests/core/modules/ModuleGenerator.h"
#include "tests/ui/BibleViewTesting.h"
#include "ui/bibleview/ModuleTabs.h"

using namespace bibleviewtest;

// Checks the hint texts against strings built by hand for three modules, each of a different
// testament kind, used in turn over twelve tab positions.
TEST_F(TBibleViewTest, ModuleTabHintsNameAltKeysTestamentsAndTheDefault) {
  // A New Testament module beside the fixture's whole Bible and Old Testament ones.
  testmodules::TModuleLayout layout;
  layout.Kind = mkNewTestament;
  layout.Text = [](int verse) { return L"nt " + std::to_wstring(verse); };
  layout.Info = {L"short.title=nt", L"charset=0"};
  const std::string path = testmodules::WriteModule(Folder->Path() + "nt" + testmodules::KindExtension(mkNewTestament), layout);
  TIndexHeader header;
  BuildModuleIndex(path, header);
  TVolume nt(path, mkNewTestament);
  TVolume* const kinds[] = {Alpha, Beta, &nt};
  // Returns the key itself in angle brackets, so the expected texts depend on no language file and
  // show which message was asked for.
  const TMessageLookup message = [](const std::string& key) { return "<" + key + ">"; };
  const std::string testaments[] = {"<rc_tab_ont>", "<rc_tab_ot_only>", "<rc_tab_nt_only>"};
  const std::string defaultMark = "\r -[ <rc_tab_hint_default> ]-";
  // Twelve tabs: the first nine name Alt+1..Alt+9, the others no key.
  for (int i = 0; i < 12; ++i) {
    // The same remainder picks the module and its testament text, so both arrays must keep one
    // order. For i = 4 that is Beta, with the hint "Module 4 (Alt+5)", a carriage return and
    // "(<rc_tab_ot_only>)".
    TVolume& module = *kinds[i % 3];
    module.Description = "Module " + std::to_string(i);
    const std::string key = i < 9 ? " (Alt+" + std::to_string(i + 1) + ")" : "";
    const std::string plain = "Module " + std::to_string(i) + key + "\r(" + testaments[i % 3] + ")";
    EXPECT_EQ(AnsiToWide(plain), ModuleTabPlainHint(module, i, message)) << i;
    EXPECT_EQ(AnsiToWide(plain), ModuleTabHint(module, i, false, message)) << i;
    EXPECT_EQ(AnsiToWide(plain + defaultMark), ModuleTabHint(module, i, true, message)) << i;
  }
}

TEST(ModuleTabColors, TableAndNone) {
  struct TCase {
    int Index;
    int Red, Green, Blue; // -1: no colour
  };
  // Indexes 0 to 7 have a colour; 8 and -1, just outside on either side, must give clNone. RGB
  // puts red in the lowest byte, so row 2 (00, 2B, B6) is expected as 0xB62B00.
  const TCase cases[] = {{0, 0xC2, 0x00, 0x00}, {1, 0x95, 0x00, 0xC6}, {2, 0x00, 0x2B, 0xB6}, {3, 0x00, 0x7A, 0x1F},
                         {4, 0x6E, 0x7C, 0x00}, {5, 0xB0, 0x6F, 0x13}, {6, 0x4F, 0x4F, 0x4F}, {7, 0x7D, 0x7D, 0x7D},
                         {8, -1, -1, -1},       {-1, -1, -1, -1}};
  for (const TCase& c : cases) {
    const TColor color = ModuleTabColor(c.Index);
    if (c.Red < 0) EXPECT_EQ(clNone, color) << c.Index;
    else EXPECT_EQ(RGB(c.Red, c.Green, c.Blue), static_cast<COLORREF>(color)) << c.Index;
  }
}
