// Layouts of the main window: the rules of titles and names, a layout saved,
// the window changed and the layout applied giving the same arrangement, the
// menus of saving, replacing, retitling and deleting, the store's failures
// told to the user, and the maximised panes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/lang/CoreLang.h"
#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Units.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/TestSupport.h"
#include "tests/ui/MainWindowTesting.h"
#include "tests/ui/ReaderWindowTesting.h"
#include "tests/ui/NotesStoreHelpers.h"
#include "ui/notes/SubjectStore.h"
#include "commandbars/CbDock.h"
#include "commandbars/CbItem.h"
#include "commandbars/CbToolbar.h"
#include "themes/CbxBars.h"
#include "themes/CbxDockPanel.h"
#include "themes/CbxEditItems.h"
#include "themes/CbxItems.h"
#include "themes/CbxLabelItem.h"
#include "themes/CbxStatusBar.h"
#include "themes/RegisterUnits.h"
#include "controls/XcRollOut.h"
#include "ui/notes/CategoriesPane.h"
#include "ui/mainwindow/Layouts.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "core/settings/Versification.h"
#include "html/HtView.h"
#include "tests/ui/ScreenPicture.h"
#include "ui/search/QuickSearch.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/bibleview/BibleView.h"
#include "ui/notes/NotesPane.h"
#include "ui/notes/SubjectStore.h"
#include "ui/navigation/RefBox.h"
#include "ui/mainwindow/ToolbarsMenu.h"
#include "ui/bibleview/UserFormat.h"
#include "ui/navigation/Bookmarks.h"

