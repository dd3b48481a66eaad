// The notification-area icon, driven by the shell's callback messages on its
// utility window, with the shell call recorded: the record the shell gets,
// tips, clicks and double-clicks, menus, hiding and restoring the main form,
// the task bar re-created, animation and balloons.
#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/XcTrayIcon.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/SystemApi.h"
#include "tests/GuiTesting.h"

namespace {

constexpr uint32_t Shell6 = 6u << 16;
constexpr uint32_t Shell471 = (4u << 16) | 71;

struct TShellCall {
  DWORD Message;
  NOTIFYICONDATAW Data;
  COLORREF IconPixel; // read while the icon still lives
};

COLORREF CentrePixel(HICON icon) {
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return CLR_INVALID;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, info.hbmColor);
  const COLORREF c = GetPixel(dc, 8, 8);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return c;
}

// A menu that records where it was asked to show instead of running the
// system's modal menu loop.
class TRecordingMenu : public TPopupMenu {
public:
  using TPopupMenu::TPopupMenu;
  std::vector<TPoint> Shown;
  void Popup(int x, int y) override { Shown.push_back({x, y}); }
};

TPoint CursorNow() {
  POINT p{};
  GetCursorPos(&p);
  return {p.x, p.y};
}

std::wstring Tip(const NOTIFYICONDATAW& d) { return d.szTip; }

class XcTrayIconTest : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    SavedMain = Application->MainForm();
    SetXcTrayShellVersionOverride(Shell6);
    SetXcShellNotifyOverride([this](DWORD message, NOTIFYICONDATAW& data) {
      Calls.push_back({message, data, data.uFlags & NIF_ICON ? CentrePixel(data.hIcon) : CLR_INVALID});
      return ShellAnswer;
    });
    Main = new TForm(Application);
    Main->SetBounds(50, 50, 300, 200);
    Main->Show();
    Application->SetMainForm(Main);
    Tray = new TXcTrayIcon(Form);
  }
  void TearDown() override {
    delete Tray;
    Application->Restore();
    Application->SetShowMainForm(true);
    Application->SetMainForm(SavedMain);
    delete Main;
    SetXcShellNotifyOverride(nullptr);
    SetXcTrayShellVersionOverride(0);
    TGuiTest::TearDown();
  }
  // The shell's notification for the icon, as its callback message.
  void Event(UINT event) { SendMessageW(Tray->WindowHandle(), TXcTrayIcon::CallbackMessage, 1, event); }
  void Click() {
    Event(WM_LBUTTONDOWN);
    Event(WM_LBUTTONUP);
  }
  // The double-click time having passed.
  void ClickTimerFires() { SendMessageW(Tray->WindowHandle(), WM_TIMER, 3, 0); }
  int CountOf(DWORD message) const {
    int n = 0;
    for (const TShellCall& c : Calls) n += c.Message == message;
    return n;
  }
  bool TaskBarButtonShown() const { return IsWindowVisible(Main->Handle()) != FALSE; }
  void ActivateAsTheProgramDoes() {
    Tray->SetVisibility(DefaultTrayVisibility | TrayFlag(tvRestoreClick) | TrayFlag(tvMinimizeClick));
    Tray->SetActive(true);
  }

  TCustomForm* SavedMain = nullptr;
  TForm* Main = nullptr;
  TXcTrayIcon* Tray = nullptr;
  std::vector<TShellCall> Calls;
  BOOL ShellAnswer = TRUE;
};

