// The preferences dialog and its module list, driven through their controls
// by window messages on hidden windows; what they write is read back from
// config.ini as a file, with a reader of the test's own.
#include <gtest/gtest.h>

#include "platform/gui/Win.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "controls/XcColorButton.h"
#include "controls/XcFontCombo.h"
#include "controls/XcSpinEdit.h"
#include "core/lang/CoreLang.h"
#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "core/text/Utils.h"
#include "platform/gui/Application.h"
#include "platform/gui/PageControls.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/MarkPlaces.h"
#include "tests/TestSupport.h"
#include "tests/ui/ArrowTesting.h"
#include "tests/Waiting.h"
#include "tests/core/modules/ModuleGenerator.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxNexus.h"
#include "themes/CbxTheme.h"
#include "commandbars/CbItem.h"
#include "platform/gui/Actions.h"
#include "themes/CbxBars.h"
#include "themes/CbxItems.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/dialogs/ModuleList.h"
#include "ui/mainwindow/PreferencesHost.h"
#include "ui/dialogs/Preferences.h"
#include "vtree/VTHeader.h"

namespace {

std::string LowerAnsi(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "section|key" (lower case) -> value, read line by line from the file.
std::map<std::string, std::string> ReadIni(const std::string& path) {
  std::map<std::string, std::string> values;
  std::string section;
  for (const std::string& line : testsupport::ReadFileLines(path)) {
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') section = LowerAnsi(line.substr(1, line.size() - 2));
    else if (const size_t eq = line.find('='); eq != std::string::npos)
      values[section + "|" + LowerAnsi(line.substr(0, eq))] = line.substr(eq + 1);
  }
  return values;
}

// What the dialog asked of the main window.
struct TFakeHost : IPreferencesHost {
  int SearchLimit = 32000;
  TVolume* Default = nullptr;
  TVolume* NewDefault = nullptr;
  int ModulesChanged = 0;
  std::vector<TVolume*> Renamed, Refreshed;
  std::string ViewsFont, NotesFont = "tahoma", TipFont, ClipFont;
  int ViewsSize = 0, NotesSize = 8, TipSize = 0, ClipSize = 0;
  bool NotesReloaded = false, Tray = false;
  int Restored = 0, InactiveRefreshed = 0;

  int MaxSearchResults() override { return SearchLimit; }
  void SetMaxSearchResults(int value) override { SearchLimit = value; }
  TVolume* DefaultVolume() override { return Default; }
  void ViewSetDefaultVolume(TVolume* module) override { NewDefault = module; }
  void ModulesChangedForViews() override { ++ModulesChanged; }
  void ViewVolumeRenamed(TVolume* module) override { Renamed.push_back(module); }
  void RefreshViewsShowingModule(TVolume* module) override { Refreshed.push_back(module); }
  void SetViewsFont(const std::string& name, int size) override { ViewsFont = name, ViewsSize = size; }
  void GetNotesFont(std::string& name, int& size) override { name = NotesFont, size = NotesSize; }
  void SetNotesFont(const std::string& name, int size, bool reload) override {
    NotesFont = name, NotesSize = size, NotesReloaded = reload;
  }
  void SetTipFont(const std::string& name, int size) override { TipFont = name, TipSize = size; }
  void SetClipViewerFont(const std::string& name, int size) override { ClipFont = name, ClipSize = size; }
  bool TrayIconActive() override { return Tray; }
  void SetTrayIconActive(bool active) override { Tray = active; }
  void RestoreApplication() override { ++Restored; }
  void RefreshInactiveViews() override { ++InactiveRefreshed; }
};

const char* const TestRunKey = "\\Software\\LexaroTests\\w44b\\Run";
const char* const TestProgram = "C:\\Program Files\\Lexaro Test\\lexaro.exe";

// The start entry read with the system's own call.
std::string RunValue() {
  wchar_t buffer[1024] = {};
  DWORD size = sizeof(buffer);
  const LSTATUS r = RegGetValueW(HKEY_CURRENT_USER, L"Software\\LexaroTests\\w44b\\Run", L"InTheBeginningWasLexaro",
                                 RRF_RT_REG_SZ, nullptr, buffer, &size);
  if (r != ERROR_SUCCESS) return "<none>";
  std::string s;
  for (const wchar_t* p = buffer; *p; ++p) s += char(*p);
  return s;
}

void SetRunValue(const std::wstring& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\LexaroTests\\w44b\\Run", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, L"InTheBeginningWasLexaro", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 DWORD((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

void ClearRunValue() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\LexaroTests\\w44b"); }

class Preferences : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    core::lang::EnsureCoreLang();
    RunEntryKey = TestRunKey;
    ClearRunValue();
    // The modules and their indexes, made once, copied into each program folder.
    for (const char* name : {"a.ont", "b.ont", "c.ont"})
      for (const std::string& file : {std::string(name), std::string(name) + ".idx"})
        ASSERT_TRUE(CopyFileA(Made->File(file).c_str(), FProgram.File(file).c_str(), FALSE)) << file;
  }
  // Three modules: titles Alpha, beta, Gamma (one in lower case, for the
  // sorting without case); Alpha names a font.
  static void SetUpTestSuite() {
    Made = new testsupport::TempDir();
    const struct {
      const char* file;
      const wchar_t* title;
      const wchar_t* description;
    } modules[] = {{"a.ont", L"Alpha", L"Zeta text"}, {"b.ont", L"beta", L"Alpha text"}, {"c.ont", L"Gamma", L"Mid text"}};
    for (const auto& m : modules) {
      testmodules::TModuleLayout layout;
      layout.Info = {std::wstring(L"short.title=") + m.title, std::wstring(L"description=") + m.description};
      if (m.file[0] == 'a') layout.Info.push_back(L"font=Liberation Sans");
      testmodules::WriteModule(Made->File(m.file), layout);
    }
    // Opening them once builds their indexes.
    core::lang::EnsureCoreLang();
    InitGlobals(Made->Path());
    CreateVolumeManager();
    FreeVolumeManager();
    FinalizeGlobals();
    core::lang::FinalizeUnit();
  }
  static void TearDownTestSuite() {
    delete Made;
    Made = nullptr;
  }
  void TearDown() override {
    SetXcColorDialogAnswer(nullptr);
    delete Dialog;
    FreeVolumeManager();
    FinalizeGlobals();
    core::lang::FinalizeUnit();
    ClearRunValue();
    RunEntryKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    TGuiTest::TearDown();
  }

  // A program start with these settings: the globals and the modules.
  void Start(const std::string& config) {
    testsupport::WriteFileBytes(FProgram.File("config.ini"), config);
    Restart();
  }
  void Restart() {
    FreeVolumeManager();
    FinalizeGlobals();
    InitGlobals(FProgram.Path());
    CreateVolumeManager();
    Host.Default = VolumeManager->FindVolume("a");
  }
  // The dialog made afresh and shown (hidden) as the program would show it.
  TfrmClipViewOptions* Open() {
    delete Dialog;
    Dialog = new TfrmClipViewOptions(nullptr);
    Dialog->Host = &Host;
    Dialog->ProgramPath = TestProgram;
    Dialog->Ask = [this](const std::string& text, TMsgBoxIcon, TMsgBoxButtons) {
      Asked.push_back(text);
      return Answer;
    };
    Dialog->ActivateGreekKeyboard = [this] { ++GreekKeyboards; };
    Dialog->fmBibles->OnWarning = [this](const std::string& text) { Warnings.push_back(text); };
    Dialog->HandleNeeded();
    Dialog->FormShow(Dialog);
    PumpMessages();
    return Dialog;
  }
  void Click(TWinControl* control) {
    SendMessageW(control->Handle(), BM_CLICK, 0, 0);
    PumpMessages();
  }
  void Pick(TCustomComboBox* list, int index) { SendMessageW(list->Handle(), CB_SETCURSEL, WPARAM(index), 0); }
  void Pick(TCustomComboBox* list, const std::string& text) {
    const int i = list->Items()->IndexOf(text);
    ASSERT_GE(i, 0) << text;
    Pick(list, i);
  }
  void Type(TWinControl* edit, const std::wstring& text) {
    SendMessageW(edit->Handle(), WM_SETTEXT, 0, LPARAM(text.c_str()));
    PumpMessages();
  }
  // Typed as the keyboard would: each character through WM_CHAR, so the
  // box's own length limit applies.
  void TypeKeys(TWinControl* edit, const std::wstring& text) {
    SendMessageW(edit->Handle(), EM_SETSEL, 0, -1);
    for (wchar_t c : text) SendMessageW(edit->Handle(), WM_CHAR, c, 1);
    PumpMessages();
  }
  std::map<std::string, std::string> Ini() { return ReadIni(FProgram.File("config.ini")); }
  std::vector<std::wstring> Titles() {
    std::vector<std::wstring> titles;
    for (PVNode n : Dialog->fmBibles->Nodes()) titles.push_back(Dialog->fmBibles->NodeData(n)->Title);
    return titles;
  }
  PVNode NodeOf(const std::string& id) {
    for (PVNode n : Dialog->fmBibles->Nodes())
      if (Dialog->fmBibles->NodeData(n)->Module->Id() == id) return n;
    return nullptr;
  }
  // A click on a header button, in the frame (screen co-ordinates).
  void ClickHeader(int column) {
    TVStringTree* tree = Dialog->fmBibles->vt;
    TVTreeColumn* c = (*tree->Header()->Columns())[column];
    const TPoint s = tree->ClientToScreen({c->LeftOffset() + c->Width() / 2, -8});
    const LPARAM at = MAKELPARAM(s.X, s.Y);
    PostMessageW(tree->Handle(), WM_NCLBUTTONDOWN, HTBORDER, at);
    PostMessageW(tree->Handle(), WM_NCLBUTTONUP, HTBORDER, at);
    PumpMessages();
  }
  // The title editor shown on the tree.
  static TWinControl* Editor(TVStringTree* tree) {
    for (int i = 0; i < tree->ControlCount(); ++i)
      if (auto* e = dynamic_cast<TVTEdit*>(tree->Controls(i)); e && e->Visible()) return e;
    return nullptr;
  }
  void ClickGlyph(PVNode node) {
    TVStringTree* tree = Dialog->fmBibles->vt;
    const TRect r = tree->GetNodeRect(node, 0, false);
    PostClick(tree, {tree->Margin() + 4, (r.Top + r.Bottom) / 2});
    PumpMessages();
  }

  static testsupport::TempDir* Made;
  testsupport::TempDir FProgram;
  TFakeHost Host;
  TfrmClipViewOptions* Dialog = nullptr;
  std::vector<std::string> Asked, Warnings;
  TMsgBoxResult Answer = mbrYes;
  int GreekKeyboards = 0;
};

testsupport::TempDir* Preferences::Made = nullptr;

// Two installed faces other than the defaults, from the system's own list.
std::string OtherFont(int n) {
  std::vector<std::string> names;
  for (const std::string& f : ScreenFontNames())
    if (LowerAnsi(f).find("liberation") == 0) names.push_back(f);
  return names.at(size_t(n) % names.size());
}

} // namespace

