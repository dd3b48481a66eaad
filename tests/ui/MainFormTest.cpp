// The main window: its shared operations, its settings read at construction
// and written at close (damaged ones give a working window), the status
// bar's hint line, the language menu and the key routes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include "commandbars/CbCommon.h"
#include "commandbars/CbDock.h"
#include "commandbars/CbItem.h"
#include "commandbars/CbToolbar.h"
#include "core/lang/CoreLang.h"
#include "core/lang/LangManager.h"
#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Versification.h"
#include "core/settings/Globals.h"
#include "core/text/Utils.h"
#include "platform/gui/Application.h"
#include "platform/gui/Hints.h"
#include "platform/gui/Shell.h"
#include "platform/gui/Animate.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/UtilityWindow.h"
#include "platform/gui/Win.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/platform/gui/ApplicationSeam.h"
#include "tests/ScriptSamples.h"
#include "tests/TestSupport.h"
#include "tests/core/modules/ModuleGenerator.h"
#include "ui/mainwindow/KeyMap.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/notes/NotesPane.h"
#include "ui/dialogs/SmallWindows.h"
#include "ui/notes/NotesPane.h"
#include "ui/dialogs/Preferences.h"
#include "ui/mainwindow/PreferencesHost.h"
#include "platform/gui/PageControls.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/rtl/SysUtils.h"
#include "core/modules/ModuleKind.h"
#include <filesystem>
#include <functional>
#include "tests/ui/TreeNotesStore.h"
#include "themes/CbxBars.h"
#include "themes/CbxDockPanel.h"
#include "themes/CbxEditItems.h"
#include "themes/CbxLabelItem.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxNexus.h"
#include "themes/CbxStatusBar.h"
#include "themes/CbxTheme.h"

namespace {

TEST(MainWindowOperations, ColorToHtmlHexGivesRedGreenBlueInUpperCase) {
  struct Case {
    TColor color;
    const char* text;
  } cases[] = {
      {0x000000, "#000000"}, {0x0000FF, "#FF0000"}, {0x00FF00, "#00FF00"}, {0xFF0000, "#0000FF"},
      {0x0A0B0C, "#0C0B0A"}, {-0x0000FF, "#FF0000"}, {0xFFFFFF, "#FFFFFF"},
  };
  for (const Case& c : cases) {
    std::string text;
    ColorToHtmlHex(c.color, text);
    // Independently: the bytes of the absolute value, red first.
    const unsigned v = static_cast<unsigned>(std::abs(c.color));
    char expected[8];
    std::snprintf(expected, sizeof expected, "#%02X%02X%02X", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text, c.text);
  }
}

TEST(MainWindowOperations, AddMenuItemMakesAnItemOfThePopupWithThoseProperties) {
  TCbPopupMenu popup(nullptr);
  int clicks = 0;
  TCbxItem* item = AddMenuItem(&popup, "&Copy", "mnuCopyResults", 42, [&](TObject*) { ++clicks; }, false, true);
  EXPECT_EQ(item->Owner(), &popup);
  EXPECT_EQ(item->Caption(), "&Copy");
  EXPECT_EQ(item->Name(), "mnuCopyResults");
  EXPECT_EQ(item->HelpContext(), 42);
  EXPECT_FALSE(item->Enabled());
  EXPECT_TRUE(item->Checked());
  EXPECT_EQ(popup.Items()->Count(), 0); // the caller adds it
  item->OnClick(item);
  EXPECT_EQ(clicks, 1);
}

TEST(MainWindowOperations, ShowInfoMessageIsAnInformationBoxWithTheProgramsTitle) {
  auto saved = Application->OnMessageBox;
  std::wstring text, caption;
  UINT flags = 0;
  Application->OnMessageBox = [&](const std::wstring& t, const std::wstring& c, UINT f) {
    text = t;
    caption = c;
    flags = f;
    return IDOK;
  };
  ShowInfoMessage("Saved.");
  Application->OnMessageBox = saved;
  EXPECT_EQ(text, L"Saved.");
  EXPECT_EQ(WideToUtf8(caption), LangMessage("rc_app_message_title"));
  EXPECT_EQ(flags & MB_ICONMASK, UINT(MB_ICONINFORMATION));
  EXPECT_EQ(flags & MB_TYPEMASK, UINT(MB_OK));
}

TEST(MainWindowOperations, HelpFilePatternReplacesOnlyItsPercentS) {
  struct Case {
    const char* pattern;
    const char* file;
  } cases[] = {
      {"", "lexaro.english.hlp"},
      {"help_%s.chm", "help_english.chm"},
      {"manual.hlp", "manual.hlp"},           // no placeholder: used unchanged
      {"%d-%s-%s.hlp", "%d-english-english.hlp"}, // other conversions cannot fail
      {"100%", "100%"},
  };
  for (const Case& c : cases) EXPECT_EQ(HelpFileFor(c.pattern, "english"), c.file) << c.pattern;
}

TEST(MainWindowOperations, StoredBoundsAreKeptWithinTheWorkArea) {
  const TRect area{0, 0, 1280, 770};
  struct Case {
    TRect wanted, expected;
  } cases[] = {
      {{100, 80, 900, 680}, {100, 80, 900, 680}},       // fits: unchanged
      {{-50000, 20, -49200, 620}, {0, 20, 800, 620}},   // far left: moved in
      {{1200, 700, 2000, 1300}, {480, 170, 1280, 770}}, // beyond the bottom right
      {{10, 10, 999999, 20}, {0, 10, 1280, 94}},        // too wide, too low
      {{10, 10, 5, 5}, {10, 10, 170, 94}},              // negative size: the minimum
  };
  for (const Case& c : cases) {
    const TRect r = FitWindowBounds(c.wanted, area, 160, 84);
    EXPECT_EQ(r.Left, c.expected.Left);
    EXPECT_EQ(r.Top, c.expected.Top);
    EXPECT_EQ(r.Right, c.expected.Right);
    EXPECT_EQ(r.Bottom, c.expected.Bottom);
  }
}

// ---- Windows with settings -----------------------------------------------------------

class MainWindow : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    core::lang::EnsureCoreLang();
    // As the program's units leave it: the Default theme current.
    if (!IsThemeRegistered("Default")) RegisterTheme("Default", MakeDefaultTheme);
    CreateThemeNexus("Default");
    FSavedHelpFile = Application->HelpFile();
  }
  void TearDown() override {
    delete FForm;
    // A window over settings that name an existing help file makes it the
    // program's; the next test's window, whose settings name none, would
    // still offer it.
    Application->SetHelpFile(FSavedHelpFile);
    FreeThemeNexus();
    FreeVolumeManager();
    FinalizeGlobals();
    core::lang::FinalizeUnit();
    TGuiTest::TearDown();
  }
  // Settings of a fresh program folder; the update check stays off.
  void Start(const std::string& config) {
    if (FStarted) FinalizeGlobals();
    testsupport::WriteFileBytes(FProgram.File("config.ini"), "[general]\r\ncheck.for.updates=0\r\n" + config);
    InitGlobals(FProgram.Path());
    FStarted = true;
  }
  // A generated whole-Bible module in the program folder, opened.
  TVolume* WithModule() {
    testmodules::TModuleLayout layout;
    testmodules::WriteModule(FProgram.File("gen.ont"), layout);
    CreateVolumeManager();
    return VolumeManager->Volumes().at(0);
  }
  TMainReaderForm* NewForm() {
    delete FForm;
    FForm = new TMainReaderForm(nullptr);
    return FForm;
  }
  testsupport::TempDir FProgram;
  TMainReaderForm* FForm = nullptr;
  bool FStarted = false;
  std::string FSavedHelpFile;
};

TEST_F(MainWindow, PlacementFromTheSettingsAndDamagedValuesGiveAUsableWindow) {
  const TRect area = Screen->WorkAreaRect();
  struct Case {
    std::string config;
    TWindowState state;
    TRect bounds; // empty: only checked to lie in the work area
  } cases[] = {
      {"pos.ws=0\r\npos.Left=100\r\npos.Top=80\r\npos.Width=700\r\npos.Height=500\r\n", wsNormal, {100, 80, 800, 580}},
      {"pos.ws=1\r\npos.Left=120\r\npos.Top=60\r\npos.Width=640\r\npos.Height=480\r\n", wsNormal, {120, 60, 760, 540}},
      {"pos.ws=2\r\npos.Left=120\r\npos.Top=60\r\npos.Width=640\r\npos.Height=480\r\n", wsMaximized, {}},
      {"pos.ws=7\r\npos.Left=5\r\npos.Top=6\r\npos.Width=600\r\npos.Height=400\r\n", wsNormal, {5, 6, 605, 406}},
      {"pos.ws=abc\r\npos.Left=-90000\r\npos.Top=x\r\npos.Width=99999999\r\npos.Height=-4\r\n", wsNormal, {}},
      {"pos.Left=2147483000\r\npos.Top=-2147483000\r\npos.Width=2147483000\r\npos.Height=2147483000\r\n", wsNormal, {}},
  };
  for (const Case& c : cases) {
    Start(c.config);
    TMainReaderForm* form = NewForm();
    EXPECT_EQ(form->WindowState(), c.state) << c.config;
    if (c.state != wsNormal) continue;
    if (!c.bounds.IsEmpty()) {
      EXPECT_EQ(form->Left(), c.bounds.Left) << c.config;
      EXPECT_EQ(form->Top(), c.bounds.Top) << c.config;
      EXPECT_EQ(form->Width(), c.bounds.Width()) << c.config;
      EXPECT_EQ(form->Height(), c.bounds.Height()) << c.config;
    }
    EXPECT_GE(form->Left(), area.Left) << c.config;
    EXPECT_GE(form->Top(), area.Top) << c.config;
    EXPECT_LE(form->Left() + form->Width(), area.Right) << c.config;
    EXPECT_LE(form->Top() + form->Height(), area.Bottom) << c.config;
    EXPECT_GE(form->Width(), 84) << c.config;
    EXPECT_GE(form->Height(), 160) << c.config;
  }
}

TEST_F(MainWindow, MakingShowingAndPaintingTheWindowMovesNoneOfItsControls) {
  // Built as at a start: the module open, the stored place and theme read.
  // Every control then has its final place before any window exists; a
  // control moved afterwards costs a round trip to the system and a repaint.
  Start("pos.Left=0\r\npos.Top=0\r\npos.Width=1000\r\npos.Height=700\r\n");
  WithModule();
  TMainReaderForm* form = NewForm();
  std::vector<std::pair<TWinControl*, TRect>> before;
  std::function<void(TWinControl*)> collect = [&](TWinControl* parent) {
    for (int i = 0; i < parent->ControlCount(); ++i)
      if (auto* w = dynamic_cast<TWinControl*>(parent->Controls(i))) {
        before.emplace_back(w, w->BoundsRect());
        collect(w);
      }
  };
  collect(form);
  ASSERT_GT(before.size(), 40u);
  for (const auto& [w, r] : before) ASSERT_FALSE(w->HandleAllocated()) << w->Name();
  form->Show();
  PumpMessages();
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  PumpMessages();
  for (const auto& [w, r] : before) {
    TWinControl* parent = w->Parent();
    const std::string name = w->Name().empty() ? std::string(w->ClassName()) + " in " + parent->Name() : w->Name();
    EXPECT_EQ(w->BoundsRect(), r) << name;
  }
  EXPECT_TRUE(form->MainView->Markers[0]->Visible()) << "the frame of the current verse is shown";
}

TEST_F(MainWindow, SettingsWrittenAtCloseAreReadAtTheNextStart) {
  Start("active.bible.view=MainBibleView\r\n");
  TVolume* module = WithModule();
  TMainReaderForm* form = NewForm();
  EXPECT_EQ(form->MainView->CurrentRef().Verse, 1); // no saved place: the first verse
  EXPECT_EQ(form->ActiveView(), form->MainView);
  form->SetBounds(150, 90, 720, 510);
  form->MainView->ShowModuleVerse(1534, module);
  EXPECT_EQ(form->stBar->Panels()->Items(2)->Caption(),
            GlobalUtils::FormatVerseRef(1534, 3, 0) + "-" + module->ShortTitle);
  bool canClose = false;
  form->FormCloseQuery(form, canClose);
  EXPECT_TRUE(canClose);
  TIniFile* ini = ConfigIni();
  EXPECT_EQ(ini->ReadInteger("general", "pos.ws", -1), 0);
  EXPECT_EQ(ini->ReadInteger("general", "current.verse", -1), 1534);
  EXPECT_EQ(ini->ReadString("general", "current.volume", ""), module->Id());
  EXPECT_EQ(ini->ReadString("general", "active.bible.view", ""), "MainBibleView");
  EXPECT_EQ(ini->ReadString("general", "maximized.view", ""), "none");
  EXPECT_EQ(ini->ReadString("general", "theme", ""), "actLF1");
  EXPECT_TRUE(ini->SectionExists("tlbx.tlbxMainMenu")); // the dock layout
  TMainReaderForm* again = NewForm();
  EXPECT_EQ(again->Left(), 150);
  EXPECT_EQ(again->Top(), 90);
  EXPECT_EQ(again->Width(), 720);
  EXPECT_EQ(again->Height(), 510);
  EXPECT_EQ(again->WindowState(), wsNormal);
  EXPECT_EQ(again->MainView->CurrentRef().Verse, 1534);
  EXPECT_EQ(again->MainView->ActiveVolume(), module);
}

