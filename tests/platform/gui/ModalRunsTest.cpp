// Every kind of modal run the program has (a form's ShowModal, a message box,
// each system dialog, one run nested in another) walked with the windows a
// reader has around it: the main form, a floating window the layer does not
// know as a form, kept forms shown before and during the run. A thread timer
// finds the run's window once it is shown, reads every window's state and
// answers it as a user would.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "tests/GuiTesting.h"
#include "tests/platform/gui/DialogAnswering.h"

namespace {

using namespace dialoganswering;

constexpr UINT WM_RUN_STEP = WM_APP + 7;

// A form answered, or made to ask, from inside its own loop.
class TModalRunForm : public TForm {
  LEXARO_CLASS(TModalRunForm)

public:
  explicit TModalRunForm(TComponent* owner) : TForm(owner) {}
  std::function<void()> Step;

protected:
  void HandleMessage(TMessage& msg) override {
    if (msg.Msg == WM_RUN_STEP) {
      if (Step) Step();
      return;
    }
    TForm::HandleMessage(msg);
  }
};

LEXARO_CLASS_IMPL(TModalRunForm, TForm) {}

// A top-level window of the thread that is no form, as a floating toolbar's
// frame is to the layer, with an edit of the system's own in it.
struct TRawFloating {
  HWND Wnd = nullptr;
  HWND Edit = nullptr;
  explicit TRawFloating(HWND owner) {
    Wnd = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"floating", WS_POPUP | WS_CAPTION | WS_VISIBLE, 560, 60, 220,
                          90, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    // A STATIC takes no activation by a click, but SetActiveWindow does.
    Edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 180, 24, Wnd,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  ~TRawFloating() { DestroyWindow(Wnd); }
};

// The system's own message box for the test's span, in place of the test
// run's answer without one.
struct TRealMessageBoxes {
  decltype(Application->OnMessageBox) Kept = std::move(Application->OnMessageBox);
  TRealMessageBoxes() { Application->OnMessageBox = nullptr; }
  ~TRealMessageBoxes() { Application->OnMessageBox = std::move(Kept); }
};

TEST(ModalRuns, EveryOtherWindowIsHeldWhileARunIsOnAndGivenBackWithTheKeysAfter) {
  TRealMessageBoxes boxes;
  TForm main(nullptr), off(nullptr), keptBefore(nullptr), keptDuring(nullptr);
  main.SetBounds(20, 20, 500, 400);
  auto* first = new TEdit(&main);
  first->SetParent(&main);
  first->SetBounds(10, 10, 200, 24);
  auto* second = new TEdit(&main);
  second->SetParent(&main);
  second->SetBounds(10, 50, 200, 24);
  main.Show();
  TRawFloating floating(main.Handle());
  off.SetBounds(540, 200, 150, 100);
  off.ShowNoActivate();
  EnableWindow(off.Handle(), FALSE); // disabled by the program for its own reasons
  // The kept forms stay on top and never take the activation from a click,
  // as the clipboard viewer and the colour palette do.
  for (TForm* kept : {&keptBefore, &keptDuring}) kept->SetFormStyle(fsStayOnTop);
  keptBefore.SetBounds(540, 320, 180, 100);
  keptDuring.SetBounds(300, 440, 180, 100);
  keptDuring.HandleNeeded();

  // Each kind runs and, once its window shows, inspect(window) is called
  // with the windows held by the run; answer then ends it.
  struct TKind {
    const char* Name;
    const wchar_t* WindowClass;
    std::function<void(HWND)> Answer;
    std::function<void()> Run;
  };
  TModalRunForm modal(nullptr), outer(nullptr);
  modal.SetBounds(100, 100, 300, 200);
  outer.SetBounds(120, 120, 300, 200);
  auto* colour = new TColorDialog(&main);
  auto* open = new TOpenDialog(&main);
  auto* save = new TSaveDialog(&main);
  auto* print = new TPrintDialog(&main);
  auto cancel = [](HWND wnd) { Press(wnd, IDCANCEL); };
  auto ok = [](HWND wnd) { Press(wnd, IDOK); };
  const TKind kinds[] = {
      {"a form's ShowModal", L"TModalRunForm", [&](HWND) { modal.SetModalResult(mrOk); },
       [&] { EXPECT_EQ(modal.ShowModal(), mrOk); }},
      {"a message box", L"#32770", ok,
       [&] { Application->MessageBoxW(L"Asked", L"Modal runs", MB_OK | MB_ICONINFORMATION); }},
      {"the colour dialog", L"#32770", cancel, [&] { EXPECT_FALSE(colour->Execute()); }},
      {"the open dialog", L"#32770", cancel, [&] { EXPECT_FALSE(open->Execute()); }},
      {"the save dialog", L"#32770", cancel, [&] { EXPECT_FALSE(save->Execute()); }},
      // With no printer installed the system says so in a box of its own.
      {"the print dialog", L"#32770", cancel, [&] { EXPECT_FALSE(print->Execute()); }},
  };

  // The windows that must be held while a run is on: the run's own window
  // and the system dialog's owner (the system's to hold) aside.
  std::vector<std::pair<const char*, HWND>> others = {{"the main form", main.Handle()},
                                                      {"the floating window", floating.Wnd},
                                                      {"the kept form shown before", keptBefore.Handle()}};
  // Whether every window was held, the kept forms then shown took input, and
  // the run's window was answered.
  auto inspect = [&](const std::vector<std::pair<const char*, HWND>>& held) {
    for (const auto& [what, wnd] : held) EXPECT_FALSE(IsWindowEnabled(wnd)) << what << " takes input under the run";
    // Shown while the run is on, the one again with new content while it was
    // still on the screen: both are the windows to use now.
    keptBefore.ShowNoActivate();
    keptDuring.ShowNoActivate();
    EXPECT_TRUE(IsWindowEnabled(keptBefore.Handle())) << "the kept form shown before stays held when shown again";
    EXPECT_TRUE(IsWindowEnabled(keptDuring.Handle())) << "the kept form shown during the run is held";
  };

  struct TKeys {
    const char* Name;
    HWND Window; // the top-level window active before the run
    HWND Focus;  // the window that had the keys
  };
  const TKeys keyPlaces[] = {{"keys in the main form's second edit", main.Handle(), second->Handle()},
                             {"keys in the floating window's edit", floating.Wnd, floating.Edit}};

  std::vector<TKind> all(std::begin(kinds), std::end(kinds));
  // One run nested in another: a box asked from a modal form. While the box
  // is up the form is held too; after it the form takes input again while
  // the outer run still holds the rest.
  all.push_back({"a message box asked from a modal form", L"#32770", ok, [&] {
                   outer.Step = [&] {
                     others.emplace_back("the modal form under the box", outer.Handle());
                     Application->MessageBoxW(L"Nested", L"Modal runs", MB_OK);
                     others.pop_back();
                     EXPECT_TRUE(IsWindowEnabled(outer.Handle())) << "the form under the box is left held";
                     EXPECT_FALSE(IsWindowEnabled(main.Handle())) << "the outer run's held window was given back";
                     EXPECT_EQ(GetActiveWindow(), outer.Handle()) << WindowDescription(GetActiveWindow());
                     outer.SetModalResult(mrOk);
                   };
                   PostMessageW(outer.Handle(), WM_RUN_STEP, 0, 0);
                   EXPECT_EQ(outer.ShowModal(), mrOk);
                 }});

  for (const TKind& kind : all) {
    SCOPED_TRACE(kind.Name);
    for (const TKeys& keys : keyPlaces) {
      SCOPED_TRACE(keys.Name);
      keptDuring.Hide();
      keptBefore.ShowNoActivate();
      ASSERT_EQ(BringToFront(keys.Window), "");
      SetFocus(keys.Focus);
      ASSERT_TRUE(PumpUntil([&] { return GetFocus() == keys.Focus; }, 10000)) << WindowDescription(GetFocus());
      bool inspected = false;
      Answering<bool>(
          kind.WindowClass,
          [&](HWND wnd) {
            inspected = true;
            inspect(others);
            kind.Answer(wnd);
          },
          [&] {
            kind.Run();
            return true;
          });
      EXPECT_TRUE(inspected) << "the run's window was never found";
      PumpMessages();
      const std::pair<const char*, HWND> givenBack[] = {{"the main form", main.Handle()},
                                                        {"the floating window", floating.Wnd},
                                                        {"the kept form shown before", keptBefore.Handle()},
                                                        {"the kept form shown during", keptDuring.Handle()}};
      for (const auto& [what, wnd] : givenBack) EXPECT_TRUE(IsWindowEnabled(wnd)) << what << " is left held";
      EXPECT_FALSE(IsWindowEnabled(off.Handle())) << "a window the program had disabled was enabled";
      // The display's own news of the activation may still be on its way.
      PumpUntil([&] { return GetActiveWindow() == keys.Window && GetFocus() == keys.Focus; }, 5000);
      EXPECT_EQ(GetActiveWindow(), keys.Window) << WindowDescription(GetActiveWindow());
      EXPECT_EQ(GetFocus(), keys.Focus) << "the keys are in " << WindowDescription(GetFocus());
    }
  }
}

// The form a reader asks for again while it runs modally (from a window that
// takes input under it) is brought to the front: nothing is raised, and the
// running loop goes on to its own answer.
TEST(ModalRuns, AFormAskedForAgainWhileItRunsModallyComesToTheFront) {
  TForm main(nullptr);
  main.SetBounds(20, 20, 400, 300);
  main.Show();
  TModalRunForm dialog(nullptr);
  dialog.SetBounds(60, 60, 200, 150);
  TModalResult again = mrCancel;
  dialog.Step = [&] {
    SetWindowPos(main.Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_NO_THROW(again = dialog.ShowModal());
    EXPECT_TRUE(dialog.Modal());
    bool above = false;
    for (HWND w = GetWindow(dialog.Handle(), GW_HWNDNEXT); w && !above; w = GetWindow(w, GW_HWNDNEXT))
      above = w == main.Handle();
    EXPECT_TRUE(above) << "the running form was left under the main form";
    dialog.SetModalResult(mrYes);
  };
  PostMessageW(dialog.Handle(), WM_RUN_STEP, 0, 0);
  EXPECT_EQ(dialog.ShowModal(), mrYes);
  EXPECT_EQ(again, mrNone);
}

} // namespace

namespace {

// The texts of a box's labels, joined.
std::wstring BoxLabels(HWND box) {
  std::wstring text;
  for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[32] = {};
    GetClassNameW(child, cls, 32);
    if (_wcsicmp(cls, L"Static") != 0) continue;
    const int length = GetWindowTextLengthW(child);
    std::wstring label(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(child, label.data(), length + 1);
    label.resize(static_cast<size_t>(length));
    text += label + L"\n";
  }
  return text;
}

} // namespace

// A box whose text is taller than the screen (a repair's report of many lost
// pages) still stands whole in the work area with its button in reach, and
// keeps the text's first and last lines; a short text is shown as it is.
TEST(ModalRuns, AMessageBoxTallerThanTheScreenFitsItAndKeepsItsFirstAndLastLines) {
  TRealMessageBoxes boxes;
  TForm main(nullptr);
  main.SetBounds(20, 20, 400, 300);
  main.Show();
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // Long lines wrap in the box: forty of them, each a few rows there,
  // outgrow the screen though their count would not.
  struct TCase {
    int Lines;
    bool Cut;
    bool Long;
  };
  for (const TCase c : {TCase{3, false, false}, TCase{200, true, false}, TCase{40, true, true}}) {
    SCOPED_TRACE(std::to_string(c.Lines) + (c.Long ? " long lines" : " lines"));
    std::wstring text = L"The first line says what happened.";
    for (int i = 1; i < c.Lines - 1; ++i)
      text += L"\r\nLost page " + std::to_wstring(i) +
              (c.Long ? L": File \"\\sn_default.bdf\": map unreadable (TUserFilePageMapManager.GetMaps - Error on "
                        L"reading map page.)"
                      : L"");
    text += L"\r\nThe last line says what to do.";
    RECT box{}, button{};
    std::wstring labels;
    Answering<int>(
        L"#32770",
        [&](HWND wnd) {
          GetWindowRect(wnd, &box);
          GetWindowRect(GetDlgItem(wnd, IDOK), &button);
          labels = BoxLabels(wnd);
          Press(wnd, IDOK);
        },
        [&] { return Application->MessageBoxW(text, L"Fitting", MB_OK); });
    EXPECT_GE(box.top, work.top);
    EXPECT_LE(box.bottom, work.bottom) << "the box runs past the screen";
    EXPECT_GT(button.bottom, button.top) << "no OK button";
    EXPECT_LE(button.bottom, work.bottom) << "the OK button is out of reach";
    EXPECT_NE(labels.find(L"The first line says what happened."), std::wstring::npos);
    EXPECT_NE(labels.find(L"The last line says what to do."), std::wstring::npos);
    // Every line is shown when they fit; a cut text says so by its "...".
    EXPECT_EQ(labels.find(L"\r\n...\r\n") != std::wstring::npos, c.Cut);
    if (!c.Cut) {
      EXPECT_NE(labels.find(L"Lost page 1"), std::wstring::npos);
    }
  }
}
