// A Bible view's "dbv." settings: what one view writes, another reads back
// to the same state; the parallel ids are matched without regard to case;
// unknown modules fall back to the default one; a copied view leaves no
// scratch section behind.
#include "commandbars/CbToolbar.h"
#include "themes/CbxBars.h"
#include "platform/gui/Actions.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StringList.h"
#include "tests/ui/BibleViewTesting.h"

using namespace bibleviewtest;

namespace {

// Sorted so that two sections compare equal whatever order their keys were written in. Each line
// holds key and value, so a difference in either shows.
std::vector<std::string> SectionLines(TCustomIniFile& ini, const std::string& section) {
  TStringList values;
  ini.ReadSectionValues(section, values);
  std::vector<std::string> lines;
  for (int i = 0; i < values.Count(); ++i) lines.push_back(values[i]);
  std::sort(lines.begin(), lines.end());
  return lines;
}

} // namespace

// The result follows the order of the ids, not of the modules. Blank and unknown ids are skipped
// and a repeat is dropped, so "alpha,,ALPHA,beta" gives Alpha, Beta. An id must match as a whole:
// neither "alph" nor "alphaa" finds alpha.
TEST_F(TBibleViewTest, ResolveParallelListMatchesIdsWithoutCase) {
  std::unique_ptr<TVolume> gamma = MakeModule(Folder->Path(), "gamma", true);
  const std::vector<TVolume*> modules{Alpha, Beta, gamma.get()};
  struct TCase {
    const char* Ids;
    std::vector<TVolume*> Expected;
  };
  const TCase cases[] = {
      {"beta,alpha", {Beta, Alpha}},
      {"BETA", {Beta}},
      {"Gamma,nosuch,alpha", {gamma.get(), Alpha}},
      {"alpha,,ALPHA,beta", {Alpha, Beta}},
      {"", {}},
      {",", {}},
      {"alph,alphaa", {}},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.Expected, TfmBibleView::ResolveParallelList(c.Ids, modules)) << c.Ids;
}

// Three sections form a chain: View reads the first, set by hand, and writes the second; a new
// view reads the second and writes the third. Equal second and third sections show that reading
// loses nothing of what was written, and the checks on View show that the values also took effect.
TEST_F(TBibleViewTest, SettingsWrittenAreReadBackToTheSameState) {
  TMemIniFile ini("");
  // The capitals still resolve to Beta, and the text is written back as it came. The order list
  // below keeps "gamma" too, though this test makes no such module.
  ini.WriteString("first", "dbv.par.vols.vis", "BETA,alpha");
  ini.WriteString("first", "dbv.par.vols.order", "beta,alpha,gamma");
  ini.WriteInteger("first", "dbv.view.type", 2);
  ini.WriteInteger("first", "dbv.current.verse", Gen1_20);
  ini.WriteBool("first", "dbv.paragraph.mode", true);
  ini.WriteBool("first", "dbv.hl.vs.notes", false);
  ini.WriteBool("first", "dbv.show.fmt", false);
  ini.WriteBool("first", "dbv.show.header.footer", false);
  ini.WriteInteger("first", "dbv.footnotes.state", 0);
  ini.WriteInteger("first", "dbv.bibles.tlb.backcolor", 0x123456);
  ini.WriteBool("first", "dbv.tab.multiline", true);
  ini.WriteBool("first", "dbv.tab.icons", false);
  ini.WriteBool("first", "dbv.tlb", false);
  ini.WriteInteger("first", "dbv.font.size", 14);
  View->ReadSettings(ini, "first");

  EXPECT_EQ(vtParallel, View->ViewType());
  EXPECT_EQ((std::vector<TVolume*>{Beta, Alpha}), View->ParallelList());
  EXPECT_EQ(Gen1_20, View->VerseAbsolute());
  EXPECT_TRUE(View->ParagraphMode());
  EXPECT_TRUE(View->actParagraphMode->Checked());
  EXPECT_FALSE(View->HighlightVersesWithNotes());
  EXPECT_FALSE(View->ShowUserFormatting());
  EXPECT_FALSE(View->ShowHeaderFooter());
  EXPECT_EQ(0, View->FootNotesState());
  EXPECT_EQ(14, View->FontSize());
  EXPECT_EQ(1, View->HistoryCount());
  EXPECT_FALSE(View->tlbxBible->Visible());

  View->WriteSettings(ini, "second");
  TfmBibleView* other = NewView();
  other->ReadSettings(ini, "second");
  other->WriteSettings(ini, "third");
  EXPECT_EQ(SectionLines(ini, "second"), SectionLines(ini, "third"));
  EXPECT_EQ("BETA,alpha", ini.ReadString("third", "dbv.par.vols.vis", ""));
  EXPECT_EQ("beta,alpha,gamma", ini.ReadString("third", "dbv.par.vols.order", ""));
  // The default "x" tells an empty stored value from a missing key: a parallel view still writes
  // the key, but names no module.
  EXPECT_EQ("", ini.ReadString("third", "dbv.current.volume", "x"));
  EXPECT_EQ(0x123456, ini.ReadInteger("third", "dbv.bibles.tlb.backcolor", 0));
  // Every key of the view is written, its verse list's id among them.
  EXPECT_EQ(17u, SectionLines(ini, "third").size());
  // The default 0 differs from -1, so the key must really be there. It is one of three written
  // beyond the fourteen set by hand above; a new setting changes the count of 17.
  EXPECT_EQ(-1, ini.ReadInteger("third", "dbv.vlid", 0));
}