namespace {

TEST(LayoutRules, ProposedTitleTakesTheSmallestFreeNumber) {
  struct Case {
    std::vector<std::wstring> captions;
    const wchar_t* expected;
  } cases[] = {
      {{}, L"User layout 1"},
      {{L"User layout 1", L"User layout 3"}, L"User layout 2"},
      {{L"User layout 2", L"User layout 1", L"User layout 3"}, L"User layout 4"},
      {{L"user layout 1"}, L"User layout 1"}, // compared as written
      {{L"My layouts", L"Actions", L"Save current layout"}, L"User layout 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProposedLayoutTitle(L"User layout %d", c.captions), c.expected);
  // A translation that lost its number, or one that cannot be formatted,
  // still gives a title that is free.
  EXPECT_EQ(ProposedLayoutTitle(L"Layout", {L"Layout", L"Layout 1"}), L"Layout 2");
  EXPECT_EQ(ProposedLayoutTitle(L"Layout %s", {}), L"Layout %s 1");
  // A translation in another script.
  const std::wstring layout = L"\u0394\u03B9\u03AC\u03C4\u03B1\u03BE\u03B7";
  EXPECT_EQ(ProposedLayoutTitle(layout + L" %d", {layout + L" 1"}), layout + L" 2");
}

TEST(LayoutRules, TitlesMustBeNonBlankAndNew) {
  // Two Greek titles the system code page would both make "?? ?????".
  const std::vector<std::wstring> titles = {L"Study", L"Reading at night", L"\u1F10\u03BD \u1F00\u03C1\u03C7\u1FC7"};
  struct Case {
    const wchar_t* title;
    TLayoutTitleCheck expected;
  } cases[] = {
      {L"", TLayoutTitleCheck::Blank},           {L"   ", TLayoutTitleCheck::Blank},
      {L"\t", TLayoutTitleCheck::Blank},         {L"Study", TLayoutTitleCheck::Exists},
      {L"study", TLayoutTitleCheck::Accepted},   {L"Study ", TLayoutTitleCheck::Accepted},
      {L"Reading at night", TLayoutTitleCheck::Exists}, {L"Greek \u03B1", TLayoutTitleCheck::Accepted},
      {L"\u1F10\u03BD \u1F00\u03C1\u03C7\u1FC7", TLayoutTitleCheck::Exists},
      {L"\u1F11\u03BD \u1F00\u03C1\u03C7\u1FC7", TLayoutTitleCheck::Accepted},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckLayoutTitle(c.title, titles), c.expected) << WideToUtf8(c.title);
}

TEST(LayoutRules, NewNamesAreDrawnAgainWhileTaken) {
  std::vector<int> draws = {7, 7, 42, 2000000005};
  size_t next = 0;
  const auto random = [&] { return draws.at(next++); };
  EXPECT_EQ(NewUserLayoutName({"__userlayout__7"}, random), "__userlayout__42");
  EXPECT_EQ(next, 3u);
  EXPECT_EQ(NewUserLayoutName({}, random), "__userlayout__5"); // below 2000000000
}

// ---- The main window ------------------------------------------------------------------------

// The predefined layouts the program carries, copied into its folder.
void CopyPredefinedLayouts(const testsupport::TempDir& program,
                           std::initializer_list<const char*> names = {"beginner", "simple", "full", "study"}) {
  for (const char* name : names)
    testsupport::WriteFileBytes(program.File(std::string(name) + ".lyt"),
                                testsupport::ReadFileBytes(testsupport::SourcePath(std::string("resources/layouts/") + name + ".lyt")));
}

class LayoutsWindow : public MainWindowFixture {
protected:
  void Start(const std::string& config = "", bool readOnly = false) {
    StartProgram("theme=none\r\npos.Left=40\r\npos.Top=30\r\npos.Width=900\r\npos.Height=600\r\n" + config);
    OpenStore(readOnly);
    NewForm();
  }
  TLayouts& Layouts() { return *FForm->Layouts; }
  // Saves the arrangement as a user layout of that title, as the menu's edit
  // item does; false when refused.
  bool Save(std::wstring title) {
    bool accept = true;
    Layouts().txtLtSaveAcceptText(Layouts().txtLtSave, title, accept);
    return accept;
  }
  bool Save(const char* title) { return Save(AnsiToWide(title)); }
  TCbxItem* Item(const std::wstring& title) {
    for (TCbxItem* item : Layouts().UserLayoutItems())
      if (TLayouts::UserLayoutTitle(item) == title) return item;
    return nullptr;
  }
  TCbxItem* Item(const char* title) { return Item(AnsiToWide(title)); }
  std::vector<std::wstring> Titles() {
    std::vector<std::wstring> titles;
    for (TCbxItem* item : Layouts().UserLayoutItems()) titles.push_back(TLayouts::UserLayoutTitle(item));
    return titles;
  }
  // A dockable panel of the window docked in dock.
  TCbxDockablePanel* Panel(const char* name, TCbxMultiDock* dock, int width) { return DockedPanel(name, dock, width); }
};

TEST_F(LayoutsWindow, ASavedLayoutAppliedAgainGivesTheSameArrangement) {
  Start();
  TMainReaderForm* form = FForm;
  TCbxDockablePanel* tree = Panel("dckPnlTest", form->mdckLeft, 150);
  form->Show();
  form->SetBounds(60, 50, 820, 560);
  PumpMessages();
  const int treeWidth = tree->Width();
  ASSERT_TRUE(Save("Reading"));
  TCbxItem* item = Item("Reading");
  ASSERT_NE(item, nullptr);
  // The row holds the layout text under the item's name.
  const std::string text = uitest::ConfigRowText(item->Name());
  EXPECT_EQ(uitest::ConfigRowValue(item->Name()), L"Reading");
  EXPECT_NE(text.find("pos.Left=60"), std::string::npos) << text;
  EXPECT_NE(text.find("[tlbx.dckPnlTest]"), std::string::npos) << text;
  EXPECT_NE(text.find("maximized.view=none"), std::string::npos) << text;
  EXPECT_FALSE(FileExists(FProgram.File(TemporaryLayoutFile)));

  // Changed: moved and resized, the panel narrower, dock captions and the
  // main view switched off, the categories pane expanded.
  form->SetBounds(200, 150, 700, 480);
  tree->SetDockedWidth(260);
  form->actShowHideDockCaptions->Execute();
  form->pnlBibleMain->SetVisible(false);
  form->CategoriesPane->ApplyState(140);
  ASSERT_EQ(form->CategoriesPane->State(), 140);
  PumpMessages();
  ASSERT_NE(tree->Width(), treeWidth);

  Layouts().ApplyLayout(item);
  PumpMessages();
  EXPECT_EQ(form->Left(), 60);
  EXPECT_EQ(form->Top(), 50);
  EXPECT_EQ(form->Width(), 820);
  EXPECT_EQ(form->Height(), 560);
  EXPECT_EQ(tree->Width(), treeWidth);
  EXPECT_EQ(tree->Parent(), form->mdckLeft);
  EXPECT_TRUE(form->actShowHideDockCaptions->Checked());
  EXPECT_TRUE(form->pnlBibleMain->Visible());
  EXPECT_EQ(form->CategoriesPane->State(), 0); // collapsed when saved
  EXPECT_EQ(form->CategoriesPane->rolCat->Width(), 18);
  EXPECT_FALSE(Layouts().Applying());
  EXPECT_FALSE(FileExists(FProgram.File(TemporaryLayoutFile)));
  EXPECT_TRUE(Boxes.empty());
}

// A toolbar put on the bottom, left or right toolbar dock lies at that edge
// of the window, outside the panes, and a layout brings it back there.
TEST_F(LayoutsWindow, AToolbarOnAnEdgeDockLiesOutsideThePanesAndALayoutBringsItBack) {
  Start();
  TMainReaderForm* form = FForm;
  Panel("dckPnlTest", form->mdckLeft, 150);
  Panel("dckPnlOther", form->mdckRight, 150);
  Panel("dckPnlLow", form->mdckBottom, 120);
  form->Show();
  form->SetBounds(60, 50, 820, 560);
  PumpMessages();
  const auto right = [](TControl* c) { return c->Left() + c->Width(); };
  const auto bottom = [](TControl* c) { return c->Top() + c->Height(); };
  struct Case {
    TCbxDock* dock;
    const char* title;
  } cases[] = {{form->CbxDock1, "Low"}, {form->CbxDock2, "Left"}, {form->CbxDock3, "Right"}};
  for (const Case& c : cases) {
    form->tlbxApp->SetCurrentDock(c.dock);
    PumpMessages();
    ASSERT_EQ(form->tlbxApp->Parent(), c.dock) << c.title;
    ASSERT_GT(c.dock->Width() * c.dock->Height(), 0) << c.title;
    if (c.dock == form->CbxDock1) {
      EXPECT_EQ(bottom(c.dock), form->stBar->Top()) << c.title;
      EXPECT_LE(bottom(form->mdckBottom), c.dock->Top()) << c.title;
    } else if (c.dock == form->CbxDock2) {
      EXPECT_EQ(c.dock->Left(), 0) << c.title;
      EXPECT_LE(right(c.dock), form->mdckLeft->Left()) << c.title;
    } else {
      EXPECT_EQ(right(c.dock), form->ClientWidth()) << c.title;
      EXPECT_LE(right(form->mdckRight), c.dock->Left()) << c.title;
    }
    // Below the top docks and above the status bar.
    EXPECT_GE(c.dock->Top(), bottom(form->dckTop)) << c.title;
    EXPECT_LE(bottom(c.dock), form->stBar->Top()) << c.title;
    ASSERT_TRUE(Save(c.title));
    form->tlbxApp->SetCurrentDock(form->dckTop);
    PumpMessages();
    ASSERT_EQ(form->tlbxApp->Parent(), form->dckTop) << c.title;
  }
  for (const Case& c : cases) {
    Layouts().ApplyLayout(Item(c.title));
    PumpMessages();
    EXPECT_EQ(form->tlbxApp->Parent(), c.dock) << c.title;
    EXPECT_TRUE(form->tlbxApp->Visible()) << c.title;
  }
  EXPECT_TRUE(Boxes.empty());
}

// A layout that leaves a panel floating gives the main window the
// foreground again, also when a floating frame or another window of the
// program had it: a user layout (which places the window as well) and a
// predefined one (which leaves the window where it is, and the panel it
// does not name floating).
TEST_F(LayoutsWindow, ALayoutWithAFloatingPanelBringsTheMainWindowBackToTheFront) {
  TInputLock input; // the foreground is the desktop's
  Start();
  CopyPredefinedLayouts(FProgram, {"simple"});
  TMainReaderForm* form = FForm;
  TCbxDockablePanel* panel = Panel("dckPnlTest", form->mdckLeft, 150);
  form->Show();
  form->SetBounds(60, 50, 820, 560);
  PumpMessages();
  panel->SetFloating(true);
  PumpMessages();
  ASSERT_TRUE(panel->IsFloating());
  ASSERT_TRUE(Save("Floating"));
  auto* other = new TForm(form);
  other->SetBounds(500, 400, 120, 90);
  const struct {
    const char* how;
    std::function<HWND()> arrange; // the window that has the foreground
    std::function<void()> apply;
  } cases[] = {
      {"a user layout, the floating frame in front", [&] { return panel->FloatFrame()->Handle(); },
       [&] { Layouts().ApplyLayout(Item("Floating")); }},
      {"a predefined layout, another window in front",
       [&] {
         other->Show();
         return other->Handle();
       },
       [&] { Layouts().actLtSimple->Execute(); }},
  };
  for (const auto& c : cases) {
    // The user was working in that window.
    ASSERT_NE(panel->FloatFrame(), nullptr) << c.how;
    const HWND had = c.arrange();
    SetForegroundWindow(had);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == had; })) << c.how;

    c.apply();
    PumpMessages();
    ASSERT_TRUE(panel->IsFloating()) << c.how;
    char title[100] = "";
    const bool front = PumpUntil([&] { return GetForegroundWindow() == form->Handle(); }, 1000);
    GetWindowTextA(GetForegroundWindow(), title, sizeof title);
    EXPECT_TRUE(front) << c.how << ": the foreground is \"" << title << "\"";
    other->Hide();
    PumpMessages();
  }
  EXPECT_TRUE(Boxes.empty());
}

