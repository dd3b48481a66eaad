// The verse list frame: a list made, saved under a title, renamed and
// opened again after a restart; the title rules; the question before a list
// with changes is left (it agrees only once the list is stored); a store
// that refuses the save keeps the list with Save enabled; the 1000-row
// limit; other frames kept in step.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "platform/rtl/Unicode.h"
#include "tests/ScriptSamples.h"
#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "core/settings/Types.h"
#include "core/settings/Versification.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Hints.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/StringList.h"
#include "commandbars/CbItem.h"
#include "commandbars/CbToolbar.h"
#include "tests/ImageTesting.h"
#include "tests/ui/ReaderStoreTesting.h"
#include "tests/ui/ReaderWindowTesting.h"
#include "themes/CbxItems.h"
#include "commandbars/CbDock.h"
#include "themes/CbxBars.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "ui/bibleview/VerseList.h"

namespace {

class VerseListTest : public TReaderWindowTest {
protected:
  void SetUp() override {
    TReaderWindowTest::SetUp();
    Start("");
    Module = WithModule();
    OpenNotes();
    NewFrame();
  }
  void TearDown() override {
    FHost.reset();
    TReaderWindowTest::TearDown();
  }
  TfmVerseList* NewFrame() {
    FHost = std::make_unique<TForm>(nullptr);
    FHost->SetBounds(0, 0, 700, 420);
    Frame = new TfmVerseList(FHost.get());
    Frame->SetParent(FHost.get());
    Frame->SetAlign(alClient);
    Frame->SetModules(VolumeManager->Volumes());
    Frame->InputQuery = [this](const std::string&, const std::string&, std::wstring& value) {
      Prompts.push_back(WideToAnsi(value));
      if (Titles.empty()) return false;
      value = AnsiToWide(Titles.front());
      Titles.pop_front();
      return true;
    };
    Frame->OnListChanged = [this](TObject*, int kind, const std::wstring& title, int id) {
      Changes.push_back({kind, WideToAnsi(title), id});
    };
    return Frame;
  }
  std::vector<int> Firsts() {
    std::vector<int> v;
    for (int i = 0; i < Frame->RowCount(); ++i) v.push_back(Frame->RowFirst(i));
    return v;
  }
  struct TChange {
    int Kind;
    std::string Title;
    int Id;
  };
  TVolume* Module = nullptr;
  std::unique_ptr<TForm> FHost;
  TfmVerseList* Frame = nullptr;
  std::deque<std::string> Titles; // answers of the title box; empty: Cancel
  std::vector<std::string> Prompts;
  std::vector<TChange> Changes;
};

TEST_F(VerseListTest, AListMadeSavedRenamedAndOpenedAgainAfterARestart) {
  const std::vector<int> verses = {1, 23146, 31102};
  Frame->AddVerses(verses, Module);
  EXPECT_EQ(Firsts(), verses);
  EXPECT_TRUE(Frame->Modified());
  // The page names every verse.
  const std::string page = Frame->PageLines().Text();
  for (int v : verses) EXPECT_NE(page.find(GlobalUtils::FormatVerseRef(v, bnShortest, 0)), std::string::npos) << v;

  Titles = {"Study"};
  ASSERT_TRUE(Frame->cmdVLSaveClick(nullptr));
  EXPECT_EQ(Prompts, std::vector<std::string>({"List 1"}));
  EXPECT_FALSE(Frame->Modified());
  const int id = Frame->CurrentListId();
  ASSERT_GT(id, 0);
  EXPECT_EQ(Frame->Titles(), std::vector<std::wstring>({L"Study"}));
  ASSERT_EQ(Changes.size(), 1u);
  EXPECT_EQ(Changes[0].Kind, TfmVerseList::lcNew);
  EXPECT_EQ(Changes[0].Id, id);

  // A second list: "List 1" is proposed, a used title is refused and asked again.
  Frame->cmdVLNewClick(nullptr);
  EXPECT_EQ(Frame->CurrentListId(), -1);
  Frame->AddVerse(5, Module);
  Prompts.clear();
  Titles = {"study", "List 1"};
  ASSERT_TRUE(Frame->cmdVLSaveClick(nullptr));
  EXPECT_EQ(Prompts.size(), 2u);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_NE(Boxes[0].Text.find("already exists"), std::string::npos);
  EXPECT_EQ(Frame->Titles(), std::vector<std::wstring>({L"List 1", L"Study"}));

  // Renamed, then the program closed and started again.
  Frame->LoadVerseListById(id);
  EXPECT_EQ(Firsts(), verses);
  Titles = {"Psalms to keep"};
  Frame->cmdVLRenameClick(nullptr);
  EXPECT_EQ(Changes.back().Kind, TfmVerseList::lcRenamed);
  Frame->SetColumns(2);
  ASSERT_TRUE(Frame->cmdVLSaveClick(nullptr));
  readerstore::Close();
  FHost.reset();
  readerstore::Open();
  NewFrame();
  Frame->LoadVerseListById(id);
  EXPECT_EQ(Frame->Titles(), std::vector<std::wstring>({L"List 1", L"Psalms to keep"}));
  EXPECT_EQ(Frame->CurrentListId(), id);
  EXPECT_EQ(Firsts(), verses);
  EXPECT_EQ(Frame->Columns(), 2);
  for (int i = 0; i < Frame->RowCount(); ++i) {
    EXPECT_EQ(Frame->RowModule(i), Module);
    EXPECT_EQ(Frame->RowLast(i), 0);
  }
  FHost->Show();
  SaveTestArtifact(*PaintControlToBitmap(FHost.get()), "verse-list");
  FHost->Hide();
}

// A title typed in Greek comes back whole after a restart: in the titles'
// box as the system's combo box holds it, and in the index of lists.
TEST_F(VerseListTest, AGreekTitleComesBackWholeAfterARestart) {
  const std::wstring greek = scriptsamples::John1v1.substr(0, 10);
  Frame->AddVerse(5, Module);
  Frame->InputQuery = [&](const std::string&, const std::string&, std::wstring& value) {
    value = greek;
    return true;
  };
  ASSERT_TRUE(Frame->cmdVLSaveClick(nullptr));
  ASSERT_EQ(Changes.size(), 1u);
  EXPECT_EQ(Changes[0].Kind, TfmVerseList::lcNew);

  readerstore::Close();
  FHost.reset();
  readerstore::Open();
  TfmVerseList* frame = NewFrame();
  FHost->Show();
  frame->cmdVLContentsClick(nullptr);
  EXPECT_NE(frame->PageLines().Text().find(WideToUtf8(greek)), std::string::npos) << frame->PageLines().Text();
  ASSERT_EQ(frame->Titles(), std::vector<std::wstring>({greek}));
  const HWND box = frame->cmbVL->Handle();
  ASSERT_EQ(SendMessageW(box, CB_GETCOUNT, 0, 0), 1);
  wchar_t text[64] = {};
  ASSERT_EQ(SendMessageW(box, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text)), static_cast<LRESULT>(greek.size()));
  EXPECT_EQ(std::wstring(text), greek);
}

