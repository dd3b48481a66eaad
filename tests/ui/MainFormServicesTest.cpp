// What the preferences dialog changes reaches the running main window
// through the window's own services to its views, panes and viewers; the
// clipboard viewer's options command opens the dialog on its own page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "controls/XcFontCombo.h"
#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "html/HtView.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/PageControls.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"
#include "tests/TestSupport.h"
#include "tests/core/modules/ModuleGenerator.h"
#include "tests/ui/MainWindowTesting.h"
#include "commandbars/CbItem.h"
#include "ui/bibleview/BibleView.h"
#include "ui/clipboard/ClipboardViewer.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "ui/mainwindow/LayoutResource.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/dialogs/ModuleList.h"
#include "ui/notes/NotesEditor.h"
#include "ui/notes/NotesPane.h"
#include "ui/dialogs/Preferences.h"
#include "ui/mainwindow/PreferencesHost.h"
#include "ui/program/Program.h"
#include "ui/search/QuickSearch.h"

namespace {

const char* const ServicesRunKey = "\\Software\\LexaroTests\\k42\\Run";

class MainWindowServices : public MainWindowFixture {
protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    FSavedRunKey = RunEntryKey;
    RunEntryKey = ServicesRunKey;
  }
  void TearDown() override {
    delete FDialog;
    FDialog = nullptr;
    // The program's viewer, when a test made one.
    delete ClipboardViewerForm();
    RunEntryKey = FSavedRunKey;
    if (Application->MainForm() == FForm) Application->SetMainForm(nullptr);
    MainWindowFixture::TearDown();
  }
  // Two modules, "a" (the default) and "b", whose every 500th verse says
  // "lamb".
  void TwoModules() {
    StartProgram("vol.default=a\r\n");
    for (const char* id : {"a", "b"}) {
      testmodules::TModuleLayout layout;
      layout.Info = {std::wstring(L"short.title=") + (id[0] == 'a' ? L"Alpha" : L"Beta")};
      layout.Text = [](int verse) { return verse % 500 == 1 ? std::wstring(L"lamb") : L"words"; };
      testmodules::WriteModule(FProgram.File(std::string(id) + ".ont"), layout);
    }
    CreateVolumeManager();
    A = VolumeManager->FindVolume("a");
    B = VolumeManager->FindVolume("b");
    ASSERT_TRUE(A && B);
  }
  // The dialog as the window shows it, with the window as its host.
  TfrmClipViewOptions* Open(IPreferencesHost& host) {
    delete FDialog;
    FDialog = new TfrmClipViewOptions(nullptr);
    FDialog->Host = &host;
    FDialog->HandleNeeded();
    FDialog->FormShow(FDialog);
    PumpMessages();
    return FDialog;
  }
  PVNode NodeOf(TVolume* module) {
    for (PVNode n : FDialog->fmBibles->Nodes())
      if (FDialog->fmBibles->NodeData(n)->Module == module) return n;
    return nullptr;
  }
  static void Pick(TCustomComboBox* list, const std::string& text) {
    const int i = list->Items()->IndexOf(text);
    ASSERT_GE(i, 0) << text;
    SendMessageW(list->Handle(), CB_SETCURSEL, WPARAM(i), 0);
  }
  // A face the font lists offer other than the one a list shows.
  static std::string OtherFace(TCustomComboBox* list) {
    for (int i = 0; i < list->Items()->Count(); ++i)
      if (list->Items()->Strings(i) != list->Text()) return list->Items()->Strings(i);
    return {};
  }

  TVolume *A = nullptr, *B = nullptr;
  TfrmClipViewOptions* FDialog = nullptr;
  std::string FSavedRunKey;
};