TEST_F(MainWindow, PaneSettingsAreKeptForThePanesAndWrittenBackAtClose) {
  Start("bible.tree.highlight=-2\r\nbible.tree.numbering.format=%s (%d)\r\nnotes.which=2\r\nnotes.sid=17\r\n"
        "theme=actLF3\r\nmaximized.view=notes\r\ncategories.state=140\r\ndbv.dock.captions=0\r\n"
        "fmt.foreclr=12345\r\nmax.search.results=500\r\n[clipview]\r\ntrayicon=1\r\n");
  TMainReaderForm* form = NewForm();
  const TPaneSettings& p = form->PaneSettings();
  EXPECT_EQ(p.TreeHighlight, -2);
  EXPECT_EQ(p.FormatColors[1], 12345);
  EXPECT_EQ(p.MaxSearchResults, 500);
  EXPECT_TRUE(p.TrayIcon);
  bool canClose = false;
  form->FormCloseQuery(form, canClose);
  TIniFile* ini = ConfigIni();
  const std::pair<const char*, const char*> written[] = {
      {"bible.tree.highlight", "-2"}, {"bible.tree.numbering.format", "%s (%d)"}, {"notes.which", "2"},
      {"notes.sid", "17"}, {"theme", "actLF3"}, {"maximized.view", "notes"}, {"categories.state", "140"},
      {"dbv.dock.captions", "0"}, {"bible.tree.icons", "1"}};
  for (const auto& [key, value] : written) EXPECT_EQ(ini->ReadString("general", key, "?"), value) << key;
}

TEST_F(MainWindow, ASettingsFileOfGarbageGivesAWindowWithDefaults) {
  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 37 + 11) % 256);
  Start(garbage + "\r\n[general\r\npos.Width==\r\n=\r\n[]\r\n");
  TMainReaderForm* form = nullptr;
  ASSERT_NO_THROW(form = NewForm());
  EXPECT_EQ(form->WindowState(), wsNormal);
  EXPECT_EQ(form->ActiveView(), form->MainView);
  EXPECT_EQ(form->PaneSettings().Theme, "actLF1");
}

TEST_F(MainWindow, ModulesWithAnAboutTextAreListedInTheInformationMenu) {
  Start("");
  for (const char* name : {"a.ont", "b.ont", "c.ont"}) {
    testmodules::TModuleLayout layout;
    if (name[0] != 'b') layout.Info = {L"short.title=" + std::wstring(1, wchar_t(std::toupper(name[0]))), L"about=About it"};
    else layout.Lines = 20;
    testmodules::WriteModule(FProgram.File(name), layout);
  }
  CreateVolumeManager();
  ASSERT_EQ(VolumeManager->ModuleCount(), 3);
  TMainReaderForm* form = NewForm();
  EXPECT_TRUE(form->mnuBibleInfo->Visible());
  std::vector<std::string> listed;
  for (int i = 0; i < form->mnuBibleInfo->Count(); ++i) {
    TCbCustomItem* item = form->mnuBibleInfo->Items(i);
    auto* module = reinterpret_cast<TVolume*>(item->Tag());
    listed.push_back(item->Name() + "=" + item->Caption() + "=" + module->Id());
    // The hint holds the module's place in the list.
    EXPECT_EQ(VolumeManager->Volumes().at(std::stoul(item->Hint())), module);
  }
  std::vector<std::string> expected;
  for (size_t n = 0; n < VolumeManager->Volumes().size(); ++n) {
    const TVolume* v = VolumeManager->Volumes()[n];
    if (v->Id() != "b") expected.push_back("mnuBibleInfo" + std::to_string(n) + "=" + v->ShortTitle + "...=" + v->Id());
  }
  EXPECT_EQ(listed, expected);
}

TEST_F(MainWindow, ChoosingALanguageSwitchesTicksAndRemembersIt) {
  Start("");
  testsupport::WriteFileBytes(FProgram.File("pt-br.lng"), "[_main_]\r\nname='Brasil'\r\n[Messages]\r\n");
  FinalizeGlobals();
  core::lang::FinalizeUnit();
  core::lang::EnsureCoreLang();
  InitGlobals(FProgram.Path());
  TMainReaderForm* form = NewForm();
  TLanguageMenuItem* chosen = nullptr;
  for (TLanguageMenuItem* item : form->LanguageItems())
    if (item->Language == "pt-br") chosen = item;
  ASSERT_NE(chosen, nullptr);
  chosen->OnClick(chosen);
  EXPECT_EQ(LangManager->CurrentLang(), "pt-br");
  EXPECT_EQ(ConfigIni()->ReadString("general", "lang", ""), "pt-br");
  for (TLanguageMenuItem* item : form->LanguageItems()) EXPECT_EQ(item->Checked(), item == chosen) << item->Language;
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST_F(MainWindow, MadeByTheApplicationItIsTheMainFormFromItsStart) {
  Start("");
  ASSERT_EQ(Application->MainForm(), nullptr);
  auto* form = new TMainReaderForm(Application);
  FForm = form;
  EXPECT_EQ(Application->MainForm(), form);
  delete form;
  FForm = nullptr;
  EXPECT_EQ(Application->MainForm(), nullptr);
}

// The main window loads the program's drag-add cursor as cursor 55: the
// arrow at the hot spot, a sheet with a plus below it, the rest see-through.
TEST_F(MainWindow, TheDragAddCursorIsLoadedAsCursor55) {
  Start("");
  NewForm();
  HCURSOR cursor = Screen->Cursors(crDragAdd);
  ASSERT_NE(nullptr, cursor);
  EXPECT_NE(Screen->Cursors(crDefault), cursor);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(cursor, &info));
  EXPECT_FALSE(info.fIcon);
  EXPECT_EQ(0u, info.xHotspot);
  EXPECT_EQ(0u, info.yHotspot);
  // A monochrome cursor keeps both masks in one bitmap: AND above, XOR below.
  BITMAP bm{};
  GetObject(info.hbmMask, sizeof bm, &bm);
  EXPECT_EQ(32, bm.bmWidth);
  ASSERT_EQ(64, bm.bmHeight);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, info.hbmMask);
  auto opaque = [&](int x, int y) { return GetPixel(dc, x, y) == RGB(0, 0, 0); };
  auto white = [&](int x, int y) { return GetPixel(dc, x, y + 32) != RGB(0, 0, 0); };
  struct {
    int X, Y;
    bool Opaque, White;
  } probes[] = {
      {0, 0, true, false},   // the arrow's tip
      {2, 5, true, true},    // inside the arrow
      {15, 21, true, false}, // the plus on the sheet
      {12, 18, true, true},  // the sheet
      {30, 2, false, false}, // beside them: see-through
      {31, 31, false, false},
  };
  for (const auto& p : probes) {
    EXPECT_EQ(p.Opaque, opaque(p.X, p.Y)) << p.X << "," << p.Y;
    if (p.Opaque) {
      EXPECT_EQ(p.White, white(p.X, p.Y)) << p.X << "," << p.Y;
    }
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
}

// The built program carries the cursor the main window loads.
TEST(ReaderProgramResources, TheProgramCarriesTheDragAddCursor) {
  const std::string program = testsupport::BuildFolder() + "bin\\lexaro.exe";
  HMODULE module = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(nullptr, module) << program;
  EXPECT_NE(nullptr, FindResourceA(module, "IDC_DADD", MAKEINTRESOURCEA(12))); // RT_GROUP_CURSOR
  FreeLibrary(module);
}

TEST_F(MainWindow, AnActiveViewNameOfNoViewLeavesTheMainViewActive) {
  Start("active.bible.view=_bible_view_9\r\n");
  TMainReaderForm* form = NewForm();
  EXPECT_EQ(form->ActiveView(), form->MainView);
  EXPECT_EQ(form->ActiveViewName(), "MainBibleView");
}

// The next start makes the extra view the last run left active the active
// one again: the status line names that view, where the keys then go, not
// the main view.
TEST_F(MainWindow, AfterARestartTheStatusLineNamesTheExtraViewLeftActive) {
  Start("active.bible.view=_bible_view_1\r\n[tlbx._bible_view_dock_1]\r\nVisible=1\r\n");
  WithModule();
  TMainReaderForm* form = NewForm();
  ASSERT_NE(form->ActiveView(), form->MainView);
  EXPECT_EQ(form->ActiveViewName(), "_bible_view_1");
  EXPECT_EQ(form->stBar->Panels()->Items(1)->Caption(),
            LangMessage("rc_statusbar_active") + ": [" + LangMessage("rc_bibleview_title") + " 1]");
}

TEST_F(MainWindow, DamagedLayoutAndViewSectionsStillGiveAWorkingWindow) {
  Start("help.file=%d%s%n.hlp\r\n"
        "[tlbx.tlbxMainMenu]\r\nRev=x\r\nVisible=maybe\r\nDockedTo=nowhere\r\nDockRow=-7\r\nDockPos=99999999\r\n"
        "FloatLeft=-9999999\r\nFloatTop=abc\r\n"
        "[tlbx._bible_view_dock_x]\r\nVisible=1\r\n"
        "[tlbx._bible_view_dock_]\r\nVisible=1\r\n"
        "[tlbx._bible_view_dock_12]\r\nVisible=1\r\n"
        "[tlbx._bible_view_dock_13]\r\nVisible=0\r\n");
  TMainReaderForm* form = nullptr;
  ASSERT_NO_THROW(form = NewForm());
  EXPECT_EQ(form->ExtraViewsWanted(), std::vector<std::string>{"_bible_view_dock_12"});
  EXPECT_FALSE(form->actLXHelp->Visible()); // no such help file
  ASSERT_NE(form->tlbxMainMenu->CurrentDock(), nullptr);
  EXPECT_EQ(form->tlbxMainMenu->CurrentDock(), form->dckTop);
}

TEST_F(MainWindow, LanguageMenuListsEveryLanguageFileWhateverItsName) {
  Start("");
  testsupport::WriteFileBytes(FProgram.File("pt-br.lng"), "[_main_]\r\nname='Portugu\xEAs (BR)'\r\n[Messages]\r\n");
  testsupport::WriteFileBytes(FProgram.File("nameless.lng"), "[Messages]\r\n");
  // The languages are listed when the localisation starts.
  FinalizeGlobals();
  core::lang::FinalizeUnit();
  core::lang::EnsureCoreLang();
  InitGlobals(FProgram.Path());
  TMainReaderForm* form = NewForm();
  std::map<std::string, std::string> captions;
  int ticked = 0;
  for (TLanguageMenuItem* item : form->LanguageItems()) {
    captions[item->Language] = item->Caption();
    ticked += item->Checked();
  }
  EXPECT_EQ(captions["pt-br"], "Portugu\xEAs (BR)");
  EXPECT_EQ(captions["nameless"], "nameless");
  EXPECT_EQ(captions["english"], "English (EN)");
  EXPECT_EQ(ticked, 1);
}

