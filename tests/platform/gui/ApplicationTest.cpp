#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/MsgBox.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"

namespace {

struct TShownBox {
  std::wstring Text;
  std::wstring Caption;
  UINT Flags;
};

// Catches the application's message boxes and its exception handler for one
// test and puts the test program's own back afterwards.
class TApplicationSinks {
public:
  explicit TApplicationSinks(int answer = IDOK)
      : FSavedBox(Application->OnMessageBox), FSavedHandler(Application->OnException), FSavedTitle(Application->Title()) {
    Application->OnMessageBox = [this, answer](const std::wstring& text, const std::wstring& caption, UINT flags) {
      Boxes.push_back({text, caption, flags});
      return answer;
    };
    Application->OnException = nullptr;
  }
  ~TApplicationSinks() {
    Application->OnMessageBox = FSavedBox;
    Application->OnException = FSavedHandler;
    Application->SetTitle(FSavedTitle);
  }
  std::vector<TShownBox> Boxes;

private:
  decltype(Application->OnMessageBox) FSavedBox;
  decltype(Application->OnException) FSavedHandler;
  std::string FSavedTitle;
};

TEST(Application, ProgramHandleAndPath) {
  EXPECT_EQ(Application->Instance(), GetModuleHandleW(nullptr));
  std::string exe = Application->ExeName();
  EXPECT_TRUE(FileExists(exe)) << exe;
  EXPECT_EQ(ExtractFileName(exe), "gui_tests.exe");
}

TEST(Application, EscapedExceptionsGoToTheHandlerOrABoxButAbortIsSilent) {
  TApplicationSinks sinks;
  Application->SetTitle("Lexaro test");
  std::vector<std::string> handled;

  Application->HandleException(EAbort("stop"));
  Application->OnException = [&](const std::exception& e) { handled.push_back(e.what()); };
  Application->HandleException(EAbort("stop"));
  EXPECT_TRUE(handled.empty());
  EXPECT_TRUE(sinks.Boxes.empty());

  Application->HandleException(EConvertError("'x' is not a valid integer value"));
  ASSERT_EQ(handled.size(), 1u);
  EXPECT_EQ(handled[0], "'x' is not a valid integer value");
  EXPECT_TRUE(sinks.Boxes.empty());

  // Inside a catch block, whatever was thrown; a foreign type still arrives.
  try {
    throw 42;
  } catch (...) {
    Application->HandleCurrentException();
  }
  try {
    throw EAbort("silent");
  } catch (...) {
    Application->HandleCurrentException();
  }
  ASSERT_EQ(handled.size(), 2u);
  EXPECT_EQ(handled[1], "Unknown exception");

  // A handler that fails itself, or none at all: a box with the title.
  Application->OnException = [](const std::exception&) { throw EInvalidOperation("handler broke"); };
  Application->HandleException(EReadError("Stream read error"));
  Application->OnException = nullptr;
  Application->HandleException(EDatabaseError("Table is busy"));
  ASSERT_EQ(sinks.Boxes.size(), 2u);
  EXPECT_EQ(sinks.Boxes[0].Text, L"Stream read error");
  EXPECT_EQ(sinks.Boxes[1].Text, L"Table is busy");
  for (const TShownBox& box : sinks.Boxes) {
    EXPECT_EQ(box.Caption, L"Lexaro test");
    EXPECT_EQ(box.Flags & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
  }
}

TEST(MsgBox, IconButtonsCaptionAndAnswer) {
  struct TCase {
    TMsgBoxIcon Icon;
    TMsgBoxButtons Buttons;
    int Pressed;
    UINT Flags;
    TMsgBoxResult Result;
  };
  const TCase cases[] = {
      {mbiNone, mbbOK, IDOK, MB_OK, mbrOK},
      {mbiInformation, mbbOKCancel, IDCANCEL, MB_ICONINFORMATION | MB_OKCANCEL, mbrCancel},
      {mbiWarning, mbbYesNo, IDYES, MB_ICONWARNING | MB_YESNO, mbrYes},
      {mbiError, mbbYesNoCancel, IDNO, MB_ICONERROR | MB_YESNOCANCEL, mbrNo},
      {mbiQuestion, mbbYesNo, IDABORT, MB_ICONQUESTION | MB_YESNO, mbrNone},
  };
  for (const TCase& c : cases) {
    TApplicationSinks sinks(c.Pressed);
    Application->SetTitle("Lexaro");
    EXPECT_EQ(ShowMessageBox("Delete \xe4?", "", c.Icon, c.Buttons), c.Result) << c.Flags;
    ASSERT_EQ(sinks.Boxes.size(), 1u);
    EXPECT_EQ(sinks.Boxes[0].Flags, c.Flags);
    EXPECT_EQ(sinks.Boxes[0].Text, L"Delete \u00e4?"); // 8-bit text in the system code page
    EXPECT_EQ(sinks.Boxes[0].Caption, L"Lexaro");      // an empty caption is the title
  }
  TApplicationSinks sinks;
  ShowMessageBox("text", "Own caption", mbiNone, mbbOK);
  ASSERT_EQ(sinks.Boxes.size(), 1u);
  EXPECT_EQ(sinks.Boxes[0].Caption, L"Own caption");
}

int PostedSeen = 0;

LRESULT CALLBACK CountingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 7) {
    ++PostedSeen;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(Application, ProcessMessagesDispatchesWaitingMessagesAndHandOvers) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = CountingWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"LexaroProcessMessagesTest";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  PostedSeen = 0;
  PostMessageW(window, WM_USER + 7, 0, 0);
  PostMessageW(window, WM_USER + 7, 0, 0);

  // A worker's queued method waits for the main thread's next look at its queue.
  TEvent queued;
  bool ran = false;
  class TQueueThread : public TThread {
  public:
    TQueueThread(TEvent& queued, bool& ran) : TThread(true), FQueued(queued), FRan(ran) {}

  protected:
    void Execute() override {
      Queue([this] { FRan = true; });
      FQueued.SetEvent();
    }

  private:
    TEvent& FQueued;
    bool& FRan;
  } worker(queued, ran);
  worker.Start();
  ASSERT_EQ(queued.WaitFor(5000), wrSignaled);
  EXPECT_FALSE(ran);

  Application->ProcessMessages();
  EXPECT_EQ(PostedSeen, 2);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(Application->Terminated());
  worker.WaitFor();
  DestroyWindow(window);
}

} // namespace