TEST_F(XcTrayIconTest, TheShellGetsTheRecordAsCompiledForThisTarget) {
  // Sizes worked out from the record's own layout: version 1 ends after a
  // 64-character tip, version 2 before the balloon's GUID. On 64-bit the
  // handles are 8 bytes, so neither is the 32-bit figure 88 or 488.
  const struct {
    uint32_t ShellVersion;
    size_t Size;
    bool SetsVersion;
  } cases[] = {
      {Shell471, offsetof(NOTIFYICONDATAW, szTip) + 64 * sizeof(WCHAR), false},
      {Shell6, offsetof(NOTIFYICONDATAW, guidItem), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ShellVersion);
    Calls.clear();
    SetXcTrayShellVersionOverride(c.ShellVersion);
    TXcTrayIcon tray(nullptr);
    tray.SetActive(true);
    ASSERT_FALSE(Calls.empty());
    const NOTIFYICONDATAW& added = Calls[0].Data;
    EXPECT_EQ(static_cast<DWORD>(NIM_ADD), Calls[0].Message);
    EXPECT_EQ(c.Size, added.cbSize);
    if (sizeof(void*) == 8) {
      EXPECT_NE(c.SetsVersion ? 488u : 88u, added.cbSize);
    }
    EXPECT_EQ(tray.WindowHandle(), added.hWnd);
    EXPECT_EQ(1u, added.uID);
    EXPECT_EQ(static_cast<UINT>(WM_USER + 1), added.uCallbackMessage);
    EXPECT_EQ(static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP), added.uFlags);
    EXPECT_NE(nullptr, added.hIcon); // the application's icon, having none of its own
    ASSERT_EQ(c.SetsVersion ? 2u : 1u, Calls.size());
    if (c.SetsVersion) {
      EXPECT_EQ(static_cast<DWORD>(NIM_SETVERSION), Calls[1].Message);
      EXPECT_EQ(static_cast<UINT>(NOTIFYICON_VERSION), Calls[1].Data.uVersion);
    }
    tray.SetActive(false);
    EXPECT_EQ(static_cast<DWORD>(NIM_DELETE), Calls.back().Message);
    EXPECT_FALSE(tray.Added());
  }
}

TEST_F(XcTrayIconTest, WithTheRealShell) {
  // This display may have no notification area; the icon must still be
  // counted as added, so that the task bar's creation brings it in.
  SetXcShellNotifyOverride(nullptr);
  Tray->SetHint("Lexaro");
  Tray->SetActive(true);
  EXPECT_TRUE(Tray->Added());
  NOTIFYICONDATAW same = Tray->IconData();
  same.uFlags = NIF_TIP;
  EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &same)) << "the shell does not know the icon";
  SendMessageW(Tray->WindowHandle(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  EXPECT_TRUE(Tray->Added());
  Tray->SetActive(false);
  EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &same)) << "the icon was left behind";
}

TEST_F(XcTrayIconTest, TipsAreCutAndSentAtTheNextMouseMove) {
  const std::string long200(200, 'x');
  const struct {
    uint32_t Shell;
    std::string Hint;
    std::wstring Tip;
  } cases[] = {
      {Shell6, "Lexaro", L"Lexaro"},
      {Shell6, long200, std::wstring(127, L'x')},
      {Shell6, "Short|The long part", L"Short"},
      {Shell6, "one\r\ntwo", L"one\r\ntwo"},
      {Shell471, long200, std::wstring(63, L'x')},
      {Shell471, "one\r\ntwo", L"one - two"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Hint);
    SetXcTrayShellVersionOverride(c.Shell);
    TXcTrayIcon tray(nullptr);
    tray.SetHint(c.Hint);
    tray.SetActive(true);
    EXPECT_EQ(c.Tip, Tip(Calls.back().Data));
  }
  // The hint reads as the shell shows it, cut only when sent.
  for (const auto& [shell, hint] : {std::pair{Shell471, "one - two"}, std::pair{Shell6, "one\r\ntwo"}}) {
    SetXcTrayShellVersionOverride(shell);
    TXcTrayIcon tray(nullptr);
    tray.SetHint("one\r\ntwo");
    EXPECT_EQ(hint, tray.Hint());
  }
  SetXcTrayShellVersionOverride(Shell6);
  int moves = 0;
  Tray->OnMouseMove = [&](TObject*, TShiftState, int, int) { ++moves; };
  Tray->SetActive(true);
  Calls.clear();
  Tray->SetHint("New tip");
  EXPECT_TRUE(Calls.empty()); // not until the pointer is over the icon
  Event(WM_MOUSEMOVE);
  ASSERT_EQ(1u, Calls.size());
  EXPECT_EQ(static_cast<DWORD>(NIM_MODIFY), Calls[0].Message);
  EXPECT_EQ(static_cast<UINT>(NIF_TIP), Calls[0].Data.uFlags);
  EXPECT_EQ(L"New tip", Tip(Calls[0].Data));
  Event(WM_MOUSEMOVE);
  EXPECT_EQ(1u, Calls.size()); // unchanged: nothing sent again
  EXPECT_EQ(2, moves);
}