TEST(MainWindowOperations, HintLineJoinsTheHintsLines) {
  struct Case {
    const char* hint;
    const char* shown;
  } cases[] = {
      {"  Go to verse  ", "Go to verse"},
      {"one\r\ntwo\rthree\nfour", "one - two - three - four"},
      {"\r\nlast\r\n", "last"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusHintText(AnsiToWide(c.hint)), AnsiToWide(c.shown)) << c.hint;
}

// The chrome is the themed one: a menu bar of themed items on the top dock,
// four multi-docks that take only dockable panels, and the status bar's
// three panels laid out as the hint line, 115 and 150 pixels.
TEST_F(MainWindow, MenusDocksAndStatusBarAreThemed) {
  Start("pos.Left=0\r\npos.Top=0\r\npos.Width=1000\r\npos.Height=600\r\n");
  TMainReaderForm* form = NewForm();
  ASSERT_EQ(form->tlbxMainMenu->Parent(), form->dckTop);
  EXPECT_TRUE(form->tlbxMainMenu->MenuBar());
  int themedItems = 0, items = 0;
  std::vector<TCbCustomItem*> pending{form->tlbxMainMenu->Items()};
  while (!pending.empty()) {
    TCbCustomItem* item = pending.back();
    pending.pop_back();
    for (int i = 0; i < item->Count(); ++i) {
      TCbCustomItem* child = item->Items(i);
      ++items;
      themedItems += dynamic_cast<TCbxCustomItem*>(child) || dynamic_cast<TCbxSeparatorItem*>(child) ||
                     dynamic_cast<TCbxLabelItem*>(child) || dynamic_cast<TCbxEditItem*>(child);
      pending.push_back(child);
    }
  }
  EXPECT_GT(items, 15);
  EXPECT_EQ(themedItems, items);
  for (TCbxMultiDock* dock : {form->mdckTop, form->mdckLeft, form->mdckRight, form->mdckBottom}) {
    auto* plain = new TPanel(form);
    EXPECT_THROW(plain->SetParent(dock), std::exception) << dock->Name();
    delete plain;
  }

  TCbxStatusBar* bar = form->stBar;
  ASSERT_EQ(bar->Panels()->Count(), 3);
  bar->SetBounds(0, 0, 900, bar->Height());
  const TRect hint = bar->Panels()->Items(0)->BoundsRect();
  const TRect title = bar->Panels()->Items(1)->BoundsRect();
  const TRect place = bar->Panels()->Items(2)->BoundsRect();
  EXPECT_EQ(title.Width(), 115);
  EXPECT_EQ(place.Width(), 150);
  EXPECT_LE(hint.Right, title.Left);
  EXPECT_LE(title.Right, place.Left);
  // The hint line takes the width the fixed panels and the grip leave.
  EXPECT_GT(hint.Width(), 900 - 115 - 150 - 60);
}

TEST_F(MainWindow, StatusBarNamesTheActiveViewAndShowsAPicture) {
  Start("pos.Left=0\r\npos.Top=0\r\npos.Width=1280\r\npos.Height=770\r\n");
  TMainReaderForm* form = NewForm();
  EXPECT_NE(form->stBar->Panels()->Items(1)->Caption().find(LangMessage("rc_statusbar_main")), std::string::npos);
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(form);
  SaveTestArtifact(*picture, "main-window");
}

// The view bar's four toggles: each tip names its pane once, without the
// menu's accelerator mark, with its key once; the status line names the
// button the mouse is over, also when the mouse jumps straight from one
// button to the next and back.
TEST_F(MainWindow, TheViewBarsTipsAndTheStatusLineNameTheButtonUnderTheMouse) {
  Start("");
  WithModule();
  TMainReaderForm* form = NewForm();
  form->SetBounds(0, 0, 1000, 700);
  form->Show();
  TCbxToolbar* bar = form->tlbxApp;
  const struct {
    const char* item;
    const char* text;
  } buttons[] = {{"tlbxApp_cmdViewBibleTree", "Bible tree (F9)"},
                 {"tlbxApp_cmdViewSearch", "Quick search (F10)"},
                 {"tlbxApp_cmdViewMainBibleView", "Main Bible view (F11)"},
                 {"tlbxApp_cmdViewNotes", "Notes (F12)"},
                 {"tlbxApp_cmdViewBibleTree", "Bible tree (F9)"}};
  bar->View()->EnsureLayout();
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.item);
    auto* item = dynamic_cast<TCbCustomItem*>(form->FindComponent(b.item));
    ASSERT_NE(item, nullptr);
    TCbItemViewer* viewer = bar->View()->Find(item);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->GetHintText(), b.text);
    const TRect& r = viewer->BoundsRect;
    PostMouseMove(bar, TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    std::string status;
    const bool named = PumpUntil([&] {
      status = form->stBar->Panels()->Items(0)->Caption();
      return status == b.text;
    }, 1000);
    EXPECT_TRUE(named) << "the status line said \"" << status << "\"";
  }
  form->Hide();
}

// Modules described in Greek and Hebrew letters: the tip of each one's tab
// and the status line name it whole when the mouse is over the tab.
TEST_F(MainWindow, AModuleTabsTipAndTheStatusLineNameAGreekOrHebrewModuleWhole) {
  Start("");
  const std::wstring greek = L"\u1F18\u03BD \u1F00\u03C1\u03C7\u1FC7 \u1F26\u03BD";
  const std::wstring hebrew = L"\u05D1\u05B0\u05BC\u05E8\u05B5\u05D0\u05E9\u05B4\u05C1\u05D9\u05EA \u05D1\u05B8\u05BC\u05E8\u05B8\u05D0";
  const std::pair<const char*, std::wstring> modules[] = {{"a.ont", greek}, {"b.ont", hebrew}};
  for (const auto& [name, description] : modules) {
    testmodules::TModuleLayout layout;
    layout.Encoding = testmodules::enUtf8;
    layout.Info = {L"short.title=" + std::wstring(1, wchar_t(std::toupper(name[0]))), L"description=" + description};
    testmodules::WriteModule(FProgram.File(name), layout);
  }
  CreateVolumeManager();
  ASSERT_EQ(VolumeManager->ModuleCount(), 2);
  TMainReaderForm* form = NewForm();
  form->SetBounds(0, 0, 1000, 700);
  form->Show();
  TCbxToolbar* bar = form->MainView->tlbxBibles;
  bar->View()->EnsureLayout();
  int named = 0;
  for (int i = 1; i < bar->Items()->Count(); ++i) {
    TCbCustomItem* item = bar->Items()->Items(i);
    const TVolume* module = TfmBibleView::TabData(item) ? TfmBibleView::TabData(item)->Module : nullptr;
    if (!module) continue;
    const std::wstring description = module->DescriptionW();
    SCOPED_TRACE(WideToUtf8(description));
    ASSERT_TRUE(description == greek || description == hebrew);
    ++named;
    TCbItemViewer* viewer = bar->View()->Find(item);
    ASSERT_NE(viewer, nullptr);
    const TRect& r = viewer->BoundsRect;
    const TPoint centre((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    PostMouseMove(bar, centre);
    std::wstring status;
    const bool shown = PumpUntil([&] {
      status = form->stBar->Panels()->Items(0)->CaptionW();
      return status.starts_with(description + L" (Alt+");
    }, 1000);
    EXPECT_TRUE(shown) << "the status line said \"" << WideToUtf8(status) << "\"";
    Application->ActivateHint(bar->ClientToScreen(centre));
    THintWindow* tip = Application->HintWindowShown();
    ASSERT_NE(tip, nullptr) << "no tip over the tab";
    const std::wstring tipText = tip->TextW();
    EXPECT_TRUE(tipText.starts_with(description + L" (Alt+")) << "the tip said \"" << WideToUtf8(tipText) << "\"";
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(tip);
    SaveTestArtifact(*picture, description == greek ? "module-tab-tip-greek" : "module-tab-tip-hebrew");
    Application->CancelHint();
  }
  EXPECT_EQ(named, 2);
  form->Hide();
}

// A pop-up window of this thread's open menu that is shown (the last one listed).
TCbPopupWindow* ShownPopup() {
  TCbPopupWindow* popup = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND wnd, LPARAM data) -> BOOL {
        auto* p = dynamic_cast<TCbPopupWindow*>(FindControl(wnd));
        if (p && IsWindowVisible(wnd)) *reinterpret_cast<TCbPopupWindow**>(data) = p;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&popup));
  return popup;
}

// The entry selected in an open menu names itself in the status line
// whole, in letters the code page lacks (a module's Greek title).
TEST_F(MainWindow, TheStatusLineNamesTheMenuEntrySelectedWholeInAnyScript) {
  Start("");
  WithModule();
  TMainReaderForm* form = NewForm();
  form->SetBounds(0, 0, 900, 600);
  form->Show();
  const std::wstring greek = L"\u1F29 \u039A\u03B1\u03B9\u03BD\u1F74 \u0394\u03B9\u03B1\u03B8\u03AE\u03BA\u03B7 (Alt+2)";
  auto* menu = new TCbPopupMenu(form);
  auto* entry = new TCbItem(form);
  entry->SetCaptionW(L"\u1F29 \u039A\u03B1\u03B9\u03BD\u1F74");
  entry->SetHintW(L"KD|" + greek);
  menu->Items()->Add(entry);
  std::wstring open;
  TUtilityWindow poster([&](TMessage& msg) {
    if (msg.Msg == WM_USER + 5) {
      // The first Down selects the entry; the step after it reads the line.
      TCbPopupWindow* popup = ShownPopup();
      ASSERT_NE(popup, nullptr) << "no menu open";
      PostMessageW(popup->Handle(), WM_KEYDOWN, VK_DOWN, 1);
      PostMessageW(poster.Handle(), WM_USER + 6, 0, 0);
      PostMessageW(popup->Handle(), WM_KEYDOWN, VK_ESCAPE, 1);
    } else if (msg.Msg == WM_USER + 6) {
      open = form->stBar->Panels()->Items(0)->CaptionW();
    }
  });
  menu->OnPopup = [&](TObject*) { PostMessageW(poster.Handle(), WM_USER + 5, 0, 0); };
  menu->Popup(200, 200);
  PumpMessages();
  EXPECT_EQ(open, greek) << "the status line said \"" << WideToUtf8(open) << "\"";
  form->Hide();
}

// ---- Key routes ---------------------------------------------------------------------------

class FakeKeySink : public IMainKeySink {
public:
  std::vector<std::string> Calls;
  bool BookmarkEnabled = true;
  bool ViewUses = true;
  void ShowQuickSearch() override { Calls.push_back("quicksearch"); }
  void ActivateNextView() override { Calls.push_back("nextview"); }
  void FocusVerseRefBox() override { Calls.push_back("refbox"); }
  void CopyNotesSelection() override { Calls.push_back("copynotes"); }
  void CopyViewSelection() override { Calls.push_back("copyview"); }
  void SelectAllNotes() override { Calls.push_back("selectnotes"); }
  void SelectAllView() override { Calls.push_back("selectview"); }
  bool GoToBookmark(int digit) override {
    Calls.push_back("bookmark" + std::to_string(digit));
    return BookmarkEnabled;
  }
  void AddBookmark(int digit) override { Calls.push_back("addbookmark" + std::to_string(digit)); }
  void ToggleViewPane(int pane) override { Calls.push_back("pane" + std::to_string(pane)); }
  void EditNotes(bool verseNotes) override { Calls.push_back(verseNotes ? "editnote" : "editsubject"); }
  void ShowNotesIndex(bool verseNotes) override { Calls.push_back(verseNotes ? "noteindex" : "subjectindex"); }
  void ScrollNotesPage() override { Calls.push_back("scrollnotes"); }
  void PassKeyToView(WORD& key, TShiftState shift) override {
    Calls.push_back("view" + std::to_string(key) + "/" + std::to_string(shift));
    if (ViewUses) key = 0;
  }
};

