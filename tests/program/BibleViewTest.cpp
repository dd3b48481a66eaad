// The Bible view: the text read by keys, module tabs and the parallel page, the current verse,
// the mouse on the text, the text menu, the formatting bar and the view's verse list.
#include "tests/program/ProgramFixture.h"

namespace {

// The lines of a UTF-16 module file (little-endian, with its mark), tags and blanks left out.
std::vector<std::wstring> Utf16ModuleLines(const std::string& bytes) {
  std::vector<std::wstring> lines(1);
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const wchar_t c = static_cast<wchar_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    if (c == L'\n') lines.emplace_back();
    else if (c != L'\r') lines.back() += c;
  }
  for (std::wstring& line : lines) line = Words(line);
  return lines;
}

// A left-button drag from one point of the screen to another, in steps at
// a hand's pace (the pauses are the drag's own, not waits for the program:
// the caller waits for the selection it makes).
void DragScreen(POINT from, POINT to) {
  SetCursorPos(from.x, from.y);
  INPUT down{};
  down.type = INPUT_MOUSE;
  down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  SendInput(1, &down, sizeof(INPUT));
  Sleep(50);
  for (int step = 1; step <= 8; ++step) {
    SetCursorPos(from.x + (to.x - from.x) * step / 8, from.y + (to.y - from.y) * step / 8);
    Sleep(30);
  }
  INPUT up{};
  up.type = INPUT_MOUSE;
  up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(1, &up, sizeof(INPUT));
}

// The rows of a screen rectangle (screen y, top first) that the frame of the
// current verse draws: rows three quarters of whose pixels are its colour.
std::vector<int> FrameRows(RECT area) {
  const COLORREF frame = GetSysColor(COLOR_ACTIVECAPTION);
  const uint32_t wanted = GetBValue(frame) | GetGValue(frame) << 8 | GetRValue(frame) << 16;
  const int w = area.right - area.left, h = area.bottom - area.top;
  const std::vector<uint32_t> pixels = ScreenPixels(area);
  std::vector<int> rows;
  for (int y = 0; y < h; ++y) {
    int count = 0;
    for (int x = 0; x < w; ++x)
      if ((pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] & 0xFFFFFF) == wanted) ++count;
    if (count >= w * 3 / 4) rows.push_back(area.top + y);
  }
  return rows;
}

std::string RowsText(const std::vector<int>& rows) {
  std::string text;
  for (int y : rows) text += " " + std::to_string(y);
  return text.empty() ? " none" : text;
}

// Where the screen shows this colour inside a rectangle of the screen: how
// many pixels, and the box around them.
struct TColourSpot {
  int Count = 0;
  RECT Box{};
};

TColourSpot ColourIn(RECT area, const std::vector<uint32_t>& pixels, COLORREF colour) {
  const int w = area.right - area.left, h = area.bottom - area.top;
  TColourSpot spot;
  if (w <= 0 || h <= 0 || pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) return spot;
  const uint32_t wanted = GetBValue(colour) | GetGValue(colour) << 8 | GetRValue(colour) << 16;
  spot.Box = {area.right, area.bottom, area.left, area.top};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if ((pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] & 0xFFFFFF) != wanted) continue;
      ++spot.Count;
      spot.Box.left = std::min<LONG>(spot.Box.left, area.left + x);
      spot.Box.top = std::min<LONG>(spot.Box.top, area.top + y);
      spot.Box.right = std::max<LONG>(spot.Box.right, area.left + x + 1);
      spot.Box.bottom = std::max<LONG>(spot.Box.bottom, area.top + y + 1);
    }
  return spot;
}

TColourSpot ScreenColourIn(RECT area, COLORREF colour) { return ColourIn(area, ScreenPixels(area), colour); }

// The colour's spot once it is at least a line of text high (for ten
// seconds at the most) and the screen has shown it unchanged for a tenth of
// a second: the page paints in its own time, piece by piece.
TColourSpot SteadyColourIn(RECT area, COLORREF colour) {
  testsupport::WaitFor(
      [&] {
        const TColourSpot spot = ScreenColourIn(area, colour);
        return spot.Box.bottom - spot.Box.top >= 8;
      },
      10000);
  return ColourIn(area, testsupport::ShownPixels(TRect{area.left, area.top, area.right, area.bottom}, 100), colour);
}

} // namespace

// Verse indexes: Genesis 1 is 1..31, Genesis 2 32..56, Exodus 1 1534..1555.
TEST_F(Program, ReadsGenesisMovesByKeysAndOpensAgainWhereItWasLeft) {
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  Key(VK_NEXT, true);
  EXPECT_TRUE(ShowsVerses(32, 56));
  Key(VK_END, true);
  EXPECT_TRUE(ShowsVerses(1534, 1555));
  Key(VK_LEFT, true);
  EXPECT_TRUE(ShowsVerses(32, 56));
  EXPECT_EQ(Close(), 0u);

  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(32, 56));
  EXPECT_EQ(Close(), 0u);
}

// Alt+digit shows the verse in that module of the module list; a second
// module in the program folder makes two.
TEST_F(Program, AltDigitsSwitchModules) {
  const std::string nt = testsupport::TestDataPath("modules/rv1909.nt");
  ASSERT_FALSE(nt.empty());
  ASSERT_TRUE(CopyFileA(nt.c_str(), FFolder.File("rv1909.nt").c_str(), FALSE));
  SetFileAttributesA(FFolder.File("rv1909.nt").c_str(), FILE_ATTRIBUTE_NORMAL);
  // The second module is UTF-16 (little-endian, with its mark): its first line is Matthew 1:1.
  const std::string bytes = testsupport::ReadFileBytes(nt);
  ASSERT_GE(bytes.size(), 4u);
  constexpr int Matt1_1 = 23146;
  const std::wstring kjvMatt = FLines->Verse(Matt1_1), rvMatt = Utf16ModuleLines(bytes).front();
  const auto alt = AltKey;
  auto pageHolds = [this](const std::wstring& text) { return PageHolds(text); };
  // Started at Matthew 1:1, where both modules have text.
  const std::string at = std::to_string(Matt1_1);
  testsupport::WriteFileBytes(FFolder.File("config.ini"), "[general]\r\ncheck.for.updates=0\r\ncurrent.verse=" + at +
                                                              "\r\ndbv.current.verse=" + at + "\r\n");
  TInputLock input;
  ASSERT_TRUE(Start());
  ASSERT_TRUE(pageHolds(kjvMatt));
  ASSERT_TRUE(Foreground());
  alt('2');
  EXPECT_TRUE(pageHolds(rvMatt));
  ASSERT_TRUE(Foreground());
  alt('1');
  EXPECT_TRUE(pageHolds(kjvMatt));
  EXPECT_EQ(Close(), 0u);
}

