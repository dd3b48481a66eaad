#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/Exceptions.h"
#include "tests/GuiTesting.h"
#include "tests/platform/gui/ApplicationSeam.h"
#include "tests/platform/gui/DragInput.h"

namespace {

constexpr UINT WM_ANSWER = WM_APP + 3; // WParam: the modal result to set

// A form answered by a posted message, as a test or another window would.
class TAnswerForm : public TForm {
  LEXARO_CLASS(TAnswerForm)

public:
  explicit TAnswerForm(TComponent* owner) : TForm(owner) {}
  ~TAnswerForm() override {
    if (Destroyed) *Destroyed = true;
  }
  bool* Destroyed = nullptr;
  bool OwnerEnabledWhileModal = true;
  HWND Other = nullptr;
  bool ReleaseOnAnswer = false;

protected:
  void HandleMessage(TMessage& msg) override {
    if (msg.Msg == WM_ANSWER) {
      if (Other) OwnerEnabledWhileModal = IsWindowEnabled(Other) != FALSE;
      if (ReleaseOnAnswer) {
        Release();
        return;
      }
      SetModalResult(static_cast<TModalResult>(msg.WParam));
      return;
    }
    TForm::HandleMessage(msg);
  }
};

LEXARO_CLASS_IMPL(TAnswerForm, TForm) {}

TEST(Forms, AModalFormAnsweredByAPostedMessageReturnsItsResult) {
  TForm other(nullptr);
  other.Show();
  struct TCase {
    const char* Name;
    UINT Msg;
    WPARAM WParam;
    int Refusals; // CloseQuery answers no this many times
    TModalResult Expected;
  };
  const TCase cases[] = {
      {"result set by the form", WM_ANSWER, mrYes, 0, mrYes},
      {"closed by the window's close", WM_CLOSE, 0, 0, mrCancel},
      {"close refused once, then answered", WM_ANSWER, mrOk, 1, mrOk},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TAnswerForm form(nullptr);
    form.Other = other.Handle();
    int refusals = c.Refusals, closeQueries = 0, closes = 0;
    form.OnCloseQuery = [&](TObject*, bool& canClose) {
      ++closeQueries;
      canClose = refusals-- <= 0;
    };
    form.OnClose = [&](TObject*, TCloseAction& action) {
      ++closes;
      EXPECT_EQ(action, caHide);
    };
    PostMessageW(form.Handle(), c.Msg, c.WParam, 0);
    if (c.Refusals) PostMessageW(form.Handle(), WM_ANSWER, c.WParam, 0); // asked again after the refusal
    EXPECT_EQ(form.ShowModal(), c.Expected);
    EXPECT_FALSE(form.Visible());
    EXPECT_FALSE(IsWindowVisible(form.Handle()));
    EXPECT_FALSE(form.Modal());
    EXPECT_FALSE(form.OwnerEnabledWhileModal && c.Msg == WM_ANSWER); // the other form was disabled meanwhile
    EXPECT_TRUE(IsWindowEnabled(other.Handle()));                   // and is enabled again
    EXPECT_EQ(closeQueries, c.Refusals + 1);
    EXPECT_EQ(closes, 1);
  }

  // A modal form that releases itself ends its loop and is freed.
  bool destroyed = false;
  auto* released = new TAnswerForm(nullptr);
  released->Destroyed = &destroyed;
  released->ReleaseOnAnswer = true;
  PostMessageW(released->Handle(), WM_ANSWER, mrOk, 0);
  EXPECT_EQ(released->ShowModal(), mrCancel);
  EXPECT_TRUE(destroyed);

  // A visible form cannot be made modal.
  TForm shown(nullptr);
  shown.Show();
  EXPECT_THROW(shown.ShowModal(), EInvalidOperation);
}

// The real mouse put back where it was when the test began: left over a
// later test's window, it would light up what lies under it.
struct TPointerBack {
  POINT At{};
  TPointerBack() { GetCursorPos(&At); }
  ~TPointerBack() { SetCursorPos(At.x, At.y); }
};

// A form that runs a step of the test when the message posted to it comes,
// from inside whatever loop is pumping then.
class TStepForm : public TForm {
  LEXARO_CLASS(TStepForm)

public:
  explicit TStepForm(TComponent* owner) : TForm(owner) {}
  static constexpr UINT WM_STEP = WM_APP + 4;
  std::function<void()> Step;

protected:
  void HandleMessage(TMessage& msg) override {
    if (msg.Msg == WM_STEP) {
      if (Step) Step();
      return;
    }
    TForm::HandleMessage(msg);
  }
};

LEXARO_CLASS_IMPL(TStepForm, TForm) {}

// A form the program keeps (its window made once, hidden between uses) shown
// while another form runs modally, by itself or modally in turn, takes a real
// click on its button, every time; while it runs modally the form it came
// from is disabled. When the loops are over every window is enabled or
// disabled as it was before they began.
TEST(Forms, AKeptFormShownWhileAModalOneRunsTakesARealClickAndEveryWindowIsGivenBackAsItWas) {
  TInputLock lock;
  TPointerBack pointer;
  TForm main(nullptr), off(nullptr), idle(nullptr);
  main.SetBounds(20, 20, 500, 400);
  main.Show();
  off.SetBounds(540, 20, 150, 100);
  off.Show();
  EnableWindow(off.Handle(), FALSE); // disabled by the program for its own reasons
  idle.HandleNeeded();               // made, never shown
  TStepForm kept(nullptr);
  kept.SetBounds(200, 150, 240, 140);
  auto* button = new TButton(&kept);
  button->SetParent(&kept);
  button->SetBounds(60, 40, 100, 30);
  kept.HandleNeeded();
  TStepForm outer(nullptr);
  outer.SetBounds(60, 60, 300, 250);
  struct TCase {
    const char* Name;
    bool Modal;          // the kept form is shown with ShowModal, else with Show
    bool ShownAtTheStart; // it was on the screen when the outer loop began, then hid
  };
  const TCase cases[] = {
      {"shown", false, false},
      {"shown modally", true, false},
      {"shown again after it hid", false, true},
      {"shown modally after it hid", true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      if (c.ShownAtTheStart) kept.Show();
      int clicks = 0;
      bool keptEnabled = false, outerDisabledMeanwhile = false, mainDisabledMeanwhile = false;
      // A real click at the button's centre, once the window under that point
      // settles; false when the click did not reach the button.
      auto clickTheButton = [&] {
        keptEnabled = IsWindowEnabled(kept.Handle()) != FALSE;
        RECT r{};
        GetWindowRect(button->Handle(), &r);
        const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        PumpUntil([&] { return WindowFromPoint(centre) == button->Handle(); }, 2000);
        const int before = clicks;
        // Each event carries the point: the pointer's place as the display
        // last reported it may still be elsewhere.
        for (DWORD b : {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP}) SendMouse(MOUSEEVENTF_MOVE | b, TPoint{centre.x, centre.y});
        return PumpUntil([&] { return clicks > before; }, 3000);
      };
      button->OnClick = [&](TObject*) {
        ++clicks;
        if (kept.Modal()) kept.SetModalResult(mrOk);
      };
      kept.Step = [&] {
        outerDisabledMeanwhile = !IsWindowEnabled(outer.Handle());
        mainDisabledMeanwhile = !IsWindowEnabled(main.Handle());
        // Ends the loop whether or not the click came through.
        if (!clickTheButton()) kept.SetModalResult(mrCancel);
      };
      outer.Step = [&] {
        if (c.ShownAtTheStart) {
          kept.Hide();
          PumpMessages();
        }
        if (c.Modal) {
          PostMessageW(kept.Handle(), TStepForm::WM_STEP, 0, 0);
          EXPECT_EQ(kept.ShowModal(), mrOk) << "the click did not end its loop";
          EXPECT_TRUE(outerDisabledMeanwhile) << "the form it came from took input meanwhile";
          EXPECT_TRUE(mainDisabledMeanwhile);
          EXPECT_TRUE(IsWindowEnabled(outer.Handle())) << "the form it came from is disabled after it";
          EXPECT_FALSE(IsWindowEnabled(main.Handle())) << "the outer loop's disabled window was enabled";
        } else {
          kept.Show();
          EXPECT_TRUE(clickTheButton()) << "the click did not reach the kept form's button";
          kept.Hide();
        }
        outer.SetModalResult(mrOk);
      };
      PostMessageW(outer.Handle(), TStepForm::WM_STEP, 0, 0);
      EXPECT_EQ(outer.ShowModal(), mrOk);
      EXPECT_TRUE(keptEnabled) << "the kept form was disabled while it showed";
      EXPECT_EQ(clicks, 1);
      kept.Hide();
      PumpMessages();
      const std::pair<const char*, HWND> enabled[] = {
          {"the main form", main.Handle()}, {"the kept form", kept.Handle()},
          {"a form never shown", idle.Handle()}, {"the outer form", outer.Handle()}};
      for (const auto& [what, wnd] : enabled) EXPECT_TRUE(IsWindowEnabled(wnd)) << what << " is left disabled";
      EXPECT_FALSE(IsWindowEnabled(off.Handle())) << "a window the program had disabled was enabled";
    }
  }
}

// A form that hides while it has the keys gives them back to the window they
// were in when it showed, not to whatever window comes next in the stacking
// order (here a stay-on-top bystander that never asks for the keys, as the
// clipboard viewer is); when that window is gone, the system chooses.
TEST(Forms, AFormThatHidesGivesTheKeysBackToTheWindowItWasShownFrom) {
  TForm main(nullptr), bystander(nullptr);
  main.SetBounds(20, 20, 500, 400);
  main.Show();
  ASSERT_EQ(BringToFront(main.Handle()), "");
  bystander.SetFormStyle(fsStayOnTop);
  bystander.SetBounds(300, 300, 200, 100);
  bystander.ShowNoActivate();
  for (bool mainStays : {true, false}) {
    SCOPED_TRACE(mainStays ? "the window it came from is there" : "the window it came from hid meanwhile");
    if (!main.Visible()) main.Show();
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == main.Handle(); }));
    TForm editor(nullptr);
    editor.SetFormStyle(fsStayOnTop);
    editor.SetBounds(100, 100, 300, 200);
    editor.Show();
    ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == editor.Handle(); }));
    // The bystander right below the editor, as raising the stay-on-top
    // windows again after a message box leaves them.
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    SetWindowPos(bystander.Handle(), HWND_TOPMOST, 0, 0, 0, 0, keep);
    SetWindowPos(editor.Handle(), HWND_TOPMOST, 0, 0, 0, 0, keep);
    if (!mainStays) main.Hide();
    editor.Hide();
    PumpMessages();
    if (mainStays) {
      EXPECT_EQ(GetActiveWindow(), main.Handle()) << "the keys went to " << WindowDescription(GetActiveWindow());
    } else {
      EXPECT_NE(GetActiveWindow(), editor.Handle());
    }
  }
}

