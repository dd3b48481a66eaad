#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Shell.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Units.h"
#include "tests/GuiTesting.h"
#include "tests/platform/gui/ApplicationSeam.h"

namespace {

HWND OwnerOf(TCustomForm* form) { return GetWindow(form->Handle(), GW_OWNER); }

// Puts the application's main form back as it was after a test.
class TMainFormScope {
public:
  TMainFormScope() : FSaved(Application->MainForm()) {}
  ~TMainFormScope() { Application->SetMainForm(FSaved); }

private:
  TCustomForm* FSaved;
};

constexpr UINT WM_RECORD = WM_APP + 31;

// A dialog that records its owner and the active window while it is modal,
// then answers.
class TRecordingDialog : public TForm {
public:
  explicit TRecordingDialog(TComponent* owner) : TForm(owner) { SetBorderStyle(bsDialog); }
  HWND OwnerWhileModal = nullptr;

protected:
  void HandleMessage(TMessage& msg) override {
    if (msg.Msg == WM_RECORD) {
      OwnerWhileModal = GetWindow(Handle(), GW_OWNER);
      SetModalResult(mrOk);
      return;
    }
    TForm::HandleMessage(msg);
  }
};

class TopLevel : public testing::Test {
protected:
  void TearDown() override { PumpMessages(); }
  TMainFormScope MainScope;
};

// Activation follows the X server's focus, whose events come back late: a
// focus-out of a window handled after a later step can take the foreground
// from the window that step activated. Settled, every focus event of the
// requests made so far has been handled: the pointer's position is asked
// from the server (a round trip on this thread's display, as long as the
// cursor has not moved for a tenth of a second), so the events it sent
// before its answer are queued, and pumping handles them.
void SettleActivation() {
  POINT cursor{};
  GetCursorPos(&cursor);
  PumpMessages();
}

// The foreground given to a window, and settled.
void Activate(HWND window) {
  SetForegroundWindow(window);
  SettleActivation();
}

TEST_F(TopLevel, OwnersMinimisingActivationAndTheTaskBarButton) {
  TInputLock lock; // activation is the desktop's
  // The cursor stays still from here on (see SettleActivation).
  Sleep(150);
  auto* main = new TForm(Application);
  main->SetBounds(100, 100, 500, 300);
  main->Show();
  SettleActivation();
  // Set after its window exists: the button follows.
  EXPECT_FALSE(GetWindowLongPtrW(main->Handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
  Application->SetMainForm(main);
  EXPECT_TRUE(GetWindowLongPtrW(main->Handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW);
  EXPECT_TRUE(IsWindowVisible(main->Handle()));

  TForm plain(nullptr), tool(nullptr), automatic(nullptr), child(nullptr);
  tool.SetBorderStyle(bsToolWindow);
  automatic.SetPopupMode(pmAuto);
  child.SetPopupParent(&tool);
  struct TCase {
    const char* Name;
    TCustomForm* Form;
    HWND Owner;
  };
  tool.Show();
  SettleActivation();
  Activate(main->Handle());
  ASSERT_EQ(GetActiveWindow(), main->Handle());
  automatic.Show();
  SettleActivation();
  child.Show();
  SettleActivation();
  plain.Show();
  SettleActivation();
  const TCase cases[] = {
      {"a plain form", &plain, Application->Handle()},
      {"a tool window: the main form", &tool, main->Handle()},
      {"pmAuto: the form active when it showed", &automatic, main->Handle()},
      {"pmExplicit: its pop-up parent", &child, tool.Handle()},
      {"the main form", main, Application->Handle()},
  };
  for (const TCase& c : cases) EXPECT_EQ(OwnerOf(c.Form), c.Owner) << c.Name;
  EXPECT_FALSE(GetWindowLongPtrW(tool.Handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW);

  // A modal dialog opened from the tool window is owned by it.
  Activate(tool.Handle());
  ASSERT_EQ(GetActiveWindow(), tool.Handle());
  TRecordingDialog dialog(nullptr);
  dialog.HandleNeeded();
  PostMessageW(dialog.Handle(), WM_RECORD, 0, 0);
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  EXPECT_EQ(dialog.OwnerWhileModal, tool.Handle());

  // Shown without activation: the active window and the focus stay.
  Activate(main->Handle());
  ASSERT_EQ(GetActiveWindow(), main->Handle());
  HWND focus = GetFocus();
  TForm tip(nullptr);
  tip.SetBorderStyle(bsNone);
  tip.ShowNoActivate();
  SettleActivation();
  EXPECT_TRUE(IsWindowVisible(tip.Handle()));
  EXPECT_EQ(GetActiveWindow(), main->Handle());
  EXPECT_EQ(GetFocus(), focus);
  EXPECT_FALSE(tip.Active());

  // The main form's minimise goes to the application: its window's hooks
  // see it, the windows it owns go with it and come back with it.
  std::vector<WPARAM> hooked;
  int hook = Application->HookMainWindow([&](TMessage& m) {
    if (m.Msg == WM_SYSCOMMAND) hooked.push_back(m.WParam & 0xFFF0);
    return false;
  });
  std::vector<std::string> events;
  Application->OnMinimize = [&](TObject*) { events.push_back("minimize"); };
  Application->OnRestore = [&](TObject*) { events.push_back("restore"); };
  struct TStep {
    WPARAM Command;
    bool Iconic;
    bool ToolShown;
  };
  for (TStep s : {TStep{SC_MINIMIZE, true, false}, TStep{SC_RESTORE, false, true}}) {
    SendMessageW(main->Handle(), WM_SYSCOMMAND, s.Command, 0);
    SettleActivation();
    EXPECT_EQ(IsIconic(main->Handle()) != FALSE, s.Iconic) << s.Command;
    EXPECT_EQ(Application->Minimized(), s.Iconic);
    EXPECT_EQ(IsWindowVisible(tool.Handle()) != FALSE, s.ToolShown) << s.Command;
    EXPECT_EQ(IsWindowVisible(child.Handle()) != FALSE, s.ToolShown); // owned by the tool window
    EXPECT_TRUE(tool.Visible()); // hidden with the main form, not by the program
  }
  EXPECT_EQ(hooked, (std::vector<WPARAM>{SC_MINIMIZE, SC_RESTORE}));
  EXPECT_EQ(events, (std::vector<std::string>{"minimize", "restore"}));
  Application->UnhookMainWindow(hook);
  Application->OnMinimize = nullptr;
  Application->OnRestore = nullptr;

  // Freeing a pop-up parent gives its forms back to the application window.
  tool.Hide();
  delete main; // leaves the application's list and stops being the main form
  EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST_F(TopLevel, PopupParentGoneLeavesTheFormWithTheApplication) {
  auto* parent = new TForm(nullptr);
  TForm form(nullptr);
  form.SetPopupParent(parent);
  EXPECT_EQ(form.PopupMode(), pmExplicit);
  form.HandleNeeded();
  EXPECT_EQ(OwnerOf(&form), parent->Handle());
  delete parent;
  EXPECT_EQ(form.PopupParent(), nullptr);
  EXPECT_EQ(form.PopupMode(), pmNone);
  ASSERT_TRUE(IsWindow(form.Handle()));
  EXPECT_EQ(OwnerOf(&form), Application->Handle());
  EXPECT_THROW(form.SetPopupParent(&form), EInvalidOperation);
}

TEST_F(TopLevel, PositionCentresOnTheScreenTheMainFormOrTheOwner) {
  auto* main = new TForm(Application);
  main->SetBounds(100, 100, 500, 300);
  main->Show();
  Application->SetMainForm(main);
  TForm owner(nullptr);
  owner.SetBounds(600, 400, 300, 200);
  owner.Show();
  int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
  struct TCase {
    TPosition Position;
    TCustomForm* Parent; // pop-up parent, for the owner's centre
    int Left, Top;
  };
  const TCase cases[] = {
      {poDesigned, nullptr, 10, 20},
      {poScreenCenter, nullptr, (screenW - 200) / 2, (screenH - 100) / 2},
      {poMainFormCenter, nullptr, 100 + (500 - 200) / 2, 100 + (300 - 100) / 2},
      {poOwnerFormCenter, &owner, 600 + (300 - 200) / 2, 400 + (200 - 100) / 2},
      {poOwnerFormCenter, nullptr, 100 + (500 - 200) / 2, 100 + (300 - 100) / 2}, // no owner form: the main form
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Position);
    TForm form(nullptr);
    form.SetBounds(10, 20, 200, 100);
    form.SetPosition(c.Position);
    if (c.Parent) form.SetPopupParent(c.Parent);
    form.Show();
    EXPECT_EQ(form.Left(), c.Left);
    EXPECT_EQ(form.Top(), c.Top);
    EXPECT_EQ(form.Width(), 200);
    // Each showing places it again.
    form.Hide();
    form.SetLeft(0);
    form.Show();
    EXPECT_EQ(form.Left(), c.Position == poDesigned ? 0 : c.Left);
  }
  delete main;
}

// Before its window exists a form measures its client area from its frame;
// the frames of the border styles differ, and the styles come in an order
// where a value kept for one style and given for another would show.
TEST_F(TopLevel, AFormWithoutAWindowMeasuresTheClientAreaItsWindowWillHave) {
  const TFormBorderStyle styles[] = {bsSizeable, bsSingle, bsNone, bsSizeable, bsToolWindow,
                                     bsDialog,   bsSizeToolWin, bsSingle, bsNone};
  for (TFormBorderStyle style : styles) {
    SCOPED_TRACE(static_cast<int>(style));
    TForm form(nullptr);
    form.SetBorderStyle(style);
    form.SetBounds(10, 10, 300, 200);
    const TRect before = form.ClientRect();
    form.HandleNeeded();
    RECT client{};
    GetClientRect(form.Handle(), &client);
    RECT window{};
    GetWindowRect(form.Handle(), &window);
    ASSERT_EQ(window.right - window.left, 300);
    ASSERT_EQ(window.bottom - window.top, 200);
    EXPECT_EQ(before, Rect(0, 0, client.right, client.bottom));
  }
  EXPECT_EQ(SmallCaptionHeight(), GetSystemMetrics(SM_CYSMCAPTION));
}

TEST_F(TopLevel, BorderWidthLeavesABandOfTheFormsColourAroundTheClientArea) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  form.SetColor(clRed);
  form.HandleNeeded();
  TRect before = form.ClientRect();
  auto* panel = new TCustomControl(&form);
  panel->SetAlign(alClient);
  panel->SetParent(&form);
  for (int width : {0, 5, 12, 0}) {
    SCOPED_TRACE(width);
    form.SetBorderWidth(width);
    TRect r = form.ClientRect();
    EXPECT_EQ(r.Width(), before.Width() - 2 * width);
    EXPECT_EQ(r.Height(), before.Height() - 2 * width);
    EXPECT_EQ(form.Width(), 300); // the window keeps its size
    EXPECT_EQ(panel->BoundsRect(), Rect(0, 0, r.Width(), r.Height()));
    // The client area starts inside the band.
    RECT window{};
    POINT origin{0, 0};
    GetWindowRect(form.Handle(), &window);
    ClientToScreen(form.Handle(), &origin);
    EXPECT_EQ(origin.x - window.left, GetSystemMetrics(SM_CXSIZEFRAME) + width);
  }
}

// A white control that fills its client area.
class TWhiteBox : public TCustomControl {
public:
  using TCustomControl::TCustomControl;

protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(clWhite);
    Canvas()->FillRect(ClientRect());
  }
};

TEST_F(TopLevel, TheBorderBandIsPaintedInTheFormsColour) {
  TInputLock lock; // the picture is read from the screen
  TForm form(nullptr);
  form.SetFormStyle(fsStayOnTop);
  form.SetBounds(50, 50, 200, 150);
  form.SetColor(clRed);
  form.SetBorderWidth(12);
  auto* box = new TWhiteBox(&form);
  box->SetAlign(alClient);
  box->SetParent(&form);
  form.Show();
  PumpMessages();
  RedrawWindow(form.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RECT window{};
  GetWindowRect(form.Handle(), &window);
  int w = window.right - window.left, h = window.bottom - window.top;
  TBitmap picture(w, h, pf32bit);
  HDC wdc = GetWindowDC(form.Handle());
  HDC mem = CreateCompatibleDC(wdc);
  HGDIOBJ old = SelectObject(mem, picture.Handle());
  BitBlt(mem, 0, 0, w, h, wdc, 0, 0, SRCCOPY);
  GdiFlush();
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(form.Handle(), wdc);
  SaveTestArtifact(picture, "form-border-width");
  POINT origin{0, 0};
  ClientToScreen(form.Handle(), &origin);
  int cx = origin.x - window.left, cy = origin.y - window.top; // the client's top left in the picture
  EXPECT_EQ(BitmapPixel(picture, cx - 6, cy + 20), clRed);  // in the band, left
  EXPECT_EQ(BitmapPixel(picture, cx + 20, cy - 6), clRed);  // in the band, above
  EXPECT_EQ(BitmapPixel(picture, cx + 2, cy + 2), clWhite); // the client area
  EXPECT_EQ(BitmapPixel(picture, cx + 20, cy + form.ClientHeight() + 6), clRed); // below
}

TEST_F(TopLevel, TransparentColourAndAlphaBlendMakeALayeredWindow) {
  TForm form(nullptr);
  form.SetAlphaBlend(true);
  form.SetAlphaBlendValue(128); // before the window exists: applied when it is made
  struct TCase {
    bool Alpha, Key;
    uint8_t Value;
    TColor KeyColour;
  };
  const TCase cases[] = {
      {true, false, 128, clBlack}, {true, true, 200, clRed}, {false, true, 200, clLime}, {false, false, 200, clLime}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Alpha) + std::to_string(c.Key));
    form.SetAlphaBlend(c.Alpha);
    form.SetAlphaBlendValue(c.Value);
    form.SetTransparentColor(c.Key);
    form.SetTransparentColorValue(c.KeyColour);
    HWND wnd = form.Handle();
    bool layered = (GetWindowLongPtrW(wnd, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
    EXPECT_EQ(layered, c.Alpha || c.Key);
    if (!layered) continue;
    COLORREF key = 0;
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(wnd, &key, &alpha, &flags));
    EXPECT_EQ((flags & LWA_ALPHA) != 0, c.Alpha);
    EXPECT_EQ((flags & LWA_COLORKEY) != 0, c.Key);
    if (c.Alpha) {
      EXPECT_EQ(alpha, c.Value);
    }
    if (c.Key) {
      EXPECT_EQ(key, static_cast<COLORREF>(ColorToRGB(c.KeyColour)));
    }
  }
}

TEST_F(TopLevel, FormsShowTheirOwnIconOrTheApplications) {
  HICON app = Application->Icon()->Handle();
  ASSERT_NE(app, nullptr);
  HICON fromResource = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  if (!fromResource) fromResource = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
  ICONINFO a{}, b{};
  ASSERT_TRUE(GetIconInfo(app, &a));
  ASSERT_TRUE(GetIconInfo(fromResource, &b));
  BITMAP ba{}, bb{};
  GetObjectW(a.hbmColor ? a.hbmColor : a.hbmMask, sizeof(ba), &ba);
  GetObjectW(b.hbmColor ? b.hbmColor : b.hbmMask, sizeof(bb), &bb);
  EXPECT_EQ(ba.bmWidth, bb.bmWidth); // the program's icon (a copy of it)
  for (HBITMAP h : {a.hbmColor, a.hbmMask, b.hbmColor, b.hbmMask})
    if (h) DeleteObject(h);

  TForm form(nullptr);
  form.HandleNeeded();
  EXPECT_NE(GetClassLongPtrW(form.Handle(), GCLP_HICON), 0);
  auto shown = [&] { return reinterpret_cast<HICON>(SendMessageW(form.Handle(), WM_GETICON, ICON_BIG, 0)); };
  EXPECT_EQ(shown(), app);
  HICON own = CopyIcon(LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_WARNING)));
  form.Icon()->SetHandle(own);
  EXPECT_EQ(shown(), own);
  form.Icon()->SetHandle(nullptr);
  EXPECT_EQ(shown(), app);
  // A new application icon reaches the forms that show it.
  HICON saved = CopyIcon(app);
  HICON question = CopyIcon(LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_QUESTION)));
  Application->Icon()->SetHandle(question);
  EXPECT_EQ(shown(), question);
  Application->Icon()->SetHandle(saved);
  EXPECT_EQ(shown(), saved);
}