// A title is kept as typed, blanks at its ends too (as a subject's, a
// layout's or a category's), saved and renamed, after a restart; a title of
// blanks alone is none, and is asked again.
TEST_F(VerseListTest, ATitleKeepsTheBlanksAtItsEndsThroughARestart) {
  Frame->AddVerse(5, Module);
  Titles = {"   ", " L  a<b & c>d ", "  R2 "};
  ASSERT_TRUE(Frame->cmdVLSaveClick(nullptr));
  EXPECT_EQ(Prompts.size(), 2u) << "blanks alone asked again";
  EXPECT_EQ(Frame->Titles(), std::vector<std::wstring>({L" L  a<b & c>d "}));
  ASSERT_EQ(Changes.size(), 1u);
  EXPECT_EQ(Changes[0].Title, " L  a<b & c>d ");
  const int id = Frame->CurrentListId();
  readerstore::Close();
  FHost.reset();
  readerstore::Open();
  NewFrame();
  Frame->LoadVerseListById(id);
  EXPECT_EQ(Frame->Titles(), std::vector<std::wstring>({L" L  a<b & c>d "}));
  Frame->cmdVLRenameClick(nullptr);
  EXPECT_EQ(Frame->Titles(), std::vector<std::wstring>({L"  R2 "}));
  readerstore::Close();
  FHost.reset();
  readerstore::Open();
  NewFrame();
  Frame->LoadVerseListById(id);
  EXPECT_EQ(Frame->Titles(), std::vector<std::wstring>({L"  R2 "}));
}