// Under Wine the X server's word that a window lost its focus (the focus it
// had when it hid) may be handled only after the window showed again, and
// the X driver then hands the foreground to the desktop window, as
// SetForegroundWindow(GetDesktopWindow()) does here: no program has it, and
// the keys typed next would reach none. A form just shown takes the
// foreground back with its keys; a window that took the foreground from the
// desktop before the form could keeps it; and a form that gave the
// foreground to another window since it showed leaves it with the desktop.
TEST(Forms, AFormJustShownTakesTheForegroundBackFromTheDesktopWindowAndFromNoOther) {
  TForm main(nullptr);
  main.SetBounds(20, 20, 500, 400);
  main.Show();
  ASSERT_EQ(BringToFront(main.Handle()), "");
  TForm editor(nullptr);
  editor.SetBounds(100, 100, 300, 200);
  auto* box = new TCustomControl(&editor);
  box->SetParent(&editor);
  box->SetBounds(10, 10, 100, 30);
  editor.SetActiveControl(box);
  const HWND desktop = GetDesktopWindow();
  struct TCase {
    const char* Name;
    std::function<void()> After; // what happens once the desktop window has the foreground
    HWND (*Expected)(const TForm& main, const TForm& editor);
  };
  const TCase cases[] = {
      {"the desktop window alone took it", [] {},
       [](const TForm&, const TForm& e) { return e.Handle(); }},
      {"the main window took it from the desktop window at once", [&] { SetForegroundWindow(main.Handle()); },
       [](const TForm& m, const TForm&) { return m.Handle(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Shown again after it hid while in front, as the note editor is.
    editor.Show();
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == editor.Handle() && GetFocus() == box->Handle(); }));
    editor.Hide();
    editor.Show();
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == editor.Handle() && GetFocus() == box->Handle(); }));
    SetForegroundWindow(desktop);
    c.After();
    const HWND expected = c.Expected(main, editor);
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == expected && GetActiveWindow() == expected; }))
        << "in front: " << WindowDescription(GetForegroundWindow());
    PumpMessages();
    EXPECT_EQ(GetForegroundWindow(), expected) << WindowDescription(GetForegroundWindow());
    if (expected == editor.Handle()) {
      EXPECT_EQ(GetFocus(), box->Handle()) << WindowDescription(GetFocus());
    }
    editor.Hide();
  }
  // The editor shown, then the reader's click on the main window, then the
  // desktop window takes the foreground: neither takes it back, nothing of
  // theirs was just put in front.
  editor.Show();
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == editor.Handle(); }));
  ASSERT_EQ(BringToFront(main.Handle()), "");
  SetForegroundWindow(desktop);
  PumpMessages();
  EXPECT_EQ(GetForegroundWindow(), desktop) << WindowDescription(GetForegroundWindow());
  EXPECT_TRUE(IsWindowVisible(editor.Handle()));
  editor.Hide();
}