// A module the user renamed in Greek letters keeps its title whole at the
// next start (the settings written by the program's own call): the window's
// title names it, and the program leaves it whole in the file at close.
TEST_F(Program, AModuleRenamedInGreekLettersKeepsItsTitleAtTheNextStart) {
  const std::wstring greek = L"\u039A\u03B1\u03B9\u03BD\u1F74 \u0394\u03B9\u03B1\u03B8\u03AE\u03BA\u03B7";
  TIniFile(FFolder.File("config.ini")).WriteStringW("bible:kjv", "short.title", greek);
  ASSERT_TRUE(Start());
  std::wstring title;
  const bool named = testsupport::WaitFor([&] {
    wchar_t text[200] = {};
    GetWindowTextW(FRun.Main, text, 200);
    title = text;
    return title.ends_with(L"-" + greek);
  });
  EXPECT_TRUE(named) << "the window's title is " << WideToUtf8(title);
  EXPECT_EQ(Close(), 0u);
  EXPECT_EQ(TIniFile(FFolder.File("config.ini")).ReadStringW("bible:kjv", "short.title", L""), greek);
}

// Alt+P shows the modules chosen for the parallel page side by side, in the
// chosen order; Alt+1 and Alt+2 go back to one module through the tabs.
TEST_F(Program, AltPShowsTheChosenModulesSideBySide) {
  const std::string nt = testsupport::TestDataPath("modules/rv1909.nt");
  const std::string third = testsupport::TestDataPath("modules/kjvs.ont");
  ASSERT_FALSE(nt.empty() || third.empty());
  for (const auto& [from, to] : {std::pair{nt, std::string("rv1909.nt")}, std::pair{third, std::string("kjvs.ont")}}) {
    ASSERT_TRUE(CopyFileA(from.c_str(), FFolder.File(to).c_str(), FALSE));
    SetFileAttributesA(FFolder.File(to).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  // The choice the parallel selection window saved: three modules, the Spanish one first.
  testsupport::WriteFileBytes(FFolder.File("config.ini"),
                              "[general]\r\ncheck.for.updates=0\r\ncurrent.verse=23146\r\ndbv.current.verse=23146\r\n"
                              "dbv.par.vols.order=rv1909,kjv,kjvs\r\ndbv.par.vols.vis=rv1909,kjv,kjvs\r\n");
  constexpr int Matt1_1 = 23146, Matt1_2 = 23147;
  const std::vector<std::wstring> rv = Utf16ModuleLines(testsupport::ReadFileBytes(nt));
  ASSERT_GE(rv.size(), 2u);
  const std::wstring kjv1 = FLines->Verse(Matt1_1), kjv2 = FLines->Verse(Matt1_2), rv1 = rv[0], rv2 = rv[1];
  TInputLock input;
  ASSERT_TRUE(Start());
  SetForegroundWindow(FRun.Main);
  const std::wstring single = CopiedPage(Matt1_1);
  ASSERT_NE(std::wstring::npos, single.find(kjv1));
  EXPECT_EQ(std::wstring::npos, single.find(rv1)) << "one module before Alt+P";
  ASSERT_TRUE(Foreground());
  AltKey('P');
  std::wstring page;
  for (int i = 0; i < 60 && page.find(rv1) == std::wstring::npos; ++i) page = CopiedPage(Matt1_1);
  // Each verse row holds the verse in the chosen order: Spanish, then King James.
  const size_t rvAt = page.find(rv1), kjvAt = page.find(kjv1), rv2At = page.find(rv2), kjv2At = page.find(kjv2);
  ASSERT_NE(std::wstring::npos, rvAt);
  ASSERT_NE(std::wstring::npos, kjvAt);
  ASSERT_NE(std::wstring::npos, rv2At);
  ASSERT_NE(std::wstring::npos, kjv2At);
  EXPECT_LT(rvAt, kjvAt);
  EXPECT_LT(kjvAt, rv2At) << "verse 1 of every module before verse 2";
  EXPECT_LT(rv2At, kjv2At);
  SaveWindowPicture(FRun.Main, "program-parallel-three");
  // Keys go where the focus is when they arrive: sent only once the program has it.
  ASSERT_TRUE(Foreground());
  const std::string focusBefore = WindowDescription(ThreadInput().hwndFocus);
  AltKey('2');
  std::wstring back;
  for (int i = 0; i < 60; ++i) {
    back = CopiedPage(Matt1_1);
    if (back.find(rv1) == std::wstring::npos || back.find(kjv1) == std::wstring::npos) break;
  }
  EXPECT_TRUE((back.find(rv1) == std::wstring::npos) != (back.find(kjv1) == std::wstring::npos))
      << "one module again after Alt+2, pressed with the focus in " << focusBefore << SeenOnThePage(back);
  EXPECT_EQ(Close(), 0u);
  const std::string config = testsupport::ReadFileBytes(FFolder.File("config.ini"));
  EXPECT_NE(std::string::npos, config.find("dbv.view.type=1\r\n")) << config;
}

// The parallel selection window, opened from the tab bar's options drop-down
// on the parallel page, chooses what the page shows side by side.
TEST_F(Program, TheParallelSelectionWindowChoosesWhatAltPShows) {
  const std::string nt = testsupport::TestDataPath("modules/rv1909.nt");
  ASSERT_FALSE(nt.empty());
  ASSERT_TRUE(CopyFileA(nt.c_str(), FFolder.File("rv1909.nt").c_str(), FALSE));
  SetFileAttributesA(FFolder.File("rv1909.nt").c_str(), FILE_ATTRIBUTE_NORMAL);
  testsupport::WriteFileBytes(FFolder.File("config.ini"),
                              "[general]\r\ncheck.for.updates=0\r\ncurrent.verse=23146\r\ndbv.current.verse=23146\r\n");
  constexpr int Matt1_1 = 23146;
  const std::wstring kjv1 = FLines->Verse(Matt1_1), rv1 = Utf16ModuleLines(testsupport::ReadFileBytes(nt)).front();
  auto pageHolds = [this](const std::wstring& words) { return PageHolds(words); };
  TInputLock input;
  ASSERT_TRUE(Start());
  ASSERT_TRUE(pageHolds(kjv1));
  // Nothing chosen yet: the parallel page says so.
  AltKey('P');
  ASSERT_TRUE(pageHolds(L"NoBibletextischosenfortheparallelview"));
  // The options drop-down at the left end of the tab bar, then its first entry.
  HWND view = FindChildOfClass(FRun.Main, "TfmBibleView", true);
  ASSERT_NE(nullptr, view);
  // The tab bar: the view's one lying toolbar (its navigation bar stands upright).
  HWND bar = nullptr;
  for (HWND b : FindChildWindows(view, "TCbxToolbar")) {
    RECT br{};
    GetWindowRect(b, &br);
    if (br.right - br.left > br.bottom - br.top) bar = b;
  }
  ASSERT_NE(nullptr, bar);
  RECT r{};
  GetWindowRect(bar, &r);
  HWND popup = nullptr, list = nullptr;
  // Keys go to the window with the focus when they come: the list must have
  // it, and keep it for a moment. A focus event of the display still on its
  // way from before the window opened may yet give the foreground back to
  // the main window, which closes the selection window (a row that changed
  // then was the page showing through): it is opened again.
  const auto listHasTheFocus = [&] {
    const GUITHREADINFO info = ThreadInput();
    return IsWindowVisible(popup) && info.hwndActive == popup && info.hwndFocus == list && Painted(popup);
  };
  const auto keepsTheFocus = [&] {
    if (!testsupport::WaitFor(listHasTheFocus)) return false;
    const DWORD since = GetTickCount();
    testsupport::WaitFor([&] { return !listHasTheFocus() || GetTickCount() - since >= 300; });
    return listHasTheFocus();
  };
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (popup && IsWindowVisible(popup)) {
      SetForegroundWindow(FRun.Main);
      ASSERT_TRUE(testsupport::WaitFor([&] { return !IsWindowVisible(popup); })) << "the selection window stays";
    }
    ASSERT_TRUE(Foreground()) << "the main window is not in front";
    Click(POINT{r.left + 7, (r.top + r.bottom) / 2});
    // Keys sent before the drop-down has opened go to the page instead.
    ASSERT_TRUE(MenusShown(1)) << "the options drop-down did not open";
    Key(VK_DOWN, false);
    Key(VK_RETURN, false);
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return (popup = FindProcessWindow(FRun.Process.dwProcessId, "TfrmParallelSelect")) != nullptr; }, 3000))
        << "no parallel selection window";
    list = nullptr;
    EnumChildWindows(
        popup,
        [](HWND child, LPARAM found) -> BOOL {
          char name[32] = {};
          GetClassNameA(child, name, sizeof name);
          if (_stricmp(name, "ListBox") != 0) return TRUE;
          *reinterpret_cast<HWND*>(found) = child;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&list));
    ASSERT_NE(nullptr, list) << "the window has no list of modules";
    if (keepsTheFocus()) break;
  }
  ASSERT_TRUE(listHasTheFocus()) << "the list does not keep the focus; the active window is "
                                 << WindowDescription(ThreadInput().hwndActive) << ", the focus on "
                                 << WindowDescription(ThreadInput().hwndFocus);
  // Both modules checked with the keyboard, then the window left: each key
  // once the second row shows what the one before did (the focus moved to
  // it, then its box checked).
  const int row = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  RECT second{};
  GetClientRect(list, &second);
  second.top = row;
  second.bottom = 2 * row;
  MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&second), 2);
  const std::vector<uint32_t> unfocused = ScreenPixels(second);
  Key(VK_SPACE, false);
  Key(VK_DOWN, false);
  EXPECT_TRUE(testsupport::WaitFor([&] { return !IsWindowVisible(popup) || ScreenPixels(second) != unfocused; }, 3000))
      << "the second row never took the focus";
  ASSERT_TRUE(IsWindowVisible(popup)) << "the window closed before the second module was checked";
  const std::vector<uint32_t> focused =
      testsupport::ShownPixels(TRect{second.left, second.top, second.right, second.bottom}, 100);
  Key(VK_SPACE, false);
  EXPECT_TRUE(testsupport::WaitFor([&] { return !IsWindowVisible(popup) || ScreenPixels(second) != focused; }, 3000))
      << "the second module's box never showed checked";
  ASSERT_TRUE(IsWindowVisible(popup)) << "the window closed before the second module's box showed checked";
  EXPECT_TRUE(testsupport::WaitFor(
      [&] {
        if (IsWindowVisible(popup) && GetForegroundWindow() != FRun.Main) SetForegroundWindow(FRun.Main);
        return !IsWindowVisible(popup);
      },
      5000))
      << "leaving the window closes it; the foreground is " << WindowDescription(GetForegroundWindow());
  EXPECT_TRUE(pageHolds(rv1));
  EXPECT_TRUE(pageHolds(kjv1));
  EXPECT_EQ(Close(), 0u);
  const std::string config = testsupport::ReadFileBytes(FFolder.File("config.ini"));
  EXPECT_NE(std::string::npos, config.find("dbv.par.vols.vis=")) << config;
  EXPECT_NE(std::string::npos, config.find("rv1909", config.find("dbv.par.vols.vis="))) << config;
}