// The chooser's drop-down draws its rows in the box's font: a Greek title
// gets a face that has every one of its letters.
TEST_F(VerseListTest, TheChooserDrawsAGreekTitleInAFaceThatHasItsLetters) {
  const std::wstring title = L"Consolation \u2013 \u03C0\u03B1\u03C1\u03AC\u03BA\u03BB\u03B7\u03C3\u03B9\u03C2";
  Frame->AddVerse(5, Module);
  Frame->InputQuery = [&](const std::string&, const std::string&, std::wstring& value) {
    value = title;
    return true;
  };
  ASSERT_TRUE(Frame->cmdVLSaveClick(nullptr));
  Frame->cmdVLNewClick(nullptr);
  FHost->Show();
  const HWND box = Frame->cmbVL->Handle();
  SendMessageW(box, CB_SHOWDROPDOWN, TRUE, 0);
  PumpMessages();
  // The face the box's window draws with, read from the window itself.
  LOGFONTW font{};
  ASSERT_NE(0, GetObjectW(reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)), sizeof font, &font));
  const std::string face = WideToAnsi(font.lfFaceName);
  for (wchar_t c : title) {
    if (c <= 0x7F) continue;
    EXPECT_TRUE(FontHasGlyph(face, false, c)) << face << " lacks U+" << std::hex << int(c);
  }
  SendMessageW(box, CB_SHOWDROPDOWN, FALSE, 0);
  FHost->Hide();
}

TEST_F(VerseListTest, LeavingAChangedListAgreesOnlyOnceItIsStored) {
  Frame->AddVerse(10, Module);
  // Yes, then the title box cancelled: not stored, so not agreed.
  Answers = {IDYES};
  EXPECT_FALSE(Frame->QuerySaveVerseList());
  EXPECT_TRUE(Frame->Modified());
  EXPECT_EQ(Frame->RowCount(), 1);
  // Cancel keeps it too.
  Answers = {IDCANCEL};
  EXPECT_FALSE(Frame->QuerySaveVerseList());
  EXPECT_TRUE(Frame->Modified());
  // Yes with a title: stored and agreed.
  Answers = {IDYES};
  Titles = {"Kept"};
  EXPECT_TRUE(Frame->QuerySaveVerseList());
  EXPECT_FALSE(Frame->Modified());
  EXPECT_EQ(Frame->Titles(), std::vector<std::wstring>({L"Kept"}));
  // No: agreed without storing.
  Frame->AddVerse(11, Module);
  Answers = {IDNO};
  EXPECT_TRUE(Frame->QuerySaveVerseList());
  // Nothing changed: no question at all.
  Boxes.clear();
  EXPECT_TRUE(Frame->QuerySaveVerseList());
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(VerseListTest, AStoreThatRefusesTheSaveKeepsTheListWithSaveEnabled) {
  Frame->AddVerses({100, 200}, Module);
  Titles = {"First"};
  ASSERT_TRUE(Frame->cmdVLSaveClick(nullptr));
  Frame->AddVerse(300, Module);
  readerstore::HoldByAnotherProgram();
  ASSERT_TRUE(readerstore::IsReadOnly());
  Boxes.clear();
  EXPECT_FALSE(Frame->cmdVLSaveClick(nullptr));
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, "Program instance is read-only.\r\nThe verse list could not be saved.");
  EXPECT_TRUE(Frame->Modified());
  EXPECT_EQ(Firsts(), std::vector<int>({100, 200, 300}));
  Answers = {IDYES};
  EXPECT_FALSE(Frame->QuerySaveVerseList()); // closing would lose the rows: not agreed
  EXPECT_TRUE(Frame->Modified());
  EXPECT_EQ(Changes.size(), 1u); // no "saved" for a failed save
  readerstore::Release();
  EXPECT_TRUE(Frame->cmdVLSaveClick(nullptr));
  EXPECT_FALSE(Frame->Modified());
  Frame->LoadVerseListById(Frame->CurrentListId());
  EXPECT_EQ(Firsts(), std::vector<int>({100, 200, 300}));
}

TEST_F(VerseListTest, AtMostAThousandRowsWithTheQuestionsOfTheLimit) {
  std::vector<int> many;
  for (int v = 1; v <= 995; ++v) many.push_back(v);
  Frame->AddVerses(many, Module);
  ASSERT_EQ(Frame->RowCount(), 995);
  std::vector<int> ten;
  for (int v = 2000; v < 2010; ++v) ten.push_back(v);
  Answers = {IDNO};
  Frame->AddVerses(ten, Module);
  EXPECT_EQ(Frame->RowCount(), 995);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text,
            "The list has 995 verses and you are adding 10. Only the first 5 can be added. Add them?");
  Answers = {IDYES};
  Frame->AddVerses(ten, Module);
  EXPECT_EQ(Frame->RowCount(), 1000);
  EXPECT_EQ(Frame->RowFirst(999), 2004);
  Boxes.clear();
  Frame->AddVerse(3000, Module);
  EXPECT_EQ(Frame->RowCount(), 1000);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Flags & MB_ICONMASK, unsigned(MB_ICONERROR));
}