// A pop-up as the program's drop-downs are: a click in it does not activate it.
class TDropDownForm : public TForm {
  LEXARO_CLASS(TDropDownForm)

public:
  explicit TDropDownForm(TComponent* owner) : TForm(owner) { SetBorderStyle(bsNone); }

protected:
  void HandleMessage(TMessage& msg) override {
    if (msg.Msg == WM_MOUSEACTIVATE) {
      msg.Result = MA_NOACTIVATE;
      return;
    }
    TForm::HandleMessage(msg);
  }
};

LEXARO_CLASS_IMPL(TDropDownForm, TForm) {}

// A choice made with the mouse in a pop-up list that closes the pop-up (the
// list's press handler hides it and puts the keys elsewhere) leaves the keys
// where the handler put them, as the same choice made with the keys does:
// the list's own press handling, after the handler, does not take them back
// into the hidden pop-up. Its release reaches no window under the pointer.
TEST(Forms, AMouseChoiceThatClosesAPopupListLeavesTheKeysWhereTheChoicePutThem) {
  TInputLock lock;
  TPointerBack pointer;
  TForm main(nullptr);
  main.SetBounds(40, 40, 500, 400);
  auto* box = new TEdit(&main);
  box->SetParent(&main);
  box->SetBounds(10, 10, 200, 24);
  auto* under = new TCustomControl(&main);
  under->SetParent(&main);
  under->SetBounds(0, 50, 480, 300);
  int releasesUnder = 0;
  under->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { ++releasesUnder; };
  TDropDownForm popup(nullptr);
  popup.SetFormStyle(fsStayOnTop);
  auto* list = new TListBox(&popup);
  list->SetParent(&popup);
  list->SetAlign(alClient);
  for (const char* item : {"first", "second", "third"}) list->Items()->Add(item);
  main.Show();
  ASSERT_EQ(BringToFront(main.Handle()), "");
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int chosen = -1;
    list->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
      chosen = list->ItemAtPos(TPoint{x, y}, true);
      popup.Hide();
      box->SetFocus();
    };
    box->SetFocus();
    POINT corner{100, 120};
    ClientToScreen(main.Handle(), &corner);
    popup.SetBounds(corner.x, corner.y, 150, 3 * list->ItemHeight() + 4);
    popup.ShowNoActivate();
    PumpMessages();
    ASSERT_EQ(GetActiveWindow(), main.Handle());
    const int at = list->ItemHeight() + list->ItemHeight() / 2; // the second row
    POINT p{20, at};
    ClientToScreen(list->Handle(), &p);
    ASSERT_TRUE(PumpUntil([&] { return WindowFromPoint(p) == list->Handle(); }));
    for (DWORD b : {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP}) SendMouse(MOUSEEVENTF_MOVE | b, TPoint{p.x, p.y});
    ASSERT_TRUE(PumpUntil([&] { return chosen == 1 && !(GetAsyncKeyState(VK_LBUTTON) & 0x8000); }));
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(GetFocus(), box->Handle()) << "the keys are in " << WindowDescription(GetFocus());
    EXPECT_EQ(GetActiveWindow(), main.Handle()) << "the active window is " << WindowDescription(GetActiveWindow());
    EXPECT_EQ(releasesUnder, 0) << "the release reached the window under the pointer";
    EXPECT_EQ(GetCapture(), nullptr) << "the mouse stayed with the hidden list";
  }
}

