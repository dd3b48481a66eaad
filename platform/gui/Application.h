// TApplication: the program's handle, path and title, message boxes, the
// hidden application window, the one message pipeline every loop uses, idle
// processing, the hint manager, and the one place an escaped exception goes.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Component.h"
#include "platform/gui/Messages.h"
#include "platform/rtl/Object.h"

// As Graphics.h names it; not included here, so that the callers' own system
// headers (shlwapi's colour functions) do not meet its declarations.
using TColor = int32_t;

class TControl;
class TControlWatch;
class TCustomForm;
class THintWindow;
class TIcon;
class TUnitRegistry;
class TUtilityWindow;
class TWinControl;

// The application owns the forms made with it as owner (and by CreateForm):
// it frees them, last made first, once its message loop has ended and before
// the program's units are finalised (RunUnits); the hint showing goes then too.
class TApplication : public TComponent {
  LEXARO_CLASS(TApplication)

public:
  TApplication();
  ~TApplication() override;

  // The program's lifetime in order: the units start, body runs (the
  // message loop), the forms the application owns are freed, so that their
  // closing code and destructors run while every unit still lives, then the
  // units are finalised. An exception from body goes to HandleException and
  // gives exit code 1.
  int RunUnits(TUnitRegistry& units, const std::function<int()>& body);
  // A form of class T owned by the application; the first one made this
  // way becomes the main form when there is none.
  template <class T>
  T* CreateForm() {
    T* form = new T(this);
    if (!FMainForm) SetMainForm(form);
    return form;
  }

  // Creates the hidden application window and the hand-over queue.
  void Initialize(HINSTANCE instance);

  HINSTANCE Instance() const { return FInstance; }
  // The hidden application window: never shown; it owns the forms and
  // floating windows and receives CM_APPKEYDOWN/CM_APPSYSCOMMAND, which
  // HookMainWindow hooks see first. Null before Initialize.
  HWND Handle() const;
  // Full path of the program file (8-bit, system code page).
  std::string ExeName() const;
  const std::string& Title() const { return FTitle; }
  void SetTitle(std::string title);
  // The form whose closing ends Run. It carries the program's task-bar
  // button, also when it is set after its window exists.
  TCustomForm* MainForm() const { return FMainForm; }
  void SetMainForm(TCustomForm* form);
  // Whether Run shows the main form (as its WindowState says) before the loop.
  bool ShowMainForm() const { return FShowMainForm; }
  void SetShowMainForm(bool v) { FShowMainForm = v; }

  // The program's icon: resource 1 of the program file, else the system's
  // application icon. Forms without an icon of their own show it.
  TIcon* Icon();
  // Minimises the main form, hiding the windows it owns with it, then
  // OnMinimize; Restore brings them back, then OnRestore. The main form's
  // minimise and restore commands come here through the application
  // window, where HookMainWindow hooks see them first.
  void Minimize();
  void Restore();
  bool Minimized() const { return FMinimized; }
  TNotifyEvent OnMinimize;
  TNotifyEvent OnRestore;

  // The help file and the help engine's commands (HELP_CONTEXT...).
  const std::string& HelpFile() const { return FHelpFile; }
  void SetHelpFile(const std::string& v) { FHelpFile = v; }
  // Asks OnHelp first; it may clear callHelp to keep the help engine out.
  // Without a help file nothing is called. The help engine is the program's
  // one way to help: the help file opened with the system's viewer for its
  // type (ShellOpen), at its start whatever the command asks for (no viewer
  // of today takes the old help engine's contexts); HELP_QUIT has nothing to
  // close. True when help was given.
  bool HelpCommand(UINT command, ULONG_PTR data);
  bool HelpContext(int context) { return HelpCommand(HELP_CONTEXT, static_cast<ULONG_PTR>(context)); }
  std::function<bool(UINT command, ULONG_PTR data, bool& callHelp)> OnHelp;

  // Text and caption in the system code page. Returns the button pressed (IDOK...).
  int MessageBox(const std::string& text, const std::string& caption, UINT flags);
  int MessageBoxW(const std::wstring& text, const std::wstring& caption, UINT flags);
  // When set, message boxes go here instead of the screen (the test programs
  // set it so that no box can wait for a click that never comes).
  std::function<int(const std::wstring& text, const std::wstring& caption, UINT flags)> OnMessageBox;

  // ---- The message pipeline -------------------------------------------------
  // Takes one waiting message and runs it through the pipeline; false when
  // none was waiting. Every loop (Run, ProcessMessages, ShowModal, menu and
  // drag loops, waits) uses this or RouteMessage.
  bool ProcessMessage(MSG& msg);
  // The pipeline for a message already taken from the queue: hooks and
  // OnMessage, hint tracking, the key chain (focused control, form key
  // preview, shortcuts, application hooks, dialog keys and characters),
  // then translation and dispatch.
  void RouteMessage(MSG& msg);
  // Dispatches every waiting message and hand-over, then returns.
  void ProcessMessages();
  // One message, or idle processing and a wait when none is waiting.
  void HandleMessage();
  // Runs the message loop until Terminate, WM_QUIT or the main form closes.
  void Run();
  void Terminate();
  bool Terminated() const { return FTerminated; }
  // The code of the last quit message the loop took (0 before any).
  int ExitCode() const { return FExitCode; }