TEST_F(TopLevel, HelpGoesToOnHelpFirstAndNowhereWithoutAFile) {
  std::vector<std::pair<UINT, ULONG_PTR>> asked;
  bool keepOut = true;
  Application->OnHelp = [&](UINT command, ULONG_PTR data, bool& callHelp) {
    asked.emplace_back(command, data);
    if (keepOut) callHelp = false;
    return true;
  };
  Application->SetHelpFile("lexaro.hlp");
  EXPECT_TRUE(Application->HelpContext(12));
  EXPECT_TRUE(Application->HelpCommand(HELP_CONTEXTPOPUP, 7));
  EXPECT_EQ(asked, (std::vector<std::pair<UINT, ULONG_PTR>>{{HELP_CONTEXT, 12}, {HELP_CONTEXTPOPUP, 7}}));
  Application->OnHelp = nullptr;
  Application->SetHelpFile("");
  EXPECT_FALSE(Application->HelpContext(3)); // no file: nothing to call
  EXPECT_EQ(Application->HelpFile(), "");
}

// Help that OnHelp leaves to the engine opens the help file with the
// system's viewer, once per command that asks for help; closing help opens
// nothing, and nothing is opened without a file or when OnHelp keeps it.
TEST_F(TopLevel, HelpOpensTheHelpFileWithTheSystemsViewer) {
  std::vector<std::string> opened;
  bool opens = true;
  const TShellOpener saved = SetShellOpener([&](const std::string& target) {
    opened.push_back(target);
    return opens;
  });
  struct TCase {
    const char* File;
    UINT Command;
    bool KeepOut;
    bool Opens;
    bool Answer;
  } cases[] = {
      {"help.chm", HELP_CONTEXT, false, true, true},   {"help.chm", HELP_CONTENTS, false, true, true},
      {"lexaro.hlp", HELP_FINDER, false, true, true},  {"help.chm", HELP_QUIT, false, false, true},
      {"help.chm", HELP_CONTEXT, true, false, false},  {"", HELP_CONTEXT, false, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.File << " " << c.Command << (c.KeepOut ? " kept out" : ""));
    opened.clear();
    Application->OnHelp = [&](UINT, ULONG_PTR, bool& callHelp) {
      callHelp = !c.KeepOut;
      return false;
    };
    Application->SetHelpFile(c.File);
    EXPECT_EQ(Application->HelpCommand(c.Command, 5), c.Answer);
    EXPECT_EQ(opened, c.Opens ? std::vector<std::string>{c.File} : std::vector<std::string>{});
  }
  // A viewer the system cannot start: no help was given.
  opens = false;
  Application->SetHelpFile("help.chm");
  EXPECT_FALSE(Application->HelpContext(1));
  Application->OnHelp = nullptr;
  Application->SetHelpFile("");
  SetShellOpener(saved);
}