TEST(Forms, ClosingHidesFreesOrKeepsAsOnCloseSays) {
  struct TCase {
    TCloseAction Action;
    bool Visible;
    bool Freed;
  };
  for (TCase c : {TCase{caHide, false, false}, TCase{caNone, true, false}, TCase{caFree, false, true}}) {
    bool freed = false;
    auto* form = new TAnswerForm(nullptr);
    form->Destroyed = &freed;
    form->Show();
    form->OnClose = [&](TObject*, TCloseAction& action) { action = c.Action; };
    form->Close();
    PumpMessages();
    EXPECT_EQ(freed, c.Freed) << c.Action;
    if (!freed) {
      EXPECT_EQ(form->Visible(), c.Visible) << c.Action;
      delete form;
    }
  }
}

TEST(Forms, FocusMovesWithEnterAndExitAlongTheParentChains) {
  TInputLock lock;
  using TLog = std::vector<std::string>;
  TLog log;
  TForm form(nullptr);
  form.SetBounds(100, 100, 300, 200);
  auto make = [&](TWinControl* parent, const std::string& name) {
    auto* c = new TCustomControl(&form);
    c->SetName(name);
    c->SetControlStyle(c->ControlStyle() | csAcceptsControls);
    c->SetParent(parent);
    c->SetBounds(0, 0, 50, 30);
    c->OnEnter = [&log, c](TObject*) { log.push_back(c->Name() + ".enter"); };
    c->OnExit = [&log, c](TObject*) { log.push_back(c->Name() + ".exit"); };
    return c;
  };
  TCustomControl* a = make(&form, "a");
  TCustomControl* a1 = make(a, "a1");
  TCustomControl* b = make(&form, "b");
  b->SetLeft(100);
  TCustomControl* b1 = make(b, "b1");
  std::vector<TWinControl*> changes;
  auto* watcher = new TCustomControl(&form);
  watcher->SetParent(b);
  watcher->WindowProc = [&changes, old = watcher->WindowProc](TMessage& m) {
    if (m.Msg == CM_FOCUSCHANGED) changes.push_back(reinterpret_cast<TWinControl*>(m.LParam));
    old(m);
  };
  // Chosen while the form is hidden, focused when it shows.
  form.SetActiveControl(a1);
  EXPECT_TRUE(log.empty());
  form.Show();
  SetForegroundWindow(form.Handle());
  PumpMessages();
  EXPECT_TRUE(a1->Focused());
  EXPECT_EQ(log, (TLog{"a.enter", "a1.enter"}));
  log.clear();
  b1->SetFocus();
  PumpMessages();
  EXPECT_EQ(log, (TLog{"a1.exit", "a.exit", "b.enter", "b1.enter"}));
  EXPECT_EQ(form.ActiveControl(), b1);
  EXPECT_EQ(Screen->ActiveControl(), b1);
  EXPECT_TRUE(b1->Focused());
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back(), b1); // the broadcast reached a control nested in the form

  // Freeing the focused control leaves no dangling active control (the
  // system may hand the focus to the parent meanwhile).
  delete b1;
  EXPECT_NE(form.ActiveControl(), b1);
  EXPECT_TRUE(form.ActiveControl() == nullptr || form.ActiveControl() == b);
  EXPECT_NE(Screen->ActiveControl(), b1);
}