TEST_F(Preferences, EverySettingChangedThroughTheDialogReachesTheSettingsFile) {
  Start("[general]\r\ncheck.for.updates=1\r\n");
  TfrmClipViewOptions* d = Open();
  const std::string fontA = OtherFont(0), fontB = OtherFont(1);
  struct Row {
    const char* what;
    std::function<void()> change;
    const char* key; // section|key
    std::string expected;
  };
  const int betaEntry = [&] {
    const auto& visible = VolumeManager->VisibleVolumes();
    return 2 + int(std::find(visible.begin(), visible.end(), VolumeManager->FindVolume("c")) - visible.begin());
  }();
  SetXcColorDialogAnswer([](TXcColorDialog& dialog) {
    dialog.SetColor(TColor(0x00336699));
    return true;
  });
  const std::vector<Row> rows = {
      {"updates off", [&] { Click(d->chkAutoUpdateApp); }, "general|check.for.updates", "0"},
      {"Greek keyboard", [&] { Click(d->chkGrkKeyb); }, "general|grkeyb", "1"},
      {"no blink", [&] { Click(d->chkBlinkActiveBibleView); }, "general|view.blink.active", "0"},
      {"shaded", [&] { Click(d->chkInactiveBibleViewShadedBack); }, "general|view.shadebackground.nonactive", "1"},
      {"layouts hidden", [&] { Click(d->chkHidePredefLaytous); }, "general|hide.predefined.layouts", "1"},
      {"search limit", [&] { Type(d->txtMaxSearchResults, L"500"); }, "general|max.search.results", "500"},
      {"tray", [&] { Click(d->chkTrayIcon); }, "clipview|trayicon", "1"},
      {"viewer module", [&] { Pick(d->cmbVol, betaEntry); }, "clipview|text", "b:c"},
      {"size, three digits at most", [&] { TypeKeys(d->edtMaxSize, L"2500"); }, "clipview|maxsize", "250"},
      {"placement", [&] { Pick(d->cmbPlacement, 4); }, "clipview|placement", "4"},
      {"colour",
       [&] {
         // The button opens its palette; its other-colour button runs the dialog.
         PostClick(d->btnBackColor, {5, 5});
         PumpMessages();
         ASSERT_TRUE(d->btnBackColor->ColorForm()->Visible());
         d->btnBackColor->ColorForm()->OtherBtnClick(d->btnBackColor);
       },
       "clipview|colors",
       std::to_string(0x00336699)},
      {"auto close", [&] { Click(d->chkAutoClose); }, "clipview|autoclose", "1"},
      {"seconds", [&] { Type(d->edtSeconds, L"45"); }, "clipview|seconds", "45"},
      {"mouse cancels", [&] { Click(d->chkCancelOnMouse); }, "clipview|cancelonmouse", "0"},
      {"mouse closes", [&] { Click(d->chkCloseOnMouse); }, "clipview|closeonmouse", "0"},
      {"disabled (Yes)", [&] { Click(d->chkDisable); }, "clipview|disable", "1"},
      {"Bible font", [&] { Pick(d->cmbBibleFont, fontA); }, "general|font.name", fontA},
      {"Bible size", [&] { Pick(d->cmbBibleFSize, "14"); }, "general|font.size", "14"},
      {"notes font", [&] { Pick(d->cmbNotesFont, fontB); }, "general|notes.font.name", fontB},
      {"notes size", [&] { Pick(d->cmbNotesFSize, "11"); }, "general|notes.font.size", "11"},
      {"tip font", [&] { Pick(d->cmbTipFont, fontA); }, "general|tip.font.name", fontA},
      {"tip size", [&] { Pick(d->cmbTipFSize, "9"); }, "general|tip.font.size", "9"},
      {"viewer font", [&] { Pick(d->cmbClpFont, fontB); }, "clipview|font.name", fontB},
      {"viewer size", [&] { Pick(d->cmbClpFSize, "24"); }, "clipview|font.size", "24"},
  };
  for (const Row& r : rows) r.change();
  Click(d->cmdOK);
  EXPECT_EQ(d->ModalResult(), mrOk);
  const auto ini = Ini();
  for (const Row& r : rows) {
    const auto it = ini.find(r.key);
    ASSERT_NE(it, ini.end()) << r.what;
    EXPECT_EQ(it->second, r.expected) << r.what;
  }
  // What takes effect at once.
  EXPECT_EQ(GreekKeyboards, 1);
  EXPECT_EQ(Asked, std::vector<std::string>{"Are you sure you wish to stop monitoring the Clipboard?"});
  EXPECT_EQ(Host.SearchLimit, 500);
  EXPECT_EQ(Host.ViewsFont, fontA);
  EXPECT_EQ(Host.ViewsSize, 14);
  EXPECT_EQ(Host.NotesFont, fontB);
  EXPECT_EQ(Host.NotesSize, 11);
  EXPECT_TRUE(Host.NotesReloaded);
  EXPECT_EQ(Host.TipFont, fontA);
  EXPECT_EQ(Host.TipSize, 9);
  EXPECT_EQ(Host.ClipFont, fontB);
  EXPECT_EQ(Host.ClipSize, 24);
  EXPECT_TRUE(Host.Tray);
  EXPECT_EQ(Host.InactiveRefreshed, 1);
  EXPECT_EQ(Host.ModulesChanged, 0); // the module list was left alone

  // After a restart the dialog shows every value again.
  Restart();
  d = Open();
  EXPECT_FALSE(d->chkAutoUpdateApp->Checked());
  EXPECT_TRUE(d->chkGrkKeyb->Checked());
  EXPECT_EQ(GreekKeyboards, 1); // showing the dialog does not switch the keyboard again
  EXPECT_FALSE(d->chkBlinkActiveBibleView->Checked());
  EXPECT_TRUE(d->chkInactiveBibleViewShadedBack->Checked());
  EXPECT_TRUE(d->chkHidePredefLaytous->Checked());
  EXPECT_TRUE(d->chkTrayIcon->Checked());
  EXPECT_EQ(d->cmbVol->ItemIndex(), betaEntry);
  EXPECT_EQ(d->edtMaxSize->Text(), "250");
  EXPECT_EQ(d->cmbPlacement->ItemIndex(), 4);
  EXPECT_EQ(d->btnBackColor->Color(), TColor(0x00336699));
  EXPECT_TRUE(d->chkAutoClose->Checked());
  EXPECT_TRUE(d->edtSeconds->Enabled());
  EXPECT_EQ(d->edtSeconds->Text(), "45");
  EXPECT_FALSE(d->chkCancelOnMouse->Checked());
  EXPECT_FALSE(d->chkCloseOnMouse->Checked());
  EXPECT_TRUE(d->chkDisable->Checked());
  EXPECT_EQ(d->cmbBibleFont->Text(), fontA);
  EXPECT_EQ(d->cmbBibleFSize->Text(), "14");
  EXPECT_EQ(d->cmbClpFSize->Text(), "24");
  EXPECT_EQ(Asked.size(), 1u); // no confirmation while reading
}