// A module whose Genesis 1 is a link to Psalm 23:4: the mouse resting on it
// shows that verse in the tip window, whose text another program can read.
TEST_F(Program, TheMouseRestingOnAReferenceShowsItsVerseInTheTip) {
  const int valley = FLines->Find(L"valleyoftheshadowofdeath"); // Psalm 23:4
  ASSERT_GT(valley, 4);
  std::string bytes = testsupport::ReadFileBytes(FModule);
  std::string linked;
  size_t start = 0;
  for (int line = 1; start < bytes.size(); ++line) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    const std::string text = bytes.substr(start, end - start);
    linked += line <= 31 ? "<a href=\"Psalm 23:4\">" + text + "</a>" : text;
    if (end < bytes.size()) linked += '\n';
    start = end + 1;
  }
  testsupport::WriteFileBytes(FFolder.File("kjv.ont"), linked);
  TInputLock input;
  ASSERT_TRUE(Start());
  // The mouse goes to the window's corner, away from the page, before the
  // keys that copy the page: left where it was (the middle of the screen) it
  // would rest on a link, and that tip would go, emptied, only when the
  // program took the move the test makes next.
  RECT frame{};
  GetWindowRect(FRun.Main, &frame);
  SetCursorPos(frame.left + 2, frame.top + 2);
  EXPECT_TRUE(ShowsVerses(1, 31));
  EXPECT_TRUE(testsupport::WaitFor([&] { return !FindProcessWindow(FRun.Process.dwProcessId, "TToolTipForm"); }, 2000))
      << "a tip shows with the mouse away from the page";
  SetForegroundWindow(FRun.Main);
  // The notes pane has a viewer of the same class: the page is the Bible view's.
  const HWND view = FindChildWindow(FRun.Main, "TfmBibleView");
  ASSERT_NE(view, nullptr);
  const HWND viewer = FindChildWindow(view, "THtmlViewEx");
  ASSERT_NE(viewer, nullptr);
  RECT area{};
  GetWindowRect(viewer, &area);
  // The mouse rests at one place after another down the page until a tip
  // shows the verse. A tip seen may be that of the place before, about to go
  // as the program takes the move (a place between two lines is on no link):
  // its text is read while it shows.
  HWND tip = nullptr;
  wchar_t text[4096] = {};
  const auto showsTheVerse = [&] {
    tip = FindProcessWindow(FRun.Process.dwProcessId, "TToolTipForm");
    if (!tip) return false;
    GetWindowTextW(tip, text, 4096);
    return IsWindowVisible(tip) && Words(text).find(FLines->Verse(valley)) != std::wstring::npos;
  };
  bool shown = false;
  for (int y = area.top + 30; y < area.bottom - 10 && !shown; y += 7) {
    SetCursorPos(area.left + (area.right - area.left) / 3, y);
    shown = testsupport::WaitFor(showsTheVerse, 300);
  }
  ASSERT_TRUE(shown) << "no tip over the page showed the verse; the last tip seen shows "
                     << testing::PrintToString(std::wstring(text));
  // Away from the page, the tip goes.
  SetCursorPos(area.right + 200, area.top - 100);
  EXPECT_TRUE(testsupport::WaitFor([&] { return !IsWindowVisible(tip); }, 2000)) << "the tip stayed";
  EXPECT_EQ(Close(), 0u);
}

