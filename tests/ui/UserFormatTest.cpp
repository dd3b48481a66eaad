// User formatting: a word selected in a verse and coloured through the
// formatting toolbar is stored over exactly that word, shows in the page,
// and is still there after a restart; "None" takes away only its own kind;
// bold on a range already bold removes it; a store that cannot be written
// is told and leaves every window usable.
#include <gtest/gtest.h>

#include <functional>

#include "core/modules/Volume.h"
#include "core/settings/Globals.h"
#include "core/text/Utils.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Win.h"
#include "platform/rtl/IniFiles.h"
#include "tests/ImageTesting.h"
#include "tests/ui/ReaderStoreTesting.h"
#include "tests/ui/ReaderWindowTesting.h"
#include "ui/bibleview/BibleView.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/bibleview/UserFormat.h"
#include "commandbars/CbItem.h"
#include "themes/CbxBars.h"
#include "themes/CbxItems.h"
#include "themes/CbxLabelItem.h"
#include "themes/CbxToolPalette.h"
#include "tests/GuiTesting.h"
#include "tests/TestSupport.h"

namespace {

std::wstring WordsText(int v) { return std::to_wstring(v) + L" alpha beta gamma delta epsilon"; }

class UserFormatTest : public TReaderWindowTest {
protected:
  void SetUp() override {
    TReaderWindowTest::SetUp();
    Start("pos.Left=0\r\npos.Top=0\r\npos.Width=1000\r\npos.Height=700\r\n");
    testmodules::TModuleLayout layout;
    layout.Text = WordsText;
    WithModule(layout);
    OpenNotes();
    NewForm();
  }
  TfmBibleView* View() { return FForm->MainView; }
  TUserFormatting& Fmt() { return *FForm->UserFormatting; }
  // Selects the word under x on the current verse's row; gives the word and
  // its place in the verse's text, found there by a plain search.
  std::wstring SelectWordOfVerse(int verse, int x, int& start) {
    View()->ShowVerseIndex(verse);
    PaintControlToBitmap(View());
    const int y = (View()->Markers[2]->Top() + View()->Markers[3]->Top()) / 2 - View()->html->PaintPanel()->Top();
    std::wstring word;
    int st = 0, en = 0;
    EXPECT_TRUE(View()->html->WordAtPoint(x, y, word, st, en));
    View()->SetViewSelection(st + 1, en - st - 1);
    EXPECT_EQ(View()->html->SelText(), word);
    start = static_cast<int>(WordsText(verse).find(word));
    EXPECT_GT(start, 0);
    return word;
  }
  std::vector<readerstore::TRun> Runs(int verse) { return readerstore::Markup(FForm->CurrentVolume()->Id(), verse); }
  int Yellow() {
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(View());
    return testsupport::CountPixels(*picture, TRect{0, 0, picture->Width(), picture->Height()}, TColor(0x00FFFF));
  }
};

TEST_F(UserFormatTest, AColouredWordIsStoredOverItShownAndKeptAfterARestart) {
  const int verse = 5;
  EXPECT_EQ(Yellow(), 0);
  int start = 0;
  const std::wstring word = SelectWordOfVerse(verse, 200, start);
  ASSERT_FALSE(word.empty());
  ASSERT_EQ(Fmt().ButtonColor(fbBackColor), TColor(0x00FFFF)); // yellow unless the settings say otherwise
  Fmt().actFmtColor[fbBackColor]->Execute();
  const auto runs = Runs(verse);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Type, 2);
  EXPECT_EQ(runs[0].Start, start);
  EXPECT_EQ(runs[0].End, start + static_cast<int>(word.size()));
  EXPECT_EQ(runs[0].Value, "#FFFF00");
  EXPECT_EQ(View()->html->SelText(), word); // the selection is put back
  EXPECT_GT(Yellow(), 0);
  EXPECT_TRUE(Boxes.empty());
  EXPECT_EQ(Fmt().LastUsedColors(fbBackColor), std::vector<TColor>({0x00FFFF}));