// Rename asks until the answer is no existing title, the list's own among
// them: its own title as proposed (Enter) or another list's title, in any
// letters, each bring the message and the box again. Its own title in other
// letters is the reader mending its case: renamed at once.
TEST_F(VerseListTest, RenamingToAnExistingTitleItsOwnIncludedIsRefusedAndAskedAgain) {
  Frame->AddVerse(5, Module);
  Titles = {"Faith"};
  ASSERT_TRUE(Frame->cmdVLSaveClick(nullptr));
  Frame->cmdVLNewClick(nullptr);
  Frame->AddVerse(6, Module);
  Titles = {"Hope"};
  ASSERT_TRUE(Frame->cmdVLSaveClick(nullptr));
  const int hope = Frame->CurrentListId();
  struct Case {
    const char* name;
    std::deque<std::string> answers; // then Cancel, unless the last one was taken
    std::vector<std::string> refused; // the titles the message names
    std::vector<std::wstring> titles; // the lists afterwards
    bool renamed;
  };
  const std::vector<Case> cases = {
      {"its own title, then Cancel", {"Hope"}, {"Hope"}, {L"Faith", L"Hope"}, false},
      {"another list's title, its own, then a new one", {"Faith", "Hope", "Charity"}, {"Faith", "Hope"},
       {L"Charity", L"Faith"}, true},
      {"its own title in capitals", {"CHARITY"}, {}, {L"CHARITY", L"Faith"}, true},
      {"another list's in small letters, then its own in other letters", {"faith", "Charity"}, {"faith"},
       {L"Charity", L"Faith"}, true},
  };
  for (const Case& c : cases) {
    Frame->LoadVerseListById(hope);
    Boxes.clear();
    Prompts.clear();
    Changes.clear();
    Titles = c.answers;
    Frame->cmdVLRenameClick(nullptr);
    std::vector<std::string> shown, expected;
    for (const auto& box : Boxes) shown.push_back(box.Text);
    for (const std::string& title : c.refused)
      expected.push_back(Format(LangMessage("rc_msg_vl_rename_exists"), {title}));
    EXPECT_EQ(shown, expected) << c.name;
    EXPECT_EQ(Prompts.size(), c.answers.size() + (c.renamed ? 0 : 1)) << c.name;
    EXPECT_EQ(Frame->Titles(), c.titles) << c.name;
    EXPECT_EQ(Changes.size(), c.renamed ? 1u : 0u) << c.name;
  }
}

TEST_F(VerseListTest, ARenameOrEraseInOneFrameIsFollowedByAnother) {
  Frame->AddVerses({7, 8}, Module);
  Titles = {"Shared"};
  ASSERT_TRUE(Frame->cmdVLSaveClick(nullptr));
  const int id = Frame->CurrentListId();
  TfmVerseList* first = Frame;
  auto firstHost = std::move(FHost);
  TfmVerseList* second = NewFrame();
  second->LoadVerseListById(id);
  ASSERT_EQ(second->CurrentListId(), id);
  first->OnListChanged = [second](TObject*, int kind, const std::wstring& title, int listId) {
    second->ListChangedElsewhere(kind, listId, title);
  };
  Titles = {"Renamed"};
  first->cmdVLRenameClick(nullptr);
  EXPECT_EQ(second->Titles(), std::vector<std::wstring>({L"Renamed"}));
  EXPECT_EQ(second->CurrentListId(), id);
  Answers = {IDYES};
  first->cmdVLClearClick(nullptr);
  EXPECT_TRUE(second->Titles().empty());
  EXPECT_EQ(second->RowCount(), 0);
  EXPECT_EQ(second->CurrentListId(), -1);
  firstHost.reset();
}

} // namespace