TEST_F(XcTrayIconTest, MinimisingHidesIntoTheTrayAndClicksRestoreAndHide) {
  ActivateAsTheProgramDoes();
  ASSERT_TRUE(TaskBarButtonShown());
  SendMessageW(Main->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_FALSE(TaskBarButtonShown());
  EXPECT_FALSE(Tray->Visibility() & TrayFlag(tvVisibleTaskBar));
  EXPECT_TRUE(Tray->Added());

  int clicks = 0;
  Tray->OnClick = [&](TObject*, TMouseButton button, TShiftState, int, int) {
    EXPECT_EQ(mbLeft, button);
    ++clicks;
  };
  Click();
  EXPECT_FALSE(TaskBarButtonShown()); // a double-click may still come
  ClickTimerFires();
  EXPECT_EQ(1, clicks);
  EXPECT_TRUE(TaskBarButtonShown());
  EXPECT_FALSE(IsIconic(Main->Handle()));
  EXPECT_TRUE(Tray->Visibility() & TrayFlag(tvVisibleTaskBar));

  Click();
  ClickTimerFires();
  EXPECT_FALSE(TaskBarButtonShown());
  ClickTimerFires(); // a stray tick performs nothing more
  EXPECT_EQ(2, clicks);
  EXPECT_FALSE(TaskBarButtonShown());

  // Without the click flags and OnClick a click does nothing.
  Tray->OnClick = nullptr;
  Tray->SetVisibility(DefaultTrayVisibility & ~TrayFlag(tvVisibleTaskBar));
  Click();
  ClickTimerFires();
  EXPECT_FALSE(TaskBarButtonShown());
}

TEST_F(XcTrayIconTest, ADoubleClickGivesNoSingleClickAction) {
  ActivateAsTheProgramDoes();
  auto* menu = new TRecordingMenu(Form);
  int restoreClicks = 0;
  for (const char* caption : {"Options", "Restore"}) {
    auto* item = new TMenuItem(menu);
    item->SetCaption(caption);
    item->OnClick = [&, caption](TObject*) { restoreClicks += std::string(caption) == "Restore"; };
    menu->Items()->Add(item);
  }
  menu->Items()->Items(1)->SetDefault(true);
  Tray->SetPopupMenu(menu);
  int clicks = 0;
  Tray->OnClick = [&](TObject*, TMouseButton, TShiftState, int, int) { ++clicks; };

  Click();
  Event(WM_LBUTTONDBLCLK);
  Event(WM_LBUTTONUP);
  ClickTimerFires();
  EXPECT_EQ(0, clicks);
  EXPECT_TRUE(TaskBarButtonShown());
  EXPECT_EQ(1, restoreClicks); // the menu's default item
  EXPECT_TRUE(menu->Shown.empty());

  // OnDblClick takes the double-click for itself.
  int doubles = 0;
  Tray->OnDblClick = [&](TObject*, TMouseButton, TShiftState, int, int) { ++doubles; };
  Event(WM_LBUTTONDBLCLK);
  EXPECT_EQ(1, doubles);
  EXPECT_EQ(1, restoreClicks);

  // tvMinimizeDbClick and tvRestoreDbClick act on a double-click.
  Tray->OnDblClick = nullptr;
  Tray->SetVisibility(Tray->Visibility() | TrayFlag(tvMinimizeDbClick) | TrayFlag(tvRestoreDbClick));
  Event(WM_LBUTTONDBLCLK);
  EXPECT_FALSE(TaskBarButtonShown());
  Event(WM_LBUTTONDBLCLK);
  EXPECT_TRUE(TaskBarButtonShown());
}

TEST_F(XcTrayIconTest, MenusOpenAtTheCursor) {
  auto* context = new TRecordingMenu(Form);
  auto* dropDown = new TRecordingMenu(Form);
  Tray->SetPopupMenu(context);
  Tray->SetActive(true);
  Event(WM_RBUTTONDOWN);
  Event(WM_RBUTTONUP); // shell 5.0 and later send the menu request on its own
  EXPECT_TRUE(context->Shown.empty());
  Event(WM_CONTEXTMENU);
  ASSERT_EQ(1u, context->Shown.size());
  EXPECT_EQ(CursorNow(), context->Shown[0]);
  Event(NIN_KEYSELECT);
  EXPECT_EQ(2u, context->Shown.size());

  bool handled = true;
  Tray->OnContextPopup = [&](TObject*, TPoint pos, bool& h) {
    EXPECT_EQ(CursorNow(), pos);
    h = handled;
  };
  Event(WM_CONTEXTMENU);
  EXPECT_EQ(2u, context->Shown.size());
  handled = false;
  Event(WM_CONTEXTMENU);
  EXPECT_EQ(3u, context->Shown.size());

  // A single left click shows the drop-down menu, once the double-click time has passed.
  Tray->SetDropDownMenu(dropDown);
  Click();
  EXPECT_TRUE(dropDown->Shown.empty());
  ClickTimerFires();
  EXPECT_EQ(1u, dropDown->Shown.size());

  // Older shells send only the button: its release opens the menu.
  SetXcTrayShellVersionOverride(Shell471);
  Event(WM_RBUTTONDOWN);
  Event(WM_RBUTTONUP);
  EXPECT_EQ(4u, context->Shown.size());

  delete context; // the icon forgets a freed menu
  Event(WM_CONTEXTMENU);
  EXPECT_EQ(nullptr, Tray->PopupMenu());
}

TEST_F(XcTrayIconTest, TheTaskBarCreatedAgainGetsTheIconBack) {
  const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  SendMessageW(Tray->WindowHandle(), taskbarCreated, 0, 0);
  EXPECT_TRUE(Calls.empty()); // no icon yet: nothing to bring back
  // The shell refusing the icon (no notification area yet) leaves it
  // counted, so that the task bar's arrival adds it.
  ShellAnswer = FALSE;
  Tray->SetActive(true);
  ShellAnswer = TRUE;
  Calls.clear();
  SendMessageW(Tray->WindowHandle(), taskbarCreated, 0, 0);
  ASSERT_EQ(3u, Calls.size());
  EXPECT_EQ(static_cast<DWORD>(NIM_DELETE), Calls[0].Message);
  EXPECT_EQ(static_cast<DWORD>(NIM_ADD), Calls[1].Message);
  EXPECT_EQ(static_cast<DWORD>(NIM_SETVERSION), Calls[2].Message);
  EXPECT_TRUE(Tray->Added());
  // The session ending takes the icon away.
  EXPECT_EQ(1, SendMessageW(Tray->WindowHandle(), WM_QUERYENDSESSION, 0, 0));
  SendMessageW(Tray->WindowHandle(), WM_ENDSESSION, 1, 0);
  EXPECT_FALSE(Tray->Added());
}

TEST_F(XcTrayIconTest, DeactivatingLeavesAHiddenApplicationHidden) {
  ActivateAsTheProgramDoes();
  Tray->HideApplication();
  EXPECT_FALSE(TaskBarButtonShown());
  Tray->SetActive(false);
  EXPECT_EQ(static_cast<DWORD>(NIM_DELETE), Calls.back().Message);
  EXPECT_FALSE(TaskBarButtonShown());
  Tray->ShowApplication();
  ASSERT_TRUE(TaskBarButtonShown());
  // The hook went with the icon: minimising is plain minimising again.
  SendMessageW(Main->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(Main->Handle()));
  EXPECT_TRUE(IsWindowVisible(Main->Handle()));
  EXPECT_TRUE(Tray->Visibility() & TrayFlag(tvVisibleTaskBar));
}

TEST_F(XcTrayIconTest, VisibilityWrittenWhileActive) {
  Tray->SetActive(true);
  Tray->SetVisibility(Tray->Visibility() & ~TrayFlag(tvVisibleTaskBar));
  EXPECT_FALSE(TaskBarButtonShown());
  Tray->SetVisibility(Tray->Visibility() | TrayFlag(tvVisibleTaskBar));
  EXPECT_TRUE(TaskBarButtonShown());
  // The icon only while the application is hidden.
  Tray->SetVisibility(Tray->Visibility() | TrayFlag(tvAutoHideIcon));
  EXPECT_FALSE(Tray->Added());
  Tray->HideApplication();
  EXPECT_TRUE(Tray->Added());
  Tray->ShowApplication();
  EXPECT_FALSE(Tray->Added());
  Tray->SetVisibility(Tray->Visibility() & ~TrayFlag(tvAutoHideIcon));
  EXPECT_TRUE(Tray->Added());
  // Snap hides the main form itself, and restoring shows it.
  Tray->SetSnap(true);
  Tray->HideApplication();
  EXPECT_FALSE(Main->Visible());
  Tray->ShowApplication();
  EXPECT_TRUE(Main->Visible());
  EXPECT_TRUE(TaskBarButtonShown());
}

TEST_F(XcTrayIconTest, AnimationRunsThroughTheImages) {
  TImageList images(nullptr, 16, 16);
  for (TColor colour : {TColor(clRed), TColor(clGreen), TColor(clBlue)}) {
    TBitmap picture(16, 16, pf24bit);
    picture.Canvas()->Brush()->SetColor(colour);
    picture.Canvas()->FillRect({0, 0, 16, 16});
    images.Add(picture);
  }
  Tray->SetIcons(&images);
  Tray->SetIconIndex(-1);
  std::vector<int> steps;
  Tray->OnAnimate = [&](TObject*, int index) { steps.push_back(index); };
  Tray->SetAnimated(true);
  Tray->SetActive(true);
  Calls.clear();
  for (int i = 0; i < 4; ++i) SendMessageW(Tray->WindowHandle(), WM_TIMER, 1, 0);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 0}), steps);
  ASSERT_EQ(4, CountOf(NIM_MODIFY));
  const COLORREF shown[] = {RGB(255, 0, 0), RGB(0, 128, 0), RGB(0, 0, 255), RGB(255, 0, 0)};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(static_cast<UINT>(NIF_ICON), Calls[i].Data.uFlags);
    EXPECT_EQ(shown[i], Calls[i].IconPixel) << i;
  }
  // An index out of the list's range shows Icon.
  TImageList yellow(nullptr, 16, 16);
  TBitmap picture(16, 16, pf24bit);
  picture.Canvas()->Brush()->SetColor(static_cast<TColor>(0x00FFFF));
  picture.Canvas()->FillRect({0, 0, 16, 16});
  yellow.Add(picture);
  TIcon own;
  yellow.GetIcon(0, own);
  Tray->SetIcon(own);
  Tray->SetIconIndex(7);
  EXPECT_EQ(RGB(255, 255, 0), Calls.back().IconPixel);
  // The frames as the notification area shows them, side by side.
  TBitmap frames(5 * 20, 20, pf24bit);
  frames.Canvas()->Brush()->SetColor(clWhite);
  frames.Canvas()->FillRect({0, 0, 100, 20});
  for (int i = 0; i < 5; ++i) {
    Tray->SetIconIndex(i == 4 ? 7 : i);
    DrawIconEx(frames.Canvas()->Handle(), i * 20 + 2, 2, Tray->IconData().hIcon, 16, 16, 0, nullptr, DI_NORMAL);
  }
  SaveTestArtifact(frames, "xc-tray-icon-frames");
  Tray->SetActive(false);
  steps.clear();
  SendMessageW(Tray->WindowHandle(), WM_TIMER, 1, 0);
  EXPECT_TRUE(steps.empty()); // no icon, no steps
}