// The View menu's "Toolbars" holds a toggle per toolbar; a right press on a
// dock or a toolbar pops the same toggles up just below the pointer.
TEST_F(LayoutsWindow, TheToolbarTogglesShowAndHideTheBarsAndPopUpOnARightPress) {
  Start();
  TMainReaderForm* form = FForm;
  form->Show();
  PumpMessages();
  auto* menu = dynamic_cast<TToolbarsMenu*>(form->FindComponent("ToolbarsMenu"));
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->cmdViewToolbars->Parent(), form->mnuView);
  std::vector<std::pair<TPopupMenu*, TPoint>> shown;
  menu->PopupMenu = [&](TPopupMenu* popup, TPoint at) { shown.emplace_back(popup, at); };

  TControl* fmt = form->UserFormatting->tlbxFmt;
  std::vector<TControl*> bars = {form->tlbxApp, form->RefBox->tlbxVerseRef, fmt, form->Bookmarks->tlbxBkm};
  ASSERT_EQ(menu->cmdViewToolbars->Count(), static_cast<int>(bars.size()));
  for (int i = 0; i < menu->cmdViewToolbars->Count(); ++i) {
    auto* toggle = dynamic_cast<TCbxVisibilityToggleItem*>(menu->cmdViewToolbars->Items(i));
    ASSERT_NE(toggle, nullptr) << i;
    EXPECT_EQ(toggle->Control(), bars[static_cast<size_t>(i)]) << i;
    EXPECT_FALSE(toggle->Caption().empty()) << i;
  }
  // The formatting bar's toggle hides it and shows it again; its tick follows.
  auto* fmtToggle = dynamic_cast<TCbxVisibilityToggleItem*>(menu->cmdViewToolbars->Items(2));
  ASSERT_TRUE(fmt->Visible());
  fmtToggle->Click();
  EXPECT_FALSE(fmt->Visible());
  fmtToggle->InitiateAction();
  EXPECT_FALSE(fmtToggle->Checked());
  fmtToggle->Click();
  EXPECT_TRUE(fmt->Visible());
  fmtToggle->InitiateAction();
  EXPECT_TRUE(fmtToggle->Checked());

  // A left press is no call for it.
  menu->dckTopMouseDown(form->dckTop, mbLeft, {}, 2, 2);
  EXPECT_TRUE(shown.empty());
  // Right presses as the system delivers them to each window.
  for (TWinControl* target : {static_cast<TWinControl*>(form->dckTop), static_cast<TWinControl*>(form->tlbxApp),
                              static_cast<TWinControl*>(form->tlbxMainMenu),
                              static_cast<TWinControl*>(form->RefBox->tlbxVerseRef)}) {
    shown.clear();
    const TPoint pointer = Mouse->CursorPos();
    SendMessageW(target->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(2, 2));
    SendMessageW(target->Handle(), WM_RBUTTONUP, 0, MAKELPARAM(2, 2));
    ASSERT_EQ(shown.size(), 1u) << target->Name();
    auto* popup = dynamic_cast<TCbPopupMenu*>(shown[0].first);
    ASSERT_NE(popup, nullptr) << target->Name();
    EXPECT_EQ(popup->LinkSubitems(), menu->cmdViewToolbars) << target->Name();
    EXPECT_EQ(shown[0].second.X, pointer.X) << target->Name();
    EXPECT_EQ(shown[0].second.Y, pointer.Y + 5) << target->Name();
  }
  EXPECT_TRUE(Boxes.empty());
}

// The predefined layouts as the program carries them, each checked against
// what it is meant to arrange.
TEST_F(LayoutsWindow, EachPredefinedLayoutArrangesTheWindowAndLeavesItsPlaceAlone) {
  Start();
  CopyPredefinedLayouts(FProgram);
  TMainReaderForm* form = FForm;
  form->Show();
  form->SetBounds(60, 50, 820, 560);
  PumpMessages();
  const auto panel = [&](const char* name) { return dynamic_cast<TCbxDockablePanel*>(form->FindComponent(name)); };
  const auto extraViews = [&] {
    std::vector<std::string> names;
    for (TfmBibleView* view : form->Views())
      if (view != form->MainView) names.push_back(view->Name() + "@" + view->Parent()->Parent()->Name());
    return names;
  };
  struct Case {
    TAction* action;
    std::vector<std::string> views; // extra views and the dock of their panel
    const char* active;
    bool captions;
    bool notesShown;
    const char* notesDock;
    const char* searchDock;
    bool treeShown;
    bool formatting;
    int categories;
    const char* appDock;
  } cases[] = {
      {Layouts().actLtStudy,
       {"_bible_view_3@mdckTop", "_bible_view_4@mdckTop", "_bible_view_5@mdckTop"},
       "_bible_view_4", false, true, "mdckRight", "mdckLeft", false, false, 93, "dckTop"},
      {Layouts().actLtBeginner, {}, "MainBibleView", false, false, "mdckBottom", "mdckLeft", true, false, 0, "CbxDock1"},
      {Layouts().actLtFull, {"_bible_view_2@mdckBottom"}, "MainBibleView", true, true, "mdckBottom", "mdckRight",
       true, true, 0, "dckTop"},
      {Layouts().actLtSimple, {}, "MainBibleView", false, true, "mdckBottom", "mdckBottom", true, false, 0, "dckTop"},
  };
  for (const Case& c : cases) {
    const std::string name = c.action->Caption();
    c.action->Execute();
    PumpMessages();
    EXPECT_EQ(extraViews(), c.views) << name;
    ASSERT_NE(form->ActiveView(), nullptr) << name;
    EXPECT_EQ(form->ActiveView()->Name(), c.active) << name;
    EXPECT_EQ(form->actShowHideDockCaptions->Checked(), c.captions) << name;
    EXPECT_EQ(panel("dckpnlNotes")->Visible(), c.notesShown) << name;
    EXPECT_EQ(panel("dckpnlNotes")->Parent()->Name(), c.notesDock) << name;
    EXPECT_EQ(panel("dckPnlSearch")->Parent()->Name(), c.searchDock) << name;
    EXPECT_EQ(panel("dckPnlBibleTree")->Visible(), c.treeShown) << name;
    EXPECT_EQ(form->FindComponent("tlbxFmt") && static_cast<TControl*>(form->FindComponent("tlbxFmt"))->Visible(),
              c.formatting)
        << name;
    EXPECT_EQ(form->CategoriesPane->State(), c.categories) << name;
    // Every one shows the application bar, the menu bar and the verses' notes bar.
    EXPECT_TRUE(form->tlbxApp->Visible()) << name;
    ASSERT_NE(form->tlbxApp->Parent(), nullptr) << name;
    EXPECT_EQ(form->tlbxApp->Parent()->Name(), c.appDock) << name;
    EXPECT_TRUE(form->NotesPane->tlbxNotes->Visible()) << name;
    EXPECT_FALSE(form->NotesPane->tlbxSubjects->Visible()) << name;
    EXPECT_TRUE(form->MainView->Parent()->Visible()) << name;
    // The window stays where the user put it.
    EXPECT_EQ(form->Left(), 60) << name;
    EXPECT_EQ(form->Top(), 50) << name;
    EXPECT_EQ(form->Width(), 820) << name;
    EXPECT_EQ(form->Height(), 560) << name;
    EXPECT_FALSE(Layouts().Applying()) << name;
    EXPECT_TRUE(Boxes.empty()) << name;
  }

  // A layout file that cannot be found nor written from the program says so
  // and changes nothing.
  DeleteFile(FProgram.File("study.lyt"));
  Layouts().actLtStudy->Execute();
  EXPECT_EQ(Boxes, std::vector<std::string>{
                       "Failed to extract layout file. This is an internal error that should not happen, please report it"});
  EXPECT_TRUE(extraViews().empty());
  EXPECT_FALSE(Layouts().Applying());

  // The menu offers them unless the settings hide them; the bar's Layout button opens the same menu.
  Layouts().cmdLayoutPopup(Layouts().cmdLayout, false);
  EXPECT_TRUE(Layouts().lblLtDefault->Visible());
  EXPECT_TRUE(Layouts().actLtBeginner->Visible());
  ConfigIni()->WriteBool("general", "hide.predefined.layouts", true);
  Layouts().cmdLayoutPopup(Layouts().cmdLayout, false);
  EXPECT_FALSE(Layouts().lblLtDefault->Visible());
  EXPECT_FALSE(Layouts().sepLtDefault->Visible());
  for (TAction* a : {Layouts().actLtBeginner, Layouts().actLtSimple, Layouts().actLtFull, Layouts().actLtStudy})
    EXPECT_FALSE(a->Visible()) << a->Name();
  auto* layoutButton = dynamic_cast<TCbCustomItem*>(form->FindComponent("cmdLayout"));
  ASSERT_NE(layoutButton, nullptr);
  EXPECT_EQ(layoutButton->LinkSubitems(), Layouts().cmdLayout);
}