TEST(Forms, ScreenKnowsFormsMonitorsAndAnInjectedResolution) {
  int saved = Screen->PixelsPerInch();
  EXPECT_EQ(saved, 96);
  Screen->SetPixelsPerInch(144);
  {
    TFont font;
    font.SetSize(8);
    EXPECT_EQ(font.Height(), -16);
  }
  Screen->SetPixelsPerInch(saved);
  EXPECT_EQ(Screen->PixelsPerInch(), 96);

  ASSERT_GE(Screen->MonitorCount(), 1);
  TMonitor m = Screen->MonitorFromPoint({1, 1});
  EXPECT_TRUE(m.Primary);
  EXPECT_EQ(m.BoundsRect, Rect(0, 0, Screen->Width(), Screen->Height()));
  EXPECT_FALSE(Screen->WorkAreaRect().IsEmpty());
  EXPECT_EQ(Screen->MonitorFromPoint({-30000, -30000}, mdNull).Handle, nullptr);

  int before = Screen->CustomFormCount();
  {
    TForm form(nullptr);
    EXPECT_EQ(Screen->CustomFormCount(), before + 1);
    EXPECT_EQ(Screen->Forms(Screen->FormCount() - 1), &form);
    form.Show();
    SetForegroundWindow(form.Handle());
    PumpMessages();
    EXPECT_EQ(Screen->ActiveForm(), &form);
    EXPECT_TRUE(form.Active());
  }
  EXPECT_EQ(Screen->CustomFormCount(), before);
  EXPECT_EQ(Screen->ActiveForm(), nullptr);
  EXPECT_NE(Screen->HintFont(), nullptr);
  EXPECT_NE(Screen->Cursors(crHandPoint), nullptr);
  EXPECT_FALSE(Screen->Fonts().empty());
}