TEST_F(Preferences, DamagedValuesShowTheDefaults) {
  struct Case {
    const char* config;
    std::function<void(TfrmClipViewOptions*)> check;
  };
  const std::vector<Case> cases = {
      {"[clipview]\r\nplacement=9\r\n", [](auto* d) { EXPECT_EQ(d->cmbPlacement->ItemIndex(), 5); }},
      {"[clipview]\r\nplacement=-3\r\n", [](auto* d) { EXPECT_EQ(d->cmbPlacement->ItemIndex(), 0); }},
      {"[clipview]\r\nplacement=lower\r\n", [](auto* d) { EXPECT_EQ(d->cmbPlacement->ItemIndex(), 0); }},
      {"[clipview]\r\nmaxsize=lots\r\n", [](auto* d) { EXPECT_EQ(d->edtMaxSize->Text(), "100"); }},
      {"[clipview]\r\nmaxsize=99999999\r\n", [](auto* d) { EXPECT_EQ(d->edtMaxSize->Text(), "10000"); }},
      {"[clipview]\r\nmaxsize=7\r\n", [](auto* d) { EXPECT_EQ(d->edtSeconds->Text(), "20"); }}, // missing
      {"[clipview]\r\nseconds=x\r\n", [](auto* d) { EXPECT_EQ(d->edtSeconds->Text(), "20"); }},
      {"[clipview]\r\nseconds=1\r\n", [](auto* d) { EXPECT_EQ(d->edtSeconds->Text(), "3"); }},
      {"[clipview]\r\nautoclose=yes\r\n", [](auto* d) { EXPECT_FALSE(d->chkAutoClose->Checked()); }},
      {"[clipview]\r\ncancelonmouse=maybe\r\n", [](auto* d) { EXPECT_TRUE(d->chkCancelOnMouse->Checked()); }},
      {"[clipview]\r\ncolors=pink\r\n", [](auto* d) { EXPECT_EQ(d->btnBackColor->Color(), TColor(0xFFFFFF)); }},
      {"[clipview]\r\ntext=b:nosuch\r\n", [](auto* d) { EXPECT_EQ(d->cmbVol->ItemIndex(), 0); }},
      {"[clipview]\r\ntext=p:CUR\r\n", [](auto* d) { EXPECT_EQ(d->cmbVol->ItemIndex(), 1); }},
      {"[general]\r\ncheck.for.updates=sometimes\r\n", [](auto* d) { EXPECT_TRUE(d->chkAutoUpdateApp->Checked()); }},
      {"[general]\r\nfont.size=big\r\n", [](auto* d) { EXPECT_EQ(d->cmbBibleFSize->Text(), "10"); }},
      // A size off the list leaves the list without a selection.
      {"[general]\r\nfont.size=33\r\n", [](auto* d) { EXPECT_EQ(d->cmbBibleFSize->ItemIndex(), -1); }},
      {"[general]\r\nfont.name=No Such Face\r\n", [](auto* d) { EXPECT_EQ(d->cmbBibleFont->ItemIndex(), -1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    Start(c.config);
    c.check(Open());
  }
  // What a list without a selection stood for is written back unchanged.
  Start("[general]\r\nfont.size=33\r\nfont.name=No Such Face\r\n");
  Click(Open()->cmdOK);
  const auto ini = Ini();
  EXPECT_EQ(ini.at("general|font.size"), "33");
  EXPECT_EQ(ini.at("general|font.name"), "No Such Face");
  EXPECT_EQ(Host.ViewsSize, 33);
}

// Enter in a box presses OK while the box still has the focus, so the box's
// own check on leaving it never runs: a value typed below the minimum is
// stored as the minimum all the same. Real keys, through the modal dialog.
// Ctrl+Tab turns the pages forward and Ctrl+Shift+Tab back, from the moment
// the dialog shows, also when it was last left on its buttons.
TEST_F(Preferences, CtrlTabTurnsThePagesFromTheMomentTheDialogShows) {
  Start("");
  TfrmClipViewOptions* d = Open();
  struct TTurns {
    TfrmClipViewOptions* Dialog = nullptr;
    std::vector<int> Pages; // the page shown after each key
    int Step = 0;
  };
  static TTurns turns;
  for (TWinControl* before : {static_cast<TWinControl*>(nullptr), static_cast<TWinControl*>(d->cmdOK)}) {
    SCOPED_TRACE(before ? "left on OK" : "first opening");
    if (before) d->SetActiveControl(before);
    turns = TTurns{d};
    // Queued for the dialog's own loop, one key a tick, as a user presses
    // them: Ctrl+Tab twice, Ctrl+Shift+Tab three times, then Cancel.
    const UINT_PTR keys = SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR id, DWORD) {
      TfrmClipViewOptions* dialog = turns.Dialog;
      if (!dialog || !dialog->Showing()) return;
      if (turns.Step > 0) turns.Pages.push_back(dialog->pages->ActivePageIndex());
      if (turns.Step == 5) {
        KillTimer(nullptr, id);
        PostMessageW(dialog->cmdCancel->Handle(), BM_CLICK, 0, 0);
        return;
      }
      BYTE state[256];
      GetKeyboardState(state);
      state[VK_CONTROL] = 0x80;
      state[VK_SHIFT] = turns.Step >= 2 ? 0x80 : 0;
      SetKeyboardState(state);
      HWND focus = GetFocus();
      PostMessageW(focus ? focus : dialog->Handle(), WM_KEYDOWN, VK_TAB, 1);
      ++turns.Step;
    });
    const UINT_PTR timer = SetTimer(nullptr, 0, 8000, [](HWND, UINT, UINT_PTR, DWORD) {
      if (turns.Dialog) PostMessageW(turns.Dialog->cmdCancel->Handle(), BM_CLICK, 0, 0);
    });
    TfrmClipViewOptions* const kept = frmClipViewOptions;
    frmClipViewOptions = d;
    d->Execute(0);
    frmClipViewOptions = kept;
    KillTimer(nullptr, timer);
    KillTimer(nullptr, keys);
    BYTE state[256];
    GetKeyboardState(state);
    state[VK_CONTROL] = state[VK_SHIFT] = 0;
    SetKeyboardState(state);
    // Four pages: 0 -> 1 -> 2, then back 1 -> 0 -> 3 (round to the last).
    EXPECT_EQ(turns.Pages, (std::vector<int>{1, 2, 1, 0, 3}));
    turns = TTurns{};
  }
}

TEST_F(Preferences, EnterInABoxStoresAValueWithinItsRange) {
  struct Case {
    TXcSpinEdit* TfrmClipViewOptions::*box;
    int page;
    const wchar_t* typed;
    const char* key;
    const char* stored;
  };
  const Case cases[] = {
      {&TfrmClipViewOptions::edtSeconds, 1, L"1", "clipview|seconds", "3"},
      {&TfrmClipViewOptions::edtMaxSize, 1, L"0", "clipview|maxsize", "1"},
      {&TfrmClipViewOptions::txtMaxSearchResults, 0, L"5", "general|max.search.results", "50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Start("[clipview]\r\nautoclose=1\r\nseconds=20\r\nmaxsize=100\r\n");
    TfrmClipViewOptions* d = Open();
    TXcSpinEdit* box = d->*c.box;
    d->pages->SetActivePageIndex(c.page);
    d->SetActiveControl(box);
    // Queued for the dialog's own loop: select the box's text and type; Enter
    // once the typing has reached the box (its characters are queued after
    // the keys already waiting).
    PostMessageW(box->Handle(), EM_SETSEL, 0, -1);
    for (const wchar_t* k = c.typed; *k; ++k) PostKey(box, static_cast<WORD>(*k));
    static TXcSpinEdit* typingBox;
    static std::string typed;
    typingBox = box;
    typed = Utils::WideToUtf8(c.typed);
    const UINT_PTR enter = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR id, DWORD) {
      if (!typingBox || typingBox->Text() != typed) return;
      KillTimer(nullptr, id);
      PostKey(typingBox, VK_RETURN);
      typingBox = nullptr;
    });
    // Should the keys go astray, Cancel ends the loop after a while.
    const UINT_PTR timer = SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR, DWORD) {
      if (frmClipViewOptions) PostMessageW(frmClipViewOptions->cmdCancel->Handle(), BM_CLICK, 0, 0);
    });
    TfrmClipViewOptions* const kept = frmClipViewOptions;
    frmClipViewOptions = d;
    const TModalResult result = d->Execute(c.page);
    frmClipViewOptions = kept;
    KillTimer(nullptr, timer);
    KillTimer(nullptr, enter);
    typingBox = nullptr;
    // Enter goes only once the box shows what was typed.
    ASSERT_EQ(mrOk, result) << "the typing or Enter went astray; the box says \"" << box->Text() << "\"";
    EXPECT_EQ(c.stored, Ini().at(c.key)) << "typed " << Utils::WideToUtf8(c.typed);
  }
  EXPECT_EQ(50, Host.SearchLimit) << "the main window got the value below the minimum";
}

// A number box refuses a paste of what it refuses typed, whichever way the
// paste comes, with the error beep: the box keeps its value, also once it is
// left, and OK writes it. A paste of digits goes in.
TEST_F(Preferences, ANumberBoxRefusesAPasteOfWhatItRefusesTypedAndKeepsItsValue) {
  int beeps = 0;
  SetXcErrorBeepOverride([&] { ++beeps; });
  Start("[clipview]\r\nautoclose=1\r\nseconds=45\r\nmaxsize=250\r\n");
  Host.SearchLimit = 777;
  TfrmClipViewOptions* d = Open();
  const struct {
    TXcSpinEdit* Box;
    const char* Value;
  } boxes[] = {{d->txtMaxSearchResults, "777"}, {d->edtMaxSize, "250"}, {d->edtSeconds, "45"}};
  const struct {
    const char* Way;
    std::function<void(TXcSpinEdit*)> Paste;
  } ways[] = {
      {"Ctrl+V", [](TXcSpinEdit* box) { markplaces::Press(box, 'V', VK_CONTROL); }},
      {"Shift+Insert", [](TXcSpinEdit* box) { markplaces::Press(box, VK_INSERT, VK_SHIFT); }},
      {"the edit menu's Paste", [](TXcSpinEdit* box) { SendMessageW(box->Handle(), WM_PASTE, 0, 0); }},
  };
  const wchar_t* const refused[] = {L"a<b & c>d", L"12ab", L"1 2", L"\u0661\u0662", L"\u064B\u0633\u0644\u0627\u0645"};
  for (const auto& b : boxes)
    for (const auto& way : ways)
      for (const wchar_t* text : refused) {
        const std::string what = b.Box->Name() + ", " + way.Way + ", " + WideToUtf8(text);
        SendMessageW(b.Box->Handle(), EM_SETSEL, 0, -1);
        markplaces::PutOnClipboard(text);
        beeps = 0;
        way.Paste(b.Box);
        PumpMessages();
        EXPECT_EQ(b.Value, b.Box->Text()) << what;
        EXPECT_EQ(1, beeps) << what;
        b.Box->Perform(CM_EXIT);
        EXPECT_EQ(b.Value, b.Box->Text()) << what << ", left";
      }
  SetXcErrorBeepOverride(nullptr);
  // Digits go in as typed ones do.
  SendMessageW(d->edtSeconds->Handle(), EM_SETSEL, 0, -1);
  markplaces::PutOnClipboard(L"123");
  markplaces::Press(d->edtSeconds, 'V', VK_CONTROL);
  EXPECT_EQ("123", d->edtSeconds->Text());
  Click(d->cmdOK);
  EXPECT_EQ(mrOk, d->ModalResult());
  const auto ini = Ini();
  EXPECT_EQ("777", ini.at("general|max.search.results"));
  EXPECT_EQ("250", ini.at("clipview|maxsize"));
  EXPECT_EQ("123", ini.at("clipview|seconds"));
}