  Restart();
  View()->ShowVerseIndex(verse);
  EXPECT_EQ(Runs(verse).size(), 1u);
  EXPECT_GT(Yellow(), 0);
  SaveTestArtifact(*PaintControlToBitmap(View()), "user-formatting-after-restart");
}

TEST_F(UserFormatTest, NoneTakesAwayOnlyItsKindAndBoldTwiceIsNoBold) {
  int start = 0;
  const std::wstring word = SelectWordOfVerse(7, 200, start);
  const int end = start + static_cast<int>(word.size());
  Fmt().ApplyColor(fbUnderlineDashed, 0x0000FF);
  Fmt().actFmtColor[fbBackColor]->Execute();
  ASSERT_EQ(Runs(7).size(), 2u);
  Fmt().actFmtBackColorNone->Execute();
  auto runs = Runs(7);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Type, 1);
  EXPECT_EQ(runs[0].Value, "2px dashed #FF0000");
  EXPECT_EQ(runs[0].Start, start);
  EXPECT_EQ(runs[0].End, end);
  // The colour from the palette is the button's for its next click, and kept in the settings.
  EXPECT_EQ(Fmt().ButtonColor(fbUnderlineDashed), TColor(0x0000FF));
  EXPECT_EQ(ConfigIni()->ReadInteger("general", "fmt.udashedclr", 0), 0x0000FF);
  EXPECT_EQ(ConfigIni()->ReadInteger("general", "fmt.backclr", 0), int(FormatDefaultColor));
  Fmt().actFmtBold->Execute();
  EXPECT_EQ(Runs(7).size(), 2u);
  Fmt().actFmtBold->Execute();
  EXPECT_EQ(Runs(7).size(), 1u);
  Fmt().actFmtUnderlineNone->Execute();
  EXPECT_TRUE(Runs(7).empty());
}

TEST_F(UserFormatTest, TheMarkupOfEachButtonFollowsItsTable) {
  struct Case {
    TFormatButton button;
    TColor color;
    int type;
    const char* value;
  } cases[] = {
      {fbBackColor, 0x00FFFF, 2, "#FFFF00"},      {fbForeColor, 0x0000FF, 3, "#FF0000"},
      {fbUnderline, 0x000000, 1, "2px solid #000000"}, {fbUnderlineDashed, 0x102030, 1, "2px dashed #302010"},
      {fbUnderlineDotted, 0xFF0000, 1, "3px dotted #0000FF"}, {fbForeColor, FormatDefaultColor, 3, "_tag_no_value_"},
  };
  for (const Case& c : cases) {
    uint8_t type = 0;
    std::string value;
    FormatMarkup(c.button, c.color, type, value);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(value, c.value);
  }
}

TEST_F(UserFormatTest, AStoreThatCannotBeWrittenIsToldAndLeavesTheWindowsUsable) {
  TForm other(nullptr);
  other.SetBounds(0, 0, 200, 100);
  int start = 0;
  const std::wstring word = SelectWordOfVerse(3, 200, start);
  readerstore::HoldByAnotherProgram();
  ASSERT_TRUE(readerstore::IsReadOnly());
  EXPECT_NO_THROW(Fmt().actFmtColor[fbForeColor]->Execute());
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "Program instance is read-only.");
  EXPECT_TRUE(other.Enabled());
  EXPECT_TRUE(Runs(3).empty());
  EXPECT_EQ(View()->html->SelText(), word); // the selection stays for another try
  readerstore::Release();
  Boxes.clear();
  Fmt().actFmtColor[fbForeColor]->Execute();
  EXPECT_TRUE(Boxes.empty());
  EXPECT_EQ(Runs(3).size(), 1u);
}

TEST_F(UserFormatTest, TheButtonsAreOffForParallelPagesAndWithFormattingHidden) {
  Fmt().actFmtToggleExecute(nullptr);
  EXPECT_TRUE(Fmt().actFmtColor[fbBackColor]->Enabled());
  Fmt().actFmtToggle->SetChecked(false);
  Fmt().actFmtToggleExecute(Fmt().actFmtToggle);
  EXPECT_FALSE(View()->ShowUserFormatting());
  EXPECT_FALSE(Fmt().actFmtBold->Enabled());
  Fmt().actFmtToggle->SetChecked(true);
  Fmt().actFmtToggleExecute(Fmt().actFmtToggle);
  EXPECT_TRUE(Fmt().actFmtBold->Enabled());
  View()->ShowParallelRef(View()->CurrentRef(), View()->Modules(), false);
  Fmt().actFmtToggleExecute(nullptr);
  EXPECT_FALSE(Fmt().actFmtBold->Enabled());
}