TEST_F(MainWindowServices, ChangesReachEveryViewPaneAndViewerThroughTheWindowsServices) {
  TwoModules();
  OpenStore();
  TMainReaderForm* form = NewForm();
  form->actNewBibleView->Execute();
  ASSERT_EQ(2u, form->Views().size());
  // A quick search running in "a", which the dialog hides.
  form->ActiveView()->ShowModuleVerse(1, A);
  form->ActiveView()->OnSearch(false, "lamb", L"");
  ASSERT_FALSE(form->QuickSearch->AllResults().empty());
  auto* viewer = new TfrmClipboardViewer(nullptr);
  ASSERT_EQ(viewer, ClipboardViewerForm());

  TMainFormPreferencesHost host(*form);
  TfrmClipViewOptions* d = Open(host);
  // "b" becomes the default and is renamed; "a" is hidden.
  d->fmBibles->vt->FocusNode(NodeOf(B));
  d->fmBibles->cmdSetAsDefault->Click();
  d->fmBibles->vt->SetCheckState(NodeOf(A), csUncheckedNormal);
  d->fmBibles->NodeData(NodeOf(B))->Title = L"Beta two";
  const std::string notesFace = OtherFace(d->cmbNotesFont), clipFace = OtherFace(d->cmbClpFont);
  ASSERT_FALSE(notesFace.empty());
  Pick(d->cmbNotesFont, notesFace);
  Pick(d->cmbNotesFSize, "14");
  Pick(d->cmbClpFont, clipFace);
  Pick(d->cmbClpFSize, "16");
  SendMessageW(d->cmdOK->Handle(), BM_CLICK, 0, 0);
  PumpMessages();
  ASSERT_EQ(mrOk, d->ModalResult());

  EXPECT_EQ("Beta two", B->ShortTitle);
  EXPECT_FALSE(A->Visible);
  EXPECT_EQ(B, form->DefaultVolume());
  for (TfmBibleView* view : form->Views()) {
    ASSERT_TRUE(view->ModuleTab(B)) << view->Name();
    EXPECT_EQ("Beta two", view->ModuleTab(B)->Caption()) << view->Name();
    EXPECT_EQ(B, view->DefaultVolume()) << view->Name();
  }
  const std::vector<std::string> lines = testsupport::ReadFileLines(FProgram.File("config.ini"));
  for (const char* line : {"vol.default=b", "short.title=Beta two"})
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), line)) << line;
  // The search in a module no longer shown is closed.
  EXPECT_TRUE(form->QuickSearch->AllResults().empty());
  EXPECT_TRUE(form->QuickSearch->Box().TextW().empty());
  // The notes and the clipboard viewer take their fonts at once.
  EXPECT_EQ(notesFace, form->NotesPane->htmlNotes->DefFontName());
  EXPECT_EQ(14, form->NotesPane->htmlNotes->DefFontSize());
  EXPECT_EQ(clipFace, viewer->html->DefFontName());
  EXPECT_EQ(16, viewer->html->DefFontSize());
}

// A text unticked "Visible" leaves the tabs of every view at once, a view
// showing it turns to the default text, and it stays out after a restart;
// ticked again, its tab comes back.
TEST_F(MainWindowServices, AHiddenModuleLeavesEveryViewsTabsAlsoAfterARestart) {
  TwoModules();
  OpenStore();
  TMainReaderForm* form = NewForm();
  form->actNewBibleView->Execute();
  ASSERT_EQ(2u, form->Views().size());
  form->ActiveView()->ShowModuleVerse(1, B);
  const auto setVisible = [&](TVolume* module, bool visible) {
    TMainFormPreferencesHost host(*form);
    TfrmClipViewOptions* d = Open(host);
    d->fmBibles->vt->SetCheckState(NodeOf(module), visible ? csCheckedNormal : csUncheckedNormal);
    SendMessageW(d->cmdOK->Handle(), BM_CLICK, 0, 0);
    PumpMessages();
    EXPECT_EQ(mrOk, d->ModalResult());
    delete FDialog; // before the host it names goes
    FDialog = nullptr;
  };
  const auto tabs = [&] {
    std::string shown;
    for (TfmBibleView* view : form->Views())
      shown += view->Name() + ":" + (view->ModuleTab(A) ? "A" : "") + (view->ModuleTab(B) ? "B" : "") + " ";
    return shown;
  };
  ASSERT_EQ("MainBibleView:AB _bible_view_1:AB ", tabs());
  setVisible(B, false);
  EXPECT_EQ("MainBibleView:A _bible_view_1:A ", tabs());
  EXPECT_EQ(A, form->ActiveView()->ActiveVolume());

  // The next start.
  delete FForm;
  FForm = nullptr;
  FreeVolumeManager();
  CreateVolumeManager();
  A = VolumeManager->FindVolume("a");
  B = VolumeManager->FindVolume("b");
  ASSERT_TRUE(A && B);
  form = NewForm();
  EXPECT_EQ("MainBibleView:A ", tabs());
  setVisible(B, true);
  EXPECT_EQ("MainBibleView:AB ", tabs());
}