TEST_F(Preferences, CancelRevertsTheControlsToTheFile) {
  Start("[clipview]\r\nplacement=2\r\nautoclose=1\r\n");
  TfrmClipViewOptions* d = Open();
  const std::string before = testsupport::ReadFileBytes(FProgram.File("config.ini"));
  Pick(d->cmbPlacement, 5);
  Click(d->chkAutoClose);
  EXPECT_FALSE(d->edtSeconds->Enabled());
  Click(d->chkTrayIcon);
  Click(d->cmdCancel);
  EXPECT_EQ(d->ModalResult(), mrCancel);
  EXPECT_EQ(d->cmbPlacement->ItemIndex(), 2);
  EXPECT_TRUE(d->chkAutoClose->Checked());
  EXPECT_TRUE(d->edtSeconds->Enabled());
  EXPECT_FALSE(d->chkTrayIcon->Checked());
  EXPECT_EQ(testsupport::ReadFileBytes(FProgram.File("config.ini")), before);
  EXPECT_FALSE(Host.Tray);
}

TEST_F(Preferences, DisablingTheViewerAskedAndAnsweredNoStaysOff) {
  Start("");
  TfrmClipViewOptions* d = Open();
  Answer = mbrNo;
  Click(d->chkDisable);
  EXPECT_FALSE(d->chkDisable->Checked());
  Click(d->chkDisable);
  EXPECT_EQ(Asked.size(), 2u);
  // Unchecking asks nothing.
  Answer = mbrYes;
  Click(d->chkDisable);
  EXPECT_TRUE(d->chkDisable->Checked());
  Click(d->chkDisable);
  EXPECT_FALSE(d->chkDisable->Checked());
  EXPECT_EQ(Asked.size(), 3u);
}

namespace {

// Presses Return in the next message box the thread shows, as the system
// queues the key for the box's focused button, and keeps the box's text.
class TReturnInNextBox {
public:
  TReturnInNextBox() : FSaved(Application->OnMessageBox) {
    Application->OnMessageBox = nullptr; // the system's own box
    Text().clear();
    FTimer = SetTimer(nullptr, 0, 50, &TReturnInNextBox::Tick);
  }
  ~TReturnInNextBox() {
    KillTimer(nullptr, FTimer);
    Application->OnMessageBox = FSaved;
  }
  static std::wstring& Text() {
    static std::wstring text;
    return text;
  }

private:
  static BOOL CALLBACK FindBox(HWND wnd, LPARAM found) {
    wchar_t name[16] = {};
    GetClassNameW(wnd, name, 16);
    if (std::wstring(name) != L"#32770" || !IsWindowVisible(wnd)) return TRUE;
    *reinterpret_cast<HWND*>(found) = wnd;
    return FALSE;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
    if (!box || !Text().empty()) return;
    wchar_t text[512] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 512);
    Text() = text[0] ? text : L"?";
    HWND focus = GetFocus();
    if (!focus || !IsChild(box, focus)) focus = box;
    PostMessageW(focus, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageW(focus, WM_KEYUP, VK_RETURN, 0xC0000001);
  }
  std::function<int(const std::wstring&, const std::wstring&, UINT)> FSaved;
  UINT_PTR FTimer = 0;
};

} // namespace

// The stop-monitoring question in the system's box: Return answers No,
// its default, and the viewer stays on.
TEST_F(Preferences, ReturnInTheStopMonitoringQuestionKeepsTheViewer) {
  Start("");
  TfrmClipViewOptions* d = Open();
  d->Ask = nullptr;
  {
    TReturnInNextBox returnKey;
    Click(d->chkDisable);
    EXPECT_EQ(WideToUtf8(TReturnInNextBox::Text()), "Are you sure you wish to stop monitoring the Clipboard?");
  }
  EXPECT_FALSE(d->chkDisable->Checked());
  Click(d->cmdOK);
  EXPECT_EQ(Ini()["clipview|disable"], "0");
}

// Cancel undoes ticked start boxes as it undoes the other boxes: with no
// start entry they come back unticked, and a later OK writes no entry.
TEST_F(Preferences, CancelUndoesTheStartBoxesAndALaterOKWritesNoEntry) {
  Start("");
  TfrmClipViewOptions* d = Open();
  Click(d->chkAutoStart);
  Click(d->chkAutoStartMinimized);
  Click(d->cmdCancel);
  EXPECT_EQ(RunValue(), "<none>");
  // The dialog is kept and shown again.
  d->FormShow(d);
  PumpMessages();
  EXPECT_FALSE(d->chkAutoStart->Checked());
  EXPECT_FALSE(d->chkAutoStartMinimized->Checked());
  EXPECT_FALSE(d->chkAutoStartMinimized->Enabled());
  Click(d->cmdOK);
  EXPECT_EQ(RunValue(), "<none>");
  // An entry written by OK is what the boxes come back to.
  Click(d->chkAutoStart);
  Click(d->cmdOK);
  EXPECT_EQ(RunValue(), "\"C:\\Program Files\\Lexaro Test\\lexaro.exe\"");
  d->FormShow(d);
  Click(d->chkAutoStart);
  Click(d->cmdCancel);
  d->FormShow(d);
  EXPECT_TRUE(d->chkAutoStart->Checked());
  EXPECT_FALSE(d->chkAutoStartMinimized->Checked());
}

TEST_F(Preferences, TurningTheTrayIconOffBringsTheWindowBack) {
  Start("[clipview]\r\ntrayicon=1\r\n");
  Host.Tray = true;
  TfrmClipViewOptions* d = Open();
  Click(d->chkTrayIcon);
  Click(d->cmdOK);
  EXPECT_EQ(Host.Restored, 1);
  EXPECT_FALSE(Host.Tray);
}

TEST_F(Preferences, TheStartEntryNamesTheProgramInQuotes) {
  // The pure pair: written values and what reading them gives.
  EXPECT_EQ(RunEntryValue(TestProgram, false), "\"C:\\Program Files\\Lexaro Test\\lexaro.exe\"");
  EXPECT_EQ(RunEntryValue(TestProgram, true), "\"C:\\Program Files\\Lexaro Test\\lexaro.exe\" -minimized");
  struct Case {
    const char* value;
    bool autoStart, minimized;
  };
  const Case cases[] = {
      {"\"C:\\Program Files\\Lexaro Test\\lexaro.exe\"", true, false},
      {"\"c:\\program files\\lexaro test\\LEXARO.EXE\" -MiniMized", true, true},
      // Entries written unquoted before keep working.
      {"C:\\Program Files\\Lexaro Test\\lexaro.exe -minimized", true, true},
      {"C:\\Program Files\\Lexaro Test\\lexaro.exe", true, false},
      // Another program's entry, and a folder whose name holds the switch.
      {"\"C:\\Other\\lexaro.exe\" -minimized", false, true},
      {"\"C:\\Apps -minimized\\lexaro.exe\"", false, false},
  };
  for (const Case& c : cases) {
    bool autoStart = !c.autoStart, minimized = !c.minimized;
    ParseRunEntry(c.value, TestProgram, autoStart, minimized);
    EXPECT_EQ(autoStart, c.autoStart) << c.value;
    EXPECT_EQ(minimized, c.minimized) << c.value;
  }
  bool autoStart = true, minimized = true;
  ParseRunEntry("  ", TestProgram, autoStart, minimized);
  EXPECT_TRUE(autoStart && minimized); // an empty value changes nothing

  // Through the dialog and the registry.
  Start("");
  TfrmClipViewOptions* d = Open();
  EXPECT_FALSE(d->chkAutoStart->Checked());
  EXPECT_FALSE(d->chkAutoStartMinimized->Enabled());
  Click(d->chkAutoStart);
  EXPECT_TRUE(d->chkAutoStartMinimized->Enabled());
  Click(d->chkAutoStartMinimized);
  Click(d->cmdOK);
  EXPECT_EQ(RunValue(), "\"C:\\Program Files\\Lexaro Test\\lexaro.exe\" -minimized");
  d = Open();
  EXPECT_TRUE(d->chkAutoStart->Checked());
  EXPECT_TRUE(d->chkAutoStartMinimized->Checked());
  Click(d->chkAutoStart);
  Click(d->cmdOK);
  EXPECT_EQ(RunValue(), "<none>");
  // An old unquoted entry is read, and written back quoted.
  SetRunValue(L"C:\\Program Files\\Lexaro Test\\lexaro.exe -minimized");
  d = Open();
  EXPECT_TRUE(d->chkAutoStart->Checked());
  EXPECT_TRUE(d->chkAutoStartMinimized->Checked());
  Click(d->cmdOK);
  EXPECT_EQ(RunValue(), "\"C:\\Program Files\\Lexaro Test\\lexaro.exe\" -minimized");
}

TEST_F(Preferences, NoModuleCheckedKeepsTheDialogOpen) {
  Start("");
  Host.Default = nullptr; // no default module to keep checked
  TfrmClipViewOptions* d = Open();
  const std::string before = testsupport::ReadFileBytes(FProgram.File("config.ini"));
  d->fmBibles->actDelAll->Execute();
  EXPECT_EQ(d->fmBibles->CheckedCount(), 0);
  Click(d->cmdOK);
  EXPECT_EQ(Asked, std::vector<std::string>{"Please, choose at least one Bible text."});
  EXPECT_EQ(d->ModalResult(), mrNone);
  EXPECT_EQ(testsupport::ReadFileBytes(FProgram.File("config.ini")), before);
}

// ---- The module list ----------------------------------------------------------------------