TEST_F(XcTrayIconTest, MouseEventsByButton) {
  Tray->SetActive(true);
  std::vector<std::string> seen;
  auto record = [&](const char* what) {
    return [&, what](TObject* sender, TMouseButton button, TShiftState, int x, int y) {
      EXPECT_EQ(Tray, sender);
      EXPECT_EQ(CursorNow(), (TPoint{x, y}));
      seen.push_back(std::string(what) + "LRM"[button]);
    };
  };
  Tray->OnMouseDown = record("down ");
  Tray->OnMouseUp = record("up ");
  Tray->OnDblClick = record("double ");
  const struct {
    UINT Event;
    const char* Want; // "" for none
  } cases[] = {
      {WM_LBUTTONDOWN, "down L"}, {WM_LBUTTONUP, "up L"},       {WM_RBUTTONDOWN, "down R"},
      {WM_RBUTTONUP, "up R"},     {WM_MBUTTONDOWN, "down M"},   {WM_MBUTTONUP, "up M"},
      {WM_LBUTTONDBLCLK, "double L"}, {WM_RBUTTONDBLCLK, "double R"}, {WM_MBUTTONDBLCLK, "double M"},
  };
  for (const auto& c : cases) {
    seen.clear();
    Event(c.Event);
    EXPECT_EQ((std::vector<std::string>{c.Want}), seen) << c.Want;
  }
  // Without OnClick, a right or middle click pends nothing; with it, each
  // button's click is reported once the double-click time has passed.
  std::vector<TMouseButton> clicks;
  for (UINT down : {WM_RBUTTONDOWN, WM_MBUTTONDOWN}) {
    Event(down);
    Event(down + 1);
    ClickTimerFires();
  }
  Tray->OnClick = [&](TObject*, TMouseButton button, TShiftState, int, int) { clicks.push_back(button); };
  for (UINT down : {WM_RBUTTONDOWN, WM_MBUTTONDOWN, WM_LBUTTONDOWN}) {
    Event(down);
    Event(down + 1);
    ClickTimerFires();
  }
  EXPECT_EQ((std::vector<TMouseButton>{mbRight, mbMiddle, mbLeft}), clicks);
  // An up without a down since the last up is no click.
  Event(WM_LBUTTONUP);
  ClickTimerFires();
  EXPECT_EQ(3u, clicks.size());
}