TEST(Forms, TheScreensCursorsAreTheSystemsOwnUntilTheProgramSetsOne) {
  const struct {
    TCursor Index;
    LPCWSTR System;
  } cases[] = {{crArrow, IDC_ARROW}, {crDefault, IDC_ARROW},   {crIBeam, IDC_IBEAM},       {crHourGlass, IDC_WAIT},
               {crSizeNS, IDC_SIZENS}, {crVSplit, IDC_SIZENS}, {crSizeWE, IDC_SIZEWE},     {crHSplit, IDC_SIZEWE},
               {crNo, IDC_NO},         {crNoDrop, IDC_NO},     {crSizeAll, IDC_SIZEALL},   {crHandPoint, IDC_HAND},
               {crCross, IDC_CROSS},   {crHelp, IDC_HELP},     {crAppStart, IDC_APPSTARTING}};
  // Asked twice: the second answer comes from what the first one kept.
  for (int round = 0; round < 2; ++round)
    for (const auto& c : cases) EXPECT_EQ(Screen->Cursors(c.Index), LoadCursorW(nullptr, c.System)) << c.Index;
  // A cursor the program sets for a standard index wins over the kept one,
  // and the system's comes back when the program's is taken away.
  HCURSOR own = CreateCursor(GetModuleHandleW(nullptr), 0, 0, 32, 32, std::vector<BYTE>(128, 0xFF).data(),
                             std::vector<BYTE>(128, 0).data());
  ASSERT_NE(own, nullptr);
  Screen->SetCursors(crIBeam, own);
  EXPECT_EQ(Screen->Cursors(crIBeam), own);
  Screen->SetCursors(crIBeam, LoadCursorW(nullptr, IDC_IBEAM));
  EXPECT_EQ(Screen->Cursors(crIBeam), LoadCursorW(nullptr, IDC_IBEAM));
  DestroyCursor(own);
}