// A layout may call the bookmarks' dock "cbxdckBkm" as well as "dckBkm",
// the name the program writes: the bar goes there by either name.
TEST_F(LayoutsWindow, TheBookmarksBarFindsItsDockByEitherName) {
  Start();
  TMainReaderForm* form = FForm;
  form->Show();
  PumpMessages();
  auto* bar = dynamic_cast<TCbCustomToolbar*>(form->FindComponent("tlbxBkm"));
  ASSERT_NE(bar, nullptr);
  const std::string simple = testsupport::ReadFileBytes(testsupport::SourcePath("resources/layouts/simple.lyt"));
  ASSERT_NE(simple.find("DockedTo=dckBkm"), std::string::npos);
  for (const char* name : {"dckBkm", "cbxdckBkm", "CbxDckBkm"}) {
    std::string text = simple;
    text.replace(text.find("DockedTo=dckBkm"), 15, std::string("DockedTo=") + name);
    testsupport::WriteFileBytes(FProgram.File("simple.lyt"), text);
    bar->SetCurrentDock(form->dckTop);
    PumpMessages();
    ASSERT_EQ(bar->Parent(), form->dckTop) << name;
    Layouts().actLtSimple->Execute();
    PumpMessages();
    EXPECT_EQ(bar->Parent(), form->dckBkm) << name;
    EXPECT_TRUE(bar->Visible()) << name;
  }
  EXPECT_TRUE(Boxes.empty());
}

// A layout text is applied within bounds: the extra views it names (every
// one of them, however many), and a categories width no screen exceeds.
TEST_F(LayoutsWindow, AHostileLayoutMakesAtMostItsViewsAndABoundedCategoriesWidth) {
  Start();
  FForm->Show();
  PumpMessages();
  const struct {
    int views;
    const char* categories;
    size_t made;
    int width;
  } cases[] = {
      {3, "120", 3, 120},
      {20, "0", 20, 0},
      {0, "2147483647", 0, 10000},
      {0, "-5", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.categories);
    std::string text = "[general]\r\ncategories.state=" + std::string(c.categories) + "\r\n";
    for (int n = 1; n <= c.views; ++n) text += "[tlbx._bible_view_dock_" + std::to_string(n + 1) + "]\r\nVisible=1\r\n";
    // As a predefined layout of the program's folder, applied from its menu item.
    testsupport::WriteFileBytes(FProgram.File("beginner.lyt"), text);
    Layouts().actLtBeginner->Execute();
    PumpMessages();
    EXPECT_EQ(c.made + 1, FForm->Views().size());
    EXPECT_EQ(c.width, FForm->CategoriesPane->State());
  }
}

// Each predefined layout in a large window: the verse box stands in the
// menu's row as the layout places it (not in a row of its own); the search
// box, in panes as narrow as 119 pixels, shows the whole of its hint; the
// extra views' scroll bars are painted as the main view's are.
TEST_F(LayoutsWindow, PredefinedLayoutsKeepTheVerseBoxInTheMenusRowAndRoomInTheSearchBox) {
  Start();
  CopyPredefinedLayouts(FProgram);
  TMainReaderForm* form = FForm;
  form->Show();
  form->SetBounds(0, 0, 1260, 980);
  PumpMessages();
  auto* verseBar = dynamic_cast<TControl*>(form->FindComponent("tlbxVerseRef"));
  ASSERT_NE(verseBar, nullptr);
  TWinControl* box = form->QuickSearch->txtQuickSearch;
  // The hint's width in the box's font, measured apart from the box.
  const auto textWidth = [](TWinControl* control, const std::string& text) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, control->Font()->Handle());
    SIZE size{};
    const std::wstring wide = Utf8ToWide(text);
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return static_cast<int>(size.cx);
  };
  // The colour the system paints a view's scroll-bar track with.
  const auto trackColour = [](TfmBibleView* view) {
    HWND bar = view->html->VerticalBar()->Handle();
    HDC dc = GetDC(bar);
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(bar), WM_CTLCOLORSCROLLBAR, reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(bar)));
    ReleaseDC(bar, dc);
    LOGBRUSH logBrush{};
    if (!brush || !GetObjectW(brush, sizeof logBrush, &logBrush)) return COLORREF(0xFFFFFFFF);
    return logBrush.lbColor;
  };
  const COLORREF mainTrack = trackColour(form->MainView);
  ASSERT_NE(mainTrack, COLORREF(0xFFFFFFFF));
  for (TAction* action : {Layouts().actLtBeginner, Layouts().actLtSimple, Layouts().actLtFull, Layouts().actLtStudy}) {
    const std::string name = action->Caption();
    action->Execute();
    PumpMessages();
    EXPECT_TRUE(verseBar->Visible()) << name;
    EXPECT_EQ(verseBar->Top(), form->tlbxMainMenu->Top())
        << name << ": the verse box is in a row of its own, " << verseBar->Top() << " pixels down";
    EXPECT_GE(verseBar->Left(), form->tlbxMainMenu->Left() + form->tlbxMainMenu->Width()) << name;
    const int hint = textWidth(box, "Quick search (F3)");
    EXPECT_GE(box->ClientWidth(), hint + 4)
        << name << ": the search box is " << box->ClientWidth() << " wide in a pane "
        << form->QuickSearch->dckPnlSearch->Width() << " wide; its hint needs " << hint;
    // Its buttons lie in the pane, clear of the box.
    for (TControl* button : std::initializer_list<TControl*>{form->QuickSearch->cmdFilterSearch, form->QuickSearch->cmdSearch,
                                                             form->QuickSearch->cmdQuickSearchClose}) {
      EXPECT_TRUE(button->Left() >= box->Left() + box->Width() || button->Top() >= box->Top() + box->Height())
          << name << ": " << button->Name() << " covers the box";
      EXPECT_LE(button->Left() + button->Width(), form->QuickSearch->tlbxSearch->Width()) << name << " " << button->Name();
    }
    for (TfmBibleView* view : form->Views()) {
      if (view == form->MainView) continue;
      EXPECT_EQ(trackColour(view), mainTrack) << name << ": " << view->Name();
    }
    SaveTestArtifact(*ScreenPictureOf(form), "layout-" + name);
  }
}