// Case matters for a single module's id, unlike the parallel ids: "BETA" falls back to Alpha just
// as an unknown id does.
TEST_F(TBibleViewTest, SingleModuleSettingsNameTheModuleExactly) {
  struct TCase {
    const char* Id;
    TVolume* Expected;
  };
  const TCase cases[] = {{"beta", Beta}, {"BETA", Alpha}, {"nosuch", Alpha}, {"", Alpha}};
  for (const TCase& c : cases) {
    TMemIniFile ini("");
    ini.WriteString("general", "dbv.current.volume", c.Id);
    ini.WriteInteger("general", "dbv.current.verse", Exod1_1 + 3);
    TfmBibleView* view = NewView();
    view->ReadSettings(ini, "general");
    EXPECT_EQ(c.Expected, view->ActiveVolume()) << c.Id;
    EXPECT_EQ(Exod1_1 + 3, view->VerseAbsolute());
    EXPECT_EQ(1, view->FootNotesState()) << "the default placement is below the verse";
    view->WriteSettings(ini, "general");
    // The id written back is that of the module shown, so one that matched nothing is replaced by
    // Alpha's.
    EXPECT_EQ(c.Expected->Id(), ini.ReadString("general", "dbv.current.volume", ""));
  }
}

TEST_F(TBibleViewTest, PositionIsReadBack) {
  View->ShowModuleVerse(Gen1_20, Alpha);
  // The 23 pixels move the page off the verse's row, so restoring the verse without its position
  // would fail.
  View->html->SetVScrollPosition(View->html->VScrollPosition() + 23);
  const int pixels = View->html->VScrollPosition();
  TMemIniFile ini("");
  View->WriteSettings(ini, "general");
  TfmBibleView* other = NewView();
  other->ReadSettings(ini, "general");
  EXPECT_EQ(pixels, other->html->VScrollPosition());
}

TEST_F(TBibleViewTest, CopySettingsFromLeavesNoScratchSection) {
  View->ShowModuleVerse(Exod1_1 + 9, Beta);
  View->SetFootNotesState(2);
  TMemIniFile ini("");
  TfmBibleView* copy = NewView();
  copy->CopySettingsFrom(*View, &ini);
  EXPECT_EQ(Beta, copy->ActiveVolume());
  EXPECT_EQ(Exod1_1 + 9, copy->VerseAbsolute());
  EXPECT_EQ(2, copy->FootNotesState());
  TStringList sections;
  ini.ReadSections(sections);
  // The ini began with no sections, so a count of 0 means the copy left nothing behind in it.
  EXPECT_EQ(0, sections.Count());
}

TEST_F(TBibleViewTest, FootnoteStateAndItsActions) {
  View->ShowModuleVerse(Gen1_1, Alpha);
  struct TCase {
    // 0 is hidden, 1 below the verse, 2 beside it. The order of the rows matters: 0 comes after 2,
    // so Right stays ticked while both placement actions are disabled.
    int State;
    bool Toggle, BottomEnabled, Bottom, Right;
  };
  // Hiding remembers the placement to return to.
  const TCase cases[] = {{2, true, true, false, true}, {0, false, false, false, true}, {1, true, true, true, false}};
  for (const TCase& c : cases) {
    View->SetFootNotesState(c.State);
    SCOPED_TRACE(c.State);
    EXPECT_EQ(c.Toggle, View->actToggleFootnotes->Checked());
    EXPECT_EQ(c.BottomEnabled, View->actFootnotesBottom->Enabled());
    EXPECT_EQ(c.BottomEnabled, View->actFootnotesRight->Enabled());
    EXPECT_EQ(c.Bottom, View->actFootnotesBottom->Checked());
    EXPECT_EQ(c.Right, View->actFootnotesRight->Checked());
  }
  View->SetFootNotesState(2);
  View->actToggleFootnotes->Execute(); // unticks: hidden
  EXPECT_EQ(0, View->FootNotesState());
  View->actToggleFootnotes->Execute(); // ticks: back beside the verse
  EXPECT_EQ(2, View->FootNotesState());
  // Hiding this way remembers the placement as the action does, so ShowFootnotes returns to 2 and
  // not to the default 1.
  View->SetFootNotesState(0);
  View->ShowFootnotes();
  EXPECT_EQ(2, View->FootNotesState());
}

// Numbers out of range go to the nearest limit: verse 99999 to 31102 and -5 to 1, font size 1000
// to 30 and 0 to 6. Text that is no number gives verse 1, and view type 9 gives a single view. A
// parallel view whose ids match no module stays parallel and must still have a page.
TEST_F(TBibleViewTest, HandEditedSettingsGiveAWorkingView) {
  struct TCase {
    const char* Lines;
    int Verse;
    double FontSize;
    TViewType Type;
  };
  const TCase cases[] = {
      {"dbv.current.verse=99999\r\ndbv.font.size=1000\r\n", 31102, 30, vtSingle},
      {"dbv.current.verse=-5\r\ndbv.font.size=0\r\n", 1, 6, vtSingle},
      {"dbv.current.verse=abc\r\ndbv.view.type=9\r\ndbv.footnotes.state=7\r\n", 1, 10, vtSingle},
      {"dbv.view.type=2\r\ndbv.par.vols.vis=nosuch\r\ndbv.html.pos=-1\r\n", 1, 10, vtParallel},
  };
  for (const TCase& c : cases) {
    TMemIniFile ini("");
    TStringList lines;
    lines.SetText(std::string("[general]\r\n") + c.Lines);
    ini.SetStrings(lines);
    TfmBibleView* view = NewView();
    EXPECT_NO_THROW(view->ReadSettings(ini, "general")) << c.Lines;
    EXPECT_EQ(c.Verse, view->VerseAbsolute()) << c.Lines;
    EXPECT_EQ(c.FontSize, view->FontSize()) << c.Lines;
    EXPECT_EQ(c.Type, view->ViewType()) << c.Lines;
    EXPECT_FALSE(view->html->DocumentSource().empty()) << c.Lines;
  }
}