TEST(KeyMap, MainWindowKeysRunTheirRowAndEditBoxesKeepTheirKeys) {
  TKeyContext plain;
  TKeyContext notes;
  notes.NotesFocused = true;
  notes.NotesHasSelection = true;
  TKeyContext notesSubjects = notes;
  notesSubjects.NotesTab = 2;
  notesSubjects.NotesHasSelection = false;
  TKeyContext edit;
  edit.EditFocused = true;
  TKeyContext viewText;
  viewText.ViewTextFocused = true;
  TKeyContext list;
  list.ViewInListMode = true;
  TKeyContext searchList;
  searchList.SearchListFocused = true;
  const std::string none;
  struct Case {
    const char* what;
    TKeyContext context;
    WORD key;
    TShiftState shift;
    std::string call; // empty: nothing runs
    bool used;
  } cases[] = {
      {"F3 anywhere", edit, VK_F3, ssShift, "quicksearch", true},
      {"Ctrl+F11", plain, VK_F11, ssCtrl, "nextview", true},
      {"F4", plain, VK_F4, 0, "refbox", true},
      {"Shift+F4", plain, VK_F4, ssShift, "refbox", true},
      {"Ctrl+F4", plain, VK_F4, ssCtrl, "refbox", true},
      {"Alt+F4 closes the window: left to the system", plain, VK_F4, ssAlt, none, false},
      {"Alt+F4 in an edit box", edit, VK_F4, ssAlt, none, false},
      {"F11 with Shift", plain, VK_F11, ssShift, "pane2", true},
      {"F9", plain, VK_F9, 0, "pane0", true},
      {"F10", plain, VK_F10, 0, "pane1", true},
      {"Alt+F10", plain, VK_F10, ssAlt, "pane1", true},
      {"F11", plain, VK_F11, 0, "pane2", true},
      {"F12", plain, VK_F12, 0, "pane3", true},
      {"F12 with Shift", plain, VK_F12, ssShift, "pane3", true},
      // The captions' own short-cut is no pane's: it goes on to the view
      // (which leaves it) and then to the window's actions.
      {"Ctrl+F12", plain, VK_F12, ssCtrl, "view123/4", true},
      {"Ctrl+F12 in an edit box", edit, VK_F12, ssCtrl, none, false},
      {"F9 in an edit box", edit, VK_F9, 0, "pane0", true},
      {"Ctrl+C in the view", plain, 'C', ssCtrl, "copyview", true},
      {"Ctrl+Insert in notes", notes, VK_INSERT, ssCtrl, "copynotes", true},
      {"Ctrl+C in notes without a selection", notesSubjects, 'C', ssCtrl, "copyview", true},
      {"Ctrl+A in notes", notes, 'A', ssCtrl, "selectnotes", true},
      {"Ctrl+A in the search list: the list selects its rows itself", searchList, 'A', ssCtrl, none, false},
      {"Ctrl+A in the view", plain, 'A', ssCtrl, "selectview", true},
      {"Ctrl+3", plain, '3', ssCtrl, "bookmark3", true},
      {"Ctrl+Shift+0", plain, '0', ssCtrl | ssShift, "addbookmark0", true},
      {"F2 in notes", notes, VK_F2, 0, "editnote", true},
      {"F2 in subject notes", notesSubjects, VK_F2, 0, "editsubject", true},
      {"Ctrl+W in notes", notesSubjects, 'W', ssCtrl, "subjectindex", true},
      {"Space in notes", notes, VK_SPACE, 0, "scrollnotes", true},
      {"Space elsewhere", plain, VK_SPACE, 0, none, false},
      {"Ctrl+Down to the view", plain, VK_DOWN, ssCtrl, "view40/4", true},
      {"Alt+5 to the view", plain, '5', ssAlt, "view53/2", true},
      {"nothing to a view in list mode", list, VK_DOWN, ssCtrl, none, false},
      {"nothing when the view's text has the focus", viewText, VK_NEXT, ssCtrl, none, false},
      // An edit box keeps its editing keys.
      {"Ctrl+C in an edit box", edit, 'C', ssCtrl, none, false},
      {"Ctrl+Insert in an edit box", edit, VK_INSERT, ssCtrl, none, false},
      {"Ctrl+A in an edit box", edit, 'A', ssCtrl, none, false},
      {"Ctrl+Left in an edit box", edit, VK_LEFT, ssCtrl, none, false},
      {"Ctrl+End in an edit box", edit, VK_END, ssCtrl, none, false},
      {"Ctrl+Up in an edit box", edit, VK_UP, ssCtrl, none, false},
      {"F2 in an edit box", edit, VK_F2, 0, none, false},
      {"a letter in an edit box", edit, 'K', 0, none, false},
  };
  for (const Case& c : cases) {
    FakeKeySink sink;
    WORD key = c.key;
    MainFormKeyDown(key, c.shift, c.context, sink);
    EXPECT_EQ(sink.Calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call}) << c.what;
    EXPECT_EQ(key == 0, c.used) << c.what;
  }
  // A key the view does not use goes on; a disabled bookmark leaves its key.
  FakeKeySink sink;
  sink.ViewUses = false;
  sink.BookmarkEnabled = false;
  WORD key = 'Q';
  MainFormKeyDown(key, 0, plain, sink);
  EXPECT_EQ(key, 'Q');
  key = '7';
  MainFormKeyDown(key, ssCtrl, plain, sink);
  EXPECT_EQ(key, '7');
}

TEST(KeyMap, AltKeysGoToTheViewOnlyWhileTheMainWindowIsActive) {
  for (WORD key : {WORD('0'), WORD('9'), WORD('L'), WORD('P')}) {
    EXPECT_TRUE(IsViewAltShortCut(key, ssAlt, true)) << key;
    EXPECT_FALSE(IsViewAltShortCut(key, ssAlt, false)) << key;  // another window keeps its Alt keys
    EXPECT_FALSE(IsViewAltShortCut(key, ssAlt | ssCtrl, true)) << key;
    EXPECT_FALSE(IsViewAltShortCut(key, 0, true)) << key;
  }
  for (WORD key : {WORD('A'), WORD('M'), WORD(VK_F4)}) EXPECT_FALSE(IsViewAltShortCut(key, ssAlt, true)) << key;
}

TEST_F(MainWindow, KeysReachTheActiveViewAndCtrlF11KeepsTheOnlyView) {
  Start("");
  WithModule();
  TMainReaderForm* form = NewForm();
  ASSERT_EQ(form->MainView->CurrentRef().Verse, 1);
  WORD key = VK_NEXT;
  form->FormKeyDown(form, key, ssCtrl);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(form->MainView->CurrentRef().Verse, 32); // Genesis 2:1
  key = VK_F11;
  form->FormKeyDown(form, key, ssCtrl);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(form->ActiveView(), form->MainView);
  key = VK_LEFT;
  form->FormKeyDown(form, key, ssCtrl); // back in the view's history
  EXPECT_EQ(form->MainView->CurrentRef().Verse, 1);
}

// The menu bar in its menu mode, seen from a timer while its loop runs:
// the loop is left again at once so that the test goes on.
struct TMenuModeWatch {
  static inline TCbxToolbar* Bar = nullptr;
  static inline bool Entered = false;
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (!Bar || !(Bar->View()->State & stInLoop)) return;
    Entered = true;
    SendMessageW(Bar->Handle(), WM_CANCELMODE, 0, 0);
  }
};

// Alt+L shows the verse list; Alt let go before the letter (as people and
// xdotool often do) does not put the menu bar into its menu mode, where
// the next arrow key would open the File menu.
TEST_F(MainWindow, AltLShowsTheVerseListAndLeavesTheMenuBarAlone) {
  Start("");
  WithModule();
  TMainReaderForm* form = NewForm();
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return form->Active(); }));
  HWND target = form->MainView->html->Handle();
  const LPARAM altHeld = 0x20000000;
  TMenuModeWatch::Bar = form->tlbxMainMenu;
  TMenuModeWatch::Entered = false;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, TMenuModeWatch::Tick);
  PostMessageW(target, WM_SYSKEYDOWN, VK_MENU, altHeld | 1);
  PostMessageW(target, WM_SYSKEYDOWN, 'L', altHeld | 1);
  PostMessageW(target, WM_KEYUP, VK_MENU, 0xC0000001);
  PostMessageW(target, WM_KEYUP, 'L', 0xC0000001);
  const bool listed = PumpUntil([&] { return form->MainView->ViewType() == vtVerseList; }, 2000);
  PumpUntil([] { return TMenuModeWatch::Entered; }, 300);
  KillTimer(nullptr, timer);
  TMenuModeWatch::Bar = nullptr;
  EXPECT_TRUE(listed) << "Alt+L did not show the verse list";
  EXPECT_FALSE(TMenuModeWatch::Entered) << "the menu bar went into its menu mode";
  form->Hide();
}

// F9 to F12 each show or hide their pane once, pressed as the keyboard
// gives them to the page, and leave the menu bar alone: F10 is a system
// key, and a release of it after a press the system heard of would put the
// menu bar into its menu mode, where the next arrow key opens the File menu.
TEST_F(MainWindow, ThePaneKeysActOnceAndLeaveTheMenuBarAlone) {
  Start("");
  WithModule();
  TMainReaderForm* form = NewForm();
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return form->Active(); }));
  const struct {
    const char* what;
    WORD key;
    TShiftState shift;
    TControl* pane;
  } cases[] = {
      {"F9", VK_F9, 0, form->BibleTree->dckPnlBibleTree},
      {"F10", VK_F10, 0, form->QuickSearch->dckPnlSearch},
      {"Shift+F10", VK_F10, ssShift, form->QuickSearch->dckPnlSearch},
      {"Alt+F10", VK_F10, ssAlt, form->QuickSearch->dckPnlSearch},
      {"F11", VK_F11, 0, form->pnlBibleMain},
      {"F12", VK_F12, 0, form->NotesPane->dckpnlNotes},
  };
  BYTE saved[256];
  GetKeyboardState(saved);
  TMenuModeWatch::Bar = form->tlbxMainMenu;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, TMenuModeWatch::Tick);
  for (const auto& c : cases) {
    // Twice: hidden, then shown again.
    for (int press = 0; press < 2; ++press) {
      SCOPED_TRACE(std::string(c.what) + (press ? " again" : ""));
      const bool shown = c.pane->Visible();
      TMenuModeWatch::Entered = false;
      BYTE keys[256];
      memcpy(keys, saved, sizeof keys);
      keys[VK_SHIFT] = keys[VK_LSHIFT] = (c.shift & ssShift) ? 0x80 : 0;
      keys[VK_MENU] = keys[VK_LMENU] = (c.shift & ssAlt) ? 0x80 : 0;
      SetKeyboardState(keys);
      PostKey(form->MainView->html, c.key, (c.shift & ssAlt) != 0);
      EXPECT_TRUE(PumpUntil([&] { return c.pane->Visible() != shown; }, 1000)) << "the pane stayed as it was";
      PumpUntil([] { return TMenuModeWatch::Entered; }, 200);
      SetKeyboardState(saved);
      EXPECT_NE(c.pane->Visible(), shown) << "the pane came back: the key acted twice";
      EXPECT_FALSE(TMenuModeWatch::Entered) << "the menu bar went into its menu mode";
    }
  }
  KillTimer(nullptr, timer);
  TMenuModeWatch::Bar = nullptr;
  form->Hide();
}

// Ctrl+F12, the short-cut the View menu shows beside "Show/hide windows
// captions", reaches that command through the window's key pipeline: the
// captions and the command's tick change, the notes pane (F12) stays.
TEST_F(MainWindow, CtrlF12ShowsOrHidesThePanesCaptionsAndLeavesTheNotesPane) {
  Start("");
  WithModule();
  TMainReaderForm* form = NewForm();
  TCbxDockablePanel* tree = form->BibleTree->dckPnlBibleTree;
  TCbxDockablePanel* notes = form->NotesPane->dckpnlNotes;
  const bool captions = form->actShowHideDockCaptions->Checked();
  const bool notesShown = notes->Visible();
  ASSERT_EQ(tree->ShowCaptionWhenDocked(), captions);
  BYTE saved[256], keys[256];
  GetKeyboardState(saved);
  memcpy(keys, saved, sizeof keys);
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  PostKey(form->MainView->html, VK_F12);
  const bool toggled = PumpUntil([&] { return form->actShowHideDockCaptions->Checked() != captions; }, 1000);
  SetKeyboardState(saved);
  EXPECT_TRUE(toggled) << "the command's tick stayed " << captions;
  EXPECT_EQ(tree->ShowCaptionWhenDocked(), !captions) << "the captions did not follow";
  EXPECT_EQ(notes->Visible(), notesShown) << "Ctrl+F12 showed or hid the notes pane";
}

TEST_F(MainWindow, AnEditBoxOnTheWindowKeepsItsKeysAndAnotherWindowItsAltKeys) {
  Start("");
  TMainReaderForm* form = NewForm();
  auto* edit = new TEdit(form);
  edit->SetParent(form->pnlBibleMain);
  edit->SetText("John 3:16");
  form->SetActiveControl(edit);
  EXPECT_TRUE(form->KeyContext().EditFocused);
  WORD key = 'C';
  form->FormKeyDown(form, key, ssCtrl);
  EXPECT_EQ(key, 'C');
  key = VK_LEFT;
  form->FormKeyDown(form, key, ssCtrl);
  EXPECT_EQ(key, VK_LEFT);
  key = VK_F2;
  form->FormKeyDown(form, key, 0);
  EXPECT_EQ(key, VK_F2);

  // Alt+L while another window is active is left to that window.
  ASSERT_FALSE(form->Active());
  TWMKey msg;
  msg.Msg = WM_SYSKEYDOWN;
  msg.CharCode = 'L';
  msg.KeyData = 0x20000000; // Alt held
  bool handled = false;
  form->ApplicationShortCut(msg, handled);
  EXPECT_FALSE(handled);
}

} // namespace

