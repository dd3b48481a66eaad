// The dialogs opened from the menus: the preferences.
#include "tests/program/ProgramFixture.h"

// The preferences opened from the menu by keys and the mouse: a bigger Bible
// text size chosen on the fonts page reaches the running view at once (the
// view writes its own size at close), is in config.ini, and is still the
// view's after a restart.
TEST_F(Program, APreferenceChangedFromTheMenuTakesEffectAtOnceAndLasts) {
  TInputLock input;
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  SetForegroundWindow(FRun.Main);
  INPUT alt[4]{};
  for (INPUT& i : alt) i.type = INPUT_KEYBOARD;
  alt[0].ki.wVk = VK_MENU;
  alt[1].ki.wVk = 'F';
  alt[2].ki.wVk = 'F';
  alt[2].ki.dwFlags = KEYEVENTF_KEYUP;
  alt[3].ki.wVk = VK_MENU;
  alt[3].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(4, alt, sizeof(INPUT));
  ASSERT_TRUE(MenusShown(1)) << "the File menu";
  Key('P', false);
  HWND dialog = nullptr;
  ASSERT_TRUE(testsupport::WaitFor(
      [&] { return (dialog = FindProcessWindow(FRun.Process.dwProcessId, "TfrmClipViewOptions")) != nullptr; }, 10000))
      << "the preferences did not open";
  // To the fonts page, the Bible text's size list, and "20" in it: each
  // step once the dialog shows the one before.
  ASSERT_TRUE(testsupport::WaitFor([&] { return ThreadInput().hwndActive == dialog && Painted(dialog); }))
      << "the preferences are not the active window: " << WindowDescription(ThreadInput().hwndActive);
  // A click on the fourth tab, "Fonts" (the tabs start at the page
  // control's corner, 6 pixels into the dialog).
  const HWND tabs = FindChildOfClass(dialog, "SysTabControl32");
  ASSERT_NE(tabs, nullptr) << "the preferences have no tabs";
  POINT tab{240, 15};
  ClientToScreen(dialog, &tab);
  Click(tab);
  ASSERT_TRUE(testsupport::WaitFor([&] { return SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == 3; }))
      << "the click chose tab " << SendMessageW(tabs, TCM_GETCURSEL, 0, 0) << ", not Fonts";
  // Tab twice: from the font list of the Bible text to its size list.
  HWND focus = ThreadInput().hwndFocus;
  for (int i = 0; i < 2; ++i) {
    const HWND before = focus;
    Key(VK_TAB, false);
    ASSERT_TRUE(testsupport::WaitFor([&] { return (focus = ThreadInput().hwndFocus) != before; }))
        << "Tab left the focus on " << WindowDescription(focus);
  }
  Type(L"2");
  std::wstring size;
  EXPECT_TRUE(testsupport::WaitFor([&] { return (size = WindowText(focus)) == L"20"; }))
      << "the size list shows " << testing::PrintToString(size);
  Key(VK_RETURN, false);
  testsupport::WaitFor([&] { return !IsWindowVisible(dialog); });
  if (IsWindowVisible(dialog)) SaveWindowPicture(dialog, "program-preferences-after-ok");
  ASSERT_FALSE(IsWindowVisible(dialog));
  EXPECT_TRUE(ShowsVerses(1, 31));
  EXPECT_EQ(Close(), 0u);
  std::string config = testsupport::ReadFileBytes(FFolder.File("config.ini"));
  EXPECT_NE(config.find("\nfont.size=20\r\n"), std::string::npos) << config;
  EXPECT_NE(config.find("\ndbv.font.size=20\r\n"), std::string::npos) << config;

  // Started again, the view has the size still.
  ASSERT_TRUE(Start());
  EXPECT_TRUE(ShowsVerses(1, 31));
  EXPECT_EQ(Close(), 0u);
  config = testsupport::ReadFileBytes(FFolder.File("config.ini"));
  EXPECT_NE(config.find("\nfont.size=20\r\n"), std::string::npos) << config;
  EXPECT_NE(config.find("\ndbv.font.size=20\r\n"), std::string::npos) << config;
}