TEST_F(MainWindowServices, TheClipboardViewersOptionsCommandOpensTheClipboardPage) {
  TwoModules();
  TMainReaderForm* form = NewForm();
  TCustomForm* savedMain = Application->MainForm();
  Application->SetMainForm(form);
  // The viewer as the program makes it at start.
  ui::DefaultProgramSteps().CreateClipboardViewer();
  TfrmClipboardViewer* viewer = ClipboardViewerForm();
  ASSERT_TRUE(viewer);
  ASSERT_TRUE(viewer->ShowOptions);
  CreatePreferencesDialog();
  struct Case {
    bool ok;
    int earlierPage;
  } cases[] = {{false, 0}, {true, 3}, {false, 2}};
  for (const Case& c : cases) {
    frmClipViewOptions->pages->SetActivePageIndex(c.earlierPage);
    // Pressed once the dialog runs its own loop.
    PostMessageW((c.ok ? frmClipViewOptions->cmdOK : frmClipViewOptions->cmdCancel)->Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(c.ok, viewer->ShowOptions()) << c.earlierPage;
    EXPECT_EQ(frmClipViewOptions->tabClip, frmClipViewOptions->pages->ActivePage()) << c.earlierPage;
    EXPECT_FALSE(frmClipViewOptions->Visible());
    EXPECT_EQ(nullptr, frmClipViewOptions->Host);
  }
  // Without a main window there is nothing to show the dialog for.
  Application->SetMainForm(nullptr);
  EXPECT_FALSE(viewer->ShowOptions());
  Application->SetMainForm(savedMain);
}

// A view's "move to notes" puts its text into the open note at the caret:
// what the user selected there stays, and so does the caret. What comes in
// takes the note's kind, so that the reader's own words show as before: a
// verse's markup goes into a text note as its text, text into an HTML note
// in its HTML form.
TEST_F(MainWindowServices, TextMovedToNotesGoesInAtTheCaretAndTheCaretStays) {
  TwoModules();
  OpenStore();
  TMainReaderForm* form = NewForm();
  // Without an editor there is nowhere to put it.
  ASSERT_NO_THROW(form->MainView->OnMoveContentToNotes("nothing", false));
  auto* editor = new TfrmEditNotes(nullptr);
  form->NotesPane->Editor = editor;
  const std::string greek = "\xCE\xB1\xCE\xB2\xCE\xB3";
  const std::string verse = " to <span style=\"color:#999999\">his</span> purpose";
  struct Case {
    std::string note;
    int start, end; // the selection in the memo, in characters
    std::string moved;
    bool html = false;         // moved: a verse with its markup, else text
    uint8_t format = 0;        // the note's stored format
    std::string inserted = {}; // what goes in, when not what was moved
  } cases[] = {
      {"before after", 7, 7, "moved "},
      {"before after", 0, 0, "<a href=v:a:5>Genesis 1:5</a>"},
      {"before after", 12, 12, " " + greek},
      {"before after", 7, 12, "kept: "}, // the selection "after" is not replaced
      {greek + " note", 2, 2, "x"},
      {"", 0, 0, greek},
      // A note typed as text (told so, or chosen so) takes the verse's text.
      {"a<b & c>d", 9, 9, verse, true, 3, " to his purpose"},
      {"<p>a</p>", 8, 8, verse, true, 1, " to his purpose"},
      {"", 0, 0, verse, true, 0, " to his purpose"},
      // An HTML note (told so, or chosen so) takes text in its HTML form;
      // the editor's verse link stays a link.
      {"<p>one</p>", 10, 10, "a<b & c>d\r\ne", false, 4, "a&lt;b &amp; c&gt;d<br>e"},
      {"one", 3, 3, " " + greek + " <a href=v:a:5>Genesis 1:5</a>", false, 2},
      {"<p>one</p>", 10, 10, verse, true, 0},
  };
  for (const Case& c : cases) {
    editor->OpenEditor(c.note, c.format, L"caption", 1, 0, false);
    const HWND memo = dynamic_cast<TWinControl*>(editor->FindComponent("memComments"))->Handle();
    SendMessageW(memo, EM_SETSEL, WPARAM(c.start), LPARAM(c.end));
    form->MainView->OnMoveContentToNotes(c.moved, c.html);
    std::wstring expected = Utf8ToWide(c.note);
    expected.insert(size_t(c.start), Utf8ToWide(c.inserted.empty() ? c.moved : c.inserted));
    EXPECT_EQ(WideToUtf8(expected), editor->NoteText()) << c.note << " @" << c.start;
    DWORD start = 99, end = 99;
    SendMessageW(memo, EM_GETSEL, WPARAM(&start), LPARAM(&end));
    EXPECT_EQ(DWORD(c.start), start) << c.note << " @" << c.start;
    EXPECT_EQ(DWORD(c.start), end) << c.note << " @" << c.start;
    EXPECT_TRUE(editor->NoteModified()) << c.note;
  }
  form->NotesPane->Editor = nullptr;
  delete editor;
}

// A predefined layout comes out of the program as a file once; a file that
// is there is used as it stands while it reads as the layout, and written
// again when damaged; a layout that cannot be had gives no file name.
TEST_F(MainWindowServices, PredefinedLayoutsAreWrittenFromTheirResourceWhenMissingOrDamaged) {
  // A module of our own carrying two layout resources, put in with the
  // system's resource editing.
  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, MAX_PATH);
  const std::string carrier = FProgram.File("carrier.dll");
  ASSERT_TRUE(CopyFileA((std::string(system) + "\\version.dll").c_str(), carrier.c_str(), FALSE));
  const std::string simple = "[general]\r\npos.ws=0\r\nmaximized.view=none\r\n";
  std::string study(70000, 'x'); // larger than one page, with every byte value
  for (size_t i = 0; i < study.size(); ++i) study[i] = char(i * 7 + 3);
  HANDLE update = BeginUpdateResourceA(carrier.c_str(), FALSE);
  ASSERT_TRUE(update);
  ASSERT_TRUE(UpdateResourceA(update, MAKEINTRESOURCEA(10), "LAYOUT_SIMPLE", 0, const_cast<char*>(simple.data()),
                              DWORD(simple.size())));
  ASSERT_TRUE(UpdateResourceA(update, MAKEINTRESOURCEA(10), "LAYOUT_STUDY", 0, study.data(), DWORD(study.size())));
  ASSERT_TRUE(EndUpdateResourceA(update, FALSE));
  HMODULE module = LoadLibraryExA(carrier.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_TRUE(module);
  const std::string folder = FProgram.File("layouts");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const auto contents = [](const std::string& file) {
    std::string bytes;
    for (const std::string& line : testsupport::ReadFileLines(file)) bytes += line + "\n";
    return bytes;
  };
  const auto size = [](const std::string& file) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    return GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &data) ? int64_t(data.nFileSizeLow) : -1;
  };

  // Missing: written from the resource (its name in any case).
  EXPECT_EQ(folder + "\\simple.lyt", ExtractLayoutResource("simple", folder, module));
  EXPECT_EQ("[general]\npos.ws=0\nmaximized.view=none\n", contents(folder + "\\simple.lyt"));
  EXPECT_EQ(folder + "\\Study.lyt", ExtractLayoutResource("Study", folder, module));
  ASSERT_EQ(int64_t(study.size()), size(folder + "\\Study.lyt"));
  {
    std::string bytes(study.size(), '\0');
    HANDLE f = CreateFileA((folder + "\\Study.lyt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    DWORD read = 0;
    ReadFile(f, bytes.data(), DWORD(bytes.size()), &read, nullptr);
    CloseHandle(f);
    EXPECT_TRUE(bytes == study);
  }
  // There already and usable by the program's reader of layouts: the
  // user's file is kept as it is, values, order, case, additions and
  // omissions of the reader's own, as a text editor saves them.
  const struct {
    const char* what;
    std::string bytes;
  } kept[] = {
      {"values, order, case and a key added",
       "; mine\r\n[General]\r\nMaximized.View=notes\r\nextra=1\r\n\r\n  pos.ws = 2\r\n"},
      {"saved with a byte-order mark", "\xEF\xBB\xBF[general]\r\npos.ws=2\r\nmaximized.view=none\r\n"},
      {"a \"#\" line of the reader's", "# my own simple layout\r\n[general]\r\npos.ws=0\r\nmaximized.view=mbv\r\n"},
      {"one key line removed", "[general]\r\nmaximized.view=notes\r\n"},
      {"the last key line removed", simple.substr(0, simple.find("maximized"))},
      {"a key before any section", "pos.ws=0\r\n" + simple},
      {"line ends of one kind, no last one", "[general]\npos.ws=1\nmaximized.view=none"},
  };
  for (const auto& k : kept) {
    testsupport::WriteFileBytes(folder + "\\simple.lyt", k.bytes);
    EXPECT_EQ(folder + "\\simple.lyt", ExtractLayoutResource("simple", folder, module)) << k.what;
    EXPECT_EQ(k.bytes, testsupport::ReadFileBytes(folder + "\\simple.lyt")) << k.what;
  }
  // There but of no use to the reader (no text, or none of the layout's
  // keys where it looks): the layout would do nothing at every use, so it
  // is written again from the program's copy.
  std::string zeroed(simple.size(), '\0');
  std::string noise = simple;
  noise.replace(12, 8, std::string("\x07\xFF\0\x13" "ab\x1F=", 8));
  const struct {
    const char* what;
    std::string bytes;
  } damaged[] = {
      {"empty", ""},
      {"zero-filled", zeroed},
      {"cut inside the section line", simple.substr(0, 5)},
      {"cut inside a key's name", simple.substr(0, 14)},
      {"random bytes inside", noise},
      {"not a layout at all", "mine\r\n"},
      {"another file's text", "[bible:kjv]\r\ncolor.index=3\r\n"},
      {"keys of the layout outside its section", "[other]\r\npos.ws=0\r\nmaximized.view=none\r\n"},
      {"a zero byte at the end", simple + std::string(1, '\0')},
  };
  for (const auto& d : damaged) {
    testsupport::WriteFileBytes(folder + "\\simple.lyt", d.bytes);
    EXPECT_EQ(folder + "\\simple.lyt", ExtractLayoutResource("simple", folder, module)) << d.what;
    EXPECT_EQ(simple, testsupport::ReadFileBytes(folder + "\\simple.lyt")) << d.what;
  }
  // No such resource: no name, no file. A place that cannot take the file:
  // its error, for the reader to be told.
  EXPECT_EQ("", ExtractLayoutResource("full", folder, module));
  EXPECT_EQ(-1, size(folder + "\\full.lyt"));
  EXPECT_THROW(ExtractLayoutResource("simple", FProgram.File("no such folder"), module), std::exception);
  const std::string other = FProgram.File("other");
  ASSERT_TRUE(CreateDirectoryA(other.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((other + "\\simple.lyt").c_str(), nullptr)); // a folder in the file's place
  EXPECT_THROW(ExtractLayoutResource("simple", other, module), std::exception);
  EXPECT_NE(GetFileAttributesA((other + "\\simple.lyt").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  RemoveDirectoryA((other + "\\simple.lyt").c_str());
  FreeLibrary(module);

  // The window's own command looks in the program and its folder.
  StartProgram("");
  TMainReaderForm* form = NewForm();
  std::string file = "stale";
  form->ExtractPredefinedLayout("no_such_layout", file);
  EXPECT_EQ("", file);
  testsupport::WriteFileBytes(FProgram.File("kept.lyt"), "kept\r\n");
  form->ExtractPredefinedLayout("kept", file);
  EXPECT_TRUE(SameText(FProgram.File("kept.lyt"), file)) << file;
}

// The notes font the settings name is the notes page's from the start.
TEST_F(MainWindowServices, TheNotesPaneStartsInTheNotesFontOfTheSettings) {
  for (const char* face : {"Liberation Serif", "Liberation Mono"}) {
    StartProgram(std::string("notes.font.name=") + face + "\r\nnotes.font.size=13\r\n");
    TMainReaderForm* form = NewForm();
    EXPECT_EQ(face, form->NotesPane->htmlNotes->DefFontName());
    EXPECT_EQ(13, form->NotesPane->htmlNotes->DefFontSize());
  }
}

} // namespace