// ---- The keyboard pipeline ----------------------------------------------------------

namespace {

using TLog = std::vector<std::string>;

std::string KeyName(WORD key, TShiftState shift) {
  std::string s;
  if (shift & ssShift) s += "Shift+";
  if (shift & ssCtrl) s += "Ctrl+";
  if (shift & ssAlt) s += "Alt+";
  if (key >= 'A' && key <= 'Z') return s + static_cast<char>(key);
  switch (key) {
  case VK_TAB: return s + "Tab";
  case VK_RETURN: return s + "Return";
  case VK_F2: return s + "F2";
  case VK_F5: return s + "F5";
  case VK_F9: return s + "F9";
  case VK_F10: return s + "F10";
  case VK_DOWN: return s + "Down";
  default: return s + std::to_string(key);
  }
}

// A control that logs what the pipeline gives it. DlgCode is its answer to
// WM_GETDLGCODE; it takes F2 itself before anything else (CN_KEYDOWN), and
// can act as a form's default button (Return) or accelerator (a character).
class TKeyProbe : public TCustomControl {
public:
  TKeyProbe(TComponent* owner, TLog& log, std::string tag, UINT dlgCode)
      : TCustomControl(owner), Log(log), Tag(std::move(tag)), DlgCode(dlgCode) {
    SetTabStop(true);
  }
  TLog& Log;
  std::string Tag;
  UINT DlgCode;
  WORD DialogKey = 0;
  wchar_t Accelerator = 0;

protected:
  void KeyDown(WORD& key, TShiftState shift) override {
    if (key != VK_MENU && key != VK_CONTROL) Log.push_back(Tag + ".down:" + KeyName(key, shift));
  }
  void KeyPress(char& key) override { Log.push_back(Tag + ".press:" + std::string(1, key)); }
  bool DoKeyDown(WORD& key, TShiftState shift) override {
    if (key != VK_F2) return false;
    Log.push_back(Tag + ".cn:" + KeyName(key, shift));
    return true;
  }
  void DoEnter() override { Log.push_back(Tag + ".enter"); }
  void HandleMessage(TMessage& msg) override {
    switch (msg.Msg) {
    case WM_GETDLGCODE:
      msg.Result = DlgCode;
      return;
    case CM_DIALOGKEY:
      if (DialogKey && msg.WParam == DialogKey) {
        Log.push_back(Tag + ".dialogkey:" + KeyName(static_cast<WORD>(msg.WParam), 0));
        msg.Result = 1;
      }
      return;
    case CM_DIALOGCHAR:
      if (Accelerator && towlower(static_cast<wchar_t>(msg.WParam)) == Accelerator) {
        Log.push_back(Tag + ".dialogchar:" + std::string(1, static_cast<char>(Accelerator)));
        msg.Result = 1;
      }
      return;
    }
    TCustomControl::HandleMessage(msg);
  }
};

class TKeyForm : public TForm {
public:
  TKeyForm(TLog& log) : TForm(nullptr), Log(log) {}
  TLog& Log;
  bool TakeF9AndF10 = false;

protected:
  void KeyDown(WORD& key, TShiftState shift) override {
    if (key == VK_MENU || key == VK_CONTROL) return;
    Log.push_back("form.down:" + KeyName(key, shift));
    if (TakeF9AndF10 && (key == VK_F9 || key == VK_F10)) key = 0;
  }
  void KeyPress(char& key) override { Log.push_back("form.press:" + std::string(1, key)); }
};

// Sets the thread's own keyboard state, which is what a posted key message
// is read with: no real input, so nothing to lock.
class TModifiers {
public:
  explicit TModifiers(TShiftState shift) {
    GetKeyboardState(FSaved);
    BYTE state[256];
    std::copy(std::begin(FSaved), std::end(FSaved), state);
    state[VK_CONTROL] = state[VK_LCONTROL] = (shift & ssCtrl) ? 0x80 : 0;
    state[VK_MENU] = state[VK_LMENU] = (shift & ssAlt) ? 0x80 : 0;
    state[VK_SHIFT] = state[VK_LSHIFT] = (shift & ssShift) ? 0x80 : 0;
    SetKeyboardState(state);
  }
  ~TModifiers() { SetKeyboardState(FSaved); }

private:
  BYTE FSaved[256];
};

TEST(KeyboardPipeline, EachKeyReachesTheRightHandlersOnce) {
  TInputLock lock; // the focus and the foreground window are shared
  TLog log;
  TKeyForm form(log);
  form.SetBounds(200, 200, 300, 200);
  // An edit-like control (takes characters and arrows), a plain one (takes
  // nothing), the one after it in tab order, and a default button with an
  // accelerator.
  auto* edit = new TKeyProbe(&form, log, "edit", DLGC_WANTCHARS | DLGC_WANTARROWS);
  auto* plain = new TKeyProbe(&form, log, "plain", 0);
  auto* next = new TKeyProbe(&form, log, "next", 0);
  auto* button = new TKeyProbe(&form, log, "button", DLGC_BUTTON);
  button->DialogKey = VK_RETURN;
  button->Accelerator = L'k';
  button->SetTabStop(false);
  int x = 0;
  for (TKeyProbe* c : {edit, plain, next, button}) {
    c->SetParent(&form);
    c->SetBounds(x, 0, 40, 20);
    x += 50;
  }
  // Shortcut owners: the application, the form's own event, an action list
  // and a pop-up menu of the form, and a hook on the application window.
  // Put back whatever happens to this test.
  struct TRestore {
    decltype(Application->OnShortCut) SavedShortCut = Application->OnShortCut;
    int Hook = 0;
    ~TRestore() {
      Application->OnShortCut = SavedShortCut;
      Application->UnhookMainWindow(Hook);
    }
  } restore;
  Application->OnShortCut = [&](TWMKey& k, bool& handled) {
    if (k.CharCode == 'A' && (KeyDataToShiftState(k.KeyData) & ssCtrl)) {
      log.push_back("app.shortcut:Ctrl+A");
      handled = true;
    }
  };
  form.OnShortCut = [&](TWMKey& k, bool& handled) {
    if (k.CharCode == 'F' && (KeyDataToShiftState(k.KeyData) & ssCtrl)) {
      log.push_back("form.shortcut:Ctrl+F");
      handled = true;
    }
  };
  auto* actions = new TActionList(&form);
  for (char key : {'S', 'A'}) { // Ctrl+A too: the application's comes first
    auto* action = new TAction(&form);
    action->SetActionList(actions);
    action->SetShortCut(ShortCut(key, ssCtrl));
    action->OnExecute = [&log, key](TObject*) { log.push_back(std::string("action:Ctrl+") + key); };
  }
  auto* popup = new TPopupMenu(&form);
  auto* item = new TMenuItem(popup);
  item->SetCaption("Print");
  item->SetShortCut(ShortCut('P', ssCtrl));
  item->OnClick = [&](TObject*) { log.push_back("popup:Ctrl+P"); };
  popup->Items()->Add(item);
  restore.Hook = Application->HookMainWindow([&](TMessage& m) {
    if (m.Msg == CM_APPSYSCOMMAND) { // where a menu bar opens its menu
      const auto* sys = reinterpret_cast<const TMessage*>(m.LParam);
      if ((sys->WParam & 0xFFF0) != SC_KEYMENU) return false;
      // F10 asks for the menu with no character.
      log.push_back("hook.keymenu:" + (sys->LParam ? std::string(1, static_cast<char>(sys->LParam)) : "none"));
      m.Result = 1;
      return true;
    }
    if (m.Msg != CM_APPKEYDOWN || m.WParam != VK_F5) return false;
    log.push_back("hook:F5");
    return true;
  });
  form.Show();
  SetForegroundWindow(form.Handle());

  struct TCase {
    TKeyProbe* Focused; // null: the form itself
    bool Preview;
    WORD Key;
    TShiftState Shift;
    TLog Expected;
  };
  const TCase cases[] = {
      // A plain key: the control, after the form when it previews.
      {edit, false, 'X', 0, {"edit.down:X", "edit.press:x"}},
      {edit, true, 'X', 0, {"form.down:X", "edit.down:X", "form.press:x", "edit.press:x"}},
      // The form focused itself: its own handler once, previewing or not.
      {nullptr, true, 'X', 0, {"form.down:X", "form.press:x"}},
      // A previewing form that takes the key ends it there.
      {edit, true, VK_F9, 0, {"form.down:F9"}},
      {edit, false, VK_F9, 0, {"edit.down:F9"}},
      // F10 is a system key even without Alt: taken by the form it acts
      // once and leaves the menu bar alone; left to the system, its
      // release asks for the menu bar's menu mode.
      {edit, true, VK_F10, 0, {"form.down:F10"}},
      {edit, true, VK_F10, ssShift, {"form.down:Shift+F10"}},
      {edit, false, VK_F10, 0, {"edit.down:F10", "hook.keymenu:none"}},
      // The focused control comes first, before the preview.
      {edit, true, VK_F2, 0, {"edit.cn:F2"}},
      // Shortcuts: the application's, the form's, its action list, its pop-up
      // menu, the application window's hook; the first that takes it ends it.
      {edit, false, 'A', ssCtrl, {"app.shortcut:Ctrl+A"}},
      {edit, false, 'F', ssCtrl, {"form.shortcut:Ctrl+F"}},
      {edit, false, 'S', ssCtrl, {"action:Ctrl+S"}},
      {edit, true, 'S', ssCtrl, {"form.down:Ctrl+S", "action:Ctrl+S"}},
      {plain, false, 'P', ssCtrl, {"popup:Ctrl+P"}},
      {edit, false, VK_F5, 0, {"hook:F5"}},
      // Dialog keys the control does not want: Tab moves on, Return goes to
      // the default button; a control that wants them gets them.
      {plain, false, VK_TAB, 0, {"next.enter"}},
      {plain, false, VK_RETURN, 0, {"button.dialogkey:Return"}},
      {edit, false, VK_DOWN, 0, {"edit.down:Down"}},
      {plain, false, VK_DOWN, 0, {"next.enter"}},
      // Accelerators: with Alt always; a plain character only where the
      // control takes no characters.
      {edit, false, 'K', ssAlt, {"edit.down:Alt+K", "button.dialogchar:k"}},
      // Alt with a letter no control takes asks the form's menu bar for its
      // menu, whichever control has the focus.
      {edit, false, 'M', ssAlt, {"edit.down:Alt+M", "hook.keymenu:m"}},
      {plain, false, 'M', ssAlt, {"plain.down:Alt+M", "hook.keymenu:m"}},
      {nullptr, false, 'M', ssAlt, {"form.down:Alt+M", "hook.keymenu:m"}},
      {plain, false, 'K', 0, {"plain.down:K", "button.dialogchar:k"}},
      {edit, false, 'K', 0, {"edit.down:K", "edit.press:k"}},
  };
  for (const TCase& c : cases) {
    TWinControl* target = c.Focused ? static_cast<TWinControl*>(c.Focused) : &form;
    SCOPED_TRACE(target->ClassName() + std::string(" ") + (c.Focused ? c.Focused->Tag : "form") + " " +
                 KeyName(c.Key, c.Shift) + (c.Preview ? " preview" : ""));
    form.SetKeyPreview(c.Preview);
    form.TakeF9AndF10 = true;
    if (c.Focused) {
      c.Focused->SetFocus();
    } else {
      form.SetActiveControl(nullptr);
      ::SetFocus(form.Handle());
    }
    PumpMessages();
    ASSERT_EQ(GetFocus(), target->Handle());
    log.clear();
    {
      TModifiers modifiers(c.Shift);
      PostKey(target, c.Key, (c.Shift & ssAlt) != 0);
      PumpMessages();
    }
    EXPECT_EQ(log, c.Expected);
  }
}

TEST(KeyboardPipeline, TheApplicationWindowHooksSeeSystemCommandsAndCanLetGo) {
  std::vector<UINT> seen;
  int hook = Application->HookMainWindow([&](TMessage& m) {
    if (m.Msg != CM_APPSYSCOMMAND) return false;
    auto* original = reinterpret_cast<TMessage*>(m.LParam);
    seen.push_back(static_cast<UINT>(original->WParam & 0xFFF0));
    m.Result = 1; // taken: the form's menu loop does not start
    return true;
  });
  TForm form(nullptr);
  EXPECT_EQ(SendMessageW(form.Handle(), WM_SYSCOMMAND, SC_KEYMENU, 0), 0);
  EXPECT_EQ(seen, (std::vector<UINT>{SC_KEYMENU}));
  Application->UnhookMainWindow(hook);
  // Unhooked: nobody takes CM_APPKEYDOWN.
  EXPECT_EQ(SendMessageW(Application->Handle(), CM_APPKEYDOWN, VK_F5, 0), 0);
  EXPECT_EQ(seen.size(), 1u);
}

} // namespace