TEST_F(Preferences, TheDefaultModuleStaysCheckedAndChecksReachTheModules) {
  Start("[bible:b]\r\nvisible=0\r\n");
  TfrmClipViewOptions* d = Open();
  TfmBibleTexts* f = d->fmBibles;
  ASSERT_EQ(f->Nodes().size(), 3u);
  EXPECT_EQ(f->CheckedCount(), 2);
  EXPECT_EQ(f->vt->CheckState(NodeOf("b")), csUncheckedNormal);
  // A click on the default module's box is refused with the warning.
  ClickGlyph(NodeOf("a"));
  EXPECT_EQ(f->vt->CheckState(NodeOf("a")), csCheckedNormal);
  EXPECT_EQ(Warnings, std::vector<std::string>{"The default Bible translation must always be visible."});
  EXPECT_EQ(f->vt->FocusedNode(), NodeOf("a"));
  // "Uncheck all" keeps it; "Check all" checks every one.
  f->actDelAll->Execute();
  EXPECT_EQ(f->CheckedCount(), 1);
  EXPECT_EQ(f->vt->CheckState(NodeOf("a")), csCheckedNormal);
  f->actSelAll->Execute();
  EXPECT_EQ(f->CheckedCount(), 3);
  // Another module unchecked by its box.
  ClickGlyph(NodeOf("c"));
  EXPECT_EQ(f->vt->CheckState(NodeOf("c")), csUncheckedNormal);
  Click(d->cmdOK);
  const auto ini = Ini();
  EXPECT_EQ(ini.at("bible:b|visible"), "1");
  EXPECT_EQ(ini.at("bible:c|visible"), "0");
  EXPECT_EQ(ini.count("bible:a|visible"), 0u); // unchanged: not written
  EXPECT_EQ(Host.ModulesChanged, 1);
  // The modules took the change, and the visible list was rebuilt.
  std::vector<std::string> visible;
  for (TVolume* v : VolumeManager->VisibleVolumes()) visible.push_back(v->Id());
  std::sort(visible.begin(), visible.end());
  EXPECT_EQ(visible, (std::vector<std::string>{"a", "b"}));
  Restart();
  EXPECT_FALSE(VolumeManager->FindVolume("c")->Visible);
  EXPECT_TRUE(VolumeManager->FindVolume("b")->Visible);
}

TEST_F(Preferences, HeaderClicksSortTheListByEachColumn) {
  Start("[bible:c]\r\nvisible=0\r\n");
  TfrmClipViewOptions* d = Open();
  TfmBibleTexts* f = d->fmBibles;
  const auto column = [&](int c) {
    std::vector<std::wstring> texts;
    for (PVNode n : f->Nodes()) texts.push_back(f->vt->Text(n, c));
    return texts;
  };
  const auto ids = [&] {
    std::string s;
    for (PVNode n : f->Nodes()) s += f->NodeData(n)->Module->Id();
    return s;
  };
  // Titles without case: Alpha, beta, Gamma; then reversed.
  ClickHeader(1);
  EXPECT_EQ(column(1), (std::vector<std::wstring>{L"Alpha", L"beta", L"Gamma"}));
  ClickHeader(1);
  EXPECT_EQ(column(1), (std::vector<std::wstring>{L"Gamma", L"beta", L"Alpha"}));
  EXPECT_EQ(f->vt->Header()->SortDirection(), sdDescending);
  // Descriptions: "Alpha text" (b), "Mid text" (c), "Zeta text" (a).
  ClickHeader(2);
  EXPECT_EQ(ids(), "bca");
  EXPECT_EQ(f->vt->Header()->SortDirection(), sdAscending);
  // The previously sorted column takes its parent's colour.
  EXPECT_TRUE((*f->vt->Header()->Columns())[1]->Options() & coParentColor);
  // "Visible" ascending: the hidden module first.
  ClickHeader(0);
  EXPECT_EQ(ids().front(), 'c');
  ClickHeader(0);
  EXPECT_EQ(ids().back(), 'c');
  // Font: a has "Liberation Sans", the others none (shown as a blank).
  ClickHeader(3);
  EXPECT_EQ(ids().back(), 'a');
  EXPECT_EQ(f->vt->Text(f->Nodes().front(), 3), L" ");

  // The grid as the user sees it.
  d->pages->SetActivePage(d->tabTexts);
  PumpMessages();
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(d);
  SaveTestArtifact(*picture, "preferences-module-list");
}

TEST_F(Preferences, MovesAreSavedAsTheOrderOnlyWithSaveOrder) {
  Start("");
  TfrmClipViewOptions* d = Open();
  TfmBibleTexts* f = d->fmBibles;
  const auto ids = [&] {
    std::string s;
    for (PVNode n : Dialog->fmBibles->Nodes()) s += Dialog->fmBibles->NodeData(n)->Module->Id();
    return s;
  };
  ASSERT_EQ(ids(), "abc");
  EXPECT_FALSE(f->actUp->Enabled());
  Click(d->chkSaveOrder);
  EXPECT_TRUE(f->actUp->Enabled());
  EXPECT_TRUE(d->arrowSaveOrder->Visible());
  f->vt->FocusNode(NodeOf("a"));
  f->actUp->Execute(); // the first: nothing
  EXPECT_EQ(ids(), "abc");
  f->actDown->Execute();
  EXPECT_EQ(ids(), "bac");
  f->vt->FocusNode(NodeOf("c"));
  f->actDown->Execute(); // the last: nothing
  EXPECT_EQ(ids(), "bac");
  f->actUp->Execute();
  EXPECT_EQ(ids(), "bca");
  EXPECT_EQ(f->vt->FocusedNode(), NodeOf("c"));
  // The grid still walks its rows in that order.
  std::string walked;
  for (PVNode n = f->vt->GetFirstVisibleNode(); n; n = f->vt->GetNextVisibleNode(n))
    walked += f->NodeData(n)->Module->Id();
  EXPECT_EQ(walked, "bca");
  // Nodes made again keep their modules where they were moved to.
  f->vt->ReinitializeNode(nullptr, true);
  EXPECT_EQ(ids(), "bca");
  Click(d->cmdOK);
  auto ini = Ini();
  // Every node counts: the orders are the places in the list.
  EXPECT_EQ(ini.at("bible:b|order"), "0");
  EXPECT_EQ(ini.at("bible:c|order"), "1");
  EXPECT_EQ(ini.at("bible:a|order"), "2");
  EXPECT_EQ(Host.ModulesChanged, 1);
  Restart();
  std::string order;
  for (TVolume* v : VolumeManager->Volumes()) order += v->Id();
  EXPECT_EQ(order, "bca");
  // A list moved without "Save order of texts" writes no order.
  d = Open();
  EXPECT_EQ(ids(), "bca");
  Click(d->chkSaveOrder);
  Click(d->chkSaveOrder);
  d->fmBibles->vt->FocusNode(NodeOf("a"));
  d->fmBibles->actUp->Execute(); // disabled again: an action that is off does nothing
  Click(d->cmdOK);
  EXPECT_EQ(Ini().at("bible:a|order"), "2");
}