// The dashed and dotted underline buttons stand on the bar only on Windows
// 2000 and XP; the other three everywhere.
TEST_F(UserFormatTest, DashedAndDottedUnderlinesOnlyOnWindows2000AndXp) {
  const auto shown = [&](TFormatButton b) { return Fmt().cmdFmtColor[b]->Visible(); };
  // This system, as the bar was built for it (Wine answers a later version).
  const int here = Utils::WindowsVersion();
  EXPECT_EQ(here == 10 || here == 11, shown(fbUnderlineDashed)) << here;
  EXPECT_EQ(here == 10 || here == 11, shown(fbUnderlineDotted)) << here;
  SaveTestArtifact(*PaintControlToBitmap(Fmt().tlbxFmt), "formatting-bar");
  // Version codes: 1 Windows 95, 9 NT 4, 10 Windows 2000, 11 XP, 0 any other.
  const struct {
    int Version;
    bool Shown;
  } cases[] = {{0, false}, {1, false}, {5, false}, {9, false}, {10, true}, {11, true}, {0, false}};
  for (const auto& c : cases) {
    Fmt().ShowUnderlineStyles(c.Version);
    EXPECT_EQ(c.Shown, shown(fbUnderlineDashed)) << c.Version;
    EXPECT_EQ(c.Shown, shown(fbUnderlineDotted)) << c.Version;
    for (TFormatButton b : {fbBackColor, fbForeColor, fbUnderline}) EXPECT_TRUE(shown(b)) << c.Version << " " << b;
  }
}

// The bar stays as it was built for this system while its buttons are
// enabled and disabled page by page: on a parallel page, a verse list,
// other tabs, with formatting hidden, and after a restart.
TEST_F(UserFormatTest, DashedAndDottedUnderlinesStayAsBuiltOnEveryPageAndAfterARestart) {
  const int here = Utils::WindowsVersion();
  const bool shown = here == 10 || here == 11;
  // A second module beside the generated one, opened by the restart (the
  // window holds the modules open before it).
  const std::string kjv = testsupport::TestDataPath("modules/kjv.ont");
  ASSERT_FALSE(kjv.empty());
  ASSERT_TRUE(CopyFileA(kjv.c_str(), FProgram.File("kjv.ont").c_str(), FALSE));
  SetFileAttributesA(FProgram.File("kjv.ont").c_str(), FILE_ATTRIBUTE_NORMAL);
  Restart();
  const auto tabOf = [&](bool kjv) -> TCbCustomItem* {
    for (int i = 1; i < View()->tlbxBibles->Items()->Count(); ++i) {
      TCbCustomItem* item = View()->tlbxBibles->Items()->Items(i);
      const TTlbxTabData* data = TfmBibleView::TabData(item);
      if (data && data->Module && (data->Module->Id() == "kjv") == kjv) return item;
    }
    return nullptr;
  };
  const auto toggle = [&] {
    for (bool on : {false, true}) {
      Fmt().actFmtToggle->SetChecked(on);
      Fmt().actFmtToggleExecute(Fmt().actFmtToggle);
    }
  };
  const auto parallel = [&] { View()->ShowParallelRef(View()->CurrentRef(), View()->Modules(), false); };
  const struct {
    const char* Step;
    std::function<void()> Do;
  } steps[] = {
      {"at start", [] {}},
      {"a parallel page", parallel},
      {"the other tab", [&] { ASSERT_NE(tabOf(true), nullptr); tabOf(true)->Click(); }},
      {"the verse list", [&] { View()->ShowVerseList(); }},
      {"the first tab", [&] { ASSERT_NE(tabOf(false), nullptr); tabOf(false)->Click(); }},
      {"formatting hidden and shown", toggle},
      {"a restart", [&] { Restart(); }},
      {"a parallel page after the restart", parallel},
      {"a tab after the restart", [&] { ASSERT_NE(tabOf(true), nullptr); tabOf(true)->Click(); }},
  };
  bool disabledSeen = false, enabledSeen = false;
  for (const auto& step : steps) {
    ASSERT_NO_FATAL_FAILURE(step.Do()) << step.Step;
    (Fmt().actFmtBold->Enabled() ? enabledSeen : disabledSeen) = true;
    for (TFormatButton b : {fbUnderlineDashed, fbUnderlineDotted})
      EXPECT_EQ(shown, Fmt().cmdFmtColor[b]->Visible()) << step.Step << ", button " << b;
    for (TFormatButton b : {fbBackColor, fbForeColor, fbUnderline})
      EXPECT_TRUE(Fmt().cmdFmtColor[b]->Visible()) << step.Step << ", button " << b;
  }
  // The steps did enable and disable the buttons.
  EXPECT_TRUE(enabledSeen);
  EXPECT_TRUE(disabledSeen);
  SaveTestArtifact(*PaintControlToBitmap(Fmt().tlbxFmt), "formatting-bar-after-pages");
}