namespace {

TEST(Idle, ActionsOfShownFormsUpdateWhenTheQueueRunsEmpty) {
  TForm form(nullptr);
  auto* list = new TActionList(&form);
  auto* action = new TAction(&form);
  action->SetActionList(list);
  int updates = 0, idles = 0;
  action->OnUpdate = [&](TObject*) { ++updates; };
  auto saved = Application->OnIdle;
  Application->OnIdle = [&](bool& done) {
    ++idles;
    done = true;
  };
  UINT_PTR wake = SetTimer(nullptr, 0, 20, nullptr); // ends each wait after the idle work
  auto untilIdle = [&] {
    int before = idles;
    for (int i = 0; i < 100 && idles == before; ++i) Application->HandleMessage();
  };
  untilIdle();
  EXPECT_EQ(updates, 0); // a hidden form's actions are left alone
  EXPECT_GE(idles, 1);
  form.Show();
  untilIdle();
  KillTimer(nullptr, wake);
  Application->OnIdle = saved;
  EXPECT_GE(updates, 1);
}

TEST(Application, ACaptureLoopRoutesThroughThePipelineAndPassesAQuitOn) {
  TInputLock lock;
  TForm form(nullptr);
  form.Show();
  HWND wnd = form.Handle();
  constexpr UINT Note = WM_APP + 21;
  std::vector<UINT> routed, tracked;
  auto saved = Application->OnMessage;
  Application->OnMessage = [&](MSG& msg, bool&) {
    if (msg.hwnd == wnd && msg.lParam == 77) routed.push_back(msg.message);
  };
  struct TCase {
    std::vector<UINT> Posted; // after a quit when 0
    bool Result;
    std::vector<UINT> Routed;
    std::vector<UINT> Tracked;
  };
  const TCase cases[] = {
      // Moves and keys stay in the loop, other messages go through the
      // pipeline, a release ends it; what follows is left for later.
      {{WM_MOUSEMOVE, Note, WM_KEYDOWN, WM_LBUTTONUP, Note}, true, {Note}, {WM_MOUSEMOVE, Note, WM_KEYDOWN, WM_LBUTTONUP}},
      {{Note, 0}, false, {Note}, {Note}},
  };
  for (const TCase& c : cases) {
    PumpMessages();
    routed.clear();
    tracked.clear();
    for (UINT m : c.Posted) {
      if (m == 0)
        PostQuitMessage(3);
      else
        PostMessageW(wnd, m, 0, 77); // told apart from what the system adds by 77
    }
    SetCapture(wnd);
    bool result = Application->TrackCapture(wnd, [&](MSG& msg) {
      if (msg.hwnd == wnd && msg.lParam == 77) tracked.push_back(msg.message);
      if (msg.message == WM_LBUTTONUP) return TApplication::taStop;
      if (msg.message == WM_MOUSEMOVE || msg.message == WM_KEYDOWN) return TApplication::taSkip;
      return TApplication::taRoute;
    });
    if (GetCapture() == wnd) ReleaseCapture();
    EXPECT_EQ(result, c.Result);
    EXPECT_EQ(routed, c.Routed);
    EXPECT_EQ(tracked, c.Tracked);
    MSG quit{};
    EXPECT_EQ(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE, !c.Result);
    if (!c.Result) {
      EXPECT_EQ(quit.wParam, 3u);
    }
  }
  // The loop also ends when the capture goes.
  PumpMessages();
  routed.clear();
  SetCapture(wnd);
  PostMessageW(wnd, Note, 0, 77);
  EXPECT_TRUE(Application->TrackCapture(wnd, [&](MSG&) {
    ReleaseCapture();
    return TApplication::taRoute;
  }));
  EXPECT_EQ(routed, (std::vector<UINT>{Note}));
  Application->OnMessage = saved;
  PumpMessages();
}

TEST(Application, TheCommonControlClassesAreReady) {
  TForm form(nullptr);
  for (const wchar_t* cls : {WC_TREEVIEWW, WC_LISTVIEWW, WC_TABCONTROLW, PROGRESS_CLASSW, ANIMATE_CLASSW}) {
    HWND wnd = CreateWindowExW(0, cls, L"", WS_CHILD, 0, 0, 50, 50, form.Handle(), nullptr, nullptr, nullptr);
    EXPECT_NE(wnd, nullptr) << WideToUtf8(cls);
    if (wnd) DestroyWindow(wnd);
  }
}

} // namespace