// A title typed in the grid is kept whole in any script, whatever the
// system's code page holds: in the grid, in the module, in the settings
// file as a fresh read gives it, and after a restart. One the code page
// holds is stored as its code page text, as a file of before holds it.
TEST_F(Preferences, TitlesAreEditedInPlaceAndAGreekOrHebrewTitleIsKeptWhole) {
  Start("");
  TfrmClipViewOptions* d = Open();
  TfmBibleTexts* f = d->fmBibles;
  TVStringTree* tree = f->vt;
  PVNode node = NodeOf("c");
  // A click on the title cell starts the editor once the click is over.
  const TRect r = tree->GetNodeRect(node, 1, false);
  PostClick(tree, {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  ASSERT_TRUE(PumpUntil([&] { return tree->EditInProgress(); }));
  EXPECT_EQ(tree->FocusedColumn(), 1);
  const std::wstring greek = L"\u039A\u03B1\u03B9\u03BD\u1F74 \u0394\u03B9\u03B1\u03B8\u03AE\u03BA\u03B7";
  TWinControl* edit = Editor(tree);
  ASSERT_NE(edit, nullptr);
  SendMessageW(edit->Handle(), WM_SETTEXT, 0, LPARAM(greek.c_str()));
  PostKey(tree, VK_F4); // F4 commits
  ASSERT_TRUE(PumpUntil([&] { return !tree->EditInProgress(); }));
  EXPECT_EQ(f->NodeData(node)->Title, greek);
  // The other two by the editor's own calls: pointed Hebrew, and accented
  // Latin the code page holds.
  const std::wstring hebrew = L"\u05EA\u05B9\u05BC\u05E8\u05B8\u05D4 \u05D5\u05B0\u05E0\u05B0\u05D1\u05B4\u05D9\u05D0\u05B4\u05D9\u05DD";
  const std::wstring latin = L"Caf\u00E9 \u00FCber";
  for (const auto& [id, title] : {std::pair{"a", hebrew}, std::pair{"b", latin}}) {
    ASSERT_TRUE(tree->StartNodeEdit(NodeOf(id), 1));
    PumpMessages();
    ASSERT_NE(Editor(tree), nullptr);
    SendMessageW(Editor(tree)->Handle(), WM_SETTEXT, 0, LPARAM(title.c_str()));
    tree->CommitNodeEdit();
    PumpMessages();
    EXPECT_EQ(f->NodeData(NodeOf(id))->Title, title) << id;
  }
  // A blank title names no module: the one there was stays.
  for (const std::wstring& blank : {std::wstring(), std::wstring(L"  ")}) {
    ASSERT_TRUE(tree->StartNodeEdit(NodeOf("a"), 1));
    PumpMessages();
    ASSERT_NE(Editor(tree), nullptr);
    SendMessageW(Editor(tree)->Handle(), WM_SETTEXT, 0, LPARAM(blank.c_str()));
    tree->CommitNodeEdit();
    PumpMessages();
    EXPECT_EQ(f->NodeData(NodeOf("a"))->Title, hebrew);
  }
  EXPECT_TRUE(Warnings.empty());
  Click(d->cmdOK);
  const std::map<std::string, std::wstring> expected = {{"a", hebrew}, {"b", latin}, {"c", greek}};
  EXPECT_EQ(Host.Renamed.size(), 3u);
  TIniFile written(FProgram.File("config.ini"));
  for (const auto& [id, title] : expected) {
    SCOPED_TRACE(id);
    EXPECT_EQ(VolumeManager->FindVolume(id)->ShortTitleW(), title);
    EXPECT_EQ(written.ReadStringW("bible:" + id, "short.title", L"<none>"), title);
  }
  // What an older reader of the file finds: the code page text it always held.
  EXPECT_EQ(Ini().at("bible:b|short.title"), WideToAnsi(latin));
  for (const char* id : {"a", "c"}) {
    const std::string stored = Ini().at(std::string("bible:") + id + "|short.title");
    EXPECT_TRUE(std::all_of(stored.begin(), stored.end(), [](char c) { return c > ' ' && c < 0x7F; }))
        << "not stored in plain ASCII: " << stored;
  }
  Restart();
  for (const auto& [id, title] : expected) EXPECT_EQ(VolumeManager->FindVolume(id)->ShortTitleW(), title) << id;
  // Opened again, the grid shows them whole and, left as they are, writes nothing.
  d = Open();
  for (const auto& [id, title] : expected) EXPECT_EQ(d->fmBibles->NodeData(NodeOf(id))->Title, title) << id;
  Host.Renamed.clear();
  Click(d->cmdOK);
  EXPECT_TRUE(Host.Renamed.empty());
}

TEST_F(Preferences, FontsAreChosenInPlaceAndTheDefaultFontEmptiesTheChoice) {
  Start("");
  TfrmClipViewOptions* d = Open();
  TVStringTree* tree = d->fmBibles->vt;
  const auto fontList = [&]() -> TXcFontComboBox* {
    for (int i = 0; i < tree->ControlCount(); ++i)
      if (auto* c = dynamic_cast<TXcFontComboBox*>(tree->Controls(i))) return c;
    return nullptr;
  };
  // The faces the system has that are not scalable TrueType ones, asked of
  // the system here: the list must offer none of them.
  std::set<std::string> notTrueType;
  {
    HDC dc = GetDC(nullptr);
    LOGFONTA lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExA(
        dc, &lf,
        [](const LOGFONTA* f, const TEXTMETRICA*, DWORD type, LPARAM out) -> int {
          if (!(type & TRUETYPE_FONTTYPE)) reinterpret_cast<std::set<std::string>*>(out)->insert(f->lfFaceName);
          return 1;
        },
        LPARAM(&notTrueType), 0);
    ReleaseDC(nullptr, dc);
  }
  const auto chooseFont = [&](const std::string& id, const std::string& entry, bool byKey) {
    PVNode node = NodeOf(id);
    tree->FocusNode(node);
    ASSERT_TRUE(tree->StartNodeEdit(node, 3));
    TXcFontComboBox* list = fontList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Items()->Strings(0), "[ Use default font ]");
    // Then every face once, sorted without case, each drawn in its own face.
    std::vector<std::string> faces;
    for (int i = 1; i < list->Items()->Count(); ++i) faces.push_back(list->Items()->Strings(i));
    ASSERT_FALSE(faces.empty());
    for (size_t i = 1; i < faces.size(); ++i)
      EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, faces[i - 1].c_str(), -1, faces[i].c_str(), -1),
                CSTR_LESS_THAN)
          << faces[i - 1] << " / " << faces[i];
    for (const std::string& face : faces) EXPECT_EQ(notTrueType.count(face), 0u) << face;
    EXPECT_NE(list->Options() & foPreviewFont, 0);
    EXPECT_EQ(list->Font()->Size(), 11);
    EXPECT_EQ(list->DroppedDownWidth(), 270);
    // The node's own font is the one selected.
    const std::string own = d->fmBibles->NodeData(node)->Font;
    EXPECT_EQ(list->ItemIndex() > 0 ? list->Items()->Strings(list->ItemIndex()) : std::string(), own) << id;
    list->SetDroppedDown(false);
    Pick(list, entry);
    if (byKey) PostKey(tree, VK_F4);
    else // as a pick in the list tells it: the list commits by itself
      SendMessageW(tree->Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list->Handle()), CBN_SELCHANGE),
                   LPARAM(list->Handle()));
    ASSERT_TRUE(PumpUntil([&] { return !tree->EditInProgress(); }));
  };
  // Other columns have no font editor.
  EXPECT_FALSE(tree->StartNodeEdit(NodeOf("b"), 2));
  const std::string face = OtherFont(1);
  chooseFont("a", "[ Use default font ]", true);
  chooseFont("b", face, false);
  EXPECT_EQ(d->fmBibles->NodeData(NodeOf("a"))->Font, "");
  EXPECT_EQ(tree->Text(NodeOf("b"), 3), std::wstring(face.begin(), face.end()));
  Click(d->cmdOK);
  const auto ini = Ini();
  EXPECT_EQ(ini.at("bible:a|font"), "");
  EXPECT_EQ(ini.at("bible:b|font"), face);
  EXPECT_EQ(Host.Refreshed.size(), 2u);
  EXPECT_EQ(VolumeManager->FindVolume("b")->FirstFont(), face);
  // Both choices last past a restart: the module's own font is not back.
  Restart();
  EXPECT_EQ(VolumeManager->FindVolume("a")->FirstFont(), "");
  EXPECT_EQ(VolumeManager->FindVolume("b")->FirstFont(), face);
}

TEST_F(Preferences, SetAsDefaultChecksTheModuleAndMakesItTheDefault) {
  Start("[bible:b]\r\nvisible=0\r\n");
  TfrmClipViewOptions* d = Open();
  TfmBibleTexts* f = d->fmBibles;
  f->vt->FocusNode(NodeOf("b"));
  f->cmdSetAsDefault->Click();
  EXPECT_EQ(f->DefaultModule(), VolumeManager->FindVolume("b"));
  EXPECT_EQ(f->vt->CheckState(NodeOf("b")), csCheckedNormal);
  // The old default can be unchecked now, the new one not.
  ClickGlyph(NodeOf("a"));
  EXPECT_EQ(f->vt->CheckState(NodeOf("a")), csUncheckedNormal);
  ClickGlyph(NodeOf("b"));
  EXPECT_EQ(f->vt->CheckState(NodeOf("b")), csCheckedNormal);
  Click(d->cmdOK);
  EXPECT_EQ(Host.NewDefault, VolumeManager->FindVolume("b"));
  EXPECT_EQ(Ini().at("bible:b|visible"), "1");
}