TEST_F(XcTrayIconTest, TaskListRegistrationWhereTheSystemOffersIt) {
  Tray->SetActive(true);
  Tray->SetVisibility(Tray->Visibility() & ~TrayFlag(tvVisibleTaskList));
  // Only old systems have the kernel's registration; elsewhere nothing changes.
  EXPECT_EQ(Kernel32Api().RegisterServiceProcess != nullptr, Tray->TaskListHidden());
  Tray->SetVisibility(Tray->Visibility() | TrayFlag(tvVisibleTaskList));
  EXPECT_FALSE(Tray->TaskListHidden());
}

TEST_F(XcTrayIconTest, LoadedFromAFormWithoutTheTaskBarButton) {
  // As a form description would set it: Active only remembered until loaded.
  Tray->BeginLoading();
  Tray->SetActive(true);
  Tray->SetVisibility(TrayFlag(tvVisibleTaskList) | TrayFlag(tvRestoreClick));
  EXPECT_TRUE(Calls.empty());
  EXPECT_FALSE(Tray->Active());
  Tray->EndLoading();
  EXPECT_TRUE(Tray->Active());
  EXPECT_TRUE(Tray->Added());
  EXPECT_FALSE(TaskBarButtonShown());
  EXPECT_FALSE(Application->ShowMainForm());
  // The first click brings the program out, main form and all.
  Click();
  ClickTimerFires();
  EXPECT_TRUE(TaskBarButtonShown());
  EXPECT_FALSE(IsIconic(Main->Handle()));
  EXPECT_TRUE(Application->ShowMainForm());
  EXPECT_TRUE(Tray->Visibility() & TrayFlag(tvVisibleTaskBar));
}