TEST(Forms, AFormClassGetsAWindowClassOfItsName) {
  TAnswerForm form(nullptr);
  form.HandleNeeded();
  EXPECT_EQ(FindWindowW(L"TAnswerForm", nullptr), form.Handle());
}


TEST(Forms, AQuitDuringAModalFormThatRefusesToCloseAsksOnceAndIsPassedOn) {
  TAnswerForm form(nullptr);
  int asked = 0;
  bool allow = false;
  form.OnCloseQuery = [&](TObject*, bool& canClose) {
    ++asked;
    canClose = allow || asked > 50; // a loop that spins asks again and again
  };
  // A while later the form is answered and may close.
  SetTimer(form.Handle(), 1, 50, nullptr);
  form.OnKeyDown = nullptr;
  auto hook = form.HookWindowProc([&](TMessage& m, const TWndMethod& next) {
    if (m.Msg == WM_TIMER) {
      KillTimer(form.Handle(), 1);
      allow = true;
      form.SetModalResult(mrOk);
      return;
    }
    next(m);
  });
  PostQuitMessage(0);
  TModalResult result = form.ShowModal();
  form.UnhookWindowProc(hook);
  MSG quit{};
  bool passedOn = PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
  TApplicationTestSeam::ClearTerminated();
  EXPECT_EQ(asked, 2); // once for the quit (refused), once for the answer
  EXPECT_EQ(result, mrOk);
  EXPECT_TRUE(passedOn);
}

// The quit that ends a modal form reaches the outer loop with its code.
TEST(Forms, AQuitDuringAModalFormReachesTheOuterLoopWithItsCode) {
  for (int code : {7, 0, -1, 1000}) {
    SCOPED_TRACE(code);
    TAnswerForm form(nullptr);
    form.HandleNeeded();
    PostQuitMessage(code);
    TModalResult result = form.ShowModal();
    MSG quit{};
    bool passedOn = PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
    TApplicationTestSeam::ClearTerminated();
    EXPECT_EQ(result, mrCancel);
    ASSERT_TRUE(passedOn);
    EXPECT_EQ(static_cast<int>(quit.wParam), code);
  }
}

// A form whose own part records that it still exists when OnDestroy runs.
class TPartsForm : public TForm {
public:
  explicit TPartsForm(TComponent* owner) : TForm(owner) {
    OnDestroy = [this](TObject*) {
      *SeenWhole = Parts == "whole";
      ++*Fired;
    };
  }
  ~TPartsForm() override { Parts = "gone"; }
  std::string Parts = "whole";
  bool* SeenWhole = nullptr;
  int* Fired = nullptr;
};