TEST_F(LayoutsWindow, SavingWhileAPaneIsMaximisedStoresItAndTheRestoredSizes) {
  Start();
  TMainReaderForm* form = FForm;
  TCbxDockablePanel* search = Panel("dckPnlTest", form->mdckRight, 170);
  form->Show();
  PumpMessages();
  const int width = search->Width();
  form->actMaximizeBibleView->Execute();
  ASSERT_FALSE(search->Visible());
  ASSERT_TRUE(Save("Wide"));
  // Still maximised afterwards; the stored panel is the restored one.
  EXPECT_TRUE(form->actMaximizeBibleView->Checked());
  EXPECT_FALSE(search->Visible());
  const std::string text = uitest::ConfigRowText(Item("Wide")->Name());
  EXPECT_NE(text.find("maximized.view=mbv"), std::string::npos) << text;
  EXPECT_NE(text.find("DPDockedWidth=" + std::to_string(search->DockedWidth())), std::string::npos) << text;
  EXPECT_NE(text.find("Visible=1"), std::string::npos) << text;

  form->actMaximizeBibleView->Execute(); // restored by the user
  ASSERT_TRUE(search->Visible());
  Layouts().ApplyLayout(Item("Wide"));
  EXPECT_TRUE(form->actMaximizeBibleView->Checked());
  EXPECT_FALSE(search->Visible());
  form->actMaximizeBibleView->Execute();
  EXPECT_TRUE(search->Visible());
  PumpMessages();
  EXPECT_EQ(search->Width(), width);
}

TEST_F(LayoutsWindow, SaveMenuProposesAFreeTitleReplacesAndStopsAtTheLimit) {
  Start("max.user.layouts=3\r\n");
  TLayouts& l = Layouts();
  l.cmdSaveCurrentLayoutPopup(l.cmdSaveCurrentLayout, false);
  EXPECT_EQ(l.actLtSaveAs->Hint(), "User layout 1");
  EXPECT_EQ(l.actLtSaveAs->Caption(), "as: 'User layout 1'");
  ASSERT_TRUE(Save("User layout 1"));
  ASSERT_TRUE(Save("User layout 3"));
  l.cmdSaveCurrentLayoutPopup(l.cmdSaveCurrentLayout, false);
  EXPECT_EQ(l.actLtSaveAs->Hint(), "User layout 2");
  // Running the proposal saves under it.
  l.actLtSaveAs->Execute();
  EXPECT_EQ(Titles(), (std::vector<std::wstring>{L"User layout 2", L"User layout 3", L"User layout 1"}));

  // At the limit the new title is refused, replacing still works.
  l.cmdSaveCurrentLayoutPopup(l.cmdSaveCurrentLayout, false);
  EXPECT_FALSE(l.txtLtSave->Enabled());
  EXPECT_FALSE(l.actLtSaveAs->Enabled());
  ASSERT_EQ(l.cmdSaveCurrentLayout->Count(), 4 + 3);
  TCbCustomItem* replace = l.cmdSaveCurrentLayout->Items(4 + 1); // 'User layout 3'
  EXPECT_EQ(replace->Caption(), "'User layout 3'");
  const std::string name = Item("User layout 3")->Name();
  FForm->SetBounds(111, 99, 700, 500);
  replace->Click();
  EXPECT_EQ(Titles().size(), 3u);
  EXPECT_EQ(Item("User layout 3")->Name(), name); // same item, same row
  EXPECT_NE(uitest::ConfigRowText(name).find("pos.Left=111"), std::string::npos);

  // Blank titles are refused with a warning.
  EXPECT_FALSE(Save("   "));
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0], LangMessage("rc_lyt_no_empty"));
  EXPECT_EQ(BoxFlags[0] & MB_ICONMASK, UINT(MB_ICONWARNING));
  EXPECT_EQ(Titles().size(), 3u);
}

// The menu shows a predefined layout with a picture of its own, and a
// user's layout with another.
TEST_F(LayoutsWindow, TheLayoutMenuShowsPicturesOfPredefinedAndUserLayouts) {
  Start();
  TLayouts& l = Layouts();
  ASSERT_TRUE(Save("Mine"));
  TCustomImageList* images = l.cmdLayout->SubMenuImages();
  ASSERT_NE(images, nullptr);
  int predefined = 0;
  for (int i = 0; i < l.cmdLayout->Count(); ++i) {
    TCbCustomItem* item = l.cmdLayout->Items(i);
    SCOPED_TRACE(item->Caption());
    const bool isPredefined = item->Action() == l.actLtBeginner || item->Action() == l.actLtSimple ||
                              item->Action() == l.actLtFull || item->Action() == l.actLtStudy;
    predefined += isPredefined ? 1 : 0;
    if (isPredefined) {
      EXPECT_EQ(item->ImageIndex(), 15);
    } else if (item->Caption() == "Mine") {
      EXPECT_EQ(item->ImageIndex(), 14);
    }
  }
  EXPECT_EQ(predefined, 4);
  ASSERT_GT(images->Count(), 15);
  // Two pictures, neither of them blank.
  std::set<std::vector<TColor>> drawn{std::vector<TColor>(images->Width() * images->Height(), clWhite)};
  for (int i : {14, 15}) EXPECT_TRUE(drawn.insert(testsupport::ImageListPixels(*images, i)).second) << "image " << i;
}