TEST_F(XcTrayIconTest, BalloonTips) {
  Tray->SetActive(true);
  int shown = 0;
  Tray->OnBalloonShow = [&](TObject*) { ++shown; };
  Calls.clear();
  Tray->ShowBalloonTip(std::string(80, 't'), std::string(300, 'x'), 2, 3000, false);
  ASSERT_EQ(1u, Calls.size());
  const NOTIFYICONDATAW& d = Calls[0].Data;
  EXPECT_EQ(static_cast<UINT>(NIF_INFO), d.uFlags);
  EXPECT_EQ(std::wstring(63, L't'), std::wstring(d.szInfoTitle));
  EXPECT_EQ(std::wstring(255, L'x'), std::wstring(d.szInfo));
  EXPECT_EQ(3000u, d.uTimeout);
  EXPECT_EQ(static_cast<DWORD>(NIIF_INFO), d.dwInfoFlags);
  EXPECT_EQ(1, shown);
  const struct {
    int Kind;
    DWORD Flags;
  } kinds[] = {{0, NIIF_NONE}, {1, NIIF_ERROR}, {3, NIIF_WARNING}};
  for (const auto& k : kinds) {
    Tray->ShowBalloonTip("T", "x", k.Kind, 20000, false);
    EXPECT_EQ(k.Flags, Calls.back().Data.dwInfoFlags);
  }
  // Four balloons shown: hiding sends five empty ones.
  Calls.clear();
  Tray->HideBalloonTip();
  ASSERT_EQ(5u, Calls.size());
  for (const TShellCall& c : Calls) EXPECT_EQ(L"", std::wstring(c.Data.szInfo));
  // The short balloon's own timer hides it.
  Tray->ShowBalloonTip("T", "x", 2, 3000, false);
  Calls.clear();
  SendMessageW(Tray->WindowHandle(), WM_TIMER, 2, 0);
  EXPECT_EQ(2u, Calls.size());
  // Clicks on a balloon.
  int balloonClicks = 0;
  Tray->OnBalloonClick = [&](TObject*) { ++balloonClicks; };
  EXPECT_EQ(1, SendMessageW(Tray->WindowHandle(), TXcTrayIcon::CallbackMessage, 1, NIN_BALLOONUSERCLICK));
  EXPECT_EQ(1, balloonClicks);
  // The shell hid it, or timed it out before its seconds were up.
  int hides = 0;
  Tray->OnBalloonHide = [&](TObject*) {
    ++hides;
    throw std::runtime_error("ignored");
  };
  EXPECT_EQ(1, SendMessageW(Tray->WindowHandle(), TXcTrayIcon::CallbackMessage, 1, NIN_BALLOONHIDE));
  EXPECT_EQ(1, hides);
  Tray->ShowBalloonTip("T", "x", 2, 20000, false);
  Calls.clear();
  EXPECT_EQ(1, SendMessageW(Tray->WindowHandle(), TXcTrayIcon::CallbackMessage, 1, NIN_BALLOONTIMEOUT));
  EXPECT_TRUE(Calls.empty());
  // Older shells have no balloons.
  SetXcTrayShellVersionOverride(Shell471);
  Calls.clear();
  Tray->ShowBalloonTip("T", "x", 2, 3000, false);
  EXPECT_TRUE(Calls.empty());
}

} // namespace