  // What a mouse-capture loop does with a message it took: pass it through
  // the pipeline, drop it, or end the loop.
  enum TTrackAction { taRoute, taSkip, taStop };
  // Runs a loop while wnd holds the mouse capture (the caller takes it):
  // track sees every message first and says what becomes of it. The loop ends
  // when track says so or the capture is lost; a quit message ends it and is
  // posted again for the outer loop (the result is then false).
  bool TrackCapture(HWND wnd, const std::function<TTrackAction(MSG& msg)>& track);

  // Offered every message first; set handled to stop it.
  std::function<void(MSG& msg, bool& handled)> OnMessage;
  // Offered every shortcut key before the forms' shortcut owners.
  std::function<void(TWMKey& msg, bool& handled)> OnShortCut;
  // Called when the queue runs empty; done false asks to be called again
  // before waiting.
  std::function<void(bool& done)> OnIdle;
  // Called on idle before OnIdle: the actions update themselves here.
  std::function<void()> OnUpdateActions;
  // The shortcut chain for a key: OnShortCut, the active form's shortcut
  // owners, then CM_APPKEYDOWN to the application window's hooks.
  bool IsShortCut(TWMKey& msg);

  // A hook sees every message of the application window first; true stops it.
  using TWindowHook = std::function<bool(TMessage& msg)>;
  int HookMainWindow(TWindowHook hook);
  void UnhookMainWindow(int id);

  // Whether one of our windows is the foreground window.
  bool Active() const { return FActive; }
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;

  // ---- Hints ------------------------------------------------------------------
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool v);
  TColor HintColor() const { return FHintColor; }
  void SetHintColor(TColor v);
  int HintPause() const { return FHintPause; }
  void SetHintPause(int ms) { FHintPause = ms; }
  int HintShortPause() const { return FHintShortPause; }
  void SetHintShortPause(int ms) { FHintShortPause = ms; }
  int HintHidePause() const { return FHintHidePause; }
  void SetHintHidePause(int ms) { FHintHidePause = ms; }
  // Builds the hint window when a control's CM_HINTSHOW names no class.
  THintWindowClass HintWindowClass = nullptr;
  // The current hint text (long part) as the mouse moves over controls.
  const std::string& Hint() const { return FHint; }
  // The same whole in any script (a Greek or Hebrew module title).
  const std::wstring& HintW() const { return FHintW; }
  // Takes a new long hint from what the mouse is over but no control
  // names (the entry selected in an open menu); OnHint when it differs from
  // the current one. The next move over a control takes that one's again.
  void SetHintText(const std::wstring& hint);
  TNotifyEvent OnHint;
  // Hides a shown hint and restarts the pause.
  void CancelHint();
  // Shows the hint of the control under cursorPos (screen) at once.
  void ActivateHint(TPoint cursorPos);
  // Hides the hint window.
  void HideHint();
  // Mouse and key messages of controls go through here.
  void HintMouseMessage(TControl* control, const TMessage& msg);
  // The hint window now shown, or null.
  THintWindow* HintWindowShown() const;

  // Where an exception that escaped a handler, thread or callback ends up.
  // EAbort is silent. The default shows the message in a box; crash reporting
  // replaces it through OnException.
  void HandleException(const std::exception& e);
  void HandleCurrentException(); // call inside a catch (...) block
  std::function<void(const std::exception&)> OnException;

private:
  friend class TCustomForm;
  // Lets the test programs carry on after a test that ended the loop.
  friend struct TApplicationTestSeam;
  void CreateHandle();
  void WndProc(TMessage& msg);
  bool IsKeyMsg(MSG& msg);
  bool IsShortCutFor(TCustomForm* form, TWMKey& msg);
  // Idle work; false when it asks to run again before waiting.
  bool Idle();
  void DoActivate(bool active);
  void HintTimerExpired();
  void StartHintTimer(int ms, int kind);
  void StopHintTimer();
  void ShowHintFor(TControl* control, TPoint cursorPos);
  void SetHintControl(TControl* control);
  // The long hint of the control the mouse last moved over, read again.
  void FollowHintText();

  void IconChanged();
  HINSTANCE FInstance = nullptr;
  std::unique_ptr<TUtilityWindow> FWindow;
  std::unique_ptr<TIcon> FIcon;
  bool FShowMainForm = true;
  bool FMinimized = false;
  std::vector<HWND> FHiddenWithMain;
  std::string FHelpFile;
  std::string FTitle = "Lexaro";
  TCustomForm* FMainForm = nullptr;
  bool FTerminated = false;
  int FExitCode = 0;
  bool FActive = false;
  struct THook {
    int Id;
    TWindowHook Hook;
  };
  std::vector<THook> FHooks;
  int FNextHookId = 1;

  bool FShowHint = true;
  TColor FHintColor = static_cast<TColor>(0xFF000000u | COLOR_INFOBK);
  int FHintPause = 500;
  int FHintShortPause = 50;
  int FHintHidePause = 2500;
  std::string FHint;
  std::wstring FHintW;
  TControl* FHintControl = nullptr;
  std::unique_ptr<TControlWatch> FHintWatch;
  // The control of the last mouse move (FHintControl is the one whose hint
  // it shows: this one or a parent).
  TControl* FHintMouseControl = nullptr;
  std::unique_ptr<TControlWatch> FHintMouseWatch;
  std::unique_ptr<THintWindow> FHintWindow;
  TRect FHintCursorRect;
  TPoint FHintCursorPos; // screen
  int FHintHides = 0; // so that a hide asked for while a hint window shows is seen
  int FHintTimerKind = 0;
  UINT_PTR FHintTimer = 0;
};

extern TApplication* const Application;