// Ctrl+L puts the current verse into the view's verse list and shows the
// list; closing asks to save it (Yes, then the proposed title), and the next
// start opens on the saved list.
TEST_F(Program, CtrlLCollectsTheVerseAndTheSavedListOpensAtTheNextStart) {
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  Key(VK_DOWN, true);
  Key(VK_DOWN, true);
  Key('L', true);
  // The list's page holds Genesis 1:3 and nothing of the chapter around it.
  EXPECT_TRUE(ShowsOnly(3));

  // The title box proposes "List 1": Enter takes it.
  ASSERT_TRUE(ListTitleBoxOnClose());
  Key(VK_RETURN, false);
  EXPECT_EQ(WaitForEnd(), 0u);
  Stop();
  const std::string config = testsupport::ReadFileBytes(FFolder.File("config.ini"));
  EXPECT_NE(config.find("dbv.view.type=3\r\n"), std::string::npos) << config;
  EXPECT_EQ(config.find("dbv.vlid=-1\r\n"), std::string::npos) << config;

  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsOnly(3)) << "the list, not Genesis 1";
  EXPECT_EQ(Close(), 0u);
}

// A verse list's title typed with blanks at its ends keeps them: saved
// from the question at closing, the chooser shows it so at the next start.
TEST_F(Program, AVerseListsTitleKeepsTheBlanksAtItsEndsAfterARestart) {
  TInputLock input;
  const std::wstring title = L" L  a<b & c>d ";
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  Key(VK_DOWN, true);
  Key('L', true);
  EXPECT_TRUE(ShowsOnly(2));
  // The title box: its proposal typed over.
  const HWND titleBox = ListTitleBoxOnClose();
  ASSERT_TRUE(titleBox);
  const HWND box = ThreadInput().hwndFocus;
  ChordKey(VK_HOME, false, false);
  ChordKey(VK_END, false, true);
  Type(title);
  ASSERT_TRUE(testsupport::WaitFor([&] { return WindowText(box) == title; }))
      << "the title box holds " << testing::PrintToString(WideToUtf8(WindowText(box)));
  Key(VK_RETURN, false);
  EXPECT_EQ(WaitForEnd(), 0u);
  Stop();

  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsOnly(2)) << "the list, not Genesis 1";
  // The chooser shows the list's title.
  HWND chooser = nullptr;
  for (HWND candidate : FindChildWindows(FRun.Main, "ComboBox"))
    if (FindChildWindow(candidate, "Edit")) chooser = candidate;
  ASSERT_TRUE(chooser) << ShownWindows(FRun.Process, "program-verse-list-chooser-missing");
  EXPECT_TRUE(testsupport::WaitFor([&] { return WindowText(chooser) == title; }))
      << "the chooser shows " << testing::PrintToString(WideToUtf8(WindowText(chooser)));
  EXPECT_EQ(Close(), 0u);
}

