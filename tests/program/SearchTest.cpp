// The search pane: words searched from its box, the results list and what the view shows of it.
#include "tests/program/ProgramFixture.h"

namespace {

// The text of a window of the program and of every window inside it,
// joined by "|".
std::wstring TextsIn(HWND window) {
  std::wstring text = WindowText(window) + L"|";
  EnumChildWindows(
      window,
      [](HWND child, LPARAM param) -> BOOL {
        *reinterpret_cast<std::wstring*>(param) += WindowText(child) + L"|";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&text));
  return text;
}

} // namespace

// F3, "Melchizedek" and Enter list the verses of the module file that name
// him; the arrow keys walk the list and the view follows (its place is
// written at close).
TEST_F(Program, QuickSearchListsTheVersesTheModuleHoldsAndTheViewFollowsTheList) {
  std::vector<int> expected;
  for (int v = 1; v <= 31102; ++v) {
    std::wstring words = FLines->Verse(v);
    for (wchar_t& c : words) c = static_cast<wchar_t>(towlower(c));
    if (words.find(L"melchizedek") != std::wstring::npos) expected.push_back(v);
  }
  ASSERT_EQ(expected.size(), 2u);
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  ASSERT_TRUE(TypeIntoBoxOf(VK_F3, L"Melchizedek"));
  Key(VK_RETURN, false);
  HWND list = nullptr;
  LRESULT count = 0;
  testsupport::WaitFor([&] {
    list = FindChildOfClass(FRun.Main, "SysListView32");
    if (list) count = SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
    return count == LRESULT(expected.size());
  });
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(count, LRESULT(expected.size()));
  // The list takes the focus: Down selects the first result, Down again the
  // second. Each key waits for what the one before did: on a loaded machine
  // the focus reached the list after the first Down had gone to the search
  // box, and the second result was never selected.
  auto selectedRow = [&] { return int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); };
  auto selects = [&](int row) { return testsupport::WaitFor([&] { return selectedRow() == row; }); };
  ASSERT_TRUE(FocusIn(list)) << "the results list never had the focus";
  for (int row : {0, 1}) {
    ChordKey(VK_DOWN, false, false);
    EXPECT_TRUE(selects(row)) << "after Down the selected row was " << selectedRow() << ", not " << row;
  }
  // The view follows the list in its own time; a close sent before it has
  // would find the first result still current.
  std::wstring title;
  EXPECT_TRUE(testsupport::WaitFor([&] { return (title = WindowText(FRun.Main)).find(L"110:4") != std::wstring::npos; }))
      << "the view did not follow the second result: the title is " << testing::PrintToString(title);
  EXPECT_EQ(Close(), 0u);
  const std::string config = testsupport::ReadFileBytes(FFolder.File("config.ini"));
  EXPECT_EQ(ConfigValue(config, "current.verse"), std::to_string(expected[1])) << config;
}