TEST_F(UserFormatTest, TheToggleButtonKeepsItsPictureWhenItsActionChanges) {
  TCbCustomItem* toggle = Fmt().tlbxFmt->Items()->Items(0);
  ASSERT_EQ(toggle->Action(), Fmt().actFmtToggle);
  const int image = toggle->ImageIndex();
  ASSERT_GE(image, 0);
  // What a change of page and Ctrl+F do to the action.
  for (bool enabled : {false, true})
    for (bool checked : {false, true}) {
      Fmt().actFmtToggle->SetEnabled(enabled);
      Fmt().actFmtToggle->SetChecked(checked);
      EXPECT_EQ(toggle->ImageIndex(), image) << "enabled " << enabled << ", checked " << checked;
    }
}

TEST_F(UserFormatTest, TheDropDownsOfferNoneThePalettesAndAnotherColour) {
  // Each colour button's main part runs its command; its arrow opens the drop-down.
  for (int b = 0; b < FormatButtonCount; ++b) {
    ASSERT_NE(Fmt().cmdFmtColor[b], nullptr) << b;
    EXPECT_EQ(Fmt().cmdFmtColor[b]->Action(), Fmt().actFmtColor[b]) << b;
    EXPECT_EQ(Fmt().cmdFmtColor[b]->Parent(), Fmt().tlbxFmt->Items()) << b;
  }
  // Nothing used yet: the last-used part stays hidden; the predefined palette shows the button's colour.
  Fmt().cmdFmtUnderlinePopup(fbForeColor);
  EXPECT_FALSE(Fmt().clrPalUsed[fbForeColor]->Visible());
  EXPECT_FALSE(Fmt().lblUsed[fbForeColor]->Visible());
  EXPECT_FALSE(Fmt().actFmtColorClear[fbForeColor]->Visible());
  EXPECT_EQ(Fmt().clrPal[fbBackColor]->Color(), TColor(0x00FFFF));
  EXPECT_EQ(Fmt().clrPal[fbForeColor]->Color(), TColor(0x0000FF));

  int start = 0;
  const std::wstring word = SelectWordOfVerse(9, 200, start);
  const int end = start + static_cast<int>(word.size());
  // A cell of the predefined palette chosen: applied, the button's colour from now on, remembered.
  Fmt().clrPal[fbForeColor]->SetColor(0x008000);
  auto runs = Runs(9);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Type, 3);
  EXPECT_EQ(runs[0].Value, "#008000");
  EXPECT_EQ(runs[0].Start, start);
  EXPECT_EQ(runs[0].End, end);
  EXPECT_EQ(Fmt().ButtonColor(fbForeColor), TColor(0x008000));
  Fmt().ApplyColor(fbForeColor, 0x800080);
  // The drop-down now lists the colours used, most recent first, the button's selected.
  Fmt().cmdFmtUnderlinePopup(fbForeColor);
  TCbxColorPalette* used = Fmt().clrPalUsed[fbForeColor];
  EXPECT_TRUE(used->Visible());
  EXPECT_TRUE(Fmt().actFmtColorClear[fbForeColor]->Visible());
  EXPECT_EQ(used->GetCellColor(0, 0), TColor(0x800080));
  EXPECT_EQ(used->GetCellColor(1, 0), TColor(0x008000));
  EXPECT_EQ(used->Color(), TColor(0x800080));
  EXPECT_EQ(Runs(9).at(0).Value, "#800080"); // opening the drop-down applied nothing
  // A last-used colour chosen is applied and is the button's colour again.
  used->SetColor(0x008000);
  EXPECT_EQ(Runs(9).at(0).Value, "#008000");
  EXPECT_EQ(Fmt().ButtonColor(fbForeColor), TColor(0x008000));

  // "Other color...": Cancel applies nothing; OK applies the colour and keeps it everywhere.
  Fmt().ChooseColor = [](TColor&) { return false; };
  Fmt().actFmtColorOther[fbBackColor]->Execute();
  EXPECT_EQ(Runs(9).size(), 1u);
  TColor offered = clNone;
  Fmt().ChooseColor = [&offered](TColor& color) {
    offered = color;
    color = 0x804000;
    return true;
  };
  Fmt().actFmtColorOther[fbBackColor]->Execute();
  EXPECT_EQ(offered, TColor(0x00FFFF)); // the dialog starts on the predefined palette's colour
  runs = Runs(9);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].Type + runs[1].Type, 5); // text colour and background
  EXPECT_TRUE(runs[0].Value == "#004080" || runs[1].Value == "#004080");
  EXPECT_EQ(Fmt().clrPal[fbBackColor]->Color(), TColor(0x804000));
  EXPECT_EQ(Fmt().ButtonColor(fbBackColor), TColor(0x804000));
  EXPECT_EQ(ConfigIni()->ReadInteger("general", "fmt.backclr", 0), 0x804000);
  // "None" for the background: its mark goes, and the palette shows no colour.
  Fmt().actFmtBackColorNone->Execute();
  EXPECT_EQ(Runs(9).size(), 1u);
  EXPECT_NE(Fmt().clrPal[fbBackColor]->Color(), TColor(0x804000));

  // Clearing the list asks first; No keeps it, Yes hides the last-used part again.
  Answers = {IDNO};
  Fmt().actFmtColorClear[fbForeColor]->Execute();
  EXPECT_EQ(Fmt().LastUsedColors(fbForeColor).size(), 2u);
  Answers = {IDYES};
  Fmt().actFmtColorClear[fbForeColor]->Execute();
  ASSERT_EQ(Boxes.size(), 2u); // one question each time
  EXPECT_TRUE(Boxes.back().Flags & MB_ICONWARNING);
  EXPECT_TRUE(Fmt().LastUsedColors(fbForeColor).empty());
  Fmt().cmdFmtUnderlinePopup(fbForeColor);
  EXPECT_FALSE(Fmt().clrPalUsed[fbForeColor]->Visible());
  EXPECT_EQ(Runs(9).size(), 1u);
  // Each colour button's picture carries a strip in its colour: the text colour's is green now,
  // and the background's dark blue is gone with "None".
  FForm->Show();
  PumpMessages();
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(Fmt().tlbxFmt);
  SaveTestArtifact(*picture, "formatting-toolbar");
  const auto pixelsOf = [&](TFormatButton b, TColor color) {
    TCbItemViewer* viewer = Fmt().tlbxFmt->View()->Find(Fmt().cmdFmtColor[b]);
    if (!viewer) return -1;
    return testsupport::CountPixels(*picture, viewer->BoundsRect, color);
  };
  EXPECT_GE(pixelsOf(fbForeColor, 0x008000), 16);
  EXPECT_EQ(pixelsOf(fbBackColor, 0x804000), 0);
  EXPECT_EQ(pixelsOf(fbBackColor, 0x008000), 0);
}

} // namespace
