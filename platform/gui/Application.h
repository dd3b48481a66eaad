// TApplication: the program's handle, path and title, message boxes, the
// hidden application window, the one message pipeline every loop uses, idle
// processing, the hint manager, and the one place an escaped exception goes.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Messages.h"
#include "platform/rtl/Object.h"

// As Graphics.h names it; not included here, so that the callers' own system
// headers (shlwapi's colour functions) do not meet its declarations.
using TColor = int32_t;

class TControl;
class TControlWatch;
class TCustomForm;
class THintWindow;
class TUtilityWindow;
class TWinControl;

class TApplication : public TObject {
public:
  LEXARO_CLASS_NAME(TApplication)
  TApplication();
  ~TApplication() override;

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
  // The form whose closing ends Run; the first form set here.
  TCustomForm* MainForm() const { return FMainForm; }
  void SetMainForm(TCustomForm* form) { FMainForm = form; }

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

  HINSTANCE FInstance = nullptr;
  std::unique_ptr<TUtilityWindow> FWindow;
  std::string FTitle = "Lexaro";
  TCustomForm* FMainForm = nullptr;
  bool FTerminated = false;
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
  TControl* FHintControl = nullptr;
  std::unique_ptr<TControlWatch> FHintWatch;
  std::unique_ptr<THintWindow> FHintWindow;
  TRect FHintCursorRect;
  TPoint FHintCursorPos; // screen
  bool FHintActive = false;
  int FHintTimerKind = 0;
  UINT_PTR FHintTimer = 0;
};

extern TApplication* const Application;