namespace {

// Pictures a person can look at: the main window at 1280 x 800 reading
// Genesis 1 of the King James text, with the standard and a larger font.
TEST_F(MainWindow, PicturesOfGenesisOneAtTwoFontSizes) {
  const std::string kjv = testsupport::TestDataPath("modules/kjv.ont");
  ASSERT_FALSE(kjv.empty());
  ASSERT_TRUE(CopyFileA(kjv.c_str(), FProgram.File("kjv.ont").c_str(), FALSE));
  SetFileAttributesA(FProgram.File("kjv.ont").c_str(), FILE_ATTRIBUTE_NORMAL);
  for (int fontSize : {0, 16}) {
    Start("pos.Left=0\r\npos.Top=0\r\npos.Width=1280\r\npos.Height=800\r\n" +
          (fontSize ? "dbv.font.size=" + std::to_string(fontSize) + "\r\n" : std::string()));
    FreeVolumeManager();
    CreateVolumeManager();
    TMainReaderForm* form = NewForm();
    ASSERT_EQ(form->Width(), std::min(1280, Screen->WorkAreaRect().Width()));
    EXPECT_EQ(form->MainView->CurrentRef().Verse, 1);
    ASSERT_NE(form->MainView->ActiveVolume(), nullptr);
    EXPECT_EQ(form->MainView->ActiveVolume()->Id(), "kjv");
    EXPECT_EQ(form->stBar->Panels()->Items(2)->Caption(),
              GlobalUtils::FormatVerseRef(1, 3, 0) + "-" + form->MainView->ActiveVolume()->ShortTitle);
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(form);
    SaveTestArtifact(*picture, fontSize ? "main-window-genesis-1-large-font" : "main-window-genesis-1");
  }
}

} // namespace

// ---- Extra Bible views -----------------------------------------------------------------

namespace {

TCbxDockablePanel* PanelOf(TfmBibleView* view) { return dynamic_cast<TCbxDockablePanel*>(view->Parent()); }

std::vector<std::string> ViewNames(TMainReaderForm& form) {
  std::vector<std::string> names;
  for (TfmBibleView* v : form.Views()) names.push_back(v->Name());
  return names;
}

} // namespace

TEST_F(MainWindow, CtrlNOpensNumberedViewsThatKeepTheirOwnPlace) {
  Start("");
  TVolume* module = WithModule();
  TMainReaderForm* form = NewForm();
  const int exodus = 1534, matthew = 23146;
  form->MainView->ShowModuleVerse(exodus, module);
  TIniFile* ini = ConfigIni();
  // Ctrl+N, as the action's short-cut runs it.
  ASSERT_EQ(ShortCut('N', ssCtrl), form->actNewBibleView->ShortCut());
  form->actNewBibleView->Execute();
  ASSERT_EQ((std::vector<std::string>{"MainBibleView", "_bible_view_1"}), ViewNames(*form));
  TfmBibleView* first = form->Views()[1];
  ASSERT_NE(nullptr, PanelOf(first));
  EXPECT_EQ("_bible_view_dock_1", PanelOf(first)->Name());
  EXPECT_EQ(form->mdckBottom, PanelOf(first)->Parent()) << "nothing docked yet: the bottom dock";
  // The new view opens at the active view's verse and becomes the active one.
  EXPECT_EQ(exodus, first->VerseAbsolute());
  EXPECT_EQ(module, first->ActiveVolume());
  EXPECT_EQ(first, form->ActiveView());
  EXPECT_TRUE(first->Active());
  EXPECT_FALSE(form->MainView->Active());
  // Its title is on its panel; the status bar names it.
  EXPECT_EQ(GlobalUtils::FormatVerseRef(exodus, 1, 0) + "-" + module->ShortTitle + " [" + first->Hint() + "] (" +
                LangMessage("rc_bible_view_title_ctrl") + "+F11)",
            PanelOf(first)->Text());
  EXPECT_NE(std::string::npos, form->stBar->Panels()->Items(1)->Caption().find(first->Hint()));
  // Formatting follows the active view.
  EXPECT_TRUE(form->actFmtToggle->Enabled());
  EXPECT_TRUE(form->actFmtToggle->Checked());
  first->SetShowUserFormatting(false);
  first->ShowModuleVerse(exodus + 1, module);
  EXPECT_FALSE(form->actFmtToggle->Checked());
  first->SetShowUserFormatting(true);
  // Each view keeps its own place.
  first->ShowModuleVerse(matthew, module);
  EXPECT_EQ(exodus, form->MainView->VerseAbsolute());
  EXPECT_EQ(matthew, first->VerseAbsolute());

  form->actNewBibleView->Execute();
  TfmBibleView* second = form->Views()[2];
  EXPECT_EQ("_bible_view_2", second->Name());
  EXPECT_EQ(matthew, second->VerseAbsolute()) << "copied from the active view";
  // Closing view 1 erases its settings; the counter is not used again.
  ini->WriteString("tlbx._bible_view_1", "dbv.current.verse", "5");
  ini->WriteString("tlbx._bible_view_dock_1", "Visible", "1");
  form->CloseBibleViewDock(PanelOf(first));
  EXPECT_EQ((std::vector<std::string>{"MainBibleView", "_bible_view_2"}), ViewNames(*form));
  EXPECT_FALSE(ini->SectionExists("tlbx._bible_view_1"));
  EXPECT_FALSE(ini->SectionExists("tlbx._bible_view_dock_1"));
  PumpMessages();
  EXPECT_EQ(nullptr, form->FindComponent("_bible_view_1"));
  EXPECT_EQ(nullptr, form->FindComponent("_bible_view_dock_1"));
  form->actNewBibleView->Execute();
  TfmBibleView* third = form->Views()[2];
  EXPECT_EQ("_bible_view_3", third->Name());
  // Closing the active view activates the one before it.
  ASSERT_EQ(third, form->ActiveView());
  form->CloseBibleViewDock(PanelOf(third));
  EXPECT_EQ(second, form->ActiveView());
  EXPECT_TRUE(second->Active());
  PumpMessages();
}

// Every extra view open at the close comes back at the next start, however
// many the reader opened, each at its own place, and the one left active is
// active again.
TEST_F(MainWindow, EveryExtraViewOpenAtCloseComesBackAndTheActiveOneStaysActive) {
  Start("");
  TVolume* module = WithModule();
  TMainReaderForm* form = NewForm();
  constexpr int Extra = 18;
  std::vector<std::string> names{"MainBibleView"};
  for (int n = 1; n <= Extra; ++n) {
    form->actNewBibleView->Execute();
    form->ActiveView()->ShowModuleVerse(100 * n, module);
    names.push_back("_bible_view_" + std::to_string(n));
  }
  ASSERT_EQ(names, ViewNames(*form));
  bool canClose = false;
  form->FormCloseQuery(form, canClose);
  ASSERT_TRUE(canClose);
  TMainReaderForm* again = NewForm();
  std::vector<std::string> back = ViewNames(*again);
  std::sort(back.begin(), back.end());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, back);
  for (TfmBibleView* view : again->Views()) {
    if (view == again->MainView) continue;
    EXPECT_EQ(100 * std::stoi(view->Name().substr(12)), view->VerseAbsolute()) << view->Name();
  }
  EXPECT_EQ("_bible_view_" + std::to_string(Extra), again->ActiveViewName());
}

// A view that is not the active one names its own page on its panel, while
// the window's caption, place and status line stay with the active view.
TEST_F(MainWindow, AnInactiveViewsCaptionNamesItsOwnPage) {
  Start("");
  TVolume* module = WithModule();
  TMainReaderForm* form = NewForm();
  const int exodus = 1534, matthew = 23146;
  form->MainView->ShowModuleVerse(exodus, module);
  form->actNewBibleView->Execute();
  TfmBibleView* extra = form->Views()[1];
  form->SetActiveView(form->MainView);
  ASSERT_EQ(form->MainView, form->ActiveView());
  const std::string windowCaption = form->Caption(), active = form->stBar->Panels()->Items(1)->Caption(),
                    place = form->stBar->Panels()->Items(2)->Caption();
  const std::string tail = " [" + extra->Hint() + "] (" + LangMessage("rc_bible_view_title_ctrl") + "+F11)";
  extra->ShowModuleVerse(matthew, module);
  EXPECT_EQ(GlobalUtils::FormatVerseRef(matthew, 1, 0) + "-" + module->ShortTitle + tail, PanelOf(extra)->Text());
  extra->ShowParallelRef(extra->CurrentRef(), {module}, false);
  EXPECT_EQ(GlobalUtils::FormatVerseRef(matthew, 1, 0) + " (" + LangMessage("rc_tab_volumes_parallel") + ")" + tail,
            PanelOf(extra)->Text());
  EXPECT_EQ(windowCaption, form->Caption());
  EXPECT_EQ(active, form->stBar->Panels()->Items(1)->Caption());
  EXPECT_EQ(place, form->stBar->Panels()->Items(2)->Caption());
  EXPECT_EQ(form->MainView, form->ActiveView());
  EXPECT_EQ(exodus, form->MainView->VerseAbsolute());
}

TEST_F(MainWindow, ExtraViewsGoRightOnlyWhenTheBottomIsFuller) {
  Start("");
  WithModule();
  TMainReaderForm* form = NewForm();
  form->SetBounds(0, 0, 900, 700);
  // The notes panel stands in the bottom dock from the start: bottom (right 0 is
  // not below 1 - 1), right (0 below 2 - 1), bottom (1 is not below 2 - 1),
  // right (1 below 3 - 1).
  ASSERT_EQ(1, form->mdckBottom->GetVisibleWindowCount());
  TCbDock* expected[] = {form->mdckBottom, form->mdckRight, form->mdckBottom, form->mdckRight};
  for (size_t i = 0; i < std::size(expected); ++i) {
    const int mainWidth = form->pnlBibleMain->Width();
    const bool rightEmpty = form->mdckRight->GetVisibleWindowCount() == 0;
    TfmBibleView* view = form->CreateBibleViewDock("", false);
    EXPECT_EQ(expected[i], PanelOf(view)->Parent()) << i;
    if (expected[i] == form->mdckRight && rightEmpty) {
      EXPECT_EQ(std::min(mainWidth / 2, 300), PanelOf(view)->DockedWidth()) << "alone there";
    }
  }
  // A panel name without a number fails whole: no view, the cursor back.
  const size_t views = form->Views().size();
  EXPECT_THROW(form->CreateBibleViewDock("_bible_view_dock_x", false), EConvertError);
  EXPECT_EQ(views, form->Views().size());
  EXPECT_EQ(crDefault, Screen->Cursor());
}

// A Unicode module titled in Greek or Hebrew keeps its title whole wherever
// the window names it, whatever the system code page lacks.
TEST_F(MainWindow, ModuleTitlesOfAnyScriptShowWholeInTabsMenusAndCaptions) {
  Start("");
  const std::wstring titles[] = {L"\u1F21 \u039A\u03B1\u03B9\u03BD\u1F74 \u0394\u03B9\u03B1\u03B8\u03AE\u03BA\u03B7",
                                 scriptsamples::Words(scriptsamples::Genesis1v1)[0]};
  for (size_t i = 0; i < std::size(titles); ++i) {
    testmodules::TModuleLayout layout;
    layout.Kind = mkNewTestament;
    layout.Encoding = testmodules::enUtf8;
    layout.Info = {L"short.title=" + titles[i], L"about=About it"};
    testmodules::WriteModule(FProgram.File("script" + std::to_string(i) + ".nt"), layout);
  }
  CreateVolumeManager();
  ASSERT_EQ(2, VolumeManager->ModuleCount());
  TMainReaderForm* form = NewForm();
  form->actNewBibleView->Execute();
  ASSERT_EQ(2u, form->Views().size());
  TfmBibleView* extra = form->Views()[1];
  ASSERT_NE(nullptr, PanelOf(extra));
  ASSERT_EQ(2, form->mnuBibleInfo->Count());
  const int matthew = 23146;
  for (TVolume* module : VolumeManager->Volumes()) {
    const std::wstring& title = titles[module->Id() == "script0" ? 0 : 1];
    for (TfmBibleView* view : form->Views()) {
      ASSERT_NE(nullptr, view->ModuleTab(module)) << view->Name();
      EXPECT_EQ(title, view->ModuleTab(module)->CaptionW()) << view->Name();
    }
    std::wstring infoEntry;
    for (int i = 0; i < form->mnuBibleInfo->Count(); ++i)
      if (form->mnuBibleInfo->Items(i)->Tag() == reinterpret_cast<intptr_t>(module))
        infoEntry = form->mnuBibleInfo->Items(i)->CaptionW();
    EXPECT_EQ(title + L"...", infoEntry);
    // Two pages in the docked view: its caption, the status bar and its history name the module.
    extra->ShowModuleVerse(matthew, module);
    extra->ShowModuleVerse(matthew + 1, module);
    ASSERT_EQ(extra, form->ActiveView());
    const std::wstring place = AnsiToWide(GlobalUtils::FormatVerseRef(matthew + 1, 3, 0)) + L"-" + title;
    EXPECT_EQ(place, form->stBar->Panels()->Items(2)->CaptionW());
    const std::wstring caption = AnsiToWide(GlobalUtils::FormatVerseRef(matthew + 1, 1, 0) + "-") + title + L" [";
    EXPECT_TRUE(PanelOf(extra)->TextW().starts_with(caption)) << WideToUtf8(PanelOf(extra)->TextW());
    const std::vector<TBibleMenuEntry> back = extra->HistoryMenu(true);
    ASSERT_FALSE(back.empty());
    EXPECT_TRUE(back.front().Caption.ends_with(L" (" + title + L")")) << WideToUtf8(back.front().Caption);
  }
  form->SetBounds(0, 0, 900, 700);
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(form);
  SaveTestArtifact(*picture, "main-window-greek-hebrew-titles");
}

