// The start of the program: the modules it finds or asks for, its index files, its command line
// and the libraries it loads, and where the keys are when the window shows.
#include "tests/program/ProgramFixture.h"

TEST_F(Program, MinimizedSwitchInAnyCaseStartsMinimised) {
  ASSERT_TRUE(Start("-MiniMized"));
  EXPECT_TRUE(testsupport::WaitFor([&] { return IsIconic(FRun.Main) != 0; }, 2000))
      << "the window shows: " << WindowDescription(FRun.Main);
  EXPECT_EQ(Close(), 0u);
}

// The libraries of the dialogs, printing, the update check, accessibility,
// the bug reports' mail, the shell (documents opened, the tray icon, the
// folder browser), the sounds and the trees' clock are bound when first
// used, and the shell's utility library is not used at all: a start that
// shows Genesis 1 and waits for input has loaded none of them.
TEST_F(Program, TheStartLoadsNoLibraryOfDialogsPrintingTransfersOrMail) {
  ASSERT_TRUE(Start());
  ASSERT_EQ(WaitForInputIdle(FRun.Process.hProcess, 20000), 0u);
  std::vector<std::wstring> loaded;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, FRun.Process.dwProcessId);
  ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
  MODULEENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Module32FirstW(snapshot, &entry); more; more = Module32NextW(snapshot, &entry)) {
    std::wstring name = entry.szModule;
    for (wchar_t& c : name) c = static_cast<wchar_t>(towlower(c));
    loaded.push_back(name);
  }
  CloseHandle(snapshot);
  const auto isLoaded = [&](const std::wstring& name) {
    return std::find(loaded.begin(), loaded.end(), name) != loaded.end();
  };
  // The list is the process's own: what the window needs is in it.
  ASSERT_TRUE(isLoaded(L"lexaro.exe"));
  ASSERT_TRUE(isLoaded(L"user32.dll"));
  for (const wchar_t* late :
       {L"comdlg32.dll", L"winspool.drv", L"oledlg.dll", L"wininet.dll", L"ws2_32.dll", L"wtsapi32.dll", L"shell32.dll",
        L"winmm.dll", L"shlwapi.dll"})
    EXPECT_FALSE(isLoaded(late)) << testing::PrintToString(std::wstring(late));
  EXPECT_EQ(Close(), 0u);
}

TEST_F(Program, AStaleIndexIsRebuiltAtStart) {
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_EQ(Close(), 0u);
  const std::string index = FFolder.File("kjv.ont.idx");
  const auto writeTime = [](const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data);
    return (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
  };
  const uint64_t built = writeTime(index);
  ASSERT_NE(built, 0u);
  // The module changed since its index was made (a day later, say).
  HANDLE module = CreateFileA(FFolder.File("kjv.ont").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(module, INVALID_HANDLE_VALUE);
  FILETIME later;
  const uint64_t t = built + 864000000000ull;
  later.dwLowDateTime = DWORD(t);
  later.dwHighDateTime = DWORD(t >> 32);
  ASSERT_TRUE(SetFileTime(module, nullptr, nullptr, &later));
  CloseHandle(module);
  ASSERT_TRUE(Start());
  EXPECT_NE(writeTime(index), built) << "the index was not built again";
  EXPECT_TRUE(ShowsVerses(1, 31));
  EXPECT_EQ(Close(), 0u);
}

// A module file whose information the reader cannot read (its character
// set is no number) beside a good one: at start one box names the file and
// why, over the main window, which reads the good module.
TEST_F(Program, AnUnreadableModuleIsNamedOnceAndTheOthersOpen) {
  std::string broken = testsupport::ReadFileBytes(FModule);
  const size_t at = broken.rfind("\ncharset=");
  ASSERT_NE(at, std::string::npos);
  broken.replace(at, std::string("\ncharset=0").size(), "\ncharset=zz");
  testsupport::WriteFileBytes(FFolder.File("broken.ont"), broken);
  ASSERT_TRUE(Start());
  HWND box = WaitForDialog();
  ASSERT_NE(box, nullptr) << "no word about broken.ont";
  std::wstring text;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM param) -> BOOL {
        wchar_t part[512] = {};
        GetWindowTextW(child, part, 512);
        *reinterpret_cast<std::wstring*>(param) += std::wstring(part) + L"|";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&text));
  EXPECT_NE(text.find(L"broken.ont: 'zz'"), std::wstring::npos) << std::string(text.begin(), text.end());
  EXPECT_EQ(text.find(L"kjv.ont"), std::wstring::npos) << "the good module is named too";
  EXPECT_TRUE(IsWindowVisible(FRun.Main)) << "the box came before the main window";
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(testsupport::WaitFor([&] { return !IsWindow(box); })) << "the box stayed: " << WindowDescription(box);
  // None comes after it within a second.
  HWND second = nullptr;
  testsupport::WaitFor([&] { return (second = FindProcessWindow(FRun.Process.dwProcessId, "#32770", box)) != nullptr; },
                       1000);
  EXPECT_EQ(second, nullptr) << "a second box: " << WindowDescription(second);
  EXPECT_TRUE(ShowsVerses(1, 31));
  EXPECT_EQ(Close(), 0u);
}