namespace {

TEST_F(VerseListTest, TheTitlesBoxLiesOverTheViewersTopBesideTheToolbarAndClearOfItsScrollBar) {
  Frame->AddVerses({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, Module);
  FHost->Show();
  const int scrollBar = GetSystemMetrics(SM_CXVSCROLL);
  for (int width : {700, 460, 900}) {
    FHost->SetBounds(0, 0, width, 420);
    PumpMessages();
    const int dock = Frame->cbxdcLeft->Width();
    ASSERT_GT(dock, 0) << width;
    const TRect box = Frame->pnlCmb->BoundsRect();
    EXPECT_EQ(box.Left, dock) << width;
    EXPECT_EQ(box.Top, 0) << width;
    EXPECT_EQ(box.Width(), Frame->Width() - dock - 20) << width;
    // The viewer takes the whole height beside the toolbar; the box covers
    // its top but not its scroll bar.
    EXPECT_EQ(Frame->html->BoundsRect(), TRect(dock, 0, Frame->Width(), Frame->Height())) << width;
    EXPECT_LE(box.Right, Frame->html->BoundsRect().Right - scrollBar) << width;
    const auto childAt = [&](int x, int y) { return ChildWindowFromPointEx(Frame->Handle(), POINT{x, y}, CWP_SKIPINVISIBLE); };
    EXPECT_EQ(childAt(dock + 5, 10), Frame->pnlCmb->Handle()) << width;
    EXPECT_EQ(childAt(box.Right - 5, 10), Frame->pnlCmb->Handle()) << width;
    EXPECT_EQ(childAt(Frame->Width() - scrollBar / 2, 10), Frame->html->Handle()) << width;
    EXPECT_EQ(childAt(dock + 5, box.Bottom + 5), Frame->html->Handle()) << width;
  }
  FHost->SetBounds(0, 0, 700, 420);
  PumpMessages();
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(FHost.get());
  SaveTestArtifact(*picture, "verse-list-frame");
  FHost->Hide();
}

// Every button of the list's bar shows a picture of its own, not its caption.
TEST_F(VerseListTest, EveryButtonOfTheBarShowsAPictureOfItsOwn) {
  TCbCustomToolbar* bar = Frame->tlbxVsList;
  TCustomImageList* images = bar->Images();
  ASSERT_NE(images, nullptr);
  std::set<std::vector<TColor>> drawn{std::vector<TColor>(images->Width() * images->Height(), clWhite)};
  int buttons = 0;
  for (int i = 0; i < bar->Items()->Count(); ++i) {
    TCbCustomItem* item = bar->Items()->Items(i);
    SCOPED_TRACE(item->Caption());
    ++buttons;
    ASSERT_GE(item->ImageIndex(), 0);
    ASSERT_LT(item->ImageIndex(), images->Count());
    EXPECT_TRUE(drawn.insert(testsupport::ImageListPixels(*images, item->ImageIndex())).second);
  }
  EXPECT_EQ(buttons, 11);
  SaveTestArtifact(*PaintControlToBitmap(bar), "verse-list-toolbar");
}

// With nothing to save the Save button is greyed as a diskette: its outline
// in the shadow colour, darker than the bar, its label and shutter open on
// the bar, not a solid square of shadow.
TEST_F(VerseListTest, TheGreyedSaveButtonKeepsTheShapeOfADiskette) {
  ASSERT_FALSE(Frame->cmdVLSave->Enabled());
  FHost->Show();
  PumpMessages();
  TCbCustomToolbar* bar = Frame->tlbxVsList;
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(bar);
  SaveTestArtifact(*picture, "verse-list-toolbar-nothing-to-save");
  TCbItemViewer* viewer = bar->View()->Find(Frame->cmdVLSave);
  ASSERT_NE(viewer, nullptr);
  const TRect button = viewer->BoundsRect;
  const TColor shadow = static_cast<TColor>(GetSysColor(COLOR_BTNSHADOW));
  // The greyed picture's outline: the box of its shadow pixels.
  TRect box(button.Right, button.Bottom, button.Left, button.Top);
  for (int y = button.Top; y < button.Bottom; ++y)
    for (int x = button.Left; x < button.Right; ++x)
      if (BitmapPixel(*picture, x, y) == shadow)
        box = TRect(std::min<int>(box.Left, x), std::min<int>(box.Top, y), std::max<int>(box.Right, x + 1),
                    std::max<int>(box.Bottom, y + 1));
  ASSERT_GE(box.Width(), 12) << "no greyed diskette in the button";
  ASSERT_GE(box.Height(), 12);
  // Inside the outline: the label and the shutter, lighter than the shadow.
  const auto luma = [](TColor c) { return 76 * (c & 0xFF) + 150 * ((c >> 8) & 0xFF) + 29 * ((c >> 16) & 0xFF); };
  int open = 0, outline = 0;
  for (int y = box.Top; y < box.Bottom; ++y)
    for (int x = box.Left; x < box.Right; ++x) {
      const TColor c = BitmapPixel(*picture, x, y);
      if (c == shadow) ++outline;
      else if (luma(c) > luma(shadow)) ++open;
    }
  EXPECT_GE(open, 60) << "a solid square of shadow";
  EXPECT_GE(outline, box.Width() * box.Height() / 3) << "hardly an outline";
  FHost->Hide();
}

// The column buttons are one group: the button of the count shown is the
// only one pressed, after each click and after a click that changes nothing
// (an empty list keeps one column).
TEST_F(VerseListTest, OnlyTheButtonOfTheColumnsShownStaysPressed) {
  TCbxItem* const buttons[3] = {Frame->cmdVL1Column, Frame->cmdVL2Column, Frame->cmdVL3Column};
  const auto pressed = [&] {
    std::vector<int> counts;
    for (int i = 0; i < 3; ++i)
      if (buttons[i]->Checked()) counts.push_back(i + 1);
    return counts;
  };
  EXPECT_EQ(pressed(), std::vector<int>({1}));
  buttons[1]->Click();
  EXPECT_EQ(Frame->Columns(), 1);
  EXPECT_EQ(pressed(), std::vector<int>({1})) << "an empty list";
  Frame->AddVerses({23235, 1, 23146, 31102}, Module);
  FHost->Show();
  for (int columns : {2, 3, 3, 1, 2}) {
    SCOPED_TRACE(columns);
    buttons[columns - 1]->Click();
    EXPECT_EQ(Frame->Columns(), columns);
    EXPECT_EQ(pressed(), std::vector<int>({columns}));
  }
  PumpMessages();
  SaveTestArtifact(*PaintControlToBitmap(FHost.get()), "verse-list-2-columns");
  FHost->Hide();
}

// A frame too low for the whole bar hides its last buttons (print, zoom)
// behind the chevron, never "New" and "Save" at the top.
TEST_F(VerseListTest, ALowFrameHidesTheBarsLastButtonsFirst) {
  TCbCustomToolbar* bar = Frame->tlbxVsList;
  FHost->SetBounds(0, 0, 700, 200);
  FHost->Show();
  ExpectTheLastButtonsGoBehindTheChevron(*bar, 2);
  FHost->Hide();
}

// Every button names itself in a tool tip when the mouse rests on it.
TEST_F(VerseListTest, EveryButtonOfTheBarNamesItselfInATip) {
  TInputLock input;
  TCbCustomToolbar* bar = Frame->tlbxVsList;
  FHost->Show();
  const int pause = Application->HintPause(), shortPause = Application->HintShortPause();
  Application->SetHintPause(1);
  Application->SetHintShortPause(1);
  bar->View()->EnsureLayout();
  for (int i = 0; i < bar->Items()->Count(); ++i) {
    TCbCustomItem* item = bar->Items()->Items(i);
    SCOPED_TRACE(item->Caption());
    TCbItemViewer* viewer = bar->View()->Find(item);
    ASSERT_NE(viewer, nullptr);
    const TRect& r = viewer->BoundsRect;
    // Each button is reached afresh, as after the mouse left the bar: the
    // tip of the button before, or one a test before this left behind,
    // would otherwise be the one the pause runs for.
    Application->CancelHint();
    PumpMessages();
    // The pointer itself rests on the button too: a mouse move the system
    // makes for the pointer where it is (a window shown or hidden under it)
    // would otherwise take the hint to whatever control lies there.
    const TPoint centre((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    const TPoint onScreen = bar->ClientToScreen(centre);
    SetCursorPos(onScreen.X, onScreen.Y);
    PostMouseMove(bar, centre);
    std::string seen;
    const bool shown = PumpUntil([&] {
      THintWindow* tip = Application->HintWindowShown();
      seen = tip ? tip->Text() : std::string();
      return seen == item->Caption();
    }, 5000);
    EXPECT_TRUE(shown) << "the tip said \"" << seen << "\"";
  }
  Application->CancelHint();
  Application->SetHintPause(pause);
  Application->SetHintShortPause(shortPause);
  FHost->Hide();
}

} // namespace
