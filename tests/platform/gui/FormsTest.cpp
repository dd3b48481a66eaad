#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Graphics.h"
#include "platform/rtl/Exceptions.h"
#include "tests/GuiTesting.h"
#include "tests/platform/gui/ApplicationSeam.h"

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