// A box the program shows while one of its own stay-on-top windows is up:
// the window steps down while the box waits (else it could hide the box from
// the user) and stays on top again once the box is answered.
TEST(Application, AMessageBoxIsNotHiddenByTheProgramsStayOnTopWindows) {
  HWND onTop = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"STATIC", L"on top", WS_POPUP | WS_VISIBLE, 100, 100,
                               300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(onTop, nullptr);
  const auto saved = Application->OnMessageBox;
  Application->OnMessageBox = nullptr;
  struct TSeen {
    bool Found = false, OnTopWhileShown = true, BoxAbove = false;
  } seen;
  std::thread answerer([&seen, onTop] {
    const DWORD pid = GetCurrentProcessId();
    for (int i = 0; i < 200 && !seen.Found; ++i) {
      Sleep(25);
      for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        char name[16] = {};
        GetClassNameA(w, name, sizeof name);
        if (owner != pid || std::string(name) != "#32770" || !IsWindowVisible(w)) continue;
        seen.Found = true;
        seen.OnTopWhileShown = (GetWindowLongPtrW(onTop, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        // The box comes before the window in the z-order, top first.
        for (HWND below = GetWindow(w, GW_HWNDNEXT); below; below = GetWindow(below, GW_HWNDNEXT))
          if (below == onTop) seen.BoxAbove = true;
        PostMessageW(w, WM_COMMAND, IDOK, 0);
        break;
      }
    }
  });
  const int answer = Application->MessageBoxW(L"Shown above", L"Lexaro test", MB_OK);
  answerer.join();
  Application->OnMessageBox = saved;
  EXPECT_TRUE(seen.Found) << "no box was shown";
  EXPECT_EQ(answer, IDOK);
  EXPECT_FALSE(seen.OnTopWhileShown);
  EXPECT_TRUE(seen.BoxAbove);
  EXPECT_NE(GetWindowLongPtrW(onTop, GWL_EXSTYLE) & WS_EX_TOPMOST, 0) << "the window did not stay on top again";
  DestroyWindow(onTop);
}