TEST_F(MainWindow, OneViewsModuleChangesReachEveryView) {
  Start("[tlbx._bible_view_dock_4]\r\nVisible=1\r\n[tlbx._bible_view_4]\r\ndbv.current.verse=1534\r\n");
  testmodules::WriteModule(FProgram.File("two.ont"), testmodules::TModuleLayout{});
  TVolume* module = WithModule();
  ASSERT_EQ(2u, VolumeManager->Volumes().size());
  TMainReaderForm* form = NewForm();
  // The view the settings name comes back with its place; a new one takes number 1.
  ASSERT_EQ((std::vector<std::string>{"MainBibleView", "_bible_view_4"}), ViewNames(*form));
  EXPECT_EQ(1534, form->Views()[1]->VerseAbsolute());
  form->actNewBibleView->Execute();
  ASSERT_EQ(3u, form->Views().size());
  TfmBibleView* extra = form->Views()[2];
  EXPECT_EQ("_bible_view_1", extra->Name());
  TIniFile* ini = ConfigIni();
  TVolume* other = VolumeManager->Volumes()[0] == module ? VolumeManager->Volumes()[1] : VolumeManager->Volumes()[0];

  extra->RenameTab(other, L"Renamed");
  extra->TabColorChange(other, 2);
  extra->MakeDefaultClick(other);
  EXPECT_EQ("Renamed", ini->ReadString("bible:" + other->Id(), "short.title", ""));
  EXPECT_EQ("2", ini->ReadString("bible:" + other->Id(), "color.index", ""));
  EXPECT_EQ(other->Id(), ini->ReadString("general", "vol.default", ""));
  EXPECT_EQ(other, form->DefaultVolume());
  for (TfmBibleView* view : form->Views()) {
    TCbCustomItem* tab = view->ModuleTab(other);
    ASSERT_NE(nullptr, tab) << view->Name();
    EXPECT_EQ("Renamed", tab->Caption()) << view->Name();
    EXPECT_EQ(2, tab->ImageIndex()) << view->Name();
    EXPECT_EQ(other, view->DefaultVolume()) << view->Name();
    EXPECT_EQ(tsTrue, static_cast<TCbxItem*>(tab)->FontSettings()->Underline()) << view->Name();
    EXPECT_EQ(tsDefault, static_cast<TCbxItem*>(view->ModuleTab(module))->FontSettings()->Underline()) << view->Name();
  }
  // A title in Greek letters, typed in a view, reaches every view's tab,
  // the window's title and status bar, which show that module, and the
  // settings file whole.
  TVolume* shown = form->MainView->ActiveVolume();
  ASSERT_NE(nullptr, shown);
  const std::wstring greek = L"\u039A\u03B1\u03B9\u03BD\u1F74 \u0394\u03B9\u03B1\u03B8\u03AE\u03BA\u03B7";
  form->Views()[1]->RenameTab(shown, greek);
  EXPECT_EQ(greek, ini->ReadStringW("bible:" + shown->Id(), "short.title", L""));
  for (TfmBibleView* view : form->Views()) EXPECT_EQ(greek, view->ModuleTab(shown)->CaptionW()) << view->Name();
  // The active view's title: the window's caption, or an extra view's panel.
  TfmBibleView* active = form->ActiveView();
  ASSERT_NE(nullptr, active);
  const std::wstring title = active == form->MainView ? form->TextW() : active->Parent()->TextW();
  EXPECT_NE(std::wstring::npos, title.find(L"-" + greek)) << WideToUtf8(title);
  EXPECT_TRUE(form->stBar->Panels()->Items(2)->CaptionW().ends_with(L"-" + greek))
      << WideToUtf8(form->stBar->Panels()->Items(2)->CaptionW());
  // The bar as the program shows it: the renamed default module underlined, in colour 2.
  form->SetBounds(0, 0, 700, 500);
  form->MainView->ShowModuleVerse(1, other);
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(form->MainView->cbxdc);
  SaveTestArtifact(*picture, "module-tab-bar");
  EXPECT_FALSE(ColorBox(*picture, TRect(0, 0, picture->Width(), picture->Height()), 0xB62B00).IsEmpty())
      << "colour 2 (00, 2B, B6) on the renamed module's tab";
}

TEST_F(MainWindow, AnotherLanguageRetranslatesEveryViewsTabs) {
  Start("");
  testsupport::WriteFileBytes(FProgram.File("pt-br.lng"),
                              "[_main_]\r\nname='Brasil'\r\n[Messages]\r\nrc_tab_volumes_parallel='Paralelo'\r\n"
                              "rc_tab_volumes_list='Lista'\r\nrc_tab_ont='AT e NT'\r\nrc_tab_hint_default='padrao'\r\n");
  FinalizeGlobals();
  core::lang::FinalizeUnit();
  core::lang::EnsureCoreLang();
  InitGlobals(FProgram.Path());
  TVolume* module = WithModule();
  TMainReaderForm* form = NewForm();
  form->actNewBibleView->Execute();
  TLanguageMenuItem* chosen = nullptr;
  for (TLanguageMenuItem* item : form->LanguageItems())
    if (item->Language == "pt-br") chosen = item;
  ASSERT_NE(chosen, nullptr);
  chosen->OnClick(chosen);
  for (TfmBibleView* view : form->Views()) {
    TCbRootItem* items = view->tlbxBibles->Items();
    ASSERT_EQ(4, items->Count()) << view->Name();
    EXPECT_EQ("Paralelo", items->Items(2)->Caption()) << view->Name();
    EXPECT_EQ("Paralelo (Alt+P)", items->Items(2)->Hint()) << view->Name();
    EXPECT_EQ("Lista (Alt+L)", items->Items(3)->Hint()) << view->Name();
    EXPECT_EQ(module->Description + " (Alt+1)\r(AT e NT)\r -[ padrao ]-", items->Items(1)->Hint()) << view->Name();
  }
}

TEST_F(MainWindow, BroadcastsReachEveryViewAndTheMainViewsTitleIsTheWindows) {
  Start("");
  TVolume* module = WithModule();
  TMainReaderForm* form = NewForm();
  form->MainView->ShowModuleVerse(1534, module);
  EXPECT_EQ(GlobalUtils::FormatVerseRef(1534, 1, 0) + "-" + module->ShortTitle, form->Caption());
  form->actNewBibleView->Execute();
  form->actNewBibleView->Execute();
  ASSERT_EQ(3u, form->Views().size());
  form->SetViewsFont("Arial", 14);
  for (TfmBibleView* view : form->Views()) {
    EXPECT_EQ("Arial", view->html->DefFontName()) << view->Name();
    EXPECT_EQ(14, view->html->DefFontSize()) << view->Name();
  }
  // Only inactive views take the shade again.
  for (TfmBibleView* view : form->Views()) view->tlbxBible->SetColor(clRed);
  form->RefreshInactiveViews();
  const TColor shade = Utils::ColorWithLuminance(clBtnFace, 223);
  for (TfmBibleView* view : form->Views())
    EXPECT_EQ(view == form->ActiveView() ? clRed : shade, view->tlbxBible->Color()) << view->Name();
}