TEST_F(Preferences, TheModuleListsThemedBarRunsItsCommandsByTheMouse) {
  Start("[bible:b]\r\nvisible=0\r\n");
  TfrmClipViewOptions* d = Open();
  TfmBibleTexts* f = d->fmBibles;
  // The four buttons are bound to their commands, "Set as default" stands on the bar too.
  TCbRootItem* items = f->tlbx->Items();
  std::vector<TAction*> bound;
  for (int i = 0; i < items->Count(); ++i)
    if (auto* action = dynamic_cast<TAction*>(items->Items(i)->Action())) bound.push_back(action);
  EXPECT_EQ(bound, (std::vector<TAction*>{f->actUp, f->actDown, f->actSelAll, f->actDelAll}));
  EXPECT_EQ(f->cmdSetAsDefault->Parent(), f->tlbx->Items());
  EXPECT_EQ(f->cbxdc->Parent(), f);
  // Moving waits for "Save order of texts", and the buttons show it.
  EXPECT_FALSE(f->cmdUp_->Enabled());
  EXPECT_FALSE(f->cmdDown_->Enabled());
  EXPECT_TRUE(f->cmdSelAll_->Enabled());

  d->pages->SetActivePageIndex(2);
  d->SetBounds(0, 0, d->Width(), d->Height());
  d->SetVisible(true);
  PumpMessages();
  // Every button has its place on the bar, left of the grid's top.
  for (TCbCustomItem* item : std::initializer_list<TCbCustomItem*>{f->cmdUp_, f->cmdDown_, f->cmdSelAll_, f->cmdDelAll_}) {
    TCbItemViewer* viewer = f->tlbx->View()->Find(item);
    ASSERT_NE(viewer, nullptr) << item->Name();
    EXPECT_GT(viewer->BoundsRect.Width(), 16) << item->Name(); // the picture and the caption
  }
  EXPECT_LE(f->cbxdc->Top() + f->cbxdc->Height(), f->vt->Top());
  // The click is taken once every posted message has been handled: until
  // done() holds, or for a fifth of a second for a click that must do nothing.
  const auto click = [&](TCbCustomItem* item, const std::function<bool()>& done) {
    const TRect r = f->tlbx->View()->Find(item)->BoundsRect;
    POINT at{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    POINT screen = at;
    ClientToScreen(f->tlbx->Handle(), &screen);
    SetCursorPos(screen.x, screen.y);
    for (UINT m : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP})
      PostMessageW(f->tlbx->Handle(), m, m == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(at.x, at.y));
    if (done) PumpUntil(done, 5000 * testsupport::WaitPatience);
    else PumpUntil([] { return false; }, 200);
  };
  click(f->cmdDelAll_, [&] { return f->CheckedCount() == 1; });
  EXPECT_EQ(f->CheckedCount(), 1); // the default module stays
  click(f->cmdSelAll_, [&] { return f->CheckedCount() == 3; });
  EXPECT_EQ(f->CheckedCount(), 3);
  // A disabled button does nothing; once "Save order of texts" is ticked it moves the focused row.
  const auto ids = [&] {
    std::string s;
    for (PVNode n : f->Nodes()) s += f->NodeData(n)->Module->Id();
    return s;
  };
  f->vt->FocusNode(NodeOf("a"));
  click(f->cmdDown_, nullptr);
  EXPECT_EQ(ids(), "abc");
  Click(d->chkSaveOrder);
  EXPECT_TRUE(f->cmdDown_->Enabled());
  f->vt->FocusNode(NodeOf("a"));
  click(f->cmdDown_, [&] { return ids() == "bac"; });
  EXPECT_EQ(ids(), "bac");
  RedrawWindow(d->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  PumpMessages();
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(f);
  SaveTestArtifact(*picture, "preferences-module-list-bar");
  d->SetVisible(false);
}

// "Set as default" is drawn as the bar's other items are: flat, in the
// bar's own colours, with no frame of its own and no dark corners.
TEST_F(Preferences, SetAsDefaultIsAFlatItemOfTheModuleListsBar) {
  Start("");
  TfrmClipViewOptions* d = Open();
  TfmBibleTexts* f = d->fmBibles;
  d->pages->SetActivePageIndex(2);
  d->SetBounds(0, 0, d->Width(), d->Height());
  d->SetVisible(true);
  PumpMessages();
  const TRect bar = f->tlbx->ClientRect();
  TCbItemViewer* viewer = f->tlbx->View()->Find(f->cmdSetAsDefault);
  ASSERT_NE(viewer, nullptr);
  ASSERT_TRUE(viewer->Shown);
  const TRect b = viewer->BoundsRect;
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(f->tlbx);
  SaveTestArtifact(*picture, "preferences-set-as-default");
  // The bar's background, right of every item.
  const TColor back = BitmapPixel(*picture, bar.Right - 3, (bar.Top + bar.Bottom) / 2);
  // Its edges and corners are the bar's background, as those of "Check all".
  const TRect all = f->tlbx->View()->Find(f->cmdSelAll_)->BoundsRect;
  for (const TRect& r : {b, all}) {
    for (TPoint p : {TPoint{r.Left, r.Top}, TPoint{r.Right - 1, r.Top}, TPoint{r.Left, r.Bottom - 1},
                     TPoint{r.Right - 1, r.Bottom - 1}, TPoint{(r.Left + r.Right) / 2, r.Top},
                     TPoint{(r.Left + r.Right) / 2, r.Bottom - 1}, TPoint{r.Left, (r.Top + r.Bottom) / 2}})
      EXPECT_TRUE(testsupport::PixelIs(*picture, p.X, p.Y, back, 8)) << p.X << "," << p.Y;
  }
  // The caption is there: dark text inside.
  EXPECT_GT(testsupport::CountPixels(*picture, b, clBlack, 80), 20);
  // A click makes the focused module the default.
  const PVNode last = f->Nodes().back();
  f->vt->FocusNode(last);
  f->cmdSetAsDefault->Click();
  EXPECT_EQ(f->DefaultModule(), f->NodeData(last)->Module);
  d->SetVisible(false);
}

TEST_F(Preferences, PicturesOfEveryPage) {
  Start("[bible:b]\r\nvisible=0\r\n[clipview]\r\nautoclose=1\r\n");
  TfrmClipViewOptions* d = Open();
  // The system's own controls draw their text only on the screen: the
  // dialog is shown and its window copied from there.
  d->SetBounds(0, 0, d->Width(), d->Height());
  d->SetVisible(true);
  const char* names[] = {"preferences-general", "preferences-clipboard", "preferences-texts", "preferences-fonts"};
  for (int i = 0; i < 4; ++i) {
    d->pages->SetActivePageIndex(i);
    if (i == 3) d->cmbBibleFontEnter(d->cmbBibleFont);
    RedrawWindow(d->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // The X server shows the change a moment later.
    PumpUntil([] { return false; }, 300);
    RECT wr{};
    GetWindowRect(d->Handle(), &wr);
    TBitmap picture(wr.right - wr.left, wr.bottom - wr.top);
    picture.SetPixelFormat(pf32bit);
    HDC screen = GetDC(nullptr);
    BitBlt(picture.Canvas()->Handle(), 0, 0, picture.Width(), picture.Height(), screen, wr.left, wr.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    // The OK button's caption is inside the picture: the page is not cut.
    POINT ok{0, 0};
    MapWindowPoints(d->cmdOK->Handle(), nullptr, &ok, 1);
    EXPECT_LT(ok.y - wr.top + d->cmdOK->Height(), picture.Height()) << names[i];
    // Something is drawn on the page: not one plain colour.
    const TColor corner = BitmapPixel(picture, 20, 60);
    bool drawn = false;
    for (int y = 60; y < picture.Height() - 60 && !drawn; y += 3)
      for (int x = 10; x < picture.Width() - 10 && !drawn; x += 3) drawn = BitmapPixel(picture, x, y) != corner;
    EXPECT_TRUE(drawn) << names[i];
    SaveTestArtifact(picture, names[i]);
  }
  d->SetVisible(false);
}

// The colour palette's other-colour button reads as the language file has it.
TEST_F(Preferences, TheColourButtonsOtherCaptionIsTheLanguageFiles) {
  Start("");
  TfrmClipViewOptions* d = Open();
  EXPECT_EQ(d->btnBackColor->OtherCaption(), "Other...");
}

// Three arrows lead from an option to those that depend on it (the start
// minimized, the seconds and the mouse option); the fourth, a hook to the
// right and down, stands beside "Save order of texts" only while it is on.
TEST_F(Preferences, ArrowsLeadFromAnOptionToThoseThatDependOnIt) {
  Start("");
  TfrmClipViewOptions* d = Open();
  const struct {
    TXcArrow* Arrow;
    TControl* Source;
    TControl* Target;
  } arrows[] = {{d->XcArrow1, d->chkAutoStart, d->chkAutoStartMinimized},
                {d->XcArrow2, d->chkAutoClose, d->edtSeconds},
                {d->XcArrow3, d->chkAutoClose, d->chkCancelOnMouse}};
  for (const auto& a : arrows) {
    ASSERT_NE(nullptr, a.Arrow);
    EXPECT_EQ(clAppWorkSpace, a.Arrow->Pen()->Color()) << a.Arrow->Name();
    EXPECT_EQ(clScrollBar, a.Arrow->Brush()->Color()) << a.Arrow->Name();
    EXPECT_TRUE(a.Arrow->Visible()) << a.Arrow->Name();
    ASSERT_EQ(a.Arrow->Parent(), a.Source->Parent()) << a.Arrow->Name();
    ASSERT_EQ(a.Arrow->Parent(), a.Target->Parent()) << a.Arrow->Name();
    // The arrow's page turned to, so that it has its size.
    auto* page = dynamic_cast<TTabSheet*>(a.Arrow->Parent());
    ASSERT_NE(nullptr, page) << a.Arrow->Name();
    d->pages->SetActivePage(page);
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(a.Arrow->Parent());
    SaveTestArtifact(*picture, "preferences-" + a.Arrow->Name());
    arrowtesting::ExpectArrowLeadsFromTo(*picture, a.Arrow, arrowtesting::BoundsOf(a.Source),
                                         arrowtesting::BoundsOf(a.Target), clAppWorkSpace);
  }
  TXcArrow* hint = d->arrowSaveOrder;
  ASSERT_NE(nullptr, hint);
  EXPECT_EQ(atRightDown, hint->Shape());
  EXPECT_EQ(hint->Parent(), d->chkSaveOrder->Parent());
  EXPECT_FALSE(hint->Visible());
  Click(d->chkSaveOrder);
  EXPECT_TRUE(hint->Visible());
  Click(d->chkSaveOrder);
  EXPECT_FALSE(hint->Visible());
}

// The three number boxes have the classic up and down halves and take at
// most as many digits as their settings need.
TEST_F(Preferences, TheNumberBoxesAreClassicSpinEdits) {
  Start("");
  TfrmClipViewOptions* d = Open();
  const struct {
    TXcSpinEdit* Box;
    int Digits;
  } boxes[] = {{d->txtMaxSearchResults, 6}, {d->edtMaxSize, 3}, {d->edtSeconds, 3}};
  for (const auto& b : boxes) {
    EXPECT_EQ(bkClassic, b.Box->ButtonKind()) << b.Box->Name();
    ASSERT_NE(nullptr, b.Box->Button()) << b.Box->Name();
    EXPECT_EQ(sbsClassic, b.Box->Button()->ButtonStyle()) << b.Box->Name();
    EXPECT_EQ(b.Digits, b.Box->MaxLength()) << b.Box->Name();
    EXPECT_EQ(static_cast<LRESULT>(b.Digits), SendMessageW(b.Box->Handle(), EM_GETLIMITTEXT, 0, 0)) << b.Box->Name();
  }
}

// The window as the screen shows it, saved as a test picture.
static void SaveScreenOf(TWinControl* window, const std::string& name) {
  RECT wr{};
  GetWindowRect(window->Handle(), &wr);
  TBitmap picture(wr.right - wr.left, wr.bottom - wr.top);
  picture.SetPixelFormat(pf32bit);
  HDC screen = GetDC(nullptr);
  BitBlt(picture.Canvas()->Handle(), 0, 0, picture.Width(), picture.Height(), screen, wr.left, wr.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  SaveTestArtifact(picture, name);
}

// A click into a number box, as the reader gives it, leaves the box its up
// and down halves: the screen shows the arrows where they were before.
TEST_F(Preferences, ANumberBoxClickedKeepsItsUpAndDownHalves) {
  TInputLock input;
  Start("");
  TfrmClipViewOptions* d = Open();
  d->SetBounds(0, 0, d->Width(), d->Height());
  d->SetVisible(true);
  d->pages->SetActivePageIndex(0);
  ASSERT_EQ("", BringToFront(d->Handle()));
  TXcSpinEdit* box = d->txtMaxSearchResults;
  ASSERT_NE(nullptr, box->Button());
  PumpUntil([] { return false; }, 200);
  // The buttons' place inside the box's frame, on the screen.
  RECT buttons{};
  GetWindowRect(box->Handle(), &buttons);
  InflateRect(&buttons, -3, -3);
  buttons.left = buttons.right - box->ButtonWidth() + 2;
  const TRect r(buttons.left, buttons.top, buttons.right, buttons.bottom);
  // The halves' frames and arrows are grey there; a plain edit is white.
  const auto arrowPixels = [&] {
    int dark = 0;
    for (uint32_t p : testsupport::ShownPixels(r)) dark += ((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)) < 3 * 220;
    return dark;
  };
  const int before = arrowPixels();
  ASSERT_GE(before, 20) << "no arrows before the click";
  RECT at{};
  GetWindowRect(box->Handle(), &at);
  SetCursorPos(at.left + 12, (at.top + at.bottom) / 2);
  INPUT click[2]{};
  click[0].type = click[1].type = INPUT_MOUSE;
  click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, click, sizeof(INPUT));
  ASSERT_TRUE(PumpUntil([&] { return box->Focused(); }, 2000)) << "the click did not give the box the focus";
  PumpUntil([] { return false; }, 300);
  EXPECT_GE(arrowPixels(), before * 3 / 4) << "the arrows are gone after the click";
  SaveScreenOf(d, "preferences-number-box-clicked");
  d->SetVisible(false);
}

TEST_F(Preferences, TheEnglishFileHidesTheGreekKeyboardBox) {
  Start("");
  EXPECT_FALSE(Open()->chkGrkKeyb->Visible());
  EXPECT_TRUE(Dialog->chkTrayIcon->Visible());
}

TEST_F(Preferences, TheViewerModuleListFollowsTheVisibleModulesWhenDroppedDown) {
  Start("");
  TfrmClipViewOptions* d = Open();
  const auto entries = [&] {
    std::vector<std::string> e;
    for (int i = 0; i < d->cmbVol->Items()->Count(); ++i) e.push_back(d->cmbVol->Items()->Strings(i));
    return e;
  };
  EXPECT_EQ(entries(), (std::vector<std::string>{"Default", "Current Bible text", "Alpha", "beta", "Gamma"}));
  Pick(d->cmbVol, 4);
  // Another part of the program hides beta.
  VolumeManager->FindVolume("b")->Visible = false;
  VolumeManager->SortVolumes();
  SendMessageW(d->cmbVol->Handle(), CB_SHOWDROPDOWN, TRUE, 0);
  PumpMessages();
  SendMessageW(d->cmbVol->Handle(), CB_SHOWDROPDOWN, FALSE, 0);
  PumpMessages();
  EXPECT_EQ(entries(), (std::vector<std::string>{"Default", "Current Bible text", "Alpha", "Gamma"}));
  EXPECT_EQ(d->cmbVol->Text(), "Gamma"); // the entry chosen stays chosen
}

TEST_F(Preferences, TheDefaultModuleIsDrawnInTheHighlightColourAndUnderlined) {
  Start("");
  TfrmClipViewOptions* d = Open();
  TVStringTree* tree = d->fmBibles->vt;
  tree->FocusNode(NodeOf("c")); // a focused row is drawn bold, not highlighted
  PumpMessages();
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(tree);
  const TColor highlight = TColor(GetSysColor(COLOR_HIGHLIGHT));
  for (const char* id : {"a", "b"}) {
    const TRect title = tree->GetNodeRect(NodeOf(id), 1, false);
    const TRect box = ColorBox(*picture, title, highlight);
    if (id[0] == 'a') {
      EXPECT_FALSE(box.IsEmpty()) << "the default's title is not in the highlight colour";
      // The underline: one row of the colour as wide as most of the text.
      int longest = 0;
      for (int y = box.Top; y < box.Bottom; ++y) {
        int run = 0;
        for (int x = box.Left; x < box.Right; ++x) run += BitmapPixel(*picture, x, y) == highlight;
        longest = std::max(longest, run);
      }
      EXPECT_GE(longest, box.Width() * 8 / 10);
    } else {
      EXPECT_TRUE(box.IsEmpty()) << "another module's title is in the highlight colour";
    }
  }
}

TEST_F(Preferences, ScrollingTheListCancelsAnEdit) {
  Start("");
  TfrmClipViewOptions* d = Open();
  TVStringTree* tree = d->fmBibles->vt;
  ASSERT_TRUE(tree->StartNodeEdit(NodeOf("b"), 1));
  PumpMessages();
  SendMessageW(Editor(tree)->Handle(), WM_SETTEXT, 0, LPARAM(L"Changed"));
  // The list made short enough to scroll, then scrolled.
  d->fmBibles->SetBounds(4, 4, 300, 70);
  PumpMessages();
  SendMessageW(tree->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
  PumpMessages();
  EXPECT_FALSE(tree->EditInProgress());
  EXPECT_EQ(d->fmBibles->NodeData(NodeOf("b"))->Title, L"beta");
}

// The main window as the dialog's host: what OK changes shows in the running
// window at once.
TEST_F(Preferences, TheMainWindowTakesTheChangesAtOnce) {
  if (!IsThemeRegistered("Default")) RegisterTheme("Default", MakeDefaultTheme);
  CreateThemeNexus("Default");
  Start("[general]\r\ncheck.for.updates=0\r\nvol.default=a\r\n");
  auto form = std::make_unique<TMainReaderForm>(nullptr);
  TMainFormPreferencesHost host(*form);
  TfrmClipViewOptions* d = Open();
  d->Host = &host;
  d->FormShow(d); // read again with the window's values
  EXPECT_EQ(d->txtMaxSearchResults->Text(), std::to_string(form->PaneSettings().MaxSearchResults));
  const std::string face = OtherFont(0);
  Pick(d->cmbBibleFont, face);
  Pick(d->cmbBibleFSize, "18");
  Type(d->txtMaxSearchResults, L"777");
  Pick(d->cmbNotesFSize, "12");
  // A new default, and the old one hidden.
  d->fmBibles->vt->FocusNode(NodeOf("c"));
  d->fmBibles->cmdSetAsDefault->Click();
  ClickGlyph(NodeOf("a"));
  Click(d->cmdOK);
  ASSERT_EQ(d->ModalResult(), mrOk);
  TVolume* c = VolumeManager->FindVolume("c");
  EXPECT_EQ(form->MainView->html->DefFontName(), face);
  EXPECT_EQ(form->MainView->html->DefFontSize(), 18);
  EXPECT_EQ(form->PaneSettings().MaxSearchResults, 777);
  EXPECT_EQ(form->PaneSettings().NotesFontSize, 12);
  EXPECT_EQ(form->DefaultVolume(), c);
  EXPECT_EQ(form->MainView->DefaultVolume(), c);
  EXPECT_EQ(Ini().at("general|vol.default"), "c");
  EXPECT_FALSE(VolumeManager->FindVolume("a")->Visible);
  d->Host = &Host;
  form.reset();
  FreeThemeNexus();
}

// OK with the notes font untouched leaves the notes pane's text as it was,
// with or without stored font keys.
TEST_F(Preferences, OkWithTheNotesFontUntouchedKeepsTheNotesPanesSize) {
  if (!IsThemeRegistered("Default")) RegisterTheme("Default", MakeDefaultTheme);
  CreateThemeNexus("Default");
  for (const std::string stored : {"", "notes.font.name=Arial\r\nnotes.font.size=12\r\n"}) {
    Start("[general]\r\ncheck.for.updates=0\r\nvol.default=a\r\n" + stored);
    auto form = std::make_unique<TMainReaderForm>(nullptr);
    ASSERT_TRUE(form->NotesPane && form->NotesPane->htmlNotes);
    THtmlViewEx* notes = form->NotesPane->htmlNotes;
    const double size = notes->DefFontSize();
    const std::string face = notes->DefFontName();
    TMainFormPreferencesHost host(*form);
    TfrmClipViewOptions* d = Open();
    d->Host = &host;
    d->FormShow(d);
    Click(d->cmdOK);
    ASSERT_EQ(d->ModalResult(), mrOk);
    EXPECT_EQ(size, notes->DefFontSize()) << stored;
    EXPECT_TRUE(LowerAnsi(face) == LowerAnsi(notes->DefFontName())) << face << " / " << notes->DefFontName();
    EXPECT_EQ(std::to_string(static_cast<int>(size)), Ini().at("general|notes.font.size")) << stored;
    delete Dialog;
    Dialog = nullptr;
    form.reset();
  }
  FreeThemeNexus();
}

TEST_F(Preferences, ShownModallyOnTheAskedPage) {
  Start("[clipview]\r\nplacement=3\r\n");
  TfrmClipViewOptions* d = Open();
  for (int page : {2, 1}) {
    Pick(d->cmbPlacement, 0);
    // The Cancel button pressed once the dialog runs its own loop.
    PostMessageW(d->cmdCancel->Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(d->Execute(page), mrCancel);
    EXPECT_EQ(d->pages->ActivePageIndex(), page);
    EXPECT_EQ(d->cmbPlacement->ItemIndex(), 3); // read afresh when shown
    EXPECT_FALSE(d->Visible());
  }
}

TEST_F(Preferences, TurningToTheFontsPageShowsTheBibleFontsSampleInThePreview) {
  Start("[general]\r\nfont.size=14\r\n");
  TfrmClipViewOptions* d = Open();
  d->pages->SetActivePageIndex(2);
  ASSERT_EQ(d->mmPreview->DocumentSource(), "") << "the preview before the fonts page was shown";
  d->pages->SelectNextPage(true); // as Ctrl+Tab or a click on the tab
  ASSERT_EQ(d->pages->ActivePage(), d->tabFonts);
  EXPECT_EQ(d->mmPreview->DocumentSource(), d->preview->Caption());
  EXPECT_NE(d->mmPreview->DocumentText().find(L"In the beginning was the Word"), std::wstring::npos)
      << "the preview shows: " << WideToUtf8(d->mmPreview->DocumentText());
  EXPECT_EQ(d->mmPreview->DefFontSize(), 14);
}

TEST_F(Preferences, ThePreviewShowsTheFontAndSizeOfTheListTouched) {
  Start("[general]\r\nnotes.font.size=9\r\n");
  TfrmClipViewOptions* d = Open();
  const std::string face = OtherFont(1);
  const auto pick = [&](TCustomComboBox* list, const std::string& entry) {
    Pick(list, entry);
    SendMessageW(GetParent(list->Handle()), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list->Handle()), CBN_SELCHANGE),
                 LPARAM(list->Handle()));
    PumpMessages();
  };
  // A size picked: the font is its row's font list's.
  pick(d->cmbNotesFont, face);
  pick(d->cmbBibleFSize, "22");
  EXPECT_EQ(d->mmPreview->DefFontSize(), 22);
  EXPECT_NE(d->mmPreview->DefFontName(), face);
  // A font picked: the size is its row's size list's.
  pick(d->cmbNotesFont, face);
  EXPECT_EQ(d->mmPreview->DefFontName(), face);
  EXPECT_EQ(d->mmPreview->DefFontSize(), 9);
}