// Without a module the program asks for a folder; declining, or cancelling
// the folder browser, ends it: no main window, no process left behind.
TEST_F(Program, WithoutModulesItAsksForAFolderAndEndsWhenTheUserDeclines) {
  ASSERT_TRUE(DeleteFileA(FFolder.File("kjv.ont").c_str()));
  for (bool browse : {false, true}) {
    ASSERT_TRUE(Launch());
    HWND question = WaitForDialog();
    ASSERT_NE(question, nullptr) << "no question about the folder";
    PostMessageW(question, WM_COMMAND, browse ? IDYES : IDNO, 0);
    if (browse) {
      HWND browser = WaitForDialog(question);
      ASSERT_NE(browser, nullptr) << "no folder browser";
      PostMessageW(browser, WM_COMMAND, IDCANCEL, 0);
    }
    EXPECT_EQ(WaitForEnd(), 0u);
    EXPECT_EQ(FindProcessWindow(FRun.Process.dwProcessId, "TMainReaderForm"), nullptr);
    Stop();
  }
}

// The window shows with the keys in the text of the view left active, as
// a click there gives them: the menu key opens the text menu of the current
// verse before any click, and a click still makes the verse under it
// current. The view a layout left active has the keys after a restart,
// its verse list when the list was up. (The main window itself had them, and
// Down and the menu key did nothing until a click.)
TEST_F(Program, AtTheStartTheKeysAreInTheTextOfTheViewLeftActive) {
  TInputLock input;
  RECT page{};
  ASSERT_TRUE(StartOnGenesis(&page));
  const HWND viewer = BibleViewViewer(FRun.Main);
  ASSERT_TRUE(viewer);
  ASSERT_TRUE(Foreground());
  ASSERT_TRUE(FocusIn(viewer)) << "at the start the focus is on " << WindowDescription(ThreadInput().hwndFocus);
  // The Bible view of the focus, and the verse its text menu copies
  // (the entries as the text menu test counts them: 3 copies the verse).
  const auto focusedView = [&] {
    HWND w = ThreadInput().hwndFocus;
    char name[64] = {};
    while (w && (GetClassNameA(w, name, sizeof name), std::string(name) != "TfmBibleView")) w = GetParent(w);
    return w;
  };
  const auto copiedByTheMenuKey = [&](int verse) -> ::testing::AssertionResult {
    if (::testing::AssertionResult chosen = ChooseInMenu(
            [&] {
              SetForegroundWindow(FRun.Main);
              EmptyTheClipboard();
              Key(VK_APPS, false);
            },
            {3});
        !chosen)
      return chosen << "; the focus is on " << WindowDescription(ThreadInput().hwndFocus);
    std::wstring copied;
    if (!testsupport::WaitFor([&] { return !(copied = ClipboardText()).empty(); }))
      return ::testing::AssertionFailure() << "the menu key's menu copied nothing";
    const std::wstring words = Words(copied);
    if (words.find(FLines->Verse(verse)) == std::wstring::npos || words.find(FLines->Verse(verse + 1)) != std::wstring::npos)
      return ::testing::AssertionFailure() << "verse " << verse << " not copied alone: " << testing::PrintToString(copied);
    return ::testing::AssertionSuccess();
  };
  const HWND mainView = focusedView();
  EXPECT_TRUE(copiedByTheMenuKey(1));
  ASSERT_TRUE(FocusIn(viewer));
  // A click on a verse below the first makes it current, and Ctrl+Down the next.
  const std::wstring before = WindowText(FRun.Main);
  std::wstring title;
  Click({page.left + (page.right - page.left) / 3, page.top + 110});
  ASSERT_TRUE(testsupport::WaitFor([&] { return (title = WindowText(FRun.Main)) != before; }))
      << "the click left the title " << testing::PrintToString(before);
  ASSERT_TRUE(title.starts_with(L"Genesis 1:")) << testing::PrintToString(title);
  const int clicked = _wtoi(title.c_str() + 10);
  EXPECT_GT(clicked, 1);
  Key(VK_DOWN, true);
  EXPECT_TRUE(testsupport::WaitFor([&] { return _wtoi((title = WindowText(FRun.Main)).c_str() + 10) == clicked + 1; }))
      << testing::PrintToString(title);

  // The Study layout: four views, the active one not the main view; at
  // Genesis 2, where no other view is.
  POINT layoutMenu{92, 11};
  ClientToScreen(FRun.Main, &layoutMenu);
  Click(layoutMenu);
  ASSERT_TRUE(MenusShown(1)) << "the layout menu";
  for (int i = 0; i < 4; ++i) Key(VK_DOWN, false); // Beginner, Simple, Full, Study
  Key(VK_RETURN, false);
  ASSERT_TRUE(testsupport::WaitFor([&] { return FindChildWindows(FRun.Main, "TfmBibleView").size() == 4; }));
  ASSERT_TRUE(testsupport::WaitFor([&] { const HWND v = focusedView(); return v && v != mainView; }))
      << "after the layout the focus is on " << WindowDescription(ThreadInput().hwndFocus);
  Key(VK_NEXT, true);
  EXPECT_TRUE(ShowsVerses(32, 56));
  EXPECT_EQ(Close(), 0u);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Foreground());
  HWND view = nullptr;
  EXPECT_TRUE(testsupport::WaitFor([&] { return (view = focusedView()) != nullptr; }))
      << "after the restart the focus is on " << WindowDescription(ThreadInput().hwndFocus);
  EXPECT_TRUE(copiedByTheMenuKey(32)) << "the verse of the view left active";
  // Its verse list up at the close: the list has the keys at the start.
  Key('L', true);
  EXPECT_TRUE(testsupport::WaitFor([&] { return FindChildWindow(view, "TfmVerseList") != nullptr; }));
  // Closing asks about the unsaved list: No.
  PostMessageW(FRun.Main, WM_CLOSE, 0, 0);
  const HWND question = WaitForDialog();
  ASSERT_TRUE(question) << "closing asks about the unsaved list";
  ASSERT_TRUE(testsupport::WaitFor([&] {
    SetForegroundWindow(question);
    return ThreadInput().hwndActive == question && Painted(question);
  }));
  Key('N', false);
  EXPECT_EQ(WaitForEnd(), 0u);
  Stop();
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Foreground());
  const auto inTheList = [&] {
    const HWND focus = ThreadInput().hwndFocus;
    for (HWND list : FindChildWindows(FRun.Main, "TfmVerseList"))
      if (focus && IsChild(list, focus)) return true;
    return false;
  };
  EXPECT_TRUE(testsupport::WaitFor(inTheList)) << "after the restart the focus is on "
                                               << WindowDescription(ThreadInput().hwndFocus);
  EXPECT_EQ(Close(), 0u);
}