TEST_F(MainWindow, AnExtraViewAtTheBottomGoesBesideTheNotesPanel) {
  Start("");
  WithModule();
  TMainReaderForm* form = NewForm();
  form->SetBounds(0, 0, 900, 700);
  TCbxDockablePanel* notes = form->NotesPane->dckpnlNotes;
  ASSERT_EQ(form->mdckBottom, notes->Parent());
  notes->SetDockPos(0);
  notes->SetSplitWidth(400);
  TfmBibleView* view = form->CreateBibleViewDock("", false);
  EXPECT_EQ(form->mdckBottom, PanelOf(view)->Parent());
  EXPECT_EQ(200, notes->SplitWidth()) << "the notes panel gives half its width";
  EXPECT_GT(PanelOf(view)->Left(), notes->Left()) << "the view comes after the notes";
}
namespace {

// The help commands open, with the system's handler for each, the help file
// and the maker's pages for the current language; the dock captions follow
// their command and the setting.
TEST_F(MainWindow, HelpCommandsOpenTheHelpFileAndTheSitesPagesAndCaptionsFollowTheirCommand) {
  std::vector<std::string> opened;
  const TShellOpener saved = SetShellOpener([&](const std::string& target) {
    opened.push_back(target);
    return true;
  });
  Start("web.site=http://help.example.org/\r\ndbv.dock.captions=0\r\n");
  TMainReaderForm* form = NewForm();
  EXPECT_FALSE(form->actLXHelp->Visible()); // no help file here
  form->actLXHelp->Execute();
  form->actInternetHelp->Execute();
  form->actInternetBibles->Execute();
  EXPECT_EQ(opened, (std::vector<std::string>{"http://help.example.org/app/onlinehelp/?lang=english",
                                              "http://help.example.org/app/getbibles/?lang=english"}));
  opened.clear();
  testsupport::WriteFileBytes(FProgram.File("help.chm"), "help");
  Start("help.file=" + FProgram.File("help.chm") + "\r\n");
  form = NewForm();
  EXPECT_TRUE(form->actLXHelp->Visible());
  form->actLXHelp->Execute();
  EXPECT_EQ(opened, std::vector<std::string>{FProgram.File("help.chm")});
  SetShellOpener(saved);

  // Off from the setting; the command turns them on and off again.
  Start("dbv.dock.captions=0\r\n");
  form = NewForm();
  TCbxDockablePanel* tree = form->BibleTree->dckPnlBibleTree;
  EXPECT_FALSE(form->actShowHideDockCaptions->Checked());
  EXPECT_FALSE(tree->ShowCaptionWhenDocked());
  form->actShowHideDockCaptions->Execute();
  EXPECT_TRUE(form->actShowHideDockCaptions->Checked());
  EXPECT_TRUE(tree->ShowCaptionWhenDocked());
  EXPECT_TRUE(form->PaneSettings().DockCaptions);
  form->actShowHideDockCaptions->Execute();
  EXPECT_FALSE(tree->ShowCaptionWhenDocked());
  EXPECT_FALSE(form->PaneSettings().DockCaptions);
  // F9's command shows and hides the tree's pane.
  EXPECT_TRUE(tree->Visible());
  form->cmdViewBibleTree->Execute();
  EXPECT_FALSE(tree->Visible());
  form->cmdViewBibleTree->Execute();
  EXPECT_TRUE(tree->Visible());
}

// Opens a menu of the window's menu bar with the mouse and clicks item in it,
// as the reader does; false when the menu or the item never showed.
bool ClickMenuItem(TMainReaderForm* form, TCbCustomItem* menu, TCbCustomItem* item) {
  TCbItemViewer* top = form->tlbxMainMenu->View()->Find(menu);
  if (!top) return false;
  bool clicked = false;
  TUtilityWindow watcher([&](TMessage& msg) {
    if (msg.Msg != WM_TIMER || clicked) return;
    TCbPopupWindow* popup = ShownPopup();
    TCbItemViewer* v = popup ? popup->View()->Find(item) : nullptr;
    if (!v) return;
    const TPoint at((v->BoundsRect.Left + v->BoundsRect.Right) / 2, (v->BoundsRect.Top + v->BoundsRect.Bottom) / 2);
    POINT screen{at.X, at.Y};
    ClientToScreen(popup->Handle(), &screen);
    SetCursorPos(screen.x, screen.y);
    for (UINT m : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP})
      PostMessageW(popup->Handle(), m, m == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(at.X, at.Y));
    clicked = true;
  });
  SetTimer(watcher.Handle(), 1, 20, nullptr);
  const TRect& r = top->BoundsRect;
  PostClick(form->tlbxMainMenu, TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
  PumpUntil([&] { return clicked; }, 5000);
  KillTimer(watcher.Handle(), 1);
  // The menu's loop ends with the click.
  PumpMessages();
  return clicked;
}

// Every show and hide command of the View menu and the Application bar,
// reached as the reader reaches it (the item clicked in the opened View
// menu, the button clicked on the bar, the key), shows or hides its pane,
// each way; its menu item and its button show, ticked and pressed, whether
// the pane is shown, and so they do after the pane was closed or hidden by a
// maximised view. The window's other toggles of the View menu change what
// they name.
TEST_F(MainWindow, EachViewCommandFromItsMenuItemButtonOrKeyChangesWhatItNamesAndShowsItsState) {
  Start("");
  WithModule();
  TMainReaderForm* form = NewForm();
  form->SetBounds(0, 0, 1000, 700);
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return form->Active(); }));
  TInputLock lock;
  const TCbSettingsOverride saved = CbSettingsOverride;
  CbSettingsOverride.MenuAnimation = 0;
  CbSettingsOverride.MenuShowDelay = 0;
  POINT cursor;
  GetCursorPos(&cursor);

  enum TRoute { Menu, Bar, Key };
  TControl* const tree = form->BibleTree->dckPnlBibleTree;
  TControl* const search = form->QuickSearch->dckPnlSearch;
  TControl* const mainView = form->pnlBibleMain;
  TControl* const notes = form->NotesPane->dckpnlNotes;
  const struct {
    TAction* command;
    TRoute route;
    WORD key;
    TControl* pane; // what must change: the pane shown or hidden
  } panes[] = {
      {form->cmdViewBibleTree, Menu, 0, tree},       {form->cmdViewSearch, Menu, 0, search},
      {form->cmdViewMainBibleView, Menu, 0, mainView}, {form->cmdViewNotes, Menu, 0, notes},
      {form->cmdViewBibleTree, Bar, 0, tree},        {form->cmdViewSearch, Bar, 0, search},
      {form->cmdViewMainBibleView, Bar, 0, mainView}, {form->cmdViewNotes, Bar, 0, notes},
      {form->cmdViewBibleTree, Key, VK_F9, tree},    {form->cmdViewSearch, Key, VK_F10, search},
      {form->cmdViewMainBibleView, Key, VK_F11, mainView}, {form->cmdViewNotes, Key, VK_F12, notes},
  };
  const char* const routes[] = {"menu item", "bar button", "key"};
  // The command's item in the View menu and its button on the bar.
  const auto itemOf = [&](TAction* command, TCbCustomItem* parent) -> TCbCustomItem* {
    for (int i = 0; i < parent->Count(); ++i)
      if (auto* item = dynamic_cast<TCbxItem*>(parent->Items(i)); item && item->Action() == command) return item;
    return nullptr;
  };
  const auto marksFollow = [&](TAction* command, TControl* pane) {
    TCbCustomItem* menuItem = itemOf(command, form->mnuView);
    TCbCustomItem* button = itemOf(command, form->tlbxApp->Items());
    EXPECT_TRUE(menuItem && button) << command->Name();
    if (!menuItem || !button) return;
    EXPECT_EQ(menuItem->Checked(), pane->Visible()) << command->Name() << ": the menu's tick";
    EXPECT_EQ(button->Checked(), pane->Visible()) << command->Name() << ": the bar's button";
    // ... and keeps its picture and tip through the change.
    EXPECT_GE(button->ImageIndex(), 0) << command->Name();
    EXPECT_NE(button->Hint().find(" (F"), std::string::npos) << command->Name() << ": " << button->Hint();
  };
  // As at the start, once the window is idle.
  TApplicationTestSeam::Idle();
  marksFollow(form->cmdViewBibleTree, tree);
  for (const auto& c : panes) {
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(c.command->Name() + " by its " + routes[c.route] + (round ? ", again" : ""));
      const bool shown = c.pane->Visible();
      if (c.route == Menu) {
        EXPECT_TRUE(ClickMenuItem(form, form->mnuView, itemOf(c.command, form->mnuView))) << "the item never showed";
      } else if (c.route == Bar) {
        TCbItemViewer* v = form->tlbxApp->View()->Find(itemOf(c.command, form->tlbxApp->Items()));
        ASSERT_NE(v, nullptr);
        const TRect& r = v->BoundsRect;
        PostClick(form->tlbxApp, TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
      } else {
        PostKey(form->MainView->html, c.key);
      }
      EXPECT_TRUE(PumpUntil([&] { return c.pane->Visible() != shown; })) << "the pane stayed as it was";
      PumpMessages();
      EXPECT_NE(c.pane->Visible(), shown) << "the pane came back: the command ran twice";
      marksFollow(c.command, c.pane);
    }
  }
  std::unique_ptr<TBitmap> shown = PaintControlToBitmap(form->tlbxApp);

  // Other ways a pane goes: its own close button; a maximised view hides
  // every pane, and the marks follow once the window is idle.
  static_cast<TCbxDockablePanel*>(notes)->Close();
  ASSERT_FALSE(notes->Visible());
  TApplicationTestSeam::Idle();
  marksFollow(form->cmdViewNotes, notes);
  std::unique_ptr<TBitmap> notesClosed = PaintControlToBitmap(form->tlbxApp);
  SaveTestArtifact(*shown, "main-application-bar-panes-shown");
  SaveTestArtifact(*notesClosed, "main-application-bar-notes-closed");
  // The notes' button is drawn otherwise than when pressed, the others alike.
  const TRect notesButton = form->tlbxApp->View()->Find(itemOf(form->cmdViewNotes, form->tlbxApp->Items()))->BoundsRect;
  int differing = 0, differingElsewhere = 0;
  for (int y = 0; y < shown->Height(); ++y)
    for (int x = 0; x < shown->Width(); ++x)
      if (BitmapPixel(*shown, x, y) != BitmapPixel(*notesClosed, x, y))
        ++(notesButton.Contains(TPoint(x, y)) ? differing : differingElsewhere);
  EXPECT_GT(differing, 0) << "the notes' button looks pressed with the pane closed";
  EXPECT_EQ(differingElsewhere, 0);
  form->cmdViewNotes->Execute();

  const struct {
    TAction* command;
    std::function<bool()> done; // what must change
  } toggles[] = {
      {form->actMaximizeBibleView, [&] { return form->actMaximizeBibleView->Checked() && !tree->Visible() && !notes->Visible() && mainView->Visible(); }},
      {form->actMaximizeBibleView, [&] { return !form->actMaximizeBibleView->Checked() && tree->Visible() && notes->Visible(); }},
      {form->actMaximizeNotes, [&] { return form->actMaximizeNotes->Checked() && !tree->Visible() && !mainView->Visible(); }},
      {form->actMaximizeNotes, [&] { return !form->actMaximizeNotes->Checked() && tree->Visible() && mainView->Visible(); }},
      {form->actShowHideDockCaptions, [&] { return !form->actShowHideDockCaptions->Checked() && !form->BibleTree->dckPnlBibleTree->ShowCaptionWhenDocked(); }},
      {form->actShowHideDockCaptions, [&] { return form->actShowHideDockCaptions->Checked() && form->BibleTree->dckPnlBibleTree->ShowCaptionWhenDocked(); }},
  };
  for (const auto& t : toggles) {
    SCOPED_TRACE(t.command->Name());
    ASSERT_FALSE(t.done());
    EXPECT_TRUE(ClickMenuItem(form, form->mnuView, itemOf(t.command, form->mnuView))) << "the item never showed";
    EXPECT_TRUE(PumpUntil(t.done)) << "the command did not do what it names";
    if (t.command == form->actMaximizeBibleView && t.command->Checked()) {
      // Hidden by the maximised view: unticked.
      TApplicationTestSeam::Idle();
      marksFollow(form->cmdViewBibleTree, tree);
      marksFollow(form->cmdViewNotes, notes);
    }
  }
  SetCursorPos(cursor.x, cursor.y);
  CbSettingsOverride = saved;
  form->Hide();
}

// Compacting the notes shows the wait window while it works and hides it
// after; the notes stay.
TEST_F(MainWindow, CompactingTheNotesShowsTheWaitWindowMeanwhileAndKeepsTheNotes) {
  Start("");
  treetest::OpenNotes(FProgram.File("user.edb"));
  treetest::AddVerseNote(5, "kept through compacting");
  TMainReaderForm* form = NewForm();
  TfrmWait* wait = frmWait();
  int shown = 0;
  const TNotifyEvent show = wait->OnShow;
  wait->OnShow = [&](TObject* sender) {
    ++shown;
    show(sender);
  };
  form->actCompactDB->Execute();
  wait->OnShow = show;
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(wait->Visible());
  EXPECT_FALSE(wait->ani->Active());
  EXPECT_EQ(treetest::VerseNoteText(5), "kept through compacting");
  treetest::CloseNotes();
}

} // namespace