TEST_F(LayoutsWindow, RetitleAndDeleteKeepTheStoreAndTheMenuInStep) {
  Start();
  TLayouts& l = Layouts();
  l.cmdLayoutPopup(l.cmdLayout, false);
  EXPECT_FALSE(l.cmdRenameLayout->Visible()); // nothing to rename yet
  ASSERT_TRUE(Save("Alpha"));
  ASSERT_TRUE(Save("Beta"));
  l.cmdLayoutPopup(l.cmdLayout, false);
  EXPECT_TRUE(l.cmdRenameLayout->Visible());
  EXPECT_TRUE(l.lblLtUser->Visible());
  l.cmdRenameLayoutPopup(l.cmdRenameLayout, false);
  ASSERT_EQ(l.cmdRenameLayout->Count(), 2);
  auto* edit = dynamic_cast<TCbxEditItem*>(l.cmdRenameLayout->Items(1)); // Alpha (menu order: newest first)
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->Text(), "Alpha");
  EXPECT_EQ(edit->EditCaptionW(), std::wstring(L"\u00BB ")); // the guillemet, whatever the code page
  const std::string alpha = Item("Alpha")->Name();
  struct Case {
    const char* title;
    bool accepted;
    const char* box; // message key, "" for none
  } cases[] = {
      {"  ", false, "rc_lyt_no_empty"},
      {"Alpha", false, "rc_lyt_rename_exists"}, // its own title
      {"Beta", false, "rc_lyt_rename_exists"},
      {"Gamma \xCE\xB3", true, ""},
  };
  for (const Case& c : cases) {
    Boxes.clear();
    std::wstring text = Utf8ToWide(c.title);
    bool accept = true;
    l.RenameUserLayout(edit, text, accept);
    EXPECT_EQ(accept, c.accepted) << c.title;
    EXPECT_EQ(Boxes.empty() ? std::string() : Boxes[0], *c.box ? LangMessage(c.box) : std::string()) << c.title;
  }
  EXPECT_EQ(uitest::ConfigRowValue(alpha), L"Gamma \u03B3");
  EXPECT_EQ(Item(L"Gamma \u03B3")->Name(), alpha);

  l.cmdDeleteLayoutPopup(l.cmdDeleteLayout, false);
  ASSERT_EQ(l.cmdDeleteLayout->Count(), 2);
  TCbCustomItem* remove = l.cmdDeleteLayout->Items(1);
  EXPECT_EQ(remove->CaptionW(), L"'Gamma \u03B3'");
  Answer = IDNO;
  remove->Click();
  EXPECT_EQ(Titles().size(), 2u);
  EXPECT_EQ(BoxFlags.back() & MB_DEFMASK, UINT(MB_DEFBUTTON2));
  Answer = IDYES;
  l.cmdDeleteLayoutPopup(l.cmdDeleteLayout, false);
  l.cmdDeleteLayout->Items(1)->Click();
  EXPECT_EQ(Titles(), std::vector<std::wstring>{L"Beta"});
  EXPECT_EQ(uitest::ConfigRowValue(alpha), L"");

  // The menu at the next start lists what the store holds.
  delete FForm;
  FForm = new TMainReaderForm(nullptr);
  EXPECT_EQ(Titles(), std::vector<std::wstring>{L"Beta"});
}

// A title typed into the menu's edits is kept as typed: letters outside the
// system code page, and an "&" that the menu shows as an "&". Saved,
// renamed, and again after a restart.
TEST_F(LayoutsWindow, ATitleIsKeptAsTypedThroughSaveRenameAndRestart) {
  Start();
  TLayouts& l = Layouts();
  const std::wstring saved = L"Studium \u2013 \u03BC\u03B5\u03BB\u03AD\u03C4\u03B7";
  const std::wstring renamed = L"\u1F10\u03BD a<b & c>d \u05D1\u05BC\u05B0";
  // The caption by hand: each "&" doubled.
  const std::wstring renamedCaption = L"\u1F10\u03BD a<b && c>d \u05D1\u05BC\u05B0";
  std::wstring typed = saved;
  ASSERT_TRUE(l.txtLtSave->DoAcceptText(typed));
  ASSERT_EQ(Titles(), std::vector<std::wstring>{saved});
  TCbxItem* item = l.UserLayoutItems()[0];
  EXPECT_EQ(item->CaptionW(), saved);
  EXPECT_EQ(uitest::ConfigRowValue(item->Name()), saved);
  l.cmdRenameLayoutPopup(l.cmdRenameLayout, false);
  auto* edit = dynamic_cast<TCbxEditItem*>(l.cmdRenameLayout->Items(0));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->TextW(), saved);
  typed = renamed;
  ASSERT_TRUE(edit->DoAcceptText(typed));
  EXPECT_EQ(Titles(), std::vector<std::wstring>{renamed});
  EXPECT_EQ(item->CaptionW(), renamedCaption);
  EXPECT_EQ(uitest::ConfigRowValue(item->Name()), renamed);
  // Saving again under the title replaces the layout.
  typed = renamed;
  ASSERT_TRUE(l.txtLtSave->DoAcceptText(typed));
  EXPECT_EQ(l.UserLayoutItems().size(), 1u);
  l.cmdSaveCurrentLayoutPopup(l.cmdSaveCurrentLayout, false);
  ASSERT_EQ(l.cmdSaveCurrentLayout->Count(), 5);
  EXPECT_EQ(l.cmdSaveCurrentLayout->Items(4)->CaptionW(), L"'" + renamedCaption + L"'");
  EXPECT_EQ(l.cmdSaveCurrentLayout->Items(4)->HintW(), renamed);
  l.cmdDeleteLayoutPopup(l.cmdDeleteLayout, false);
  ASSERT_EQ(l.cmdDeleteLayout->Count(), 1);
  EXPECT_EQ(l.cmdDeleteLayout->Items(0)->CaptionW(), L"'" + renamedCaption + L"'");
  // The question names it whole.
  Answer = IDNO;
  l.cmdDeleteLayout->Items(0)->Click();
  ASSERT_FALSE(Boxes.empty());
  EXPECT_NE(Boxes.back().find(WideToUtf8(renamed)), std::string::npos);

  delete FForm;
  FForm = new TMainReaderForm(nullptr);
  EXPECT_EQ(Titles(), std::vector<std::wstring>{renamed});
  EXPECT_EQ(Layouts().UserLayoutItems()[0]->CaptionW(), renamedCaption);
}

TEST_F(LayoutsWindow, AFailedApplyClearsTheApplyingFlagAndAReadOnlyStoreIsTold) {
  Start();
  ASSERT_TRUE(Save("Kept"));
  // The temporary file cannot be made: a folder stands in its place.
  ASSERT_TRUE(CreateDir(FProgram.File(TemporaryLayoutFile)));
  // The reader is told which file, and the program goes on.
  TakeFileProblems();
  Layouts().ApplyLayout(Item("Kept"));
  const std::vector<std::string> told = TakeFileProblems();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find(std::string(TemporaryLayoutFile) + "\" cannot be written"), std::string::npos) << told[0];
  EXPECT_FALSE(Layouts().Applying());
  EXPECT_EQ(Screen->Cursor(), crDefault);
  RemoveDir(FProgram.File(TemporaryLayoutFile));
  Layouts().ApplyLayout(Item("Kept"));
  EXPECT_FALSE(Layouts().Applying());
}