// A pattern the engine refuses, in each of the two kinds of search: in the
// UTF-16 module after a search in the King James one, and in the King
// James (8-bit) module after a search in the UTF-16 one. A box says that
// the pattern is not valid and why, with the place of the fault; the list
// of the other module's search goes, and no bug report is written.
TEST_F(Program, ARefusedSearchPatternSaysWhyAndLeavesNoListOfAnotherSearch) {
  const std::string nt = testsupport::TestDataPath("modules/rv1909.nt");
  ASSERT_FALSE(nt.empty());
  ASSERT_TRUE(CopyFileA(nt.c_str(), FFolder.File("rv1909.nt").c_str(), FALSE));
  SetFileAttributesA(FFolder.File("rv1909.nt").c_str(), FILE_ATTRIBUTE_NORMAL);
  const std::string at = std::to_string(23146); // Matthew 1:1, in both modules
  testsupport::WriteFileBytes(FFolder.File("config.ini"), "[general]\r\ncheck.for.updates=0\r\ncurrent.verse=" + at +
                                                              "\r\ndbv.current.verse=" + at +
                                                              "\r\n[clipview]\r\ndisable=1\r\n");
  TInputLock input;
  ASSERT_TRUE(Start());
  ASSERT_TRUE(PageHolds(FLines->Verse(23146)));
  ASSERT_TRUE(Foreground());
  ASSERT_TRUE(TypeIntoBoxOf(VK_F3, L"begat"));
  const HWND searchBox = ThreadInput().hwndFocus;
  Key(VK_RETURN, false);
  // The search list: the shown list view that lists the verses found.
  HWND list = nullptr;
  const auto rows = [&] { return static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)); };
  const auto listed = [&] {
    for (HWND shown : FindChildWindows(FRun.Main, "SysListView32"))
      if (list = shown; rows() > 0) return true;
    return false;
  };
  ASSERT_TRUE(testsupport::WaitFor(listed)) << "begat found nothing; the focus is on "
                                            << WindowDescription(ThreadInput().hwndFocus);
  // Types the pattern over the search box's text and runs it (F3 from
  // wherever a search left the focus).
  const auto search = [&](const std::wstring& pattern) {
    Key(VK_F3, false);
    ASSERT_TRUE(FocusIn(searchBox)) << "F3 left the focus on " << WindowDescription(ThreadInput().hwndFocus);
    Key(VK_END, false);
    ChordKey(VK_HOME, false, true);
    Type(pattern);
    std::wstring typed;
    ASSERT_TRUE(testsupport::WaitFor([&] { return (typed = WindowText(searchBox)) == pattern; }))
        << "the search box holds " << testing::PrintToString(typed);
    Key(VK_RETURN, false);
  };
  // Switches the module by Alt and its number and waits for the title.
  const auto switchTo = [&](char digit, const std::wstring& from) {
    ASSERT_TRUE(Foreground());
    AltKey(digit);
    std::wstring title;
    ASSERT_TRUE(testsupport::WaitFor([&] { return (title = WindowText(FRun.Main)) != from; }))
        << "Alt+" << digit << " did not switch the module: the title is " << testing::PrintToString(title);
    ASSERT_TRUE(Foreground());
  };
  // Searches the refused pattern: the box says why, and no list stays.
  const auto refused = [&](const std::vector<std::wstring>& said) {
    search(L"amor (");
    if (HasFatalFailure()) return;
    const HWND box = WaitForDialog();
    ASSERT_NE(box, nullptr) << "no word about the pattern; the list holds " << rows() << " rows";
    const std::wstring text = TextsIn(box);
    for (const std::wstring& part : said) EXPECT_NE(text.find(part), std::wstring::npos) << WideToUtf8(text);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(testsupport::WaitFor([&] { return !IsWindow(box); })) << "the box stayed";
    EXPECT_EQ(rows(), 0) << "the list still offers the other search's verses";
  };
  const std::wstring kjvTitle = WindowText(FRun.Main);
  {
    SCOPED_TRACE("the UTF-16 module's search");
    switchTo('2', kjvTitle);
    if (HasFatalFailure()) return;
    refused({L"The search pattern is not valid: ", L"Unmatched () (pos 6)"});
    if (HasFatalFailure()) return;
  }
  {
    SCOPED_TRACE("the King James module's (8-bit) search");
    // The Reina-Valera module's list first, to be taken away.
    search(L"amor");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(testsupport::WaitFor(listed)) << "amor listed nothing; the focus is on "
                                              << WindowDescription(ThreadInput().hwndFocus);
    switchTo('1', WindowText(FRun.Main));
    if (HasFatalFailure()) return;
    ASSERT_EQ(WindowText(FRun.Main), kjvTitle);
    refused({L"The search pattern is not valid: missing ) at offset 6."});
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(Close(), 0u);
  WIN32_FIND_DATAA found{};
  const HANDLE report = FindFirstFileA(FFolder.File("bugreport*").c_str(), &found);
  EXPECT_EQ(report, INVALID_HANDLE_VALUE) << "a bug report was written: " << found.cFileName;
  if (report != INVALID_HANDLE_VALUE) FindClose(report);
}

// The search results are in the pane's tab order after the search box and
// its buttons: once the focus has left the list, F3 and Tabs reach it
// again, and Down there selects a row.
TEST_F(Program, TabReachesTheSearchResultsAgainAfterTheFocusLeftThem) {
  TInputLock input;
  RECT page{};
  ASSERT_TRUE(StartOnGenesis(&page));
  ASSERT_TRUE(Foreground());
  HWND list = nullptr;
  ASSERT_TRUE(SearchFromTheBox(L"Melchizedek", list));
  ASSERT_TRUE(FocusIn(list));
  // Away into the text.
  ASSERT_TRUE(ClickInTheText(page));
  HWND box = nullptr;
  ASSERT_TRUE(FocusBoxOf(VK_F3, box));
  // The box, its three buttons, then the list: five Tabs at the most.
  std::vector<std::string> visited;
  size_t buttons = 0;
  for (int i = 0; i < 5 && ThreadInput().hwndFocus != list; ++i) {
    const HWND from = ThreadInput().hwndFocus;
    Key(VK_TAB, false);
    testsupport::WaitFor([&] { return ThreadInput().hwndFocus != from; }, 2000);
    const HWND now = ThreadInput().hwndFocus;
    char name[64] = {};
    if (now) GetClassNameA(now, name, sizeof name);
    buttons += _stricmp(name, "Button") == 0;
    visited.push_back(WindowDescription(now));
  }
  ASSERT_EQ(ThreadInput().hwndFocus, list) << "Tab went to " << testing::PrintToString(visited);
  EXPECT_EQ(buttons, 3u) << "the box's buttons come before the list: Tab went to " << testing::PrintToString(visited);
  ChordKey(VK_DOWN, false, false);
  const auto selected = [&] { return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); };
  EXPECT_TRUE(testsupport::WaitFor([&] { return selected() == 0; })) << "after Down the selected row is " << selected();
  EXPECT_EQ(Close(), 0u);
}
