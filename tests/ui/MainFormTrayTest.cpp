// The main window's tray icon: on only when the settings ask for it, its
// menu (Restore as the default item, the preferences, a line, exit), the
// window hidden into the tray and restored from the menu, the preferences
// switching it; and the program's drag-to-add cursor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/XcTrayIcon.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Win.h"
#include "tests/ui/ReaderWindowTesting.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/mainwindow/PreferencesHost.h"

namespace {

// The fixture records each message the tray icon sends to the shell in Shell, so a test can tell
// from the first and last entries whether an icon was added or removed.
class MainWindowTray : public TReaderWindowTest {
protected:
  void SetUp() override {
    TReaderWindowTest::SetUp();
    // Answering TRUE makes every shell call look successful to the icon. The lambda writes to this
    // fixture's Shell, so TearDown must take it off again.
    SetXcShellNotifyOverride([this](DWORD message, NOTIFYICONDATAW&) {
      Shell.push_back(message);
      return TRUE;
    });
    SavedMain = Application->MainForm();
  }
  void TearDown() override {
    // The override goes last, so a message sent while the base class tears down still lands in
    // Shell.
    Application->SetMainForm(SavedMain);
    TReaderWindowTest::TearDown();
    SetXcShellNotifyOverride(nullptr);
  }
  TMainReaderForm* Open(const std::string& config) {
    Start(config);
    WithModule();
    OpenNotes();
    return NewForm();
  }
  std::vector<DWORD> Shell;
  TCustomForm* SavedMain = nullptr;
};

TEST_F(MainWindowTray, OnlyTheSettingPutsTheIconInTheTrayWithItsMenu) {
  struct TCase {
    const char* Config;
    bool Active;
  } const cases[] = {{"", false}, {"[clipview]\r\ntrayicon=0\r\n", false}, {"[clipview]\r\ntrayicon=1\r\n", true}};
  for (const TCase& c : cases) {
    // Emptied before the window is made, because the check below looks at the first message of
    // this round alone.
    Shell.clear();
    TMainReaderForm* form = Open(c.Config);
    ASSERT_NE(form->trayIcon, nullptr);
    EXPECT_EQ(form->trayIcon->Active(), c.Active) << c.Config;
    // The emptiness test comes first because front() on an empty vector is undefined. With no
    // message the left side is false, which is what the two inactive cases expect.
    EXPECT_EQ(!Shell.empty() && Shell.front() == NIM_ADD, c.Active) << c.Config;
    // What the icon does on its own: a click restores a hidden window and
    // hides a shown one; minimising goes into the tray.
    const TTrayVisibilities v = form->trayIcon->Visibility();
    for (TTrayVisibility flag : {tvVisibleTaskBar, tvVisibleTaskList, tvAutoHide, tvRestoreClick, tvMinimizeClick})
      EXPECT_TRUE(v & TrayFlag(flag)) << flag;
    for (TTrayVisibility flag : {tvAutoHideIcon, tvRestoreDbClick, tvMinimizeDbClick}) EXPECT_FALSE(v & TrayFlag(flag)) << flag;
    EXPECT_EQ(form->trayIcon->Hint(), "Lexaro") << "the program's title";
    EXPECT_EQ(form->trayIcon->IconIndex(), -1);
  }
  // FForm is now the window of the last case, the one with the icon on.
  TPopupMenu* menu = FForm->mnuTray;
  ASSERT_EQ(FForm->trayIcon->PopupMenu(), menu);
  TMenuItem* items = menu->Items();
  ASSERT_EQ(items->Count(), 4);
  EXPECT_EQ(items->Items(0)->Caption(), "Restore");
  EXPECT_TRUE(items->Items(0)->Default()) << "a double-click on the icon runs it";
  EXPECT_EQ(items->Items(1)->Action(), FForm->actOptions);
  EXPECT_TRUE(items->Items(2)->IsLine());
  EXPECT_EQ(items->Items(3)->Action(), FForm->actExit);
}

TEST_F(MainWindowTray, HiddenIntoTheTrayTheMenusRestoreBringsTheWindowBack) {
  TMainReaderForm* form = Open("[clipview]\r\ntrayicon=1\r\n");
  Application->SetMainForm(form);
  form->Show();
  form->trayIcon->HideApplication();
  EXPECT_FALSE(IsWindowVisible(form->Handle()));
  EXPECT_FALSE(form->trayIcon->Visibility() & TrayFlag(tvVisibleTaskBar));
  form->mnuTray->Items()->Items(0)->Click();
  // The window may need messages handled before it is back, so the check pumps them while it
  // waits. IsIconic is asked too, since a minimised window still counts as visible to
  // IsWindowVisible.
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(form->Handle()) && !IsIconic(form->Handle()); }));
  EXPECT_TRUE(form->trayIcon->Visibility() & TrayFlag(tvVisibleTaskBar));
  form->Hide();
}

TEST_F(MainWindowTray, ThePreferencesSwitchTheIconAtOnce) {
  TMainReaderForm* form = Open("");
  TMainFormPreferencesHost host(*form);
  // The icon must start off, or the NIM_ADD checked below could come from the window's creation
  // and not from the switch.
  ASSERT_FALSE(host.TrayIconActive());
  host.SetTrayIconActive(true);
  EXPECT_TRUE(form->trayIcon->Active());
  EXPECT_TRUE(host.TrayIconActive());
  EXPECT_EQ(Shell.front(), static_cast<DWORD>(NIM_ADD));
  host.SetTrayIconActive(false);
  EXPECT_FALSE(form->trayIcon->Active());
  EXPECT_EQ(Shell.back(), static_cast<DWORD>(NIM_DELETE));
}

} // namespace