TEST(Forms, OnDestroyRunsWhileTheWholeFormExists) {
  struct TCase {
    const char* How;
    std::function<void(TComponent* owner, TPartsForm* form)> Free;
  };
  const TCase cases[] = {
      {"by its owner", [](TComponent* owner, TPartsForm*) { delete owner; }},
      {"by Free", [](TComponent* owner, TPartsForm* form) {
         form->Free();
         delete owner;
       }},
      {"by Release", [](TComponent* owner, TPartsForm* form) {
         form->Release();
         PumpMessages();
         delete owner;
       }},
      // A delete, through whatever type the caller holds, frees it the same way.
      {"by delete", [](TComponent* owner, TPartsForm* form) {
         delete form;
         delete owner;
       }},
      {"by delete of a form", [](TComponent* owner, TPartsForm* form) {
         delete static_cast<TCustomForm*>(form);
         delete owner;
       }},
      {"by delete of a component", [](TComponent* owner, TPartsForm* form) {
         delete static_cast<TComponent*>(form);
         delete owner;
       }},
      {"by a smart pointer", [](TComponent* owner, TPartsForm* form) {
         std::unique_ptr<TForm> held(form);
         held.reset();
         delete owner;
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.How);
    bool seenWhole = false;
    int fired = 0;
    auto* owner = new TComponent(nullptr);
    auto* form = new TPartsForm(owner);
    form->SeenWhole = &seenWhole;
    form->Fired = &fired;
    form->HandleNeeded();
    c.Free(owner, form);
    EXPECT_TRUE(seenWhole);
    EXPECT_EQ(fired, 1);
  }
}

TEST(Forms, WindowStateFollowsTheWindow) {
  TForm form(nullptr);
  form.Show();
  auto windowsOwn = [&] {
    return IsIconic(form.Handle()) ? wsMinimized : IsZoomed(form.Handle()) ? wsMaximized : wsNormal;
  };
  std::vector<TWindowState> seen;
  // Each change of state waits for the display server: few steps, every state.
  for (int show : {SW_MAXIMIZE, SW_SHOWNORMAL, SW_MINIMIZE, SW_RESTORE}) {
    ShowWindow(form.Handle(), show);
    EXPECT_EQ(form.WindowState(), windowsOwn()) << show;
    seen.push_back(form.WindowState());
  }
  EXPECT_EQ(seen.front(), wsMaximized);
  EXPECT_EQ(seen[1], wsNormal);
  EXPECT_EQ(seen[2], wsMinimized);
  form.SetWindowState(wsMaximized);
  EXPECT_TRUE(IsZoomed(form.Handle()));
  EXPECT_EQ(form.WindowState(), wsMaximized);
}

TEST(Forms, ShowPutsAFormOnTopActiveAndBringsAShownOneBackToTheFront) {
  // Which of the two windows lies above the other among the top-level ones.
  const auto above = [](HWND a, HWND b) {
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
      if (w == a) return true;
      if (w == b) return false;
    }
    return false;
  };
  TForm first(nullptr), second(nullptr);
  first.SetBounds(40, 40, 300, 200);
  second.SetBounds(80, 80, 300, 200);
  first.Show();
  EXPECT_TRUE(PumpUntil([&] { return GetActiveWindow() == first.Handle(); }));
  second.Show();
  EXPECT_TRUE(PumpUntil([&] { return GetActiveWindow() == second.Handle(); }));
  EXPECT_TRUE(IsWindowVisible(second.Handle()));
  EXPECT_TRUE(above(second.Handle(), first.Handle()));
  // Shown already, behind the other: Show brings it to the front.
  first.Show();
  EXPECT_TRUE(PumpUntil([&] { return GetActiveWindow() == first.Handle(); }));
  EXPECT_TRUE(above(first.Handle(), second.Handle()));
  // A hidden one shown again comes up on top as well.
  second.Hide();
  second.Show();
  EXPECT_TRUE(PumpUntil([&] { return GetActiveWindow() == second.Handle(); }));
  EXPECT_TRUE(above(second.Handle(), first.Handle()));
}

} // namespace