TEST_F(TopLevel, EndingTheSessionAsksEveryFormsCloseQuery) {
  auto* main = new TForm(Application);
  Application->SetMainForm(main);
  TForm other(nullptr);
  bool allow = false;
  int asked = 0;
  for (TForm* f : {static_cast<TForm*>(main), &other})
    f->OnCloseQuery = [&](TObject*, bool& canClose) {
      ++asked;
      canClose = allow;
    };
  EXPECT_EQ(SendMessageW(main->Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 0);
  EXPECT_EQ(SendMessageW(other.Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 0);
  allow = true;
  EXPECT_EQ(SendMessageW(main->Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), 1);
  EXPECT_EQ(asked, 3);
  SendMessageW(other.Handle(), WM_ENDSESSION, TRUE, 0); // asked before: not again
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(Application->Terminated());
  SendMessageW(other.Handle(), WM_ENDSESSION, TRUE, 0); // ended unasked: asked now
  EXPECT_EQ(asked, 4);
  SendMessageW(other.Handle(), WM_ENDSESSION, FALSE, 0); // the session goes on
  EXPECT_EQ(asked, 4);
  EXPECT_FALSE(Application->Terminated());
  SendMessageW(main->Handle(), WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(asked, 4);
  EXPECT_TRUE(Application->Terminated());
  MSG quit{};
  PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  TApplicationTestSeam::ClearTerminated();
  delete main;
}

TEST_F(TopLevel, CreateFormMakesFormsOfTheApplicationTheFirstOneMain) {
  int before = Application->ComponentCount();
  auto* first = Application->CreateForm<TForm>();
  auto* second = Application->CreateForm<TForm>();
  EXPECT_EQ(first->Owner(), Application);
  EXPECT_EQ(second->Owner(), Application);
  EXPECT_EQ(Application->MainForm(), first);
  delete first;
  EXPECT_EQ(Application->MainForm(), nullptr);
  EXPECT_EQ(Application->ComponentCount(), before + 1);
  delete second;
  EXPECT_EQ(Application->ComponentCount(), before);
}

TEST_F(TopLevel, RunShowsTheMainFormUnlessToldNot) {
  for (bool show : {false, true}) {
    SCOPED_TRACE(show);
    auto* main = new TForm(Application);
    Application->SetMainForm(main);
    Application->SetShowMainForm(show);
    PostQuitMessage(0);
    Application->Run();
    TApplicationTestSeam::ClearTerminated();
    EXPECT_EQ(main->Visible(), show);
    EXPECT_EQ(main->HandleAllocated() && IsWindowVisible(main->Handle()), show);
    delete main;
  }
  Application->SetShowMainForm(true);
}

// A form that tells a log when its closing code and destructor run.
class TLoggingForm : public TForm {
public:
  TLoggingForm(TComponent* owner, std::vector<std::string>* log) : TForm(owner), Log(log) {
    OnDestroy = [this](TObject*) { Log->push_back("form OnDestroy"); };
  }
  ~TLoggingForm() override { Log->push_back("form destroyed"); }
  std::vector<std::string>* Log;
};

TEST_F(TopLevel, TheApplicationFreesItsFormsAfterTheLoopAndBeforeTheUnitsEnd) {
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    std::vector<std::string> log;
    TUnitRegistry units;
    units.Add({"Recorder", ulUserInterface, [&] { log.push_back("unit started"); },
               [&] { log.push_back("unit finalised"); }});
    auto savedHandler = Application->OnException;
    Application->OnException = [&](const std::exception& e) { log.push_back(std::string("reported ") + e.what()); };
    int exitCode = Application->RunUnits(units, [&] {
      log.push_back("body");
      auto* form = new TLoggingForm(Application, &log);
      form->Show();
      if (fails) throw Exception("broken");
      return 7;
    });
    Application->OnException = savedHandler;
    EXPECT_EQ(exitCode, fails ? 1 : 7);
    std::vector<std::string> expected{"unit started", "body"};
    if (fails) expected.push_back("reported broken");
    for (const char* s : {"form OnDestroy", "form destroyed", "unit finalised"}) expected.push_back(s);
    EXPECT_EQ(log, expected);
    EXPECT_EQ(Application->ComponentCount(), 0);
  }
}

} // namespace