TEST_F(LayoutsWindow, AReadOnlyStoreKeepsNoLayoutAndSaysSo) {
  Start("", true);
  EXPECT_FALSE(Save("Lost?"));
  EXPECT_TRUE(Titles().empty()); // the menu offers no layout the store did not keep
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0], LangMessage("rc_msg_generic_failRO"));
}

// ---- Maximised panes ------------------------------------------------------------------------

TEST_F(LayoutsWindow, MaximisingHidesThePanelsAndRestoringShowsThemAgain) {
  Start();
  TMainReaderForm* form = FForm;
  TCbxDockablePanel* left = Panel("dckPnlLeftTest", form->mdckLeft, 120);
  TCbxDockablePanel* hidden = Panel("dckPnlHiddenTest", form->mdckRight, 120);
  hidden->SetVisible(false);
  // The notes pane: its content panel inside its dockable panel.
  TCbxDockablePanel* notes = form->NotesPane->dckpnlNotes;
  TPanel* content = form->NotesPane->pnlNotes;
  ASSERT_EQ(content->Parent(), notes);
  form->Show();

  form->actMaximizeBibleView->Execute(); // F7
  EXPECT_EQ(form->MaximizedPanes->MaximizedView(), "mbv");
  EXPECT_FALSE(left->Visible());
  EXPECT_FALSE(notes->Visible());
  EXPECT_TRUE(form->pnlBibleMain->Visible());
  form->actMaximizeBibleView->Execute();
  EXPECT_TRUE(left->Visible());
  EXPECT_TRUE(notes->Visible());
  EXPECT_FALSE(hidden->Visible()); // hidden before: stays hidden

  form->actMaximizeNotes->Execute(); // F8
  EXPECT_EQ(form->MaximizedPanes->MaximizedView(), "notes");
  EXPECT_EQ(content->Parent(), form);
  EXPECT_FALSE(form->pnlBibleMain->Visible());
  EXPECT_FALSE(left->Visible());
  // F7 now restores the notes pane and maximises the main view.
  form->actMaximizeBibleView->Execute();
  EXPECT_EQ(form->MaximizedPanes->MaximizedView(), "mbv");
  EXPECT_EQ(content->Parent(), notes);
  EXPECT_TRUE(form->pnlBibleMain->Visible());
  EXPECT_FALSE(notes->Visible());
  form->actMaximizeNotes->Execute();
  EXPECT_EQ(form->MaximizedPanes->MaximizedView(), "notes");
  EXPECT_EQ(content->Parent(), form);

  // Closing writes the maximised pane, and the next start maximises it again.
  bool canClose = false;
  form->FormCloseQuery(form, canClose);
  EXPECT_EQ(ConfigIni()->ReadString("general", "maximized.view", ""), "notes");
  EXPECT_EQ(content->Parent(), notes); // the panels were saved restored
  EXPECT_TRUE(left->Visible());
}

TEST_F(LayoutsWindow, TheStoredMaximisedPaneIsRestoredWhenTheWindowShows) {
  Start("maximized.view=mbv\r\n");
  TCbxDockablePanel* left = Panel("dckPnlLeftTest", FForm->mdckLeft, 120);
  FForm->Show();
  EXPECT_TRUE(FForm->actMaximizeBibleView->Checked());
  EXPECT_FALSE(left->Visible());
}

// Study and then Simple: the view Study made active is gone, and the notes
// pane, the status bar and the title follow the main view that is active now.
class LayoutsWithText : public TReaderWindowTest {
protected:
  // The window over a module and the notes, with those predefined layouts
  // in the program's folder.
  TMainReaderForm* StartWithLayouts(std::initializer_list<const char*> layouts) {
    Start("");
    WithModule();
    OpenNotes();
    NewForm();
    CopyPredefinedLayouts(FProgram, layouts);
    return FForm;
  }
};

TEST_F(LayoutsWithText, AfterALayoutTheNotesPaneFollowsTheActiveViewNotAClosedOne) {
  TMainReaderForm* form = StartWithLayouts({"simple", "study"});
  form->Show();
  PumpMessages();
  FForm->Layouts->actLtStudy->Execute();
  PumpMessages();
  ASSERT_NE(form->ActiveView(), form->MainView);
  form->MainView->ShowVerseIndex(26137); // John 1:14
  form->ActiveView()->ShowVerseIndex(5);  // Genesis 1:5
  PumpMessages();
  FForm->Layouts->actLtSimple->Execute();
  PumpMessages();
  ASSERT_EQ(form->ActiveView(), form->MainView);
  EXPECT_EQ(form->NotesPane->NotesVerse(), 26137) << "the notes pane stayed on the closed view's verse";
  EXPECT_NE(form->stBar->Panels()->Items(2)->Caption().find(GlobalUtils::FormatVerseRef(26137, 3, 0)), std::string::npos)
      << form->stBar->Panels()->Items(2)->Caption();
}

// After each layout the window speaks of the view the layout made active:
// the status bar names it and shows its place, the notes pane and the
// window's current verse are its, and its title stands where a view's title
// goes (an extra view's on its panel, the main view's in the window's
// caption, which an extra view leaves to the main view). The hint line,
// which named a view under the mouse, names the active view once the layout
// has closed that one.
TEST_F(LayoutsWithText, AfterALayoutTheWindowSpeaksOfTheViewItMadeActive) {
  TMainReaderForm* form = StartWithLayouts({"simple", "study", "full"});
  form->Show();
  PumpMessages();
  form->MainView->ShowVerseIndex(26137); // John 1:14
  PumpMessages();
  SetCursorPos(0, 0); // the hint line hears of the mouse from the test alone
  const auto panel = [&](int i) { return form->stBar->Panels()->Items(i)->Caption(); };
  const std::string mainTitle = GlobalUtils::FormatVerseRef(26137, 1, 0) + "-" + form->MainView->ActiveVolume()->ShortTitle;
  struct Case {
    TAction* layout;
    const char* active;
    const char* named; // in the status bar
  } cases[] = {
      {form->Layouts->actLtStudy, "_bible_view_4", "Bible view 4"},
      {form->Layouts->actLtSimple, "MainBibleView", "Main view"},
      {form->Layouts->actLtFull, "MainBibleView", "Main view"},
      {form->Layouts->actLtStudy, "_bible_view_4", "Bible view 4"},
  };
  for (const Case& c : cases) {
    const std::string layout = c.layout->Caption();
    // The mouse has lately been over an extra view: the hint line names it.
    for (TfmBibleView* view : form->Views())
      if (view != form->MainView) {
        PostMouseMove(view->html, TPoint{30, 30});
        PumpMessages();
        ASSERT_EQ(panel(0), view->Hint()) << layout;
      }
    c.layout->Execute();
    PumpMessages();
    TfmBibleView* active = form->ActiveView();
    ASSERT_NE(active, nullptr) << layout;
    ASSERT_EQ(active->Name(), c.active) << layout;
    const int verse = active->CurrentRef().Verse;
    ASSERT_GT(verse, 0) << layout;
    const std::string short3 = GlobalUtils::FormatVerseRef(verse, 3, 0) + "-" + active->ActiveVolume()->ShortTitle;
    const std::string title = GlobalUtils::FormatVerseRef(verse, 1, 0) + "-" + active->ActiveVolume()->ShortTitle;
    EXPECT_EQ(panel(1), std::string("Active: [") + c.named + "]") << layout;
    EXPECT_EQ(panel(2), short3) << layout;
    EXPECT_EQ(form->NotesPane->NotesVerse(), verse) << layout;
    TVsRef current;
    form->GetCurrentVerseRef(current);
    EXPECT_EQ(current.Verse, verse) << layout;
    if (active == form->MainView) {
      EXPECT_EQ(form->Caption(), title) << layout;
    } else {
      EXPECT_EQ(dynamic_cast<TCbxDockablePanel*>(active->Parent())->Text().rfind(title + " [" + c.named + "]", 0), 0u)
          << layout << ": " << dynamic_cast<TCbxDockablePanel*>(active->Parent())->Text();
      EXPECT_EQ(form->Caption(), mainTitle) << layout;
    }
    EXPECT_EQ(panel(0), c.named) << layout;
  }
}