namespace {

// A module's information page: from the information menu and from a view's
// tab menu, in the HTML viewer without its version line, shown modally.
TEST_F(MainWindow, ModuleInformationShowsInTheHtmlViewerWithoutItsVersionLineModally) {
  Start("");
  testmodules::TModuleLayout layout;
  layout.Kind = mkNewTestament;
  layout.Info = {L"short.title=Info", L"about=Made by <b>the translators</b> of 1901"};
  testmodules::WriteModule(FProgram.File("info.nt"), layout);
  CreateVolumeManager();
  TVolume* module = VolumeManager->Volumes().at(0);
  TMainReaderForm* form = NewForm();
  ASSERT_EQ(1, form->mnuBibleInfo->Count());
  TfrmHtmlView* dialog = frmHtmlView();
  const TNotifyEvent show = dialog->OnShow;
  struct TSeen {
    std::wstring Text;
    bool VersionLine = true;
    bool OwnerEnabled = true;
  };
  std::vector<TSeen> seen;
  dialog->OnShow = [&](TObject* sender) {
    if (show) show(sender);
    seen.push_back({dialog->html->DocumentText(), dialog->lblVer->Visible() || dialog->lblVerInfo->Visible(),
                    !form->HandleAllocated() || IsWindowEnabled(form->Handle()) != FALSE});
  };
  const std::vector<std::function<void()>> routes = {
    [&] { form->mnuBibleInfo->Items(0)->OnClick(form->mnuBibleInfo->Items(0)); },
    [&] { form->MainView->OnVolumeInfo(form->MainView, module); },
  };
  form->Show();
  for (size_t route = 0; route < routes.size(); ++route) {
    dialog->LoadPage("<p>an earlier page</p>");
    dialog->ShowVersionLine("9.9");
    // Close pressed once the dialog runs its own loop: the call returns only then.
    PostMessageW(dialog->cmdClose->Handle(), BM_CLICK, 0, 0);
    routes[route]();
    ASSERT_EQ(route + 1, seen.size());
    EXPECT_NE(std::wstring::npos, seen[route].Text.find(L"Made by the translators of 1901")) << route;
    EXPECT_EQ(std::wstring::npos, seen[route].Text.find(L"earlier")) << route;
    EXPECT_FALSE(seen[route].VersionLine) << route;
    EXPECT_FALSE(seen[route].OwnerEnabled) << "the main window waits while it shows";
    EXPECT_FALSE(dialog->Visible()) << route;
  }
  dialog->OnShow = show;
  form->Hide();
}

// Reordering the modules from a view opens the preferences on their page.
TEST_F(MainWindow, ReorderingModulesFromAViewOpensThePreferencesOnTheModulesPage) {
  Start("");
  TVolume* module = WithModule();
  TMainReaderForm* form = NewForm();
  form->MainView->ShowModuleVerse(1, module);
  CreatePreferencesDialog();
  for (int earlier : {0, 3}) {
    frmClipViewOptions->pages->SetActivePageIndex(earlier);
    PostMessageW(frmClipViewOptions->cmdCancel->Handle(), BM_CLICK, 0, 0);
    form->MainView->OnReorderVolumes(form->MainView);
    EXPECT_EQ(frmClipViewOptions->tabTexts, frmClipViewOptions->pages->ActivePage()) << earlier;
    EXPECT_FALSE(frmClipViewOptions->Visible());
  }
}

// What a view asks to search for lands in the quick-search box, in a font
// that shows the module's script, and is searched for in the current module.
TEST_F(MainWindow, AViewsSearchFillsTheQuickSearchBoxAndSearchesTheCurrentModule) {
  const std::string formFont = [] {
    auto* probe = new TForm(nullptr);
    const std::string name = probe->Font()->Name();
    delete probe;
    return name;
  }();
  std::string moduleFont;
  for (const std::string& f : ScreenFontNames())
    if (!SameText(f, formFont) && f[0] != '@') {
      moduleFont = f;
      break;
    }
  ASSERT_FALSE(moduleFont.empty());
  const auto text = [](int verse) { return verse % 250 == 3 ? std::wstring(L"the lamb of God") : L"plain words"; };
  const std::string systemCharset = std::to_string(Utils::CodePageToCharset(SystemCodePage()));
  struct Row {
    const char* what;
    testmodules::TEncoding encoding;
    std::string charset, font; // info lines; empty: none
    bool unicode;
    std::string expectedFont; // empty: a face of the module's script
    int expectedSize;
  };
  const Row rows[] = {
    {"8-bit, the system's charset, own font", testmodules::enAnsi, systemCharset, moduleFont, false, formFont, 8},
    {"8-bit, Greek, own font", testmodules::enAnsi, "161", moduleFont, false, moduleFont, 10},
    // A Greek module that names no font shows the pattern in a face that has Greek.
    {"8-bit, Greek, no font", testmodules::enAnsi, "161", "", false, "", 10},
    {"Unicode, own font", testmodules::enUtf8, "", moduleFont, true, moduleFont, 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FreeVolumeManager();
    // Only this row's module in the folder, with nothing made from an earlier one.
    for (const auto& entry : std::filesystem::directory_iterator(FProgram.Path()))
      if (entry.path().filename() != "config.ini") std::filesystem::remove_all(entry.path());
    Start("");
    testmodules::TModuleLayout layout;
    layout.Kind = mkNewTestament;
    layout.Encoding = row.encoding;
    layout.Text = text;
    if (!row.charset.empty()) layout.Info.push_back(L"charset=" + Utf8ToWide(row.charset));
    if (!row.font.empty()) layout.Info.push_back(L"font=" + Utf8ToWide(row.font));
    const std::string file = FProgram.File(row.unicode ? "u.nt" : "a.nt");
    testmodules::WriteModule(file, layout);
    CreateVolumeManager();
    ASSERT_EQ(1, VolumeManager->ModuleCount());
    TVolume* module = VolumeManager->Volumes()[0];
    TMainReaderForm* form = NewForm();
    form->MainView->ShowModuleVerse(ModuleFirstVerse(mkNewTestament), module);
    ISearchBox& box = form->QuickSearch->Box();
    box.SetTextW(L"something before");
    box.SetTextColor(clRed);
    if (row.unicode) form->MainView->OnSearch(true, "", L"lamb");
    else form->MainView->OnSearch(false, "lamb", L"");
    EXPECT_EQ(L"lamb", box.TextW());
    EXPECT_EQ(clWindowText, form->QuickSearch->txtQuickSearch->Font()->Color());
    const std::string expectedFont = row.expectedFont.empty() ? module->ScriptFont() : row.expectedFont;
    ASSERT_FALSE(expectedFont.empty()) << "no installed face draws the module's script";
    EXPECT_TRUE(SameText(expectedFont, form->QuickSearch->txtQuickSearch->Font()->Name()))
        << form->QuickSearch->txtQuickSearch->Font()->Name();
    EXPECT_EQ(row.expectedSize, form->QuickSearch->txtQuickSearch->Font()->Size());
    // The verses the file holds the word in, counted here.
    std::vector<int> expected, found;
    for (int v = ModuleFirstVerse(mkNewTestament); v <= ModuleLastVerse(mkNewTestament); ++v)
      if (text(v).find(L"lamb") != std::wstring::npos) expected.push_back(v);
    for (const TVsRef& hit : form->QuickSearch->AllResults()) found.push_back(hit.Verse);
    EXPECT_EQ(expected, found);
    EXPECT_EQ(module, form->QuickSearch->SearchModule());
    delete FForm;
    FForm = nullptr;
  }
}

// The formatting toolbar follows each page the active view shows: only a
// single-module page takes formatting.
TEST_F(MainWindow, FormattingCommandsFollowTheKindOfPageTheActiveViewShows) {
  Start("");
  testmodules::WriteModule(FProgram.File("two.ont"), testmodules::TModuleLayout{});
  TVolume* module = WithModule();
  TMainReaderForm* form = NewForm();
  TUserFormatting* fmt = form->UserFormatting;
  ASSERT_TRUE(fmt->actFmtToggle->Checked());
  TVsRef ref;
  ref.Verse = 1534;
  struct Step {
    const char* what;
    std::function<void()> show;
    bool enabled;
  };
  const Step steps[] = {
    {"single", [&] { form->MainView->ShowModuleVerse(1534, module); }, true},
    {"parallel", [&] { form->MainView->ShowParallelRef(ref, VolumeManager->Volumes(), false); }, false},
    {"single again", [&] { form->MainView->ShowModuleVerse(1535, module); }, true},
  };
  for (const Step& step : steps) {
    step.show();
    EXPECT_EQ(step.enabled, fmt->actFmtBold->Enabled()) << step.what;
    EXPECT_EQ(step.enabled, fmt->actFmtItalic->Enabled()) << step.what;
    for (TAction* a : fmt->actFmtColor) EXPECT_EQ(step.enabled, a->Enabled()) << step.what << " " << a->Name();
  }
}

// The preferences reach the views through the main window's own services:
// a renamed module's tab in every view, a hidden default module replaced by
// the first visible one, and a search in a now hidden module cleared.
TEST_F(MainWindow, PreferencesChangeModulesThroughTheWindowsServicesToViews) {
  testmodules::TModuleLayout second;
  second.Text = [](int verse) { return verse % 500 == 1 ? std::wstring(L"lamb") : L"words"; };
  testmodules::WriteModule(FProgram.File("b.ont"), second);
  testmodules::TModuleLayout first;
  first.Text = second.Text;
  testmodules::WriteModule(FProgram.File("a.ont"), first);
  Start("vol.default=a\r\n");
  CreateVolumeManager();
  ASSERT_EQ(2, VolumeManager->ModuleCount());
  TVolume* a = VolumeManager->FindVolume("a");
  TVolume* b = VolumeManager->FindVolume("b");
  ASSERT_TRUE(a && b);
  TMainReaderForm* form = NewForm();
  form->actNewBibleView->Execute();
  ASSERT_EQ(2u, form->Views().size());
  form->ActiveView()->ShowModuleVerse(1, a);
  form->ActiveView()->OnSearch(false, "lamb", L"");
  ASSERT_FALSE(form->QuickSearch->AllResults().empty());

  a->ShortTitle = "Renamed";
  form->ViewVolumeRenamed(nullptr, a);
  for (TfmBibleView* view : form->Views()) EXPECT_EQ("Renamed", view->ModuleTab(a)->Caption()) << view->Name();

  a->Visible = false;
  VolumeManager->SortVolumes();
  form->ModulesChangedForViews();
  EXPECT_EQ(b, form->DefaultVolume());
  for (TfmBibleView* view : form->Views()) EXPECT_EQ(b, view->DefaultVolume()) << view->Name();
  EXPECT_TRUE(form->QuickSearch->AllResults().empty());
  EXPECT_TRUE(form->QuickSearch->Box().TextW().empty());
}

// The captions command reaches the quick search's and the notes' panels
// too, from the setting at start on.
TEST_F(MainWindow, DockCaptionsReachTheSearchAndNotesPanelsFromTheStart) {
  Start("dbv.dock.captions=1\r\n");
  TMainReaderForm* form = NewForm();
  form->actNewBibleView->Execute();
  const std::vector<TCbxDockablePanel*> panels = {form->BibleTree->dckPnlBibleTree, form->QuickSearch->dckPnlSearch,
                                                  form->NotesPane->dckpnlNotes, PanelOf(form->Views().back())};
  for (bool shown : {true, false, true}) {
    for (TCbxDockablePanel* panel : panels) EXPECT_EQ(shown, panel->ShowCaptionWhenDocked()) << panel->Name();
    form->actShowHideDockCaptions->Execute();
  }
}

// Ctrl+F12 either way, after a start with the captions shown and after one
// with them hidden: every panel's contents take its new client area at
// once, with no strip left blank where a caption was and nothing cut where
// one comes.
TEST_F(MainWindow, DockCaptionsToggledLayEachPanelsContentsOutInItsNewClientArea) {
  for (const char* captions : {"1", "0"}) {
    SCOPED_TRACE(std::string("dbv.dock.captions=") + captions);
    Start(std::string("dbv.dock.captions=") + captions + "\r\n");
    WithModule();
    TMainReaderForm* form = NewForm();
    form->SetBounds(0, 0, 1000, 700);
    form->Show();
    form->actNewBibleView->Execute();
    PumpMessages();
    const std::vector<TCbxDockablePanel*> panels = {form->BibleTree->dckPnlBibleTree, form->QuickSearch->dckPnlSearch,
                                                    form->NotesPane->dckpnlNotes, PanelOf(form->Views().back())};
    for (int round = 0; round < 2; ++round) {
      form->actShowHideDockCaptions->Execute();
      PumpMessages();
      for (TCbxDockablePanel* panel : panels) {
        ASSERT_TRUE(panel->HandleAllocated()) << panel->Name();
        RECT client{};
        GetClientRect(panel->Handle(), &client);
        int right = 0, bottom = 0;
        for (int i = 0; i < panel->ControlCount(); ++i) {
          TControl* c = panel->Controls(i);
          if (!c->Visible() || c->Align() == alNone) continue;
          right = std::max(right, c->Left() + c->Width());
          bottom = std::max(bottom, c->Top() + c->Height());
        }
        EXPECT_EQ(client.right, right) << panel->Name() << " round " << round;
        EXPECT_EQ(client.bottom, bottom) << panel->Name() << " round " << round;
      }
    }
    form->Hide();
  }
}

} // namespace

namespace {

class ShownEditor : public INoteEditor {
public:
  bool Visible = false;
  bool EditorVisible() override { return Visible; }
  void OpenEditor(const std::string&, uint8_t, const std::wstring&, int, int, bool) override {}
  std::string EditorText() override { return {}; }
  bool EditorSaved() override { return false; }
};

// The status bar's place: the verse with its short book name and the
// module after a dash on a single page, in parentheses on a parallel page;
// on a verse list the list's name in brackets.
TEST_F(MainWindow, TheStatusBarNamesThePlaceAsEachKindOfPageShowsIt) {
  Start("");
  TVolume* module = WithModule();
  TMainReaderForm* form = NewForm();
  TfmBibleView* view = form->MainView;
  const std::string place = GlobalUtils::FormatVerseRef(1534, 3, 0);
  ASSERT_NE(place, GlobalUtils::FormatVerseRef(1534, 1, 0)) << "short and full names alike";
  const auto shown = [&] { return form->stBar->Panels()->Items(2)->Caption(); };
  view->ShowModuleVerse(1534, module);
  EXPECT_EQ(shown(), place + "-" + module->ShortTitle);
  view->ShowParallelRef(view->CurrentRef(), {module}, false);
  ASSERT_EQ(view->ViewType(), vtParallel);
  EXPECT_EQ(shown(), place + " (" + module->ShortTitle + ")");
  view->ShowVerseList();
  ASSERT_EQ(view->ViewType(), vtVerseList);
  EXPECT_EQ(shown(), "[" + LangMessage("rc_vl_list") + "]");
}

// The notes pane follows the verse of Bible pages (single and parallel), not
// a verse list; the views learn from the window whether the notes editor shows.
TEST_F(MainWindow, TheNotesPaneFollowsBiblePagesAndViewsLearnWhetherTheEditorShows) {
  Start("");
  TVolume* module = WithModule();
  TMainReaderForm* form = NewForm();
  ASSERT_EQ(0, form->NotesPane->Mode());
  struct Step {
    TViewType type;
    int verse, expected;
  };
  const Step steps[] = {{vtSingle, 1534, 1534}, {vtParallel, 1600, 1600}, {vtVerseList, 1700, 1600}, {vtSingle, 1701, 1701}};
  for (const Step& step : steps) {
    TVsRef ref;
    ref.Verse = step.verse;
    form->ViewChanged(form->ActiveView(), ref, step.type == vtSingle ? module : nullptr, step.type);
    EXPECT_EQ(step.expected, form->NotesPane->NotesVerse()) << step.type << " " << step.verse;
  }
  EXPECT_FALSE(form->IsNotesEditorVisible()) << "no editor";
  ShownEditor editor;
  INoteEditor* saved = form->NotesPane->Editor;
  form->NotesPane->Editor = &editor;
  for (bool visible : {true, false}) {
    editor.Visible = visible;
    EXPECT_EQ(visible, form->IsNotesEditorVisible());
  }
  form->NotesPane->Editor = saved;
}

} // namespace