// The verse-list chooser is a combo box whose edit window is the system's
// own. Pointed Hebrew pasted into it by real keys, its first letter alone
// selected and deleted: the points go with the letter and the program
// lives; a point pasted with no letter before it is refused, the text left
// as it was.
TEST_F(Program, PointedHebrewInTheVerseListChooserLosesItsFirstLetterWithItsPoints) {
  TInputLock input;
  const std::wstring pasted = L"\u05D1\u05B0\u05BC\u05E8\u05B5\u05D0\u05E9\u05B4\u05C1\u05D9\u05EA";
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  ASSERT_TRUE(Foreground());
  Key(VK_DOWN, true);
  Key('L', true);
  EXPECT_TRUE(ShowsOnly(2));
  // The one combo box with an edit window of its own.
  HWND edit = nullptr;
  for (HWND box : FindChildWindows(FRun.Main, "ComboBox"))
    if (HWND e = FindChildWindow(box, "Edit")) edit = e;
  ASSERT_TRUE(edit) << ShownWindows(FRun.Process, "program-verse-list-chooser-missing");
  RECT r{};
  GetWindowRect(edit, &r);
  ClickScreenAt({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  ASSERT_TRUE(testsupport::WaitFor([&] { return ThreadInput().hwndFocus == edit; }))
      << "the click did not give the chooser the focus; it is on " << WindowDescription(ThreadInput().hwndFocus);
  const auto lives = [&] {
    DWORD code = 0;
    return GetExitCodeProcess(FRun.Process.hProcess, &code) && code == STILL_ACTIVE;
  };
  ChordKey(VK_HOME, false, false);
  ChordKey(VK_END, false, true);
  PutTextOnClipboard(pasted);
  ChordKey('V', true, false);
  ASSERT_TRUE(testsupport::WaitFor([&] { return WindowText(edit) == pasted; }))
      << "the chooser holds \"" << WideToUtf8(WindowText(edit)) << "\"";
  ChordKey(VK_HOME, false, false);
  ChordKey(VK_RIGHT, false, true);
  ChordKey(VK_DELETE, false, false);
  const std::wstring left = pasted.substr(3);
  testsupport::WaitFor([&] { return WindowText(edit) == left; });
  ASSERT_TRUE(lives()) << "the program ended";
  EXPECT_EQ(WideToUtf8(left), WideToUtf8(WindowText(edit)));
  // A point with no letter before it, at the start: refused.
  ChordKey(VK_HOME, false, false);
  PutTextOnClipboard(L"\u05B0");
  ChordKey('V', true, false);
  Sleep(300);
  ASSERT_TRUE(lives()) << "the program ended on a point pasted first";
  EXPECT_EQ(WideToUtf8(left), WideToUtf8(WindowText(edit)));
  ChordKey(VK_ESCAPE, false, false);
  Sleep(300);
  EXPECT_TRUE(lives()) << "the program ended on Esc";
}

// ---- The text menu of the page, opened by the right button and used by keys ----

// The text menu's entries, in order, skipping separators (disabled ones
// are stepped on by the arrow keys too): 0 footnotes, 1 find, 2 copy the
// selection, 3 copy the verse under the mouse, 4 copy from it until a verse
// of the submenu, 5 copy the chapter.
TEST_F(Program, TheTextMenuCopiesTheSelectedVerses) {
  TInputLock input;
  RECT area{};
  ASSERT_TRUE(StartOnGenesis(&area));
  const POINT onVerse{area.left + (area.right - area.left) / 3, area.top + 110};

  // Opens the menu at the point, goes to the entry by keys (into its
  // submenu when asked) and takes it; the copy, read back, or what was
  // seen instead.
  bool pictured = false;
  const auto useMenu = [&](POINT at, std::vector<int> downs) -> std::wstring {
    const ::testing::AssertionResult chosen = ChooseInMenu(
        [&] {
          SetForegroundWindow(FRun.Main);
          EmptyTheClipboard();
          ClickScreenAt(at, true);
        },
        downs, {},
        [&](HWND reached) {
          if (pictured || downs.size() < 2) return;
          for (HWND menu : ShownMenus(FRun.Process.dwProcessId))
            SaveWindowPicture(menu, menu == reached ? "program-text-submenu" : "program-text-menu");
          pictured = true;
        });
    if (!chosen) return L"(" + AnsiToWide(chosen.message()) + L")";
    std::wstring text;
    if (testsupport::WaitFor([&] { return !(text = ClipboardText()).empty(); })) return text;
    return L"(nothing copied; the clipboard is open by " + AnsiToWide(WindowDescription(GetOpenClipboardWindow())) + L")";
  };
  // The verses of Genesis 1 a copied text holds whole.
  const auto versesIn = [this](const std::wstring& text) {
    std::vector<int> verses;
    const std::wstring words = Words(text);
    for (int v = 1; v <= 31; ++v)
      if (words.find(FLines->Verse(v)) != std::wstring::npos) verses.push_back(v);
    return verses;
  };

  // The verse under the pointer.
  const std::wstring copied = useMenu(onVerse, {3});
  const std::vector<int> one = versesIn(copied);
  ASSERT_EQ(one.size(), 1u) << "one verse is copied: " << testing::PrintToString(copied);
  const int verse = one[0];
  ASSERT_LE(verse, 28) << "the point is near the top of Genesis 1";
  // From it until the second verse its submenu's palette offers: the keys
  // reach the entry, Right opens the palette with no number chosen, Down
  // chooses its first and again the next (a palette's chosen number shows
  // no highlight for the menu walk to follow).
  const auto untilSecond = [&]() -> std::wstring {
    const DWORD pid = FRun.Process.dwProcessId;
    SetForegroundWindow(FRun.Main);
    EmptyTheClipboard();
    ClickScreenAt(onVerse, true);
    HWND menu = nullptr;
    if (!testsupport::WaitFor([&] {
          const std::vector<HWND> shown = ShownMenus(pid);
          menu = shown.size() == 1 ? shown[0] : nullptr;
          return menu && Painted(menu);
        }))
      return L"(no menu opened)";
    RECT at = PressInMenu(menu, VK_HOME, RECT{});
    for (int i = 0; i < 4 && !IsRectEmpty(&at); ++i) at = PressInMenu(menu, VK_DOWN, at);
    if (IsRectEmpty(&at)) return L"(the highlight did not follow the keys)";
    SaveWindowPicture(menu, "program-text-menu");
    Key(VK_RIGHT, false);
    HWND palette = nullptr;
    if (!testsupport::WaitFor([&] {
          for (HWND shown : ShownMenus(pid)) palette = shown != menu ? shown : palette;
          return palette && Painted(palette);
        }))
      return L"(no palette opened)";
    SaveWindowPicture(palette, "program-text-until-palette");
    Key(VK_DOWN, false);
    Key(VK_DOWN, false);
    Key(VK_RETURN, false);
    std::wstring text;
    if (testsupport::WaitFor([&] { return !(text = ClipboardText()).empty(); })) return text;
    return L"(nothing copied)";
  };
  const std::wstring until = untilSecond();
  EXPECT_EQ(versesIn(until), (std::vector<int>{verse, verse + 1, verse + 2})) << testing::PrintToString(until);
  // The whole chapter.
  std::vector<int> all(31);
  for (int v = 1; v <= 31; ++v) all[static_cast<size_t>(v - 1)] = v;
  const std::wstring chapter = useMenu(onVerse, {5});
  EXPECT_EQ(versesIn(chapter), all) << testing::PrintToString(chapter);

  // Text selected with the mouse over several lines: the menu copies it as
  // the page shows it.
  const std::wstring page = CopiedPage(1);
  SetForegroundWindow(FRun.Main);
  // The menu's click comes after the drag, in its order.
  DragScreen({area.left + 12, area.top + 80}, {area.right - 30, area.top + 240});
  const std::wstring selection = Words(useMenu(onVerse, {2}));
  EXPECT_FALSE(versesIn(selection).empty()) << "a whole verse lies inside the selection";
  EXPECT_NE(page.find(selection), std::wstring::npos) << testing::PrintToString(selection);
  EXPECT_LT(selection.size(), page.size());
  EXPECT_EQ(Close(), 0u);
}

// ---- The current verse framed ----

// At the start, after a click on a verse, after Ctrl+Down and after a
// reference typed in the box, the screen shows the frame's top and bottom
// lines around the verse that is current.
TEST_F(Program, TheCurrentVerseIsFramedWhereverItMoves) {
  TInputLock input;
  RECT area{};
  ASSERT_TRUE(StartOnGenesis(&area));
  // The frame's rows once they differ from old and the page has painted
  // them whole (it paints in its own time: a frame half drawn shows one
  // line): the window has nothing left to paint and two looks agree.
  const auto frameMovedFrom = [&](const std::vector<int>& old) {
    std::vector<int> rows, before;
    testsupport::WaitFor(
        [&] {
          before = rows;
          rows = FrameRows(area);
          return !rows.empty() && rows != old && rows == before && Painted(FRun.Main);
        },
        5000);
    return rows;
  };
  const std::vector<int> first = frameMovedFrom({});
  if (first.size() != 2) SaveWindowPicture(FRun.Main, "program-frame-at-start");
  ASSERT_EQ(first.size(), 2u) << "frame rows at the start:" << RowsText(first);

  const POINT onVerse{area.left + (area.right - area.left) / 3, area.top + 110};
  SetForegroundWindow(FRun.Main);
  Click(onVerse);
  const std::vector<int> clicked = frameMovedFrom(first);
  ASSERT_EQ(clicked.size(), 2u) << "frame rows after the click:" << RowsText(clicked);
  EXPECT_LT(clicked[0], onVerse.y);
  EXPECT_GT(clicked[1], onVerse.y);

  // The view scrolls the next verse to its top edge: the frame's top line
  // may lie just above the text, its bottom line shows.
  ASSERT_TRUE(Foreground());
  Key(VK_DOWN, true);
  const std::vector<int> next = frameMovedFrom(clicked);
  ASSERT_FALSE(next.empty()) << "no frame after Ctrl+Down";
  EXPECT_LE(next.size(), 2u) << "frame rows after Ctrl+Down:" << RowsText(next);
  EXPECT_NE(next.back(), clicked.back()) << "frame rows after Ctrl+Down:" << RowsText(next);

  ASSERT_TRUE(TypeIntoBoxOf(VK_F4, L"Gen 1:20"));
  Key(VK_RETURN, false);
  const std::vector<int> looked = frameMovedFrom(next);
  SaveWindowPicture(FRun.Main, "program-frame-looked-up");
  EXPECT_FALSE(looked.empty() || looked == next) << "frame rows after the look-up:" << RowsText(looked);
  EXPECT_EQ(Close(), 0u);
  const std::string config = testsupport::ReadFileBytes(FFolder.File("config.ini"));
  EXPECT_NE(config.find("current.verse=20\r\n"), std::string::npos) << config;
}

// A verse's row is more than its words: a click on the blank beside a short
// line of a verse makes that verse current (the title names it), and the
// text menu opened there copies that verse, not the one of an earlier menu.
TEST_F(Program, TheBlankBesideAVersesLastWordIsThatVersesForTheMouse) {
  TInputLock input;
  RECT area{};
  ASSERT_TRUE(StartOnGenesis(&area));
  const auto verseInTitle = [&] {
    const std::wstring title = WindowText(FRun.Main);
    const size_t colon = title.find(L"Genesis 1:") == 0 ? 10 : std::wstring::npos;
    return colon == std::wstring::npos ? 0 : _wtoi(title.c_str() + colon);
  };
  // The frame's two lines once the page has painted them.
  const auto frameRows = [&](const std::vector<int>& old) {
    std::vector<int> rows, before;
    testsupport::WaitFor(
        [&] {
          before = rows;
          rows = FrameRows(area);
          return rows.size() == 2 && rows != old && rows == before && Painted(FRun.Main);
        },
        5000);
    return rows;
  };
  const std::vector<int> first = frameRows({});
  ASSERT_EQ(first.size(), 2u) << "frame rows at the start:" << RowsText(first);
  ASSERT_EQ(verseInTitle(), 1);

  // A word of a later verse.
  SetForegroundWindow(FRun.Main);
  Click({area.left + (area.right - area.left) / 3, area.top + 110});
  int verse = 0;
  testsupport::WaitFor([&] { return (verse = verseInTitle()) > 1; });
  ASSERT_GT(verse, 1) << "the click on a word: " << WideToUtf8(WindowText(FRun.Main));
  const std::vector<int> clicked = frameRows(first);
  ASSERT_EQ(clicked.size(), 2u) << "frame rows after the click:" << RowsText(clicked);

  // Verse 1 is one short line: the right of its row is blank.
  const int blankX = area.right - 60;
  Click({blankX, (first[0] + first[1]) / 2});
  testsupport::WaitFor([&] { return verseInTitle() == 1; });
  EXPECT_EQ(verseInTitle(), 1) << "after a click beside verse 1: " << WideToUtf8(WindowText(FRun.Main));

  // The menu opened beside the last line of the later verse copies it.
  const POINT besideLast{blankX, clicked[1] - 12};
  ASSERT_TRUE(ChooseInMenu(
      [&] {
        SetForegroundWindow(FRun.Main);
        EmptyTheClipboard();
        ClickScreenAt(besideLast, true);
      },
      {3}));
  std::wstring copied;
  testsupport::WaitFor([&] { return !(copied = ClipboardText()).empty(); });
  const std::wstring words = Words(copied);
  EXPECT_NE(words.find(FLines->Verse(verse)), std::wstring::npos) << "verse " << verse << " is not in "
                                                                  << WideToUtf8(copied);
  EXPECT_EQ(words.find(FLines->Verse(1)), std::wstring::npos) << WideToUtf8(copied);
  EXPECT_EQ(Close(), 0u);
}

// The frame of the current verse lies over the text: a right press on one
// of its lines (just under the verse's last words, say) opens the text
// menu of that verse, as a press on its words does; so does a press on a
// blank of a verse's row.
TEST_F(Program, ARightPressOnTheCurrentVersesFrameOrABlankOfAVerseOpensTheTextMenuOfThatVerse) {
  TInputLock input;
  RECT area{};
  ASSERT_TRUE(StartOnGenesis(&area));
  const POINT onVerse{area.left + (area.right - area.left) / 3, area.top + 110};
  SetForegroundWindow(FRun.Main);
  Click(onVerse);
  std::wstring title;
  ASSERT_TRUE(testsupport::WaitFor([&] {
    return (title = WindowText(FRun.Main)).starts_with(L"Genesis 1:") && _wtoi(title.c_str() + 10) > 1;
  })) << testing::PrintToString(title);
  const int verse = _wtoi(title.c_str() + 10);
  // The frame around it, painted whole: two rows that two looks agree on.
  std::vector<int> rows, before;
  testsupport::WaitFor(
      [&] {
        before = rows;
        rows = FrameRows(area);
        return rows.size() == 2 && rows[0] < onVerse.y && rows[1] > onVerse.y && rows == before &&
               Painted(FRun.Main);
      },
      5000);
  ASSERT_EQ(rows.size(), 2u) << "frame rows:" << RowsText(rows);
  // The top line, the bottom line, and the left bracket at the verse's middle:
  // the first pixel of the frame's colour from the page's left edge.
  const COLORREF frame = GetSysColor(COLOR_ACTIVECAPTION);
  const uint32_t frameBgr = GetBValue(frame) | GetGValue(frame) << 8 | GetRValue(frame) << 16;
  POINT bracket{-1, (rows[0] + rows[1]) / 2};
  const std::vector<uint32_t> middle = ScreenPixels({area.left, bracket.y, area.left + 40, bracket.y + 1});
  for (size_t i = 0; i < middle.size() && bracket.x < 0; ++i)
    if ((middle[i] & 0xFFFFFF) == frameBgr) bracket.x = area.left + static_cast<LONG>(i);
  ASSERT_GE(bracket.x, 0) << "no left bracket on the row " << bracket.y;
  // Then a blank of the next verse's row, left of its number: the menu is for
  // that verse, not the one the menu had before.
  const std::pair<POINT, int> presses[] = {{{onVerse.x, rows[0]}, verse},
                                           {{onVerse.x, rows[1]}, verse},
                                           {bracket, verse},
                                           {{bracket.x + 4, rows[1] + 10}, verse + 1}};
  for (const uint32_t pixel : ScreenPixels({bracket.x + 3, rows[1] + 9, bracket.x + 6, rows[1] + 12}))
    ASSERT_GT((pixel & 0xFF) + ((pixel >> 8) & 0xFF) + ((pixel >> 16) & 0xFF), 3u * 200) << "no blank left of the number";
  for (const auto& [at, shownVerse] : presses) {
    // A menu from the verse before is closed first: 3 copies the verse the menu is for.
    const ::testing::AssertionResult chosen = ChooseInMenu(
        [&] {
          SetForegroundWindow(FRun.Main);
          EmptyTheClipboard();
          ClickScreenAt(at, true);
        },
        {3});
    ASSERT_TRUE(chosen) << "a right press at " << at.x << "," << at.y << ", frame rows" << RowsText(rows);
    std::wstring copied;
    ASSERT_TRUE(testsupport::WaitFor([&] { return !(copied = ClipboardText()).empty(); })) << "nothing copied";
    const std::wstring words = Words(copied);
    const std::string shown = std::to_string(at.x) + "," + std::to_string(at.y) + ": " + testing::PrintToString(copied);
    EXPECT_NE(words.find(FLines->Verse(shownVerse)), std::wstring::npos) << shown;
    EXPECT_EQ(words.find(FLines->Verse(shownVerse - 1)), std::wstring::npos) << shown;
    EXPECT_EQ(words.find(FLines->Verse(shownVerse + 1)), std::wstring::npos) << shown;
  }
  EXPECT_EQ(Close(), 0u);
}

// ---- A verse coloured through the formatting bar by the mouse ----

// Words of a verse selected by a mouse drag, the formatting bar's
// background-colour button clicked (its strip shows yellow until the
// settings say otherwise): the words show on yellow, and do again after a
// restart.
TEST_F(Program, AVerseColouredThroughTheFormattingBarKeepsItsColourAfterARestart) {
  const COLORREF yellow = RGB(255, 255, 0);
  TInputLock input;
  RECT area{};
  ASSERT_TRUE(StartOnGenesis(&area));
  // Nothing yellow on the page yet.
  ASSERT_EQ(ScreenColourIn(area, yellow).Count, 0);
  // The only yellow above the page is the button's strip.
  RECT main{};
  GetWindowRect(FRun.Main, &main);
  const TColourSpot strip = ScreenColourIn({main.left, main.top, main.right, area.top}, yellow);
  ASSERT_GT(strip.Count, 0) << "no yellow strip on the formatting bar";
  ASSERT_LE(strip.Box.bottom - strip.Box.top, 6) << "more than the strip is yellow";

  // Within one line of a verse, over words near the line's start (a line
  // that wraps may hold only a few words).
  const int x = area.left + (area.right - area.left) / 6, y = area.top + 110;
  const RECT line{x, y - 12, x + 90, y + 12};
  // The selection is drawn inverted: on the white page most of the line's
  // pixels turn dark, where before only the letters were.
  const auto darkPixels = [&] {
    size_t dark = 0;
    for (uint32_t pixel : ScreenPixels(line))
      dark += ((pixel & 0xFF) + ((pixel >> 8) & 0xFF) + ((pixel >> 16) & 0xFF)) < 3 * 96;
    return dark;
  };
  const size_t linePixels = static_cast<size_t>(line.right - line.left) * static_cast<size_t>(line.bottom - line.top);
  const size_t unselected = darkPixels();
  // A drag that reaches the page before the window is in front, or while it
  // is busy taking the focus, can select nothing; the selection is seen on
  // the screen before the button is clicked, and a drag that selected
  // nothing is given again.
  bool selected = false;
  for (int attempt = 0; attempt < 3 && !selected; ++attempt) {
    ASSERT_TRUE(Foreground()) << "the main window did not come to the front";
    DragScreen({x, y}, {x + 90, y});
    selected = testsupport::WaitFor([&] { return darkPixels() > linePixels / 3; }, 3000);
  }
  ASSERT_TRUE(selected) << "three drags over the line selected nothing: " << darkPixels() << " of " << linePixels
                        << " pixels dark, " << unselected << " before the drag";
  // The button colours the selected words: drawn inverted, their letters
  // take the yellow while they stay selected.
  Click({(strip.Box.left + strip.Box.right) / 2, strip.Box.top - 5});
  ASSERT_TRUE(testsupport::WaitFor([&] { return ScreenColourIn(line, yellow).Count > 0; }, 10000))
      << "the selected words did not take the yellow; the page holds " << ScreenColourIn(area, yellow).Count
      << " yellow pixels and the bar's strip " << ScreenColourIn({main.left, main.top, main.right, area.top}, yellow).Count;
  // The selection is drawn over the colour: a click on another line takes
  // it away before the colour is measured.
  Click({x, area.top + 200});
  // Once the page has painted the coloured words whole.
  const TColourSpot marked = SteadyColourIn(area, yellow);
  SaveWindowPicture(FRun.Main, "program-verse-coloured");
  ASSERT_GT(marked.Count, 0) << "the selected words are not on yellow";
  // On the dragged line, not beyond the words the drag went over.
  EXPECT_LE(marked.Box.top, y);
  EXPECT_GE(marked.Box.bottom, y);
  EXPECT_GE(marked.Box.bottom - marked.Box.top, 8) << "less than a line of text";
  EXPECT_LT(marked.Box.bottom - marked.Box.top, 40) << "more than a line of text";
  EXPECT_EQ(Close(), 0u);

  ASSERT_TRUE(Start());
  ASSERT_TRUE(ShowsVerses(1, 31));
  // A click on the text takes away the selection the page's copy left.
  SetForegroundWindow(FRun.Main);
  Click({x, area.top + 200});
  const TColourSpot again = SteadyColourIn(area, yellow);
  SaveWindowPicture(FRun.Main, "program-verse-coloured-restarted");
  EXPECT_GT(again.Count, 0) << "the colour is gone after the restart";
  EXPECT_EQ(again.Box.top, marked.Box.top);
  EXPECT_EQ(again.Box.bottom, marked.Box.bottom);
  EXPECT_EQ(Close(), 0u);
}

// The keyboard's menu key opens the text menu of the verse that is
// current, as the right button opens it for the verse under the mouse: its
// "Copy" entry copies that verse.
TEST_F(Program, TheMenuKeyOpensTheTextMenuOfTheCurrentVerse) {
  TInputLock input;
  RECT page{};
  // A verse clicked, the next one made current by Ctrl+Down: the keys in the text.
  ASSERT_TRUE(StartOnGenesisWithTheKeysInTheText(page));
  const HWND viewer = BibleViewViewer(FRun.Main);
  std::wstring title;
  ASSERT_TRUE(testsupport::WaitFor([&] { return (title = WindowText(FRun.Main)).starts_with(L"Genesis 1:"); }));
  const int clicked = _wtoi(title.c_str() + 10);
  ASSERT_GE(clicked, 1);
  Key(VK_DOWN, true);
  const int verse = clicked + 1;
  ASSERT_TRUE(testsupport::WaitFor([&] { return _wtoi((title = WindowText(FRun.Main)).c_str() + 10) == verse; }))
      << testing::PrintToString(title);
  // The entries as the text menu test counts them: 3 copies the verse.
  const ::testing::AssertionResult chosen = ChooseInMenu(
      [&] {
        SetForegroundWindow(FRun.Main);
        FocusIn(viewer);
        EmptyTheClipboard();
        Key(VK_APPS, false);
      },
      {3}, [&](HWND menu) { SaveWindowPicture(menu, "program-menu-key-text-menu"); });
  ASSERT_TRUE(chosen) << "the focus is on " << WindowDescription(ThreadInput().hwndFocus);
  std::wstring copied;
  ASSERT_TRUE(testsupport::WaitFor([&] { return !(copied = ClipboardText()).empty(); })) << "nothing copied";
  const std::wstring words = Words(copied);
  EXPECT_NE(words.find(FLines->Verse(verse)), std::wstring::npos) << testing::PrintToString(copied);
  EXPECT_EQ(words.find(FLines->Verse(verse - 1)), std::wstring::npos) << testing::PrintToString(copied);
  EXPECT_EQ(words.find(FLines->Verse(verse + 1)), std::wstring::npos) << testing::PrintToString(copied);
  // Shift+F10 stays the search pane's key: it hides the pane and opens no menu.
  const HWND list = FindChildOfClass(FRun.Main, "SysListView32", true);
  ASSERT_NE(list, nullptr) << "the search pane shows from the start";
  ASSERT_TRUE(FocusIn(viewer));
  INPUT in[4]{};
  for (int i = 0; i < 4; ++i) {
    in[i].type = INPUT_KEYBOARD;
    in[i].ki.wVk = i == 0 || i == 3 ? VK_SHIFT : VK_F10;
    in[i].ki.wScan = static_cast<WORD>(MapVirtualKeyW(in[i].ki.wVk, MAPVK_VK_TO_VSC));
    in[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
  }
  SendInput(4, in, sizeof(INPUT));
  EXPECT_TRUE(testsupport::WaitFor([&] { return !IsWindowVisible(list); })) << "Shift+F10 left the search pane";
  const HWND menu = MenuOpenedBy(FRun.Process.dwProcessId);
  EXPECT_EQ(menu, nullptr) << "Shift+F10 opened a menu: " << WindowDescription(menu);
  if (menu) Key(VK_ESCAPE, false);
  EXPECT_EQ(Close(), 0u);
}

// The menu key points at no word: the text menu it opens beside the
// current verse's number has nothing to find when nothing is selected, and
// its find entry (the second) searches for nothing; the keys stay in the
// text. It searched for the verse's number, and the keys went to the
// search box.
TEST_F(Program, TheMenuKeysFindEntrySearchesForNoVerseNumber) {
  TInputLock input;
  RECT page{};
  ASSERT_TRUE(StartOnGenesis(&page));
  ASSERT_TRUE(Foreground());
  HWND box = nullptr;
  ASSERT_TRUE(FocusBoxOf(VK_F3, box));
  const HWND viewer = BibleViewViewer(FRun.Main);
  ASSERT_TRUE(viewer);
  Click({(page.left + page.right) / 2, page.top + 60});
  ASSERT_TRUE(FocusIn(viewer)) << "the focus is on " << WindowDescription(ThreadInput().hwndFocus);
  // What the box shows once the keys left it (its placeholder).
  const std::wstring boxText = WindowText(box);
  // Taken with Enter or not (a disabled entry leaves the menu open), the
  // entry must start no search.
  (void)ChooseInMenu(
      [&] {
        SetForegroundWindow(FRun.Main);
        FocusIn(viewer);
        Key(VK_APPS, false);
      },
      {1}, [&](HWND menu) { SaveWindowPicture(menu, "program-menu-key-find-entry"); });
  std::wstring searched;
  EXPECT_FALSE(testsupport::WaitFor([&] { return (searched = WindowText(box)) != boxText; }, 3000))
      << "the menu's find entry searched for " << testing::PrintToString(searched);
  while (!ShownMenus(FRun.Process.dwProcessId).empty()) {
    Key(VK_ESCAPE, false);
    if (!testsupport::WaitFor([&] { return ShownMenus(FRun.Process.dwProcessId).empty(); }, 2000)) break;
  }
  EXPECT_TRUE(FocusIn(viewer)) << "the keys went to " << WindowDescription(ThreadInput().hwndFocus);
  EXPECT_EQ(Close(), 0u);
}

// The menu key in the verse list opens the menu of its current row: a list
// just filled by keys (Ctrl+L twice) starts at its first row, and the row a
// command of the menu moved stays current for the next.
TEST_F(Program, TheMenuKeyOpensTheVerseListsMenuOfItsCurrentRow) {
  TInputLock input;
  RECT page{};
  ASSERT_TRUE(StartOnGenesis(&page));
  ASSERT_TRUE(Foreground());
  const HWND viewer = BibleViewViewer(FRun.Main);
  ASSERT_TRUE(viewer);
  // A click on a verse, as a reader starts: the keys in the text.
  Click({page.left + (page.right - page.left) / 3, page.top + 110});
  ASSERT_TRUE(FocusIn(viewer)) << "the focus is on " << WindowDescription(ThreadInput().hwndFocus);
  const auto title = [&] { return WindowText(FRun.Main); };
  ASSERT_TRUE(testsupport::WaitFor([&] { return !title().starts_with(L"Genesis 1:1-"); }));
  const int clicked = _wtoi(title().c_str() + 10);
  ASSERT_TRUE(clicked >= 2 && clicked <= 29) << WideToUtf8(title());
  // The two verses after it collected, each from the text (Alt+1 shows it
  // again), each Ctrl+Down once the one before has moved the verse.
  const int first = clicked + 1, second = clicked + 2;
  const auto nextVerse = [&](int verse) {
    Key(VK_DOWN, true);
    const std::wstring wanted = L"Genesis 1:" + std::to_wstring(verse) + L"-";
    std::wstring shown;
    return testsupport::WaitFor([&] { return (shown = title()).starts_with(wanted); })
               ? ::testing::AssertionSuccess()
               : ::testing::AssertionFailure() << "the title reads " << testing::PrintToString(shown);
  };
  ASSERT_TRUE(nextVerse(first));
  Key('L', true);
  ASSERT_TRUE(ShowsOnly(first));
  AltKey('1');
  ASSERT_TRUE(PageHolds(FLines->Verse(1)));
  ASSERT_TRUE(nextVerse(second));
  Key('L', true);
  ASSERT_TRUE(PageHolds(FLines->Verse(second)));
  // Where the two verses stand on the list's page.
  const auto order = [&] {
    const std::wstring page = CopyPage();
    const size_t one = page.find(FLines->Verse(first)), two = page.find(FLines->Verse(second));
    return std::pair<size_t, size_t>(one, two);
  };
  ASSERT_LT(order().first, order().second);
  const auto menuKey = [&] {
    SetForegroundWindow(FRun.Main);
    Key(VK_APPS, false);
  };
  // Its first row: Move, Down.
  ASSERT_TRUE(ChooseInMenu(menuKey, {1, 1}, [&](HWND menu) { SaveWindowPicture(menu, "program-menu-key-verse-list"); }))
      << "the focus is on " << WindowDescription(ThreadInput().hwndFocus);
  std::pair<size_t, size_t> now;
  EXPECT_TRUE(testsupport::WaitFor([&] {
    now = order();
    return now.first != std::wstring::npos && now.second < now.first;
  })) << "the first verse at " << now.first << ", the second at " << now.second;
  // The row moved is current: Delete takes the first verse away.
  ASSERT_TRUE(ChooseInMenu(menuKey, {3}));
  EXPECT_TRUE(testsupport::WaitFor([&] {
    now = order();
    return now.first == std::wstring::npos && now.second != std::wstring::npos;
  })) << "the first verse at " << now.first << ", the second at " << now.second;
  PostMessageW(FRun.Main, WM_CLOSE, 0, 0);
  // The changed list is not kept.
  if (HWND question = WaitForDialog()) {
    testsupport::WaitFor([&] {
      SetForegroundWindow(question);
      return ThreadInput().hwndActive == question && Painted(question);
    });
    Key('N', false);
  }
  EXPECT_EQ(WaitForEnd(), 0u);
}

// Tab from the text walks the window's controls round and back to the
// text, never resting on a scroll bar of a page (where the reader's keys
// would do nothing).
TEST_F(Program, TabFromTheTextNeverRestsOnAScrollBar) {
  TInputLock input;
  RECT page{};
  ASSERT_TRUE(StartOnGenesisWithTheKeysInTheText(page));
  const HWND viewer = BibleViewViewer(FRun.Main);
  std::string walked;
  HWND focus = ThreadInput().hwndFocus;
  bool round = false;
  for (int i = 0; i < 40 && !round; ++i) {
    const HWND before = focus;
    Key(VK_TAB, false);
    ASSERT_TRUE(testsupport::WaitFor([&] { return (focus = ThreadInput().hwndFocus) != before && focus; }))
        << "Tab left the keys on " << WindowDescription(before) << " after" << walked;
    char name[64] = {};
    GetClassNameA(focus, name, sizeof name);
    walked += std::string(" ") + name;
    EXPECT_STRNE(name, "ScrollBar") << "Tab " << i + 1 << " rests on a scroll bar of "
                                    << WindowDescription(GetParent(focus));
    round = focus == viewer;
  }
  EXPECT_TRUE(round) << "40 Tabs did not come back to the text:" << walked;
  EXPECT_EQ(Close(), 0u);
}