// What the screen shows of the main view after Study and then Simple is what
// the view paints when asked to paint again: nothing drawn while the layout
// changed the view's size (a frame of its former size) stays behind.
TEST_F(LayoutsWithText, ALayoutLeavesNothingOnTheScreenThatTheViewDoesNotPaint) {
  TMainReaderForm* form = StartWithLayouts({"simple", "study"});
  form->SetBounds(0, 0, 1200, 900);
  form->Show();
  ASSERT_EQ(BringToFront(form->Handle()), "");
  SetCursorPos(1270, 1015); // off the window: nothing lights up under the pointer
  form->Layouts->actLtStudy->Execute();
  PumpMessages();
  form->Layouts->actLtSimple->Execute();
  RECT w{};
  GetWindowRect(form->pnlBibleMain->Handle(), &w);
  const TRect area{w.left, w.top, w.right, w.bottom};
  // Steady for longer than anything the program draws on a timer.
  const std::vector<uint32_t> shown = testsupport::ShownPixels(area, 300, 5000);
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  const std::vector<uint32_t> painted = testsupport::ShownPixels(area, 300, 5000);
  ASSERT_EQ(shown.size(), painted.size());
  TRect stale{area.Width(), area.Height(), -1, -1};
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == painted[i]) continue;
    const int x = static_cast<int>(i % static_cast<size_t>(area.Width())), y = static_cast<int>(i / static_cast<size_t>(area.Width()));
    stale = TRect{std::min(stale.Left, x), std::min(stale.Top, y), std::max(stale.Right, x), std::max(stale.Bottom, y)};
  }
  // The picture is what the screen showed before the repaint.
  TBitmap picture(area.Width(), area.Height(), pf32bit);
  for (int y = 0; y < area.Height(); ++y)
    std::copy_n(shown.begin() + static_cast<ptrdiff_t>(y) * area.Width(), area.Width(),
                static_cast<uint32_t*>(picture.ScanLine(y)));
  SaveTestArtifact(picture, "layout-simple-after-study");
  EXPECT_LT(stale.Right, 0) << "the screen showed what the view does not paint between (" << stale.Left << ", "
                            << stale.Top << ") and (" << stale.Right << ", " << stale.Bottom << ") of its "
                            << area.Width() << "x" << area.Height() << " pixels";
}

// After any layout the notes pane shows the bar of its tab that is up: the
// subjects' bar with a subject on the page, the verses' bar on "Verses".
// The layouts keep the bars as they were when saved (the predefined ones
// with the verses' bar), and so do the settings restored at start.
TEST_F(LayoutsWithText, AfterALayoutTheNotesPaneShowsTheBarOfItsTab) {
  TMainReaderForm* form = StartWithLayouts({"beginner", "simple", "full", "study"});
  const int love = ui::AddSubject(L"God's love", 'G');
  form->Show();
  PumpMessages();
  TNotesPane* pane = form->NotesPane;
  // Saved while "Verses" is up: the verses' bar shows in it.
  bool accept = true;
  std::wstring title = L"Reading";
  form->Layouts->txtLtSaveAcceptText(form->Layouts->txtLtSave, title, accept);
  ASSERT_TRUE(accept);
  TCbxItem* reading = nullptr;
  for (TCbxItem* item : form->Layouts->UserLayoutItems())
    if (TLayouts::UserLayoutTitle(item) == L"Reading") reading = item;
  ASSERT_NE(reading, nullptr);
  const auto barShown = [&]() -> std::string {
    if (pane->tlbxSubjects->Visible() == pane->tlbxNotes->Visible()) return "both or none";
    return pane->tlbxSubjects->Visible() ? "subjects" : "verses";
  };
  pane->tabSubWChange(1);
  pane->SelectSubject(love, 'G');
  ASSERT_EQ(barShown(), "subjects");
  const struct {
    const char* name;
    std::function<void()> apply;
  } layouts[] = {
      {"Beginner", [&] { form->Layouts->actLtBeginner->Execute(); }},
      {"Simple", [&] { form->Layouts->actLtSimple->Execute(); }},
      {"Full", [&] { form->Layouts->actLtFull->Execute(); }},
      {"Study", [&] { form->Layouts->actLtStudy->Execute(); }},
      {"Reading", [&] { form->Layouts->ApplyLayout(reading); }},
  };
  for (const auto& layout : layouts) {
    layout.apply();
    PumpMessages();
    EXPECT_EQ(barShown(), "subjects") << layout.name;
    EXPECT_EQ(pane->ShownSubjectId(), love) << layout.name;
  }
  // A layout saved with a subject up, applied on "Verses".
  title = L"Studying";
  form->Layouts->txtLtSaveAcceptText(form->Layouts->txtLtSave, title, accept);
  ASSERT_TRUE(accept);
  pane->tabSubWChange(0);
  for (TCbxItem* item : form->Layouts->UserLayoutItems())
    if (TLayouts::UserLayoutTitle(item) == L"Studying") form->Layouts->ApplyLayout(item);
  PumpMessages();
  EXPECT_EQ(barShown(), "verses") << "Studying";

  // Settings of a session that ended on "Verses" beside a subjects' bar.
  bool canClose = true;
  form->FormCloseQuery(form, canClose);
  ConfigIni()->WriteInteger("general", "notes.which", 0);
  ConfigIni()->WriteInteger("tlbx.tlbxNotes", "Visible", 0);
  ConfigIni()->WriteInteger("tlbx.tlbxSubjects", "Visible", 1);
  form = NewForm();
  form->Show();
  PumpMessages();
  pane = form->NotesPane;
  EXPECT_EQ(pane->Mode(), 0);
  EXPECT_EQ(barShown(), "verses") << "at start";
}

} // namespace
